#pragma once
// The vehicles that an edited parameter set goes to: a tree of the fleet with check
// boxes; OK takes each checked vehicle's main device. Opened from the parameter
// dialog (then it has the plug-in save the changes and runs the multi-device save).
#include <string>
#include <vector>

#include "cfg_plugin.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdcfg {

class CDlgPrarmerConfDevSel : public fdui::CDlgPopupBase {
public:
    enum { IDD = 216 };
    static constexpr portui::UINT IDC_TREE = 1001;
    // Sent to the parent when a target list got the checked vehicles' devices.
    static constexpr portui::UINT WM_DEVICES_ADDED = portui::WM_USER + 6406;
    explicit CDlgPrarmerConfDevSel(portui::CWnd* parent = nullptr);
    ~CDlgPrarmerConfDevSel() override;

    void SetPlugin(CPluginDeviceConfigEntity* plugin, fleetbase::DeviceId sourceDevice) { plugin_ = plugin, source_ = sourceDevice; }
    // Another dialog's device-id list that OK adds the checked vehicles' main devices
    // to (ids already there are skipped); the parent is then told with
    // WM_DEVICES_ADDED (lParam the list). Without one, OK runs the multi-device save.
    void SetTargetList(std::vector<fleetbase::DeviceId>* target) { target_ = target; }
    // Creates the (empty) check file and keeps the changed-parameters path.
    bool SetPaths(const std::wstring& source, const std::wstring& changed);

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

    fdui::CMutiTreeCtrl& tree() { return tree_; }
    const std::vector<fleetbase::DeviceId>& devices() const { return devices_; }
    int checkedVehicles() const { return checked_; }

private:
    void Collect(portui::HTREEITEM item);

    fdui::CMutiTreeCtrl tree_;
    portui::CImageList checks_;
    std::vector<fleetbase::DeviceId> devices_;
    std::vector<fleetbase::DeviceId>* target_ = nullptr;
    int checked_ = 0;
    CPluginDeviceConfigEntity* plugin_ = nullptr;
    fleetbase::DeviceId source_;
    std::wstring checkPath_, changedPath_;
    std::string tempFolder_;
    bool registered_ = false;
};

}  // namespace fdcfg
