/*
 * Runs the network page: local addresses, three servers, Wi-Fi and the mobile connection. Tables
 * pair each control with its key, and OnInitDialog binds them by kind, as address, port, text or
 * list, with a name from FieldName for refusals. Two lists steer others: the encryption list
 * rebuilds the list of its types, and the network type offers a dial number and an access point.
 * ShowValues therefore selects the encryption before its type and writes the edits last. The Wi-Fi
 * key and the mobile password are wiped when the page is destroyed.
 */
#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

constexpr UINT kShowWifiKey = 1401, kShowMidPassword = 1402;

// edits whose texts are values of their own
constexpr std::pair<UINT, const char*> kEdits[] = {
    {1088, "LocalMac"},     {1101, "MainServerPort"}, {1108, "SlaveServerPort"}, {1109, "VideoCenterPort"},
    {1121, "WifiSSID"},     {1125, "WifiSecretKey"},  {1310, "MIDCenterNum"},    {1337, "MIDAp"},
    {1133, "MIDUsername"},  {1134, "MIDPassword"}};
constexpr std::pair<UINT, const char*> kIps[] = {
    {1090, "LocalIP"},       {1093, "LocalMask"},  {1096, "LocalGateway"}, {1099, "MainServerIP"}, {1104, "SlaveServerIP"},
    {1105, "VideoCenterIP"}, {1116, "WifiIP"},     {1119, "SubnetMask"},   {1120, "WifiGateway"}};
// List 1114 is missing here because its items depend on the encryption. It is bound and selected
// on its own, after OnEncryptionChange has filled it.
constexpr std::pair<UINT, const char*> kCombos[] = {{1144, "VideoProtocol"}, {1111, "WifiSwitch"}, {1112, "SelectNet"},
                                                    {1113, "WifiEncrytion"}, {1135, "MIDFunction"}, {1137, "MIDType"}};

DlgTemplate Template() {
    FormBuilder f(CDlgNetSet::IDD, 402, 311);
    f.Group(1089);
    f.Field(1091, 1090, CtlKind::IPAddress, 0, QStringLiteral("IP"));
    f.Field(1092, 1093, CtlKind::IPAddress);
    f.Field(1094, 1096, CtlKind::IPAddress);
    f.Field(1095, 1088, CtlKind::Edit);
    f.EndGroup();
    f.Group(1097);
    f.Field(1098, 1099, CtlKind::IPAddress);
    f.Field(1100, 1101, CtlKind::Edit);
    f.Field(1102, 1104, CtlKind::IPAddress);
    f.Field(1106, 1108, CtlKind::Edit);
    f.Field(1103, 1105, CtlKind::IPAddress);
    f.Field(1107, 1109, CtlKind::Edit);
    f.Field(1143, 1144, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.EndGroup();
    f.Group(1110);
    f.Field(1122, 1111, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1126, 1112, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1127, 1113, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1128, 1114, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1115, 1116, CtlKind::IPAddress, 0, QStringLiteral("IP"));
    f.Field(1118, 1119, CtlKind::IPAddress);
    f.Field(1117, 1120, CtlKind::IPAddress);
    f.Field(1123, 1121, CtlKind::Edit, 0, QStringLiteral("SSID"));
    f.FieldWith(1124, 1125, CtlKind::Edit, ES_PASSWORD, kShowWifiKey, CtlKind::CheckBox);
    f.EndGroup();
    f.Group(1129);
    f.Field(1130, 1135, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1136, 1137, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1138, 1310, CtlKind::Edit);
    f.Field(1139, 1337, CtlKind::Edit);
    f.Field(1131, 1133, CtlKind::Edit);
    f.FieldWith(1132, 1134, CtlKind::Edit, ES_PASSWORD, kShowMidPassword, CtlKind::CheckBox);
    f.EndGroup();
    return f.Take();
}

// Holds 26 keys, one for each bound control. The spelling must match the tables above, and
// "WifiEncrytionType" also the comparison in ComboText, or a value is no longer found under its
// key.
const std::vector<std::string>& GetKeys() {
    static const std::vector<std::string> keys = {
        "LocalIP",       "LocalMask",     "LocalGateway",    "LocalMac",      "MainServerIP",      "MainServerPort",
        "SlaveServerIP", "SlaveServerPort", "VideoCenterIP", "VideoCenterPort", "VideoProtocol",   "WifiSwitch",
        "SelectNet",     "WifiEncrytion", "WifiEncrytionType", "WifiIP",      "SubnetMask",        "WifiGateway",
        "WifiSSID",      "WifiSecretKey", "MIDFunction",     "MIDType",       "MIDCenterNum",      "MIDAp",
        "MIDUsername",   "MIDPassword"};
    return keys;
}

// The name of each sent control in refusals: its label, after the label of its group or
// of its row where the label alone is not enough ("Main server - Port").
QString FieldName(UINT id) {
    struct Name {
        UINT id;
        int group;  // 0: none
        int label;  // 0: the dialog's own text
        const char* text;
    };
    // Every control bound in OnInitDialog has a row here. A label of 0 means the text in the last
    // column is used: 1090 becomes text 16000, " - " and "IP". A group of 0 leaves the label
    // alone, as for 1099.
    static constexpr Name kNames[] = {
        {1090, 16000, 0, "IP"},    {1093, 16000, 16001, ""}, {1096, 16000, 16002, ""}, {1088, 16000, 16003, ""},
        {1099, 0, 16005, ""},      {1101, 16005, 16008, ""}, {1104, 0, 16006, ""},     {1108, 16006, 16008, ""},
        {1105, 0, 16007, ""},      {1109, 16007, 16008, ""}, {1144, 0, 16023, ""},     {1111, 0, 16010, ""},
        {1112, 0, 16011, ""},      {1113, 0, 16012, ""},     {1114, 0, 16013, ""},     {1116, 16009, 0, "IP"},
        {1119, 16009, 16014, ""},  {1120, 16009, 16002, ""}, {1121, 16009, 0, "SSID"}, {1125, 0, 16015, ""},
        {1135, 16016, 16019, ""},  {1137, 16016, 16020, ""}, {1310, 16016, 16021, ""}, {1337, 16016, 16022, ""},
        {1133, 16016, 16017, ""},  {1134, 16016, 16018, ""}};
    for (const Name& n : kNames) {
        if (n.id != id) continue;
        const QString label = n.label ? Tx(n.label) : QString::fromLatin1(n.text);
        return n.group ? Tx(n.group) + QStringLiteral(" - ") + label : label;
    }
    // An id without a row gets an empty name, so a newly bound control needs one above.
    return QString();
}

// Marks which edits are bound as ports and not as plain text. The loop in OnInitDialog walks
// kEdits, so a port must be listed there too.
constexpr std::pair<UINT, const char*> kPorts[] = {
    {1101, "MainServerPort"}, {1108, "SlaveServerPort"}, {1109, "VideoCenterPort"}};

}  // namespace

CDlgNetSet::CDlgNetSet(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    // These two lists change other controls, so the operator's choice is handled at once and not
    // when the page is saved.
    MapControl(1113, CBN_SELCHANGE, [this] { OnEncryptionChange(); });
    MapControl(1137, CBN_SELCHANGE, [this] { OnMidTypeChange(); });
}

BOOL CDlgNetSet::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    const std::pair<UINT, int> labels[] = {
        {1089, 16000}, {1092, 16001}, {1094, 16002}, {1117, 16002}, {1095, 16003}, {1097, 16004}, {1098, 16005},
        {1102, 16006}, {1103, 16007}, {1100, 16008}, {1106, 16008}, {1107, 16008}, {1110, 16009}, {1122, 16010},
        {1126, 16011}, {1127, 16012}, {1128, 16013}, {1118, 16014}, {1124, 16015}, {1129, 16016}, {1131, 16017},
        {1132, 16018}, {1130, 16019}, {1136, 16020}, {1138, 16021}, {1139, 16022}, {1142, 16023}, {1143, 16023}};
    for (auto [id, text] : labels) SetLabel(id, text);
    FillCombo(1144, {{QStringLiteral("Quillon"), 0}, {QStringLiteral("Dravik"), 1}});
    FillCombo(1111, OffOn());
    FillCombo(1112, {{Tx(16024), 0}, {Tx(16025), 1}});
    FillCombo(1113, {{QStringLiteral("WEB"), 0}, {QStringLiteral("WPAPSK"), 1}, {QStringLiteral("WPA2PSK"), 2}});
    FillCombo(1135, OffOn());
    FillCombo(1137, {{QStringLiteral("WCDMA"), 0}, {QStringLiteral("EVDO"), 1}, {QStringLiteral("TD"), 2},
                     {QStringLiteral("TD-LTE"), 3}, {QStringLiteral("FDD-LTE"), 4}});
    // A selection is needed before OnEncryptionChange and OnMidTypeChange run below, since both
    // act on the data of the chosen item.
    for (UINT id : {1111u, 1144u, 1112u, 1137u, 1135u, 1113u}) SelectIndex(id, 0);
    // Ties each password edit to the check box that Template puts beside it.
    BindSecret(1125, kShowWifiKey);
    BindSecret(1134, kShowMidPassword);
    OnEncryptionChange();
    // WCDMA is selected at this point, so the page opens with "*99#" and "3gnet" until values are
    // read.
    OnMidTypeChange();
    for (auto [id, key] : kEdits) {
        bool port = false;
        // Stays true once a port id has matched, so 1101 is bound as a port while 1088 remains a
        // text.
        for (auto [pid, pkey] : kPorts) port = port || pid == id;
        Bind(id, key, port ? CtlValue::kPort : CtlValue::kText, FieldName(id));
    }
    for (auto [id, key] : kIps) Bind(id, key, CtlValue::kIp, FieldName(id));
    for (auto [id, key] : kCombos) Bind(id, key, CtlValue::kCombo, FieldName(id));
    Bind(1114, "WifiEncrytionType", CtlValue::kCombo, FieldName(1114));
    return TRUE;
}

// The type list uses data 2 and 3 for ASCII and HEX, apart from the 0 and 1 of AES and TKIP, but
// the request carries only the low bit: HEX gives 3 & 1 = 1. Other keys keep the text of the base
// class.
std::string CDlgNetSet::ComboText(const std::string& key, int data) const {
    // "ASCII" and "AES" send 0, "HEX" and "TKIP" send 1
    return key == "WifiEncrytionType" ? std::to_string(data & 1) : CDlgCfgBase::ComboText(key, data);
}

// The two secrets are wiped first, before the base class handles the destruction.
void CDlgNetSet::OnDestroy() {
    WipeValues({"WifiSecretKey", "MIDPassword"});
    CDlgCfgBase::OnDestroy();
}

// Rebuilds the type list for the chosen encryption: the first entry gets ASCII and HEX, the two
// WPA entries get AES and TKIP, and no valid choice leaves it empty. The selection falls back to
// the first item, so a stored type must be selected after this call.
void CDlgNetSet::OnEncryptionChange() {
    const int e = ComboData(1113);
    if (e == 0) FillCombo(1114, {{QStringLiteral("ASCII"), 2}, {QStringLiteral("HEX"), 3}});
    else if (e == 1 || e == 2) FillCombo(1114, {{QStringLiteral("AES"), 0}, {QStringLiteral("TKIP"), 1}});
    else FillCombo(1114, {});
    SelectIndex(1114, 0);
}

void CDlgNetSet::OnMidTypeChange() {
    // the operator chose a network type: its dial number and access point are offered;
    // nothing else typed on the page is touched
    switch (ComboData(1137)) {
    // The case numbers are the item data given to list 1137 in OnInitDialog. The last three types
    // share one preset.
    case 0:
        SetText(1310, QStringLiteral("*99#"));
        SetText(1337, QStringLiteral("3gnet"));
        break;
    case 1:
        SetText(1310, QStringLiteral("#777"));
        SetText(1337, QStringLiteral("ctnet"));
        break;
    case 2:
    case 3:
    case 4:
        SetText(1310, QStringLiteral("*99***1#"));
        SetText(1337, QStringLiteral("cmnet"));
        break;
    default: SetText(1310, QString()); break;
    }
}

// Fills the page after a successful read. OnMidTypeChange is not called here, because its presets
// would stand in for the dial number and access point read from the device.
void CDlgNetSet::ShowValues() {
    for (auto [id, key] : kIps) SetIp(id, QValue(key));
    // The type of encryption is not among these ids, since its list is not yet the right one.
    for (UINT id : {1111u, 1144u, 1112u, 1137u, 1135u, 1113u}) {
        for (auto [cid, key] : kCombos)
            if (cid == id) SelectIndex(id, IntValue(key));
    }
    OnEncryptionChange();
    // The list was just rebuilt with two items, so the remainder is a valid index for either pair:
    // 0 and 2 select the first, 1 and 3 the second.
    SelectIndex(1114, IntValue("WifiEncrytionType") % 2);
    // Written last, so the stored MIDCenterNum and MIDAp replace any preset still in the edits.
    for (auto [id, key] : kEdits) SetText(id, QValue(key));
}

bool CDlgNetSet::GetParam() {
    const Outcome r = RunGet(kNetGet, GetKeys(), kNetSet, "CDlgNetSet_Get", "CDlgNetSet_Get");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    // A failed read leaves the controls as they were, and the result tells the caller that nothing
    // new is shown.
    if (r == Outcome::kDone) ShowValues();
    Invalidate();
    return r == Outcome::kDone;
}

bool CDlgNetSet::SetParam() {
    // every value is checked as it is taken: addresses, ports, texts of the code page
    const Outcome r = RunSet(kNetSet, "CDlgNetSet_Set");
    // Leaves before Invalidate, which would otherwise run on a page that no longer exists.
    if (r == Outcome::kGone) return false;
    Invalidate();
    return r == Outcome::kDone;
}

}  // namespace cfgtext
