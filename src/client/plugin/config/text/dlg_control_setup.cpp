/*
 * Runs the page for power control and recording: the switch mode, shutdown delay, start and
 * power-off times with their days, and the lists for storage and channels. The switch mode decides
 * which controls are usable: mode 1 works with the shutdown list and the delay, mode 2 with the
 * days and the two times. OnPowerModeChange applies that rule, both when the operator changes the
 * list and when ShowValues has filled the page. SetParam sends the values after Validate has
 * checked the delay.
 */
#include <QtCore/QDateTime>

#include <span>

#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

constexpr UINT kEveryday = 1266;
// Monday to Sunday
constexpr UINT kWeekdays[7] = {1271, 1273, 1272, 1267, 1268, 1269, 1270};
// Slot 0 is the box for every day and slots 1 to 7 are Monday to Sunday, the same order DayBox
// uses.
constexpr const char* kDayKeys[8] = {"Everyday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr UINT kSwitchCh[4] = {1192, 1197, 1198, 1199};
constexpr UINT kImgCh[4] = {1279, 1280, 1281, 1282};
constexpr UINT kStartup = 1263, kPowerOff = 1265;

// Maps a slot of kDayKeys to its check box, for example 2 to kWeekdays[1], which is 1273, Tuesday.
// The ids are not in weekday order, so they must come from the table.
UINT DayBox(int i) { return i == 0 ? kEveryday : kWeekdays[i - 1]; }

// value = item index
constexpr std::pair<UINT, const char*> kIndexCombos[] = {
    {1194, "ACCRecord"}, {1195, "ShowPowerOff"}, {1196, "VehicleLoading"}, {1249, "StoreDisc"}, {1191, "TouchMode"},
    {1187, "SnapshotChanel"}, {1192, "SwitchCh1"}, {1197, "SwitchCh2"}, {1198, "SwitchCh3"}, {1199, "SwitchCh4"}};
// value = item index + 1
constexpr std::pair<UINT, const char*> kPlusOneCombos[] = {
    {1193, "SwitchMode"}, {1190, "SaveDays"}, {1279, "ImgCh1"}, {1280, "ImgCh2"}, {1281, "ImgCh3"}, {1282, "ImgCh4"}};

DlgTemplate Template() {
    FormBuilder f(CDlgControlSetup::IDD, 402, 311);
    f.Group(1257);
    f.Field(1256, 1193, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1311, 1194, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1258, 1195, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.FieldWith(1259, 1261, CtlKind::Edit, 0, 1274, CtlKind::Static);
    f.Field(1262, kStartup, CtlKind::DateTime);
    f.Field(1264, kPowerOff, CtlKind::DateTime);
    f.Items({{kEveryday, CtlKind::CheckBox}, {1271, CtlKind::CheckBox}, {1273, CtlKind::CheckBox},
             {1272, CtlKind::CheckBox}},
            90);
    f.Items({{1267, CtlKind::CheckBox}, {1268, CtlKind::CheckBox}, {1269, CtlKind::CheckBox}, {1270, CtlKind::CheckBox}}, 90);
    f.Field(1260, 1196, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.EndGroup();
    f.Group(1246);
    f.Field(1248, 1249, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1250, 1190, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1251, 1191, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1252, 1187, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.TableRow(1253, QString(), {1275, 1276, 1277, 1278}, CtlKind::Static, 70);
    f.TableRow(1254, QString(), {1192, 1197, 1198, 1199}, CtlKind::Combo, 70);
    f.TableRow(1255, QString(), {1279, 1280, 1281, 1282}, CtlKind::Combo, 70);
    f.EndGroup();
    return f.Take();
}

const std::vector<std::string>& GetKeys() {
    static const std::vector<std::string> keys = {
        "SwitchMode", "ACCRecord", "ShowPowerOff", "DelayTime",      "TimingStartup",  "TimingPowerOff", "Everyday",
        "Monday",     "Tuesday",   "Wednesday",    "Thursday",       "Friday",         "Saturday",       "Sunday",
        "VehicleLoading", "StoreDisc", "SaveDays", "TouchMode",      "SnapshotChanel", "SwitchCh1",      "SwitchCh2",
        "SwitchCh3",  "SwitchCh4", "ImgCh1",       "ImgCh2",         "ImgCh3",         "ImgCh4"};
    return keys;
}

// the labels naming the lists that are not channel columns
constexpr std::pair<UINT, int> kComboLabels[] = {{1193, 14009}, {1194, 14029}, {1195, 14010}, {1196, 14012},
                                                 {1249, 14005}, {1190, 14002}, {1191, 14003}, {1187, 14004}};

}  // namespace

CDlgControlSetup::CDlgControlSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    MapCommand(kEveryday, [this] { OnEveryday(); });
    // Only changes by the operator need these handlers. ShowValues calls OnPowerModeChange itself
    // once it has selected the stored values.
    MapControl(1193, CBN_SELCHANGE, [this] { OnPowerModeChange(); });
    MapControl(1195, CBN_SELCHANGE, [this] { OnShutdownChange(); });
}

BOOL CDlgControlSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    const std::pair<UINT, int> labels[] = {
        {1246, 14000}, {1253, 14001}, {1250, 14002}, {1251, 14003}, {1252, 14004}, {1248, 14005}, {1254, 14006},
        {1255, 14007}, {1257, 14008}, {1256, 14009}, {1258, 14010}, {1259, 14011}, {1260, 14012}, {1274, 14013},
        {1262, 14014}, {1264, 14015}, {1266, 14016}, {1271, 14017}, {1273, 14018}, {1272, 14019}, {1267, 14020},
        {1268, 14021}, {1269, 14022}, {1270, 14023}, {1311, 14029}};
    for (auto [id, text] : labels) SetLabel(id, text);
    const UINT heads[4] = {1275, 1276, 1277, 1278};
    for (int i = 0; i < 4; ++i) SetText(heads[i], Tx(14001) + QString::number(i + 1));
    // Three characters are enough for the longest delay that Validate accepts, 240.
    LimitEdit(1261, 3);
    for (UINT id : {kStartup, kPowerOff})
        if (auto* t = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id))) t->SetFormat(QStringLiteral("HH:mm:ss"));
    FillCombo(1193, {{Tx(14024), 1}, {Tx(14025), 2}});
    FillCombo(1194, {{Tx(14028), 0}, {Tx(14026), 1}, {Tx(14027), 2}});
    FillCombo(1195, {{Tx(11005), 0}, {Tx(11004), 1}});
    FillCombo(1196, {{Tx(14031), 0}, {Tx(14032), 1}, {Tx(14030), 2}});
    FillCombo(1249, {{QStringLiteral("sd1"), 0}, {QStringLiteral("sd2"), 1}});
    FillCombo(1190, Numbers(1, 30, 1));
    FillCombo(1191, {{Tx(14033), 0}, {Tx(14034), 1}, {QStringLiteral("IO"), 2}});
    FillCombo(1187, {{Tx(14035), 0}, {Tx(13028), 1}});
    for (int i = 0; i < 4; ++i) {
        FillCombo(kSwitchCh[i], OffOn());
        FillCombo(kImgCh[i], Numbers(1, 5, 1));
    }
    for (auto [id, key] : kIndexCombos) SelectIndex(id, 0);
    for (auto [id, key] : kPlusOneCombos) SelectIndex(id, 0);
    // Replaces the index 0 given by the loop above, so it has to come after it: the snapshot list
    // starts on its second entry.
    SelectIndex(1187, 1);
    // The lists must have a selection by now. Mode 1 is the first entry, so the page opens with
    // the days cleared and the days and times disabled.
    OnPowerModeChange();
    // Finds the key of each labelled list by searching both tables. The spans let one loop walk
    // arrays of different lengths, 10 and 6. The channel lists have no label here and are bound in
    // the next loop with their channel number in the name.
    for (auto [id, text] : kComboLabels)
        for (auto list : {std::span<const std::pair<UINT, const char*>>(kIndexCombos),
                          std::span<const std::pair<UINT, const char*>>(kPlusOneCombos)})
            for (auto [cid, key] : list)
                if (cid == id) Bind(id, key, CtlValue::kCombo, Tx(text));
    for (int ch = 0; ch < 4; ++ch) {
        const QString channel = Tx(14001) + QString::number(ch + 1) + QLatin1Char(' ');
        Bind(kSwitchCh[ch], "SwitchCh" + std::to_string(ch + 1), CtlValue::kCombo, channel + Tx(14006));
        Bind(kImgCh[ch], "ImgCh" + std::to_string(ch + 1), CtlValue::kCombo, channel + Tx(14007));
    }
    for (int i = 0; i < 8; ++i) Bind(DayBox(i), kDayKeys[i], CtlValue::kCheck, Tx(14016 + i));  // every day, then Monday to Sunday
    Bind(1261, "DelayTime", CtlValue::kText, Tx(14011));
    Bind(kStartup, "TimingStartup", CtlValue::kTime, Tx(14014));
    Bind(kPowerOff, "TimingPowerOff", CtlValue::kTime, Tx(14015));
    return TRUE;
}

// Brings the enabled state of the power controls in line with the mode. A mode other than 1 or 2,
// such as no selection, changes nothing.
void CDlgControlSetup::OnPowerModeChange() {
    const int mode = ComboData(1193);
    if (mode == 1) {
        for (int i = 0; i < 8; ++i) {
            // Mode 1 does not use the days, so their ticks are dropped and do not come back on a
            // later switch to mode 2.
            Check(DayBox(i), false);
            Enable(DayBox(i), false);
        }
        Enable(1195, true);
        Enable(1261, true);
        Enable(kStartup, false);
        Enable(kPowerOff, false);
        // Has the last word on the delay edit, which was enabled just above: with the shutdown
        // list at 0 it is disabled again.
        OnShutdownChange();
    } else if (mode == 2) {
        Enable(1195, false);
        Enable(1261, false);
        // With every day ticked the single days are cleared and locked, otherwise they can be
        // chosen freely and keep their ticks.
        const bool every = Checked(kEveryday);
        for (UINT id : kWeekdays) {
            if (every) Check(id, false);
            Enable(id, !every);
        }
        Enable(kEveryday, true);
        Enable(kStartup, true);
        Enable(kPowerOff, true);
    }
}

// The delay can be edited only while the shutdown list has a value other than 0. A result of -1
// counts like 0.
void CDlgControlSetup::OnShutdownChange() { Enable(1261, ComboData(1195) != 0 && ComboData(1195) != -1); }

// The single days follow this box and are locked while it is ticked. Unticking it clears all
// seven, so the operator then chooses days from an empty row.
void CDlgControlSetup::OnEveryday() {
    const bool every = Checked(kEveryday);
    for (UINT id : kWeekdays) {
        Check(id, every);
        Enable(id, !every);
    }
}

// Fills the picker from a text such as "08:30:00". A part that is missing or no number keeps the
// current one, so "8:30" gives 08:30 with the current second. A time out of range, such as
// "25:00:00", is dropped whole and the picker shows the current time. The date stays today's.
void CDlgControlSetup::SetPickerTime(UINT id, const QString& text) {
    auto* picker = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id));
    if (!picker) return;
    QDateTime now = QDateTime::currentDateTime();
    const QTime cur = now.time();
    int part[3] = {cur.hour(), cur.minute(), cur.second()};
    const QStringList fields = text.split(QLatin1Char(':'));
    for (int i = 0; i < 3 && i < fields.size(); ++i) {
        bool ok = false;
        const int v = fields[i].trimmed().toInt(&ok);
        if (ok) part[i] = v;
    }
    const QTime t(part[0], part[1], part[2]);
    if (t.isValid()) now.setTime(t);
    picker->SetTime(now);
}

void CDlgControlSetup::ShowValues() {
    // The mode and the shutdown list come first because the day boxes and OnPowerModeChange below
    // depend on them. SwitchMode 2 selects index 1, whose data is 2.
    SelectIndex(1193, IntValue("SwitchMode") - 1);
    SelectIndex(1195, IntValue("ShowPowerOff"));
    // In mode 1 the stored days are skipped, as OnPowerModeChange would clear them anyway.
    if (ComboData(1193) != 1)
        for (int i = 0; i < 8; ++i) Check(DayBox(i), IntValue(kDayKeys[i]) == 1);
    OnPowerModeChange();
    // 1193 here and 1195 in the next loop were selected above and are left out.
    for (auto [id, key] : kPlusOneCombos)
        if (id != 1193) SelectIndex(id, IntValue(key) - 1);
    for (auto [id, key] : kIndexCombos)
        if (id != 1195) SelectIndex(id, IntValue(key));
    SetText(1261, QValue("DelayTime"));
    SetPickerTime(kPowerOff, QValue("TimingPowerOff"));
    SetPickerTime(kStartup, QValue("TimingStartup"));
}

bool CDlgControlSetup::GetParam() {
    const Outcome r = RunGet(kControlGet, GetKeys(), kControlSet, "CDlgControlSetup_Get", "CDlgControlSetup_set");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    if (r == Outcome::kDone) ShowValues();
    Invalidate();
    return r == Outcome::kDone;
}

bool CDlgControlSetup::Validate() {
    // a delay the operator typed: 3 to 240 seconds (one left as read goes back as it was)
    const QString delay = Text(1261);
    // Taken before the digit test, but for a touched text it counts only if IsAllDigits holds. So
    // 2 and 241 are refused, 3 and 240 pass.
    const long long v = DigitsValue(delay.toStdString());
    if (Touched(1261) && (!IsAllDigits(delay) || v < 3 || v > 240)) return RefuseValue(Tx(14011), delay);
    return true;
}

bool CDlgControlSetup::SetParam() {
    // a picker without a valid time is refused when its value is taken, never sent as -1:-1:-1
    if (!Validate()) return false;
    const Outcome r = RunSet(kControlSet, "CDlgControlSetup_Get");
    if (r == Outcome::kGone) return false;
    Invalidate();
    return r == Outcome::kDone;
}

}  // namespace cfgtext
