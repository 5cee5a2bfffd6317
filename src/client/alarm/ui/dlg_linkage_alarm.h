#pragma once
// The alarm linkage and arming page of the system settings: one vehicle's linkage for
// all its alarm types at once, one row per type (first four channels), and the user's
// alarm shield (the types switched off for this user), sent to the platform. One
// shield request is in flight at a time; a save while it waits sends the newest set
// once the platform answered.
#include <QtCore/QStringList>

#include <optional>
#include <vector>

#include "dlg_alarm_setup.h"
#include "client/controls/multi_list_ctrl.h"
#include "fleetbase/fleet/common_fleet.h"
#include "platlink/platlink.h"

class CDlgLinkageAlarm : public portui::CDialog {
public:
    static constexpr portui::UINT IDD = 409;
    static constexpr portui::UINT kList = 1257, kSave = 1004, kSaveMany = 1005, kSetDefault = 1006,
                                  kLoadDefault = 1007, kBegin = 1525, kEnd = 1526;
    static constexpr portui::UINT kMsgVehicle = 0x3402, kMsgShieldReply = 0x3403;
    static constexpr int kColumns = 21;

    // The page asks the alarm plug-ins (as the setup window does), or the given
    // services (which outlive it).
    explicit CDlgLinkageAlarm(portui::CWnd* parent = nullptr);
    explicit CDlgLinkageAlarm(IAlarmSetupServices& services, portui::CWnd* parent = nullptr);
    ~CDlgLinkageAlarm() override;

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;

    void LoadVehicle(FleetHandle vehicle);
    void Save();
    void SaveToMany();
    void SetAsDefault();
    void LoadDefault();

    CMultiListCtrl& List() { return list_; }
    bool ShieldPending() const { return shieldRequest_ != 0; }
    // The row's action as the cells hold it (the stored record gives the rest).
    _tagAlarmAction ReadRow(int row, const _tagAlarmAction& stored) const;
    // The stored record of a row's type for the vehicle with the action read from the row.
    _tagAlarmActionParam RowRecord(int row, const _tagAlarmLinkInfo& type) const;

private:
    void FillRows(bool loadDefault);
    void ShowRow(int row, const _tagAlarmAction& a);
    void SendShield(std::vector<int> types);
    void SaveShield();
    portui::LRESULT OnShieldReply(PLATLINK_MngMsg* msg);
    void EnableButtons(bool on);
    void Layout();
    const _tagAlarmLinkInfo* RowType(int row) const;
    int MaxPictures() const;
    // Every row's sound file name fits the record; else the first that does not is
    // named (nothing is saved) and false.
    bool SoundsFit();

    IAlarmSetupServices& services_;
    CMultiListCtrl list_;
    FleetHandle vehicle_ = 0;
    fleetbase::VehicleId vehicleId_;  // none until a vehicle is shown
    std::vector<_tagAlarmLinkInfo> types_;
    QStringList sounds_, counts_;
    PLATLINK_HANDLE shieldRequest_ = 0;
    std::vector<int> shieldSent_;
    std::optional<std::vector<int>> shieldNext_;  // a newer set waiting for the answer
};
