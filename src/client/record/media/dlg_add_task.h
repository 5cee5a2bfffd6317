#pragma once
// The modal form of one new download task of a vehicle: label, note, day, begin and
// end time, recording type, channel and (for alarm recordings) the alarm types; the
// select-devices button adds further vehicles that get the same task.
#include <vector>

#include "foundation/controls/cx_button_kinds.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/dlg_popup_base.h"
#include "media_records.h"

namespace fdrecord {

class CDlgAddTask : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 425;
    static constexpr portui::UINT IDC_LABEL = 1000, IDC_NOTE = 1003, IDC_DATE = 1224, IDC_BEGIN = 1222,
                                  IDC_END = 1223, IDC_TYPE = 1574, IDC_CHANNEL = 1576, IDC_CHANNEL_LABEL = 1575,
                                  IDC_ALARMS = 1232, IDC_ALARMS_LABEL = 1230, IDC_OK = 1199, IDC_CANCEL = 1554,
                                  IDC_SELECT = 1590;

    // `vehicleId`: the vehicle whose tasks are listed.
    CDlgAddTask(fleetbase::VehicleId vehicleId, portui::CWnd* parent = nullptr);
    ~CDlgAddTask() override;

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;
    // The select-devices button: the vehicles picked get the same task, and the form
    // is accepted as with OK.
    void OnSelectDevices();

    const fdrecmedia::DloadTaskRecord& GetRecord() const { return record_; }
    // The vehicles picked with the select-devices button, the first being the one
    // the form was opened for; empty when none were picked.
    const std::vector<fleetbase::VehicleId>& GetSelectedVehicles() const { return selected_; }

    // The checked alarm types as a mask (the list's item data).
    int32_t CheckedAlarmTypes();
    // The current time as the form compares it (tests set it).
    void SetNowForTesting(const fdrecmedia::TaskTime& now) { now_ = now, nowSet_ = true; }

private:
    // Checks the form and ends it with OK; false when it stays open.
    bool Accept();
    void OnTypeChanged();
    int ComboData(portui::UINT id);

    fleetbase::VehicleId vehicleId_;
    fdrecmedia::DloadTaskRecord record_;
    std::vector<fleetbase::VehicleId> selected_;
    portui::CDateTimeCtrl date_, begin_, end_;
    portui::CComboBox type_, channel_;
    portui::CListCtrl alarms_;
    fdui::CCxTextButton ok_, cancel_, select_;
    fdrecmedia::TaskTime now_;
    bool nowSet_ = false;
};

}  // namespace fdrecord
