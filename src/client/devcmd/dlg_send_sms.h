#pragma once
// The SMS window: one short message to the SIM number of each listed vehicle, sent
// by the vehicle's device; each row shows whether the platform took it. Vehicles come
// from the map, the device tree's drops and the SMS commands of the device tree.
#include <QtCore/QString>

#include <unordered_set>

#include "client/devcmd/cmd_target.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "foundation/controls/xlist_ctrl.h"

namespace fddevcmd {

class CDlgSendSMS : public fdui::CDlgPopupBase {
public:
    enum { IDD = 314 };
    static constexpr portui::UINT IDC_TEXT = 1000, IDC_LOG = 1001, IDC_LIST = 1104;
    enum Column { kVehicle, kSim, kState, kKey, kStatus };

    explicit CDlgSendSMS(portui::CWnd* parent = nullptr);
    ~CDlgSendSMS() override;

    // Appends a row for the vehicle unless it is unknown or listed.
    bool AddDevice(fleetbase::VehicleId vehicleId);
    // Appends the target's vehicles (see TargetVehicles), the device login asked for
    // each until the operator applies one to all.
    void AddTargets(const CmdTarget& target);
    bool IsListed(fleetbase::VehicleId vehicleId) const { return listed_.count(vehicleId) != 0; }
    // The send; `utf8Flag` -1: the server's.
    void SendAll(int utf8Flag = -1);
    fdui::CXListCtrl& list() { return list_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    portui::LRESULT OnDrop(portui::WPARAM w);
    void WipeLogin();

    fdui::CXListCtrl list_;
    fdui::CCxTextButton send_, cancel_;
    fdui::COleDropTargetEx drop_;
    std::unordered_set<fleetbase::VehicleId> listed_;  // the listed vehicles (the rows' item data)
    QString user_, password_;
    bool noAsk_ = false;
};

}  // namespace fddevcmd
