#pragma once
// The dispatch command window: a text and a target point sent to the vehicles ticked
// in its list, each row showing whether its command was delivered, and a record of
// the texts sent.
#include <QtCore/QString>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "client/devcmd/cmd_target.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "foundation/controls/xlist_ctrl.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "platlink/platlink.h"
#include "send_msg.h"

namespace fddevcmd {

class CDlgSendCMD : public fdui::CDlgPopupBase {
public:
    enum { IDD = 311 };
    static constexpr portui::UINT IDC_TEXT = 1000, IDC_LOG = 1001, IDC_LIST = 1104, IDC_NOTE = 1107;
    static constexpr portui::UINT WM_DISPATCH_REPLY = portui::WM_USER + 255;
    enum Column { kVehicle, kState, kKey, kStatus };
    struct Entry {
        Entry(fleetbase::VehicleId vehicle, std::wstring vehicleName) : vehicleId(vehicle), name(std::move(vehicleName)) {}
        fleetbase::VehicleId vehicleId;
        std::wstring name;
    };

    explicit CDlgSendCMD(portui::CWnd* parent = nullptr);
    ~CDlgSendCMD() override;

    void SetTargetPoint(int32_t lngE6, int32_t latE6) { lng_ = lngE6, lat_ = latE6; }
    void SetDispatchID(const std::string& id) { dispatchId_ = id.substr(0, 39); }
    void SetUseDispatchID(bool on) { useDispatchId_ = on; }
    // Empties the list and lists these vehicles, ticked. The callers pass the chosen
    // vehicles whose dispatch terminal is online: with none the window says so on its
    // note line.
    void SetVehicles(const std::vector<Entry>& entries);
    // Appends an unticked row unless unknown, listed or without text capability.
    bool AddVehicle(fleetbase::VehicleId vehicleId);
    // Appends the target's vehicles (see TargetVehicles).
    void AddTargets(const CmdTarget& target);
    // What the window's note line says (empty: nothing).
    QString note() const;
    // Sends `text` to every ticked row; the number of records the platform took.
    int Dispatch(const QString& text);
    bool busy() const { return busy_; }
    fdui::CXListCtrl& list() { return list_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void OnReply(PLATLINK_MngMsg* msg);
    void SetBusy(bool on);
    void SetNote(const QString& text);
    // The ticked rows of vehicles the fleet knows.
    int SendableRows() const;

    fdui::CXListCtrl list_;
    fdui::CCxTextButton send_, cancel_;
    portui::CStatic noteLine_;  // beside the buttons: why the list is empty
    fdui::COleDropTargetEx drop_;
    std::unordered_set<fleetbase::VehicleId> listed_;  // the rows' vehicles (their item data)
    void ReleasePending();

    std::map<PLATLINK_HANDLE, fleetbase::VehicleId> pending_;  // command handle of a send waiting for its reply -> its vehicle
    CMngReplyInbox inbox_;
    std::string dispatchId_;
    bool useDispatchId_ = false;
    int32_t lng_ = 0, lat_ = 0;
    bool busy_ = false;
};

}  // namespace fddevcmd
