#pragma once
// The status page of the tool pane under the device tree: a two-column list of the
// chosen vehicle's identity and live state, refreshed on a timer every settings-item
// 92 milliseconds; only cells whose text changed are written.
#include <QtCore/QString>

#include <cstdint>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/xlist_ctrl.h"
#include "port/ui/portui.h"

namespace fddevtree {
class IMonitorList;
}

class CDlgDevStatus : public portui::CDialog {
public:
    enum { IDD = 364 };
    static constexpr portui::UINT IDC_LIST = 1257;
    static constexpr portui::UINT_PTR kTimerRefresh = 1;

    explicit CDlgDevStatus(portui::CWnd* parent = nullptr);
    ~CDlgDevStatus() override;

    // The event pane's monitoring list, which looks the vehicle's address up: linked
    // by the wiring once the panes exist, unlinked (null) before they go.
    void Link(fddevtree::IMonitorList* monitor) { monitor_ = monitor; }
    bool IsLinked() const { return monitor_ != nullptr; }
    // Shows `vehicle` (none: the current one) and refreshes at once.
    void SetDevice(fleetbase::VehicleId vehicle);
    fleetbase::VehicleId GetVehicle() const { return vehicle_; }
    void Refresh();
    // The values of the rows for a vehicle, in row order (for the list and the tests).
    static std::vector<QString> Values(FleetHandle vehicle);
    // Cells written since the pane was made (a refresh writes only changed cells).
    int CellsWritten() const { return written_; }
    fdui::CXListCtrl& List() { return list_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnTimer(portui::UINT_PTR id) override;
    portui::BOOL Create(portui::CWnd* parent) { return portui::CDialog::Create(IDD, parent); }
    // The tool pane's page interface: created as its child with a control id; the
    // page shows no title of its own.
    portui::BOOL CreatePane(portui::CWnd* parent, portui::UINT id, bool visible);
    void SetTitle(const QString&) {}

private:
    fddevtree::IMonitorList* monitor_ = nullptr;
    void SetValue(int row, const QString& text);

    fdui::CXListCtrl list_;
    fleetbase::VehicleId vehicle_;
    uint32_t lastRefresh_ = 0;
    int written_ = 0;
};
