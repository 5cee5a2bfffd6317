#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

constexpr UINT kShowPasswords = 1403;
constexpr UINT kUserPassword = 1297, kUserConfirm = 1299, kAdminPassword = 1298, kAdminConfirm = 1300;

constexpr std::pair<UINT, const char*> kEdits[] = {
    {1276, "DevID"}, {1089, "AutionDevID"}, {1090, "DevPhone"},   {1091, "CarPhone"},  {1060, "Plate"},
    {1093, "CarVIN"}, {1094, "ProvinceID"}, {1095, "CityID"},     {kUserPassword, "UserPassword"},
    {kAdminPassword, "AdminPassword"}, {kUserConfirm, "UserConfirm"}, {kAdminConfirm, "AdminConfirm"}};

DlgTemplate Template() {
    FormBuilder f(CDlgUserSafeSetup::IDD, 402, 311);
    f.Group(1294);
    f.FieldWith(1275, 1276, CtlKind::Edit, ES_NUMBER, 1277, CtlKind::Static);
    f.FieldWith(1278, 1089, CtlKind::Edit, ES_NUMBER, 1279, CtlKind::Static);
    f.FieldWith(1280, 1090, CtlKind::Edit, ES_NUMBER, 1281, CtlKind::Static);
    f.FieldWith(1282, 1091, CtlKind::Edit, ES_NUMBER, 1283, CtlKind::Static);
    f.FieldWith(1284, 1060, CtlKind::Edit, 0, 1285, CtlKind::Static);
    f.Field(1291, 1293, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.FieldWith(1286, 1093, CtlKind::Edit, 0, 1309, CtlKind::Static);
    f.FieldWith(1287, 1094, CtlKind::Edit, ES_NUMBER, 1288, CtlKind::Static);
    f.FieldWith(1289, 1095, CtlKind::Edit, ES_NUMBER, 1290, CtlKind::Static);
    f.EndGroup();
    f.Group(1295);
    f.Field(1301, 1296, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Items({{kShowPasswords, CtlKind::CheckBox}}, 44);
    f.FieldWith(1302, kUserPassword, CtlKind::Edit, ES_NUMBER | ES_PASSWORD, 1303, CtlKind::Static);
    f.Field(1304, kUserConfirm, CtlKind::Edit, ES_NUMBER | ES_PASSWORD);
    f.FieldWith(1305, kAdminPassword, CtlKind::Edit, ES_NUMBER | ES_PASSWORD, 1306, CtlKind::Static);
    f.Field(1307, kAdminConfirm, CtlKind::Edit, ES_NUMBER | ES_PASSWORD);
    f.EndGroup();
    return f.Take();
}

}  // namespace

CDlgUserSafeSetup::CDlgUserSafeSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    MapControl(1296, CBN_SELCHANGE, [this] { OnPassSwitchChange(); });
}

CDlgUserSafeSetup::~CDlgUserSafeSetup() { Wipe(); }

BOOL CDlgUserSafeSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    const std::pair<UINT, int> labels[] = {{1294, 17000}, {1275, 17001}, {1278, 17003}, {1280, 17005}, {1282, 17006},
                                           {1284, 17007}, {1287, 17010}, {1289, 17012}, {1291, 17014}, {1295, 17015},
                                           {1301, 17016}, {1302, 17017}, {1305, 17020}, {1304, 17019}, {1307, 17019},
                                           {1277, 17002}, {1279, 17004}, {1281, 17004}, {1283, 17004}, {1285, 17008},
                                           {1309, 17009}, {1288, 17011}, {1290, 17013}, {1303, 17018}, {1306, 17018}};
    SetText(1286, QStringLiteral("VIN"));
    for (auto [id, text] : labels) SetLabel(id, text);
    for (auto [id, chars] : {std::pair<UINT, int>{1276, 15}, {1089, 15}, {1090, 15}, {1091, 15}, {1060, 12}, {1093, 19},
                             {1094, 2}, {1095, 3}, {kUserPassword, 6}, {kAdminPassword, 6}, {kUserConfirm, 6},
                             {kAdminConfirm, 6}})
        LimitEdit(id, chars);
    FillCombo(1293, {{Tx(17023), 1}, {Tx(17021), 2}, {Tx(17022), 3}, {Tx(17024), 4}, {Tx(17025), 9}});
    FillCombo(1296, OffOn());
    SelectIndex(1293, 0);
    SelectIndex(1296, 0);
    BindSecret({kUserPassword, kUserConfirm, kAdminPassword, kAdminConfirm}, kShowPasswords);
    return TRUE;
}

void CDlgUserSafeSetup::Wipe() {
    WipeValues({"UserPassword", "AdminPassword", "UserConfirm", "AdminConfirm"});
}

void CDlgUserSafeSetup::OnDestroy() {
    // the passwords go with the page
    for (UINT id : {kUserPassword, kUserConfirm, kAdminPassword, kAdminConfirm}) SetText(id, QString());
    Wipe();
    CDlgCfgBase::OnDestroy();
}

void CDlgUserSafeSetup::OnPassSwitchChange() {
    const bool on = ComboData(1296) > 0;
    for (UINT id : {kUserPassword, kUserConfirm, kAdminPassword, kAdminConfirm}) Enable(id, on);
}

bool CDlgUserSafeSetup::GetParam() {
    static const std::vector<Key> keys = {
        {"DevID", false},  {"AutionDevID", false}, {"DevPhone", false},   {"CarPhone", false},
        {"Plate", false},  {"CarColor", true},     {"CarVIN", false},     {"ProvinceID", false},
        {"CityID", false}, {"PassSwitch", true},   {"UserPassword", false}, {"AdminPassword", false}};
    SetValue("DevID", Text(1276));
    bool ok = RunGet(kUserSafeGet, keys, "CDlgUserSafeSetup_Get", "CDlgUserSafeSetup_Get");
    if (ok) {
        for (const char* k : {"DevID", "AutionDevID", "DevPhone", "CarPhone", "ProvinceID", "CityID"}) {
            std::string v = Value(k);
            KeepDigits(v);
            SetValue(k, v);
        }
        SelectIndex(1296, IntValue("PassSwitch"));
        OnPassSwitchChange();
        const int color = IntValue("CarColor");
        SelectIndex(1293, color == 9 ? 4 : (color >= 1 && color <= 4 ? color - 1 : -1));
        SetValue("UserConfirm", Value("UserPassword"));
        SetValue("AdminConfirm", Value("AdminPassword"));
        for (auto [id, key] : kEdits) SetText(id, QValue(key));
    }
    Invalidate();
    return ok;
}

bool CDlgUserSafeSetup::Validate() {
    auto fail = [this](int label, const QString& value, UINT focus) {
        ShowCfgTip(QStringLiteral("%1:[%2],%3").arg(Tx(label), value, Tx(20000)));
        if (CWnd* w = GetDlgItem(focus)) w->SetFocus();
        return false;
    };
    const QString devId = Text(1276);
    if (!IsAllDigits(devId) || devId.size() < 5 || devId.size() > 15) return fail(17001, devId, 1276);
    for (auto [id, label] : {std::pair<UINT, int>{1089, 17003}, {1090, 17005}, {1091, 17006}, {1094, 17010},
                             {1095, 17012}, {kUserPassword, 17017}, {kUserConfirm, 17019}}) {
        const QString v = Text(id);
        if (!IsAllDigits(v)) {
            fail(label, v, id);
            if (id == 1091) ValueTip(v);
            return false;
        }
    }
    if (Text(kUserConfirm) != Text(kUserPassword)) {
        ShowCfgTipById(20004);
        if (CWnd* w = GetDlgItem(kUserConfirm)) w->SetFocus();
        return false;
    }
    for (auto [id, label] : {std::pair<UINT, int>{kAdminPassword, 17020}, {kAdminConfirm, 17019}}) {
        const QString v = Text(id);
        if (!IsAllDigits(v)) return fail(label, v, id);
    }
    if (Text(kAdminConfirm) != Text(kAdminPassword)) {
        ShowCfgTipById(20005);
        if (CWnd* w = GetDlgItem(kAdminConfirm)) w->SetFocus();
        return false;
    }
    return true;
}

bool CDlgUserSafeSetup::SetParam() {
    for (auto [id, key] : kEdits) SetValue(key, Text(id));
    if (!Validate()) return false;
    SetIntValue("PassSwitch", ComboData(1296));
    SetIntValue("CarColor", ComboData(1293));
    const bool ok = RunSet(kUserSafeSet, "CDlgUserSafeSetup_Set");
    Invalidate();
    return ok;
}

}  // namespace cfgtext
