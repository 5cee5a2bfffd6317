#pragma once
// The entry points the main window calls for the upgrade and transfer windows. The
// three modeless windows (upgrade notice, firmware upgrade, files to devices) are made
// on first use and kept until the owner goes; the traffic windows run modally.
#include <memory>
#include <vector>

#include "client/devcmd/cmd_target.h"
#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

namespace fdtransfer {

class CDlgDevUpgrade;
class CDlgEquipmentPromote;
class CDlgSendFileToDev;

class CTransferWindows {
public:
    explicit CTransferWindows(portui::CWnd* owner);
    ~CTransferWindows();
    CTransferWindows(const CTransferWindows&) = delete;
    CTransferWindows& operator=(const CTransferWindows&) = delete;

    // Shows the window (made on first use), centred when it was hidden, and brings it
    // to the front; true when it was visible already. `resetTargets` empties its
    // target list first when it was hidden (the device pane's menu commands do).
    bool ShowDevUpgrade(bool resetTargets = false);
    bool ShowEquipmentPromote(bool resetTargets = false);
    bool ShowSendFileToDev(bool resetTargets = false);
    // Adds the target's devices to the window, making it when needed (the upgrade
    // notice window is shown first).
    void DevUpgradeAddTarget(const fddevcmd::CmdTarget& target);
    void EquipmentPromoteAddTarget(const fddevcmd::CmdTarget& target);
    void SendFileToDevAddTarget(const fddevcmd::CmdTarget& target);
    // Asked before the main window closes: 1 (with a message) while a firmware upgrade
    // or its upload runs.
    int IsBusy();

    // The traffic settings of the vehicle's device (the first that is not of protocol
    // 6); nothing when the vehicle has none.
    static void RunDev3gConfig(portui::CWnd* parent, FleetHandle vehicle);
    // The traffic of the vehicles; with none, the message 68030 instead.
    static void RunDev3gFlowStatistic(portui::CWnd* parent, std::vector<FleetHandle> vehicles);

    CDlgDevUpgrade* devUpgrade() const { return upgrade_.get(); }
    CDlgEquipmentPromote* equipmentPromote() const { return promote_.get(); }
    CDlgSendFileToDev* sendFileToDev() const { return sendFile_.get(); }

private:
    portui::CWnd* owner_;
    std::unique_ptr<CDlgDevUpgrade> upgrade_;
    std::unique_ptr<CDlgEquipmentPromote> promote_;
    std::unique_ptr<CDlgSendFileToDev> sendFile_;
};

}  // namespace fdtransfer
