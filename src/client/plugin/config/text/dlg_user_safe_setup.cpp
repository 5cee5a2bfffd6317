/*
 * Edits the device's identity (numbers, plate, VIN, plate colour, region codes) and a password
 * switch with a user and an admin password, each typed twice. OnInitDialog binds the controls to
 * keys, GetParam fills them from the answer, and SetParam sends only after Validate accepts what
 * was typed. Passwords are held both in edits and in the stored values, so OnDestroy clears both
 * and the destructor wipes the stored ones again.
 */
#include "pages.h"
#include "port/codepage.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

constexpr UINT kShowPasswords = 1403;
constexpr UINT kUserPassword = 1297, kUserConfirm = 1299, kAdminPassword = 1298, kAdminConfirm = 1300;

// the sent edits with the labels naming them
struct EditKey {
    UINT id;
    const char* key;
    int label;
};
// OnInitDialog binds from this table and GetParam fills from it, so an edit added here is covered
// in both. Its key must also be in GetParam's list to be read. CarVIN stays outside because its
// label is plain text with no text id.
constexpr EditKey kEdits[] = {{1276, "DevID", 17001},        {1089, "AutionDevID", 17003},
                              {1090, "DevPhone", 17005},     {1091, "CarPhone", 17006},
                              {1060, "Plate", 17007},        {1094, "ProvinceID", 17010},
                              {1095, "CityID", 17012},       {kUserPassword, "UserPassword", 17017},
                              {kAdminPassword, "AdminPassword", 17020}};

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

// Covers a page object that is freed without OnDestroy having run, for example when its window was
// not created.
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
    // The colour codes are 1 to 4 and then 9, so code and list position differ; GetParam has to
    // translate between them.
    FillCombo(1293, {{Tx(17023), 1}, {Tx(17021), 2}, {Tx(17022), 3}, {Tx(17024), 4}, {Tx(17025), 9}});
    FillCombo(1296, OffOn());
    SelectIndex(1293, 0);
    SelectIndex(1296, 0);
    BindSecret({kUserPassword, kUserConfirm, kAdminPassword, kAdminConfirm}, kShowPasswords);
    for (const EditKey& e : kEdits) Bind(e.id, e.key, CtlValue::kText, Tx(e.label));
    Bind(1093, "CarVIN", CtlValue::kText, QStringLiteral("VIN"));
    Bind(1293, "CarColor", CtlValue::kCombo, Tx(17014));
    Bind(1296, "PassSwitch", CtlValue::kCombo, Tx(17016));
    // The confirm edits match no key of the device. They are bound so that Validate can ask
    // whether they were touched.
    Bind(kUserConfirm, std::string(), CtlValue::kWatch, Tx(17019));
    Bind(kAdminConfirm, std::string(), CtlValue::kWatch, Tx(17019));
    return TRUE;
}

void CDlgUserSafeSetup::Wipe() { WipeValues({"UserPassword", "AdminPassword"}); }

void CDlgUserSafeSetup::OnDestroy() {
    // the passwords go with the page
    for (UINT id : {kUserPassword, kUserConfirm, kAdminPassword, kAdminConfirm}) SetText(id, QString());
    Wipe();
    CDlgCfgBase::OnDestroy();
}

void CDlgUserSafeSetup::OnPassSwitchChange() {
    // Any selection whose data is not above zero disables all four password edits. Their text is
    // left as it is.
    const bool on = ComboData(1296) > 0;
    for (UINT id : {kUserPassword, kUserConfirm, kAdminPassword, kAdminConfirm}) Enable(id, on);
}

bool CDlgUserSafeSetup::GetParam() {
    static const std::vector<std::string> keys = {"DevID",  "AutionDevID", "DevPhone",   "CarPhone",
                                                  "Plate",  "CarColor",    "CarVIN",     "ProvinceID",
                                                  "CityID", "PassSwitch",  "UserPassword", "AdminPassword"};
    // the request carries the device number typed on the page
    const Outcome r = RunGet(kUserSafeGet, keys, kUserSafeSet, "CDlgUserSafeSetup_Get", "CDlgUserSafeSetup_Get",
                             {{"DevID", Text(1276)}});
    // Returning here keeps the code below from touching controls that no longer exist.
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    const bool ok = r == Outcome::kDone;
    if (ok) {
        SelectIndex(1296, IntValue("PassSwitch"));
        // Called directly so that the password edits are enabled or disabled to match the switch
        // just read.
        OnPassSwitchChange();
        const int color = IntValue("CarColor");
        // Code 3 selects position 2 and code 9 selects position 4. A code outside the list, such
        // as 7, gives -1, so no colour is shown in place of a wrong one.
        SelectIndex(1293, color == 9 ? 4 : (color >= 1 && color <= 4 ? color - 1 : -1));
        // the numbers are shown as digits (a number left alone goes back as it was read)
        for (const EditKey& e : kEdits) {
            std::string v = Value(e.key);
            // The plate (1060) may hold letters, and the passwords must show exactly what was
            // read, so these three skip the digit filter.
            if (e.id != 1060 && e.id != kUserPassword && e.id != kAdminPassword) KeepDigits(v);
            SetText(e.id, QString::fromStdString(port::AnsiToUtf8(v)));
        }
        SetText(1093, QValue("CarVIN"));
        // Each confirm edit starts equal to its password. Changing just one of the pair then fails
        // the comparison in Validate, so a new password has to be typed in both.
        SetText(kUserConfirm, QValue("UserPassword"));
        SetText(kAdminConfirm, QValue("AdminPassword"));
    }
    Invalidate();
    return ok;
}

bool CDlgUserSafeSetup::Validate() {
    // what the operator typed is checked; a value left as read goes back as it was. A
    // password is never shown in the message.
    auto fail = [this](int label, const QString& value, UINT focus, bool secret) {
        // The focus moves to the field at fault, if it exists, before the message is shown.
        if (CWnd* w = GetDlgItem(focus)) w->SetFocus();
        return RefuseValue(Tx(label), value, secret);
    };
    const QString devId = Text(1276);
    // The device number also has a length rule: 1234 is refused, 12345 passes, and 15 digits is
    // the longest allowed.
    if (Touched(1276) && (!IsAllDigits(devId) || devId.size() < 5 || devId.size() > 15))
        return fail(17001, devId, 1276, false);
    for (auto [id, label] : {std::pair<UINT, int>{1089, 17003}, {1090, 17005}, {1091, 17006}, {1094, 17010},
                             {1095, 17012}, {kUserPassword, 17017}, {kUserConfirm, 17019}}) {
        const QString v = Text(id);
        // ES_NUMBER limits typing, but pasted text can still hold other characters, so the digits
        // are checked again. The last argument marks the two password fields, whose text must stay
        // out of the message.
        if (Touched(id) && !IsAllDigits(v)) return fail(label, v, id, id == kUserPassword || id == kUserConfirm);
    }
    // Touching either edit of the pair is enough to compare them; an untouched pair is not
    // compared.
    if ((Touched(kUserPassword) || Touched(kUserConfirm)) && Text(kUserConfirm) != Text(kUserPassword)) {
        if (CWnd* w = GetDlgItem(kUserConfirm)) w->SetFocus();
        // The comma operator drops the result of TipById, so a mismatch returns false whatever the
        // message call reports.
        return TipById(20004), false;
    }
    for (auto [id, label] : {std::pair<UINT, int>{kAdminPassword, 17020}, {kAdminConfirm, 17019}}) {
        const QString v = Text(id);
        if (Touched(id) && !IsAllDigits(v)) return fail(label, v, id, true);
    }
    if ((Touched(kAdminPassword) || Touched(kAdminConfirm)) && Text(kAdminConfirm) != Text(kAdminPassword)) {
        if (CWnd* w = GetDlgItem(kAdminConfirm)) w->SetFocus();
        return TipById(20005), false;
    }
    return true;
}

bool CDlgUserSafeSetup::SetParam() {
    // Nothing is sent until every check has passed. The first failure has already told the
    // operator why.
    if (!Validate()) return false;
    const Outcome r = RunSet(kUserSafeSet, "CDlgUserSafeSetup_Set");
    if (r == Outcome::kGone) return false;
    Invalidate();
    return r == Outcome::kDone;
}

}  // namespace cfgtext
