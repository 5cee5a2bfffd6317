/*
 * Shows a form that describes one recording download task for a vehicle: a day, a period within
 * it, channel, record type, alarm types, label and note. OnInitDialog stores each choice's value
 * as item data in the combos and the alarm list, and Accept reads those values back instead of the
 * shown texts. Both OK and the device selection end in Accept, which checks the input, fills
 * record_ and closes the form. A refusal leaves the form open and record_ as it was.
 */
#include "dlg_add_task.h"

#include <QtCore/QDateTime>

#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "media_ui.h"

using namespace portui;
using fdrecmedia::Tx;

namespace fdrecord {
namespace {

// The static's initializer runs once, however many of these dialogs are created.
void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgAddTask::IDD, 260, 250, QString(), DS_POPUP_FRAMELESS, {
            {1570, CtlKind::Static, QString(), 8, 28, 50, 12},
            {CDlgAddTask::IDC_LABEL, CtlKind::Edit, QString(), 60, 26, 190, 13},
            {1577, CtlKind::Static, QString(), 8, 44, 50, 12},
            {CDlgAddTask::IDC_NOTE, CtlKind::Edit, QString(), 60, 42, 190, 13},
            {1370, CtlKind::Static, QString(), 8, 60, 50, 12},
            {CDlgAddTask::IDC_DATE, CtlKind::DateTime, QString(), 60, 58, 90, 13},
            {1228, CtlKind::Static, QString(), 8, 76, 50, 12},
            {CDlgAddTask::IDC_BEGIN, CtlKind::DateTime, QString(), 60, 74, 70, 13},
            {1229, CtlKind::Static, QString(), 134, 76, 40, 12},
            {CDlgAddTask::IDC_END, CtlKind::DateTime, QString(), 176, 74, 70, 13},
            {1033, CtlKind::Static, QString(), 8, 92, 50, 12},
            {CDlgAddTask::IDC_TYPE, CtlKind::Combo, QString(), 60, 90, 110, 100, CBS_DROPDOWNLIST},
            {CDlgAddTask::IDC_CHANNEL_LABEL, CtlKind::Static, QString(), 8, 108, 50, 12, 0, true},
            {CDlgAddTask::IDC_CHANNEL, CtlKind::Combo, QString(), 60, 106, 110, 100, CBS_DROPDOWNLIST, true},
            {CDlgAddTask::IDC_ALARMS_LABEL, CtlKind::Static, QString(), 8, 124, 80, 12},
            {CDlgAddTask::IDC_ALARMS, CtlKind::List, QString(), 8, 136, 242, 84, LVS_REPORT | LVS_NOCOLUMNHEADER},
            {CDlgAddTask::IDC_SELECT, CtlKind::Button, QString(), 8, 228, 70, 14},
            {CDlgAddTask::IDC_OK, CtlKind::DefButton, QString(), 130, 228, 56, 14},
            {CDlgAddTask::IDC_CANCEL, CtlKind::Button, QString(), 192, 228, 56, 14}}});
        return true;
    }();
    (void)done;
}

// Month and day keep Qt's numbering, which starts at 1.
fdrecmedia::TaskTime TaskTimeOf(const QDate& d, const QTime& t) {
    fdrecmedia::TaskTime r;
    r.year = d.year();
    r.month = d.month();
    r.day = d.day();
    r.hour = t.hour();
    r.minute = t.minute();
    r.second = t.second();
    return r;
}

}  // namespace

// The comma expression registers the template before the base class receives its id.
CDlgAddTask::CDlgAddTask(fleetbase::VehicleId vehicleId, CWnd* parent)
    : CDlgPopupBase((RegisterTemplate(), IDD), parent), vehicleId_(vehicleId) {
    MapControl(IDC_TYPE, CBN_SELCHANGE, [this] { OnTypeChanged(); });
    MapCommand(IDC_OK, [this] { OnOK(); });
    MapCommand(IDC_CANCEL, [this] { OnCancel(); });
    MapCommand(IDC_SELECT, [this] { OnSelectDevices(); });
}

CDlgAddTask::~CDlgAddTask() = default;

// Controls are attached before they are filled. OnTypeChanged comes last because it reads the type
// combo's selection, which must exist by then.
BOOL CDlgAddTask::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    for (auto [b, id] : {std::pair{&ok_, IDC_OK}, {&cancel_, IDC_CANCEL}, {&select_, IDC_SELECT}}) {
        b->SubclassDlgItem(id, this);
        b->SetImages(nullptr, nullptr);
    }
    const std::pair<UINT, int> captions[] = {{1570, 82501}, {1228, 35005}, {1229, 35006}, {1033, 82518},
                                             {1575, 10004}, {1370, 34003}, {1577, 82503}, {1230, 82517}};
    for (const auto& [id, text] : captions) SetDlgItemText(id, Tx(text));
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    select_.SetText(Tx(30023));
    // This limit counts characters; Accept checks the length in bytes separately.
    if (CWnd* w = GetDlgItem(IDC_LABEL)) static_cast<CEdit*>(w)->SetLimitText(128);
    if (CWnd* w = GetDlgItem(IDC_NOTE)) static_cast<CEdit*>(w)->SetLimitText(128);
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId_);
    if (vehicle)
        SetWindowText(QStringLiteral("%1 - %2 - %3")
                          .arg(Tx(10034), QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)), Tx(16126)));
    alarms_.SubclassDlgItem(IDC_ALARMS, this);
    alarms_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    alarms_.InsertColumn(0, QString(), LVCFMT_LEFT, 220);
    // Each row carries its own bit, 1 for the first up to 64 for the seventh, so CheckedAlarmTypes
    // can simply join them.
    for (int i = 0; i < 7; ++i) {
        const int row = alarms_.InsertItem(i, Tx(16127 + i));
        alarms_.SetItemData(row, UINT_PTR(1u << i));
    }
    channel_.SubclassDlgItem(IDC_CHANNEL, this);
    channel_.SetItemData(channel_.AddString(Tx(27082)), UINT_PTR(fdrecmedia::kAllChannels));
    // Without a vehicle the count is 0, and the combo offers only the entry for all channels.
    const int channels = vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 2) : 0;
    // Channels are shown from 1 but stored from 0: the entry ending in 3 carries 2.
    for (int n = 1; n <= channels; ++n)
        channel_.SetItemData(channel_.AddString(Tx(10004) + QString::number(n)), UINT_PTR(n - 1));
    channel_.SetCurSel(0);
    type_.SubclassDlgItem(IDC_TYPE, this);
    // The item data is the record type itself, 1 to 5, with texts 82511 to 82515.
    for (int t = 1; t <= 5; ++t) type_.SetItemData(type_.AddString(Tx(82510 + t)), UINT_PTR(t));
    type_.SetCurSel(0);
    date_.SubclassDlgItem(IDC_DATE, this);
    begin_.SubclassDlgItem(IDC_BEGIN, this);
    end_.SubclassDlgItem(IDC_END, this);
    date_.SetFormat(QStringLiteral("yyyy-MM-dd"));
    begin_.SetFormat(QStringLiteral("HH:mm:ss"));
    end_.SetFormat(QStringLiteral("HH:mm:ss"));
    const QDate today = QDate::currentDate();
    // Accept takes only the date from this control and only the times from the other two, so the
    // unused halves do not matter.
    date_.SetTime(QDateTime(today, QTime(0, 0, 0)));
    begin_.SetTime(QDateTime(today, QTime(0, 0, 0)));
    end_.SetTime(QDateTime(today, QTime(23, 59, 59)));
    OnTypeChanged();
    return TRUE;
}

// Gives the selected entry's item data, not its row. Without a selection it gives 0, which is no
// record type.
int CDlgAddTask::ComboData(UINT id) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
    if (!combo || combo->GetCurSel() < 0) return 0;
    return int(combo->GetItemData(combo->GetCurSel()));
}

// Only types 4 and 5 use the alarm list. Disabling it leaves the check marks in place, so Accept
// passes the mask through TaskAlarmMask together with the type.
void CDlgAddTask::OnTypeChanged() {
    const int type = ComboData(IDC_TYPE);
    const bool alarms = type == 4 || type == 5;
    for (UINT id : {IDC_ALARMS, IDC_ALARMS_LABEL})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(alarms);
}

// With the first and third rows checked the result is 1 | 4 = 5; with none checked it is 0.
int32_t CDlgAddTask::CheckedAlarmTypes() {
    int32_t mask = 0;
    for (int i = 0; i < alarms_.GetItemCount(); ++i)
        if (alarms_.GetCheck(i)) mask |= int32_t(alarms_.GetItemData(i));
    return mask;
}

void CDlgAddTask::OnOK() { Accept(); }

// Returns true only after the dialog was ended with IDOK; OnSelectDevices relies on this to know
// whether its choice stands.
bool CDlgAddTask::Accept() {
    const QDate day = date_.GetTime().date();
    // Both ends share the one day, so a period cannot run over midnight: 22:00 to 02:00 gives an
    // end that lies before its begin.
    const fdrecmedia::TaskTime begin = TaskTimeOf(day, begin_.GetTime().time());
    const fdrecmedia::TaskTime end = TaskTimeOf(day, end_.GetTime().time());
    const QDateTime now = QDateTime::currentDateTime();
    // A time set in now_ replaces the clock, so the period check can run against a fixed moment.
    const fdrecmedia::TaskTime current = nowSet_ ? now_ : TaskTimeOf(now.date(), now.time());
    const int refusal = fdrecmedia::CheckTaskPeriod(current, begin, end);
    // The refusal value is also the id of the text shown. For 27116 the focus moves to the date.
    if (refusal != 0) {
        fdclient::ShowMsgTipById(refusal);
        if (refusal == 27116) date_.SetFocus();
        return false;
    }
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId_);
    if (!vehicle) return false;  // the vehicle left the fleet: nothing can be asked for it
    fdrecmedia::DloadTaskRecord r;
    r.id = -1;
    const char* idno = COMMONVEHICLE_GetVehicleIDNOForChar(vehicle);
    // Keeps at most 63 bytes of the number; a null pointer becomes an empty string.
    r.idno = idno ? std::string(idno).substr(0, 63) : std::string();
    r.channel = ComboData(IDC_CHANNEL);
    r.recordType = ComboData(IDC_TYPE);
    r.alarmMask = fdrecmedia::TaskAlarmMask(r.recordType, CheckedAlarmTypes());
    r.begin = begin;
    r.end = end;
    r.status = 0;
    r.label = GetDlgItemText(IDC_LABEL).toStdString();
    r.note = GetDlgItemText(IDC_NOTE).toStdString();
    // the record carries each in bytes: a text that fits its box in characters but not
    // the record (a Chinese character takes three) is refused naming it, never cut
    const struct {
        const std::string& text;
        UINT box;
        int caption;
    } texts[] = {{r.label, IDC_LABEL, 82501}, {r.note, IDC_NOTE, 82503}};
    for (const auto& t : texts) {
        if (t.text.size() <= fdrecmedia::kTaskTextBytes) continue;
        QString tip = Tx(40095).replace(QStringLiteral("%s"), Tx(t.caption));
        // Each pass replaces the first "%d" still left, so the order matters: the text's own size
        // goes in first, then the limit.
        for (const size_t n : {t.text.size(), fdrecmedia::kTaskTextBytes})
            tip.replace(tip.indexOf(QStringLiteral("%d")), 2, QString::number(n));
        fdclient::ShowMsgTip(tip);
        if (CWnd* w = GetDlgItem(t.box)) GotoDlgCtrl(w);
        return false;
    }
    // Stored only now, after the last check that can refuse.
    record_ = r;
    EndDialog(IDOK);
    return true;
}

// Clearing first means that a cancelled picker, or one with nothing checked, leaves no earlier
// choice behind.
void CDlgAddTask::OnSelectDevices() {
    selected_.clear();
    CDlgDevList picker(this);
    picker.m_bMultiSelect = 1;
    picker.m_bShowChannels = 0;
    if (picker.DoModal() != IDOK) return;
    // the form's own vehicle first, then the others picked
    std::vector<fleetbase::VehicleId> picked;
    for (const fleetbase::VehicleId id : picker.m_lstCheckedDevs) picked.push_back(id);
    if (picked.empty()) return;
    // The form's vehicle is included even if it was not checked, and is not repeated if it was:
    // vehicle 7 with 3, 7 and 9 picked gives 7, 3, 9.
    selected_.push_back(vehicleId_);
    for (fleetbase::VehicleId id : picked)
        if (id != vehicleId_) selected_.push_back(id);
    if (!Accept()) selected_.clear();  // the form stays open: the choice is made again with it
}

// For these two keys the base class is not asked. A key aimed at the dialog window itself is
// swallowed by returning true; otherwise false lets it reach its control.
BOOL CDlgAddTask::PreTranslateMessage(MSG* msg) {
    // Enter and Esc go on to the focused control; the window itself closes on neither
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return msg->hwnd == m_hWnd;
    return CDlgPopupBase::PreTranslateMessage(msg);
}

}  // namespace fdrecord
