/*
 * Makes, shows and destroys the upgrade and transfer windows for one owner. The modeless ones go
 * through Make, which creates a window once and then returns the same one, so a hidden window
 * keeps its targets until a reset. The traffic windows live only for one modal call.
 */
#include "transfer_windows.h"

#include <QtWidgets/QWidget>

#include "client/controls/msg_tip.h"
#include "dlg_dev_3g_config.h"
#include "dlg_dev_3g_flow_statistic.h"
#include "dlg_dev_upgrade.h"
#include "dlg_equipment_promote.h"
#include "dlg_send_file_to_dev.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fdtransfer {

using namespace portui;

namespace {

template <typename T>
T* Make(std::unique_ptr<T>& dlg, CWnd* owner) {
    if (!dlg) {
        auto made = std::make_unique<T>(owner);
        // A failed Create drops the new object and leaves dlg empty, so the next call tries again.
        if (!made->Create(T::IDD, owner)) return nullptr;
        dlg = std::move(made);
    }
    return dlg.get();
}

template <typename T>
bool ShowModeless(std::unique_ptr<T>& dlg, CWnd* owner, bool resetTargets) {
    T* d = Make(dlg, owner);
    if (!d) return false;
    QWidget* w = d->widget();
    // Read before ShowWindow, as it decides on reset and centring and is also the result.
    const bool visible = d->IsWindowVisible();
    if (!visible) {
        if (resetTargets) d->ResetTargets();
        d->ShowWindow(SW_SHOW);
        d->CenterWindow();
    }
    if (w) {
        w->raise();
        w->activateWindow();
    }
    return visible;
}

template <typename T>
void Destroy(std::unique_ptr<T>& dlg) {
    // The window is destroyed while its C++ object is still whole.
    if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
    dlg.reset();
}

}  // namespace

CTransferWindows::CTransferWindows(portui::CWnd* owner) : owner_(owner) {}

// Defined here because unique_ptr needs the complete dialog types to delete them.
CTransferWindows::~CTransferWindows() {
    Destroy(upgrade_);
    Destroy(promote_);
    Destroy(sendFile_);
}

bool CTransferWindows::ShowDevUpgrade(bool reset) { return ShowModeless(upgrade_, owner_, reset); }
bool CTransferWindows::ShowEquipmentPromote(bool reset) { return ShowModeless(promote_, owner_, reset); }
bool CTransferWindows::ShowSendFileToDev(bool reset) { return ShowModeless(sendFile_, owner_, reset); }

void CTransferWindows::DevUpgradeAddTarget(const fddevcmd::CmdTarget& target) {
    ShowDevUpgrade();
    // Still empty when the window could not be created.
    if (upgrade_) upgrade_->AddDevices(target);
}
// Does not show the window. Showing it later with a reset would empty these targets again.
void CTransferWindows::EquipmentPromoteAddTarget(const fddevcmd::CmdTarget& target) {
    if (CDlgEquipmentPromote* d = Make(promote_, owner_)) d->AddDevices(target);
}
void CTransferWindows::SendFileToDevAddTarget(const fddevcmd::CmdTarget& target) {
    if (CDlgSendFileToDev* d = Make(sendFile_, owner_)) d->AddDevices(target);
}

// Never creates the window; one not yet made counts as idle.
int CTransferWindows::IsBusy() { return promote_ ? promote_->IsBusy() : 0; }

void CTransferWindows::RunDev3gConfig(CWnd* parent, FleetHandle vehicle) {
    const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 8) : 0;
    if (!device) return;
    CDlgDev3gConfig dlg(parent);
    dlg.SetDevice(device);
    dlg.DoModal();
}

void CTransferWindows::RunDev3gFlowStatistic(CWnd* parent, std::vector<FleetHandle> vehicles) {
    if (vehicles.empty()) {
        fdclient::ShowMsgTipById(68030);
        return;
    }
    CDlgDev3gFlowStatistic dlg(parent);
    dlg.SetVehicles(std::move(vehicles));
    dlg.DoModal();
}

}  // namespace fdtransfer
