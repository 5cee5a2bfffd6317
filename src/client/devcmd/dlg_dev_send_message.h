#pragma once
// Configuration commands sent to devices as short messages (for devices without a
// data connection): restart, centre address and mobile data for a list of vehicles;
// query state and change of the device number for one vehicle. Each command starts
// with the device login the operator confirmed.
#include <QtCore/QString>

#include <unordered_map>
#include <unordered_set>

#include "client/devcmd/cmd_target.h"
#include "devcmd_text.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"

namespace fddevcmd {

class CDlgDevSendMessage : public fdui::CDlgPopupBase {
public:
    enum { IDD = 217 };
    static constexpr portui::UINT IDC_KIND = 1216, IDC_LIST = 1104, IDC_RECEIPT = 1212, IDC_PHONE = 1005,
                                  IDC_MOBILE = 1222;
    enum Column { kVehicle, kUser, kPassword };

    explicit CDlgDevSendMessage(portui::CWnd* parent = nullptr);
    ~CDlgDevSendMessage() override;

    void SetMessageType(int kind);
    // The device login that goes with the rows added next (whatever the vehicle).
    void SetDevUser(fleetbase::VehicleId vehicleId, const QString& user, const QString& password);
    // The target's vehicles (see TargetVehicles); the pending login goes with each
    // added row.
    void AddDevices(const CmdTarget& target);
    bool IsListed(fleetbase::VehicleId vehicleId) const { return listed_.count(vehicleId) != 0; }
    int kind() const { return kind_; }
    portui::CListCtrl& list() { return list_; }
    // Where the login of each row is kept (hidden columns are not used for secrets).
    struct RowLogin {
        QString user, password;
    };

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    bool AddVehicle(fleetbase::VehicleId vehicleId);
    void ShowKindControls();
    void Reset();
    void DeleteRows(bool all);
    portui::LRESULT OnDrop(portui::WPARAM w);

    portui::CListCtrl list_;
    portui::CImageList images_;
    fdui::CCxTextButton send_, cancel_, help_;
    fdui::COleDropTargetEx drop_;
    std::unordered_set<fleetbase::VehicleId> listed_;
    std::unordered_map<fleetbase::DeviceId, RowLogin> logins_;  // a row's main device (its item data) -> its login
    QString pendingUser_, pendingPassword_;
    int kind_ = 0;
    bool noAsk_ = false;
};

class CDlgDevSendMsgModNum : public fdui::CDlgPopupBase {
public:
    enum { IDD = 218 };
    explicit CDlgDevSendMsgModNum(portui::CWnd* parent = nullptr);
    ~CDlgDevSendMsgModNum() override;
    // 0 change number, 1 query state.
    void SetKind(int kind) { kind_ = kind; }
    void SetDevUser(fleetbase::VehicleId vehicleId, const QString& user, const QString& password);
    // The command text the last OK sent (for the caller's record).
    const std::wstring& sentText() const { return sent_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int kind_ = 0;
    fleetbase::VehicleId vehicleId_;
    QString user_, password_;
    std::wstring sent_;
    fdui::CCxTextButton ok_, cancel_, help_;
};

// Opens the help document of the device SMS commands beside the program.
void OpenSmsCommandHelp();

}  // namespace fddevcmd
