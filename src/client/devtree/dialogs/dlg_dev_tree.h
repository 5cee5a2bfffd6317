#pragma once
// A child pane with the fleet tree for a host window: the device configuration frame
// (told which vehicle is selected, and asked before the selection leaves a vehicle)
// and the vehicles-in-fence searches (ticked vehicles). It follows the device view
// manager's refills until its window is destroyed.
#include <list>

#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "port/ui/portui.h"

// The owner of a device tree pane (the device configuration frame's pages).
class CDevConfigBase : public portui::CDialog {
public:
    using portui::CDialog::CDialog;
    // The selected vehicle, none when the selection is no vehicle.
    virtual void OnSelectDevice(fleetbase::VehicleId vehicle) { (void)vehicle; }
    // Nonzero lets the selection leave the current vehicle.
    virtual int CanLeaveDevice(fleetbase::VehicleId vehicle) {
        (void)vehicle;
        return 1;
    }
};

class CDlgDevTree : public portui::CDialog {
public:
    enum { IDD = 358 };
    static constexpr portui::UINT IDC_TREE = 1025;
    static constexpr portui::UINT WM_DEVCOMBO_SELCHANGE = 0x1633, WM_DEVCOMBO_SELENDOK = 0x1634;

    explicit CDlgDevTree(portui::CWnd* parent = nullptr);
    ~CDlgDevTree() override;

    void SetNotify(CDevConfigBase* owner) { owner_ = owner; }
    int m_bCheckBox = 0;
    int m_bCheckAll = 1;
    fleetbase::VehicleId GetCurVehicleId() const { return current_; }

    portui::BOOL Create(portui::CWnd* parent) { return portui::CDialog::Create(IDD, parent); }
    // The ticked vehicles, in tree order.
    void GetCheckedDevices(std::list<fleetbase::VehicleId>& out);
    portui::LRESULT SelectDevice(fleetbase::VehicleId vehicle);
    fdui::CDGTreeCtrl& Tree() { return tree_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    portui::LRESULT OnSelChanging(portui::NMHDR* hdr);
    portui::LRESULT OnSelChanged(portui::NMHDR* hdr);

    CDevConfigBase* owner_ = nullptr;
    fleetbase::VehicleId current_;
    fdui::CDGTreeCtrl tree_;
    portui::CImageList images_, states_;
};
