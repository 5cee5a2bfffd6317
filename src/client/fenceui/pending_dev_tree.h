#pragma once
// Stand-ins for the device picker of the device tree (CDlgDevTree, the embedded tree
// of vehicles with check boxes, and CDlgDevList, the multi-select picker): a checked
// list of the fleet's vehicles and a small modal picker over the same list.
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

class CDlgDevTree : public portui::CWnd {
public:
    CDlgDevTree();
    ~CDlgDevTree() override;
    // A child window at `rect` of `parent`; every vehicle listed and ticked.
    portui::BOOL CreateTree(portui::CWnd* parent, const QRect& rect, portui::UINT id);
    void Reload();
    // The ticked vehicles' handles, in list order.
    std::vector<FleetHandle> GetCheckedDevices() const;
    void SetVehicleChecked(int vehicleId, bool checked);
    void CheckAll(bool checked);
    // Selects (and shows) a vehicle, as the search box asks.
    void SelectVehicle(int vehicleId);
    portui::CListCtrl& List() { return list_; }

    void OnSize(portui::UINT type, int cx, int cy) override;

private:
    portui::CListCtrl list_;
};

// The multi-select picker: the chosen vehicles, or nothing when cancelled. Tests
// replace it with SetDevListPickerForTesting.
std::optional<std::vector<FleetHandle>> PickVehicles(portui::CWnd* parent);
void SetDevListPickerForTesting(std::function<std::optional<std::vector<FleetHandle>>()> picker);
