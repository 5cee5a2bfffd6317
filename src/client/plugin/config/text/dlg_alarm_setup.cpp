/*
 * Runs the alarm page: eight inputs IN1 to IN8, speed limits, the recorder switch and three axis
 * thresholds with a calibration command. Parallel arrays tie the controls of an input to its
 * index, and In turns that index into the key on the device. OnInitDialog fills the lists and
 * binds controls to keys, GetParam reads the keys and hands over to ShowValues, and SetParam sends
 * nothing until Validate has passed. The calibrate button stays disabled until OnReadState reports
 * a successful read.
 */
#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

// IN1 to IN8
constexpr UINT kEnable[8] = {1216, 1219, 1224, 1225, 1226, 1259, 1251, 1252};
// Element i of these arrays belongs to input i + 1. The ids do not run in order, so a control has
// to be looked up here and cannot be computed from its neighbour.
constexpr UINT kRecord[8] = {1229, 1230, 1231, 1232, 1233, 1260, 1253, 1254};
constexpr UINT kFun[8] = {1234, 1235, 1236, 1237, 1238, 1261, 1255, 1256};
constexpr UINT kLink[8] = {1239, 1240, 1241, 1242, 1243, 1262, 1257, 1258};
// Only IN1 to IN6 have a level list. IN7 and IN8 have a pair of minimum and maximum edits in that
// column, so loops over this array must stop at 6.
constexpr UINT kLevel[6] = {1244, 1245, 1246, 1247, 1248, 1263};
constexpr UINT kCalibrateButton = 1313;

// Pairs a control with its key on the device, for the controls that exist once and not per input.
struct EditKey {
    UINT id;
    const char* key;
};
constexpr EditKey kEdits[] = {{1191, "MaxSpeedValue"},    {1089, "MinSpeedValue"},    {1196, "AlarmValueX"},
                              {1197, "AlarmValueY"},      {1198, "AlarmValueZ"},      {1088, "AlarmMinValueIN7"},
                              {1090, "AlarmMaxValueIN7"}, {1091, "AlarmMinValueIN8"}, {1092, "AlarmMaxValueIN8"}};
constexpr EditKey kSingles[] = {
    {1186, "OverSpeedEnable"}, {1189, "OverSpeedOrigin"}, {1190, "CarRecorderEnable"}, {1195, "AlarmSwitch"}};
// the labels naming the edits and single lists
constexpr std::pair<UINT, int> kLabels[] = {{1191, 13003}, {1089, 13004}, {1186, 13001},
                                            {1189, 13002}, {1190, 13005}, {1195, 13007}};

// Keys count from 1 while the arrays count from 0: In("FunIN", 6) gives "FunIN7".
std::string In(const char* key, int i) { return key + std::to_string(i + 1); }

DlgTemplate Template() {
    FormBuilder f(CDlgAlarmSetup::IDD, 402, 327);
    f.Group(1204, QString::fromUtf8("电平量"));
    f.TableRow(1205, QString::fromUtf8("电平量"), {1211, 1210, 1207, 1209, 1208}, CtlKind::Static, 66);
    for (int i = 0; i < 6; ++i)
        f.TableRow(0, QStringLiteral("IN%1").arg(i + 1), {kEnable[i], kRecord[i], kFun[i], kLink[i], kLevel[i]},
                   CtlKind::Combo, 66);
    f.EndGroup();
    f.Group(1217, QString::fromUtf8("模拟量"));
    f.TableRow(1218, QString::fromUtf8("模拟量"), {1223, 1222, 1220, 1221, 1228}, CtlKind::Static, 66);
    for (int i = 6; i < 8; ++i) {
        f.TableRow(0, QStringLiteral("IN%1").arg(i + 1), {kEnable[i], kRecord[i], kFun[i], kLink[i]}, CtlKind::Combo, 66);
        // The row was just added, so going back 16 units puts the range edits beside its lists.
        // They start at 8 + 46 + 4 * 66 = 318, the fifth column, and the second edit ends at 356 +
        // 28 = 384, inside the width of 402.
        const int y = f.y() - 16;
        f.Add({i == 6 ? 1088u : 1091u, CtlKind::Edit, QString(), 8 + 46 + 4 * 66, y, 28, 12});
        f.Add({0, CtlKind::Static, QStringLiteral("--"), 8 + 46 + 4 * 66 + 29, y + 2, 8, 10});
        f.Add({i == 6 ? 1090u : 1092u, CtlKind::Edit, QString(), 8 + 46 + 4 * 66 + 38, y, 28, 12});
    }
    f.EndGroup();
    f.Group(1076);
    f.Field(1185, 1186, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1187, 1189, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1188, 1191, CtlKind::Edit);
    f.Field(1192, 1089, CtlKind::Edit);
    f.Field(1193, 1190, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.EndGroup();
    f.Group(1194);
    f.Field(1199, 1195, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.NewRow();
    {
        // the three thresholds on one row, the calibration after them
        const int y = f.y();
        f.Add({1200, CtlKind::Static, QString(), 8, y + 2, 86, 10});
        int x = 96;
        // Every axis takes 50 units: the edits start at 107, 157 and 207. After the loop x is 246,
        // which puts the button at 256.
        for (auto [id, axis] : {std::pair<UINT, const char*>{1196, "X:"}, {1197, "Y:"}, {1198, "Z:"}}) {
            f.Add({0, CtlKind::Static, QString::fromLatin1(axis), x, y + 2, 10, 10});
            f.Add({id, CtlKind::Edit, QString(), x + 11, y, 34, 12});
            x += 50;
        }
        f.Add({kCalibrateButton, CtlKind::Button, QString(), x + 10, y - 1, 70, 14});
        // The controls above were placed by coordinates, so the builder is moved past their row by
        // hand before the group ends.
        f.Skip(16);
    }
    f.EndGroup();
    return f.Take();
}

// Gives 51 keys: four settings for eight inputs, six levels and 13 single values. The list is
// built on the first call and shared by later ones.
const std::vector<std::string>& GetKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const char* base : {"EnableIN", "RecordIN", "FunIN", "LinkIN"})
            for (int i = 0; i < 8; ++i) k.push_back(In(base, i));
        for (int i = 0; i < 6; ++i) k.push_back(In("AlarmLevelIN", i));
        for (const char* t : {"AlarmMinValueIN7", "AlarmMinValueIN8", "AlarmMaxValueIN7", "AlarmMaxValueIN8",
                              "OverSpeedEnable", "OverSpeedOrigin", "MaxSpeedValue", "MinSpeedValue",
                              "CarRecorderEnable", "AlarmSwitch", "AlarmValueX", "AlarmValueY", "AlarmValueZ"})
            k.push_back(t);
        return k;
    }();
    return keys;
}

}  // namespace

CDlgAlarmSetup::CDlgAlarmSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    MapCommand(kCalibrateButton, [this] { OnCalibrate(); });
}

BOOL CDlgAlarmSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    const std::pair<UINT, int> labels[] = {{1076, 13000}, {1185, 13001}, {1187, 13002}, {1188, 13003}, {1192, 13004},
                                           {1193, 13005}, {1194, 13006}, {1199, 13007}, {1200, 13008}, {kCalibrateButton, 13035}};
    for (auto [id, text] : labels) SetLabel(id, text);
    const std::pair<UINT, const char*> heads[] = {{1211, "使能"}, {1223, "使能"}, {1210, "录像"}, {1222, "录像"},
                                                  {1207, "功能"}, {1220, "功能"}, {1209, "联动"}, {1221, "联动"},
                                                  {1208, "报警电平"}, {1228, "报警范围"}};
    // The heads must have their texts before the Bind calls and FieldName below, which read them
    // back with Text to name a field.
    for (auto [id, text] : heads) SetText(id, QString::fromUtf8(text));
    std::vector<std::pair<QString, int>> fun = {{Tx(13018), 0}, {Tx(13017), 1}};
    // Texts 13019 to 13028 get the values 2 to 11. With the two entries above, the index of an
    // item equals its value, as ShowValues needs.
    for (int i = 0; i < 10; ++i) fun.emplace_back(Tx(13019 + i), 2 + i);
    for (int i = 0; i < 8; ++i) {
        FillCombo(kEnable[i], OffOn());
        FillCombo(kRecord[i], OffOn());
        FillCombo(kFun[i], fun);
        FillCombo(kLink[i], {{QStringLiteral("ou1"), 0}, {QStringLiteral("ou2"), 1}, {Tx(13029), 2}});
    }
    for (UINT id : kLevel) FillCombo(id, {{Tx(18026), 0}, {Tx(18024), 1}});
    FillCombo(1186, OffOn());
    // The text ids are out of order on purpose of the values: the data runs 0 to 4 by position, so
    // the stored number can serve as the index.
    FillCombo(1189, {{Tx(13032), 0}, {Tx(13031), 1}, {Tx(13030), 2}, {Tx(13033), 3}, {Tx(13034), 4}});
    FillCombo(1190, OffOn());
    FillCombo(1195, OffOn());
    // The minimum speed takes two characters and the other edits three, which is enough for 999 or
    // for a threshold such as 9.9.
    for (const EditKey& e : kEdits) LimitEdit(e.id, e.id == 1089 ? 2 : 3);
    for (int i = 0; i < 8; ++i)
        for (UINT id : {kEnable[i], kRecord[i], kFun[i], kLink[i]}) SelectIndex(id, 0);
    for (UINT id : kLevel) SelectIndex(id, 0);
    for (const EditKey& s : kSingles) SelectIndex(s.id, 0);
    for (int i = 0; i < 8; ++i) {
        const QString row = QStringLiteral("IN%1 ").arg(i + 1);
        // IN7 and IN8 also take their names from the heads of the first table, which carry the
        // same texts as those of the second for these four columns.
        Bind(kEnable[i], In("EnableIN", i), CtlValue::kCombo, row + Text(1211));
        Bind(kRecord[i], In("RecordIN", i), CtlValue::kCombo, row + Text(1210));
        Bind(kFun[i], In("FunIN", i), CtlValue::kCombo, row + Text(1207));
        Bind(kLink[i], In("LinkIN", i), CtlValue::kCombo, row + Text(1209));
        if (i < 6) Bind(kLevel[i], In("AlarmLevelIN", i), CtlValue::kCombo, row + Text(1208));
    }
    for (const EditKey& s : kSingles) Bind(s.id, s.key, CtlValue::kCombo, FieldName(s.id));
    for (const EditKey& e : kEdits) Bind(e.id, e.key, CtlValue::kText, FieldName(e.id));
    Enable(kCalibrateButton, false);  // until the page was read
    return TRUE;
}

// Builds the name shown when a value is refused. An id that none of the cases knows gives an empty
// name, so a newly bound control needs an entry here.
QString CDlgAlarmSetup::FieldName(UINT id) const {
    for (auto [cid, text] : kLabels)
        if (cid == id) return Tx(text);
    // Relies on the three ids being consecutive: 1197 gives 'X' + 1, which is Y.
    if (id == 1196 || id == 1197 || id == 1198) return Tx(13008) + QLatin1Char(' ') + QLatin1Char(char('X' + (id - 1196)));
    if (id == 1088 || id == 1090) return QStringLiteral("IN7 ") + Text(1228);
    if (id == 1091 || id == 1092) return QStringLiteral("IN8 ") + Text(1228);
    return QString();
}

void CDlgAlarmSetup::OnReadState(bool ok) { Enable(kCalibrateButton, ok); }

void CDlgAlarmSetup::ShowValues() {
    for (int i = 0; i < 8; ++i) {
        SelectIndex(kEnable[i], IntValue(In("EnableIN", i)));
        SelectIndex(kRecord[i], IntValue(In("RecordIN", i)));
        SelectIndex(kFun[i], IntValue(In("FunIN", i)));
        SelectIndex(kLink[i], IntValue(In("LinkIN", i)));
    }
    for (int i = 0; i < 6; ++i) SelectIndex(kLevel[i], IntValue(In("AlarmLevelIN", i)));
    for (const EditKey& s : kSingles) SelectIndex(s.id, IntValue(s.key));
    // Edits show the text as it was read, except the thresholds, where a stored "2" appears as
    // "2.0".
    for (const EditKey& e : kEdits) {
        QString shown = QValue(e.key);
        // the thresholds with one decimal (a text that is no number shows 0.0)
        if (e.id == 1196 || e.id == 1197 || e.id == 1198) {
            const auto v = ParseDecimal(Value(e.key));
            shown = QString::number(v ? *v : 0.0, 'f', 1);
        }
        SetText(e.id, shown);
    }
}

bool CDlgAlarmSetup::GetParam() {
    const Outcome r = RunGet(kAlarmGet, GetKeys(), kAlarmSet, "CDlgAlarmSetup_Get", "CDlgAlarmSetup_get");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    // After a failed read the controls keep what they showed before.
    if (r == Outcome::kDone) ShowValues();
    Invalidate();
    return r == Outcome::kDone;
}

bool CDlgAlarmSetup::Validate() {
    // what the operator typed is checked; a value left as read goes back as it was
    auto digitsUpTo = [](const QString& t, long long max) { return IsAllDigits(t) && DigitsValue(t.toStdString()) <= max; };
    auto value = [](const QString& t) { return DigitsValue(t.toStdString()); };
    const QString maxSpeed = Text(1191), minSpeed = Text(1089);
    if (Touched(1191) && !digitsUpTo(maxSpeed, 999)) return RefuseValue(FieldName(1191), maxSpeed);
    if (Touched(1089) && !digitsUpTo(minSpeed, 999)) return RefuseValue(FieldName(1089), minSpeed);
    // Changing either speed checks the pair, since a new maximum can fall below an old minimum. A
    // minimum of 80 with a maximum of 60 is refused, equal speeds pass. The comma makes the result
    // false whatever RefuseField returns.
    if ((Touched(1191) || Touched(1089)) && value(minSpeed) > value(maxSpeed))
        return RefuseField(FieldName(1089), Tx(20003)), false;
    for (UINT id : {1196u, 1197u, 1198u}) {
        const QString t = Text(id);
        // An empty text counts as 0.0 here, but a touched one must still pass IsDecimal below.
        const auto v = t.isEmpty() ? std::optional<double>(0.0) : ParseDecimal(t.toStdString());
        // The value is compared as float because 9.9f is slightly below the double 9.9: without
        // the cast, a typed 9.9 would count as greater than the limit and be refused.
        if (Touched(id) && (!IsDecimal(t) || !v || float(*v) > 9.9f)) return RefuseField(FieldName(id), Tx(20001)), false;
    }
    const std::pair<UINT, UINT> ranges[] = {{1088, 1090}, {1091, 1092}};
    for (auto [minId, maxId] : ranges) {
        const QString lo = Text(minId), hi = Text(maxId);
        if (Touched(minId) && !IsAllDigits(lo)) return RefuseValue(FieldName(minId), lo);
        if (Touched(maxId) && !IsAllDigits(hi)) return RefuseValue(FieldName(maxId), hi);
        // Equal ends are allowed. Both edits of a range share one name, so the message names the
        // input and the range, not the end that is wrong.
        if ((Touched(minId) || Touched(maxId)) && value(hi) < value(lo))
            return RefuseField(FieldName(minId), Tx(20003)), false;
    }
    return true;
}

bool CDlgAlarmSetup::SetParam() {
    if (!Validate()) return false;
    const Outcome r = RunSet(kAlarmSet, "CDlgAlarmSetup_Set");
    if (r == Outcome::kGone) return false;
    Invalidate();
    return r == Outcome::kDone;
}

// Sends the fixed calibration request and none of the values typed on the page. The tip shows text
// 21008 unless the reply is accepted, and no tip appears once the page is gone.
void CDlgAlarmSetup::OnCalibrate() {
    if (!CanSave()) return;  // nothing is sent before the page read the device
    QString message = Tx(13035) + Tx(21008);
    std::string reply;
    const Outcome r = Exchange(kCalibrate, reply, "CDlgAlarmSetup_Set");
    if (r == Outcome::kGone) return;
    if (r == Outcome::kDone && IsSetOk(reply)) message = Tx(13035) + Tx(21007);
    Tip(message);
}

}  // namespace cfgtext
