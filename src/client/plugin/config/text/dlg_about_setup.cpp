/*
 * Runs the settings page that shows version and disc figures as read-only texts and offers two
 * lists to change, Individuation and LangSwitch. GetParam asks for the settings and the texts in
 * one request and fills the controls from the answer, while SetParam sends the settings.
 * Formatting and factory reset share RunCommand, which asks the operator first and reports the
 * result in a tip. Both command buttons are disabled at the end of OnInitDialog and follow
 * OnReadState from then on.
 */
#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

constexpr UINT kFormatButton = 1315, kResetButton = 1316;

// Three steps run on this table: OnInitDialog makes the edits read-only, GetParam adds the keys to
// its request and later shows the values. A new pair needs its control in Template as well.
constexpr std::pair<UINT, const char*> kTexts[] = {
    {1238, "BOOTVersion"},  {1089, "KernelVersion"}, {1090, "FileSystemVersion"}, {1091, "ApplicationVersion"},
    {1092, "MCUVersion"},   {1093, "DiscTotal"},     {1094, "DiscSurplus"},       {1095, "DiscTotal2"},
    {1096, "DiscSurplus2"}, {1097, "DiscTotal3"},    {1098, "DiscSurplus3"}};

DlgTemplate Template() {
    FormBuilder f(CDlgAboutSetup::IDD, 402, 311);
    f.Group(1232);
    f.Field(1233, 1234, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1235, 1187, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.EndGroup();
    f.Group(1236);
    f.Field(1237, 1238, CtlKind::Edit, ES_READONLY);
    f.Field(1239, 1089, CtlKind::Edit, ES_READONLY);
    f.Field(1240, 1090, CtlKind::Edit, ES_READONLY);
    f.Field(1241, 1091, CtlKind::Edit, ES_READONLY);
    f.Field(1242, 1092, CtlKind::Edit, ES_READONLY);
    f.EndGroup();
    f.Group(1243);
    f.TableRow(1244, QString(), {1246, 1247}, CtlKind::Static, 110);
    f.TableRow(1245, QStringLiteral("SD1"), {1093, 1094}, CtlKind::Edit, 110);
    f.TableRow(1250, QStringLiteral("SD2"), {1095, 1096}, CtlKind::Edit, 110);
    f.TableRow(1251, QString(), {1097, 1098}, CtlKind::Edit, 110);
    f.EndGroup();
    f.Group(1314, QString::fromUtf8("其他"));
    f.Field(1248, 1249, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Items({{kFormatButton, CtlKind::Button}, {kResetButton, CtlKind::Button}}, 90);
    f.EndGroup();
    return f.Take();
}

}  // namespace

CDlgAboutSetup::CDlgAboutSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    MapCommand(kFormatButton, [this] { OnFormat(); });
    MapCommand(kResetButton, [this] { OnFactoryReset(); });
}

BOOL CDlgAboutSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    const std::pair<UINT, int> labels[] = {{1232, 12000}, {1233, 12001}, {1235, 12002}, {1236, 12003}, {1237, 12004},
                                           {1239, 12005}, {1240, 12006}, {1241, 12007}, {1242, 12008}, {1243, 12009},
                                           {1244, 12010}, {1246, 12011}, {1247, 12012}, {1251, 12015}, {1248, 12018},
                                           {kFormatButton, 12016}, {kResetButton, 12017}};
    for (auto [id, text] : labels) SetLabel(id, text);
    for (auto [id, key] : kTexts)
        if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetReadOnly(TRUE);
    // The items stand in value order from 0, because GetParam passes the value it read straight to
    // SelectIndex as the index.
    FillCombo(1234, {{Tx(12013), 0}, {Tx(12014), 1}});
    FillCombo(1187, {{QStringLiteral("CH"), 0}, {QStringLiteral("ENGLISH"), 1}});
    // This list has no key and is not bound: it picks the target of the format command. Its third
    // entry has the same text as label 1251, the table row of DiscTotal3 and DiscSurplus3.
    FillCombo(1249, {{QStringLiteral("SD1"), 0}, {QStringLiteral("SD2"), 1}, {Tx(12015), 2}});
    for (UINT id : {1234u, 1187u, 1249u}) SelectIndex(id, 0);
    Bind(1234, "Individuation", CtlValue::kCombo, Tx(12001));
    Bind(1187, "LangSwitch", CtlValue::kCombo, Tx(12002));
    OnReadState(false);  // the commands wait for the page to be read
    return TRUE;
}

void CDlgAboutSetup::OnReadState(bool ok) {
    Enable(kFormatButton, ok);
    Enable(kResetButton, ok);
}

bool CDlgAboutSetup::GetParam() {
    // Built once, on the first call: the two settings first, then the keys of kTexts in table
    // order.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = {"Individuation", "LangSwitch"};
        for (auto [id, key] : kTexts) k.push_back(key);
        return k;
    }();
    const Outcome r = RunGet(kAboutGet, keys, kAboutSet, "CDlgAboutSetup_Get", "CDlgAboutSetup_get");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    const bool ok = r == Outcome::kDone;
    if (ok) {
        SelectIndex(1234, IntValue("Individuation"));
        SelectIndex(1187, IntValue("LangSwitch"));
        for (auto [id, key] : kTexts) SetText(id, QValue(key));
    }
    Invalidate();
    return ok;
}

bool CDlgAboutSetup::SetParam() {
    const Outcome r = RunSet(kAboutSet, "CDlgAboutSetup_Set");
    if (r == Outcome::kGone) return false;
    Invalidate();
    return r == Outcome::kDone;
}

// Neither button reaches Exchange without passing both gates, CanSave and the question. Leaving at
// either one sends nothing and shows no tip.
void CDlgAboutSetup::RunCommand(const std::string& request, int captionId, int confirmId) {
    if (!CanSave()) return;  // nothing is sent before the page read the device
    // both commands destroy data on the device: the operator confirms first
    if (Ask(Tx(confirmId)) != IDOK) return;
    // The message starts as the failure text 21008 and changes to 21007 only when the exchange is
    // done and IsSetOk accepts the reply, so a failed exchange and a refused command read the
    // same.
    QString message = Tx(captionId) + Tx(21008);
    std::string reply;
    const Outcome r = Exchange(request, reply, "CDlgAboutSetup_Cmd", false);
    if (r == Outcome::kGone) return;  // the page went with its host while it waited
    if (r == Outcome::kDone) {
        LogText("CDlgAboutSetup_Cmd", reply, false);
        if (IsSetOk(reply)) message = Tx(captionId) + Tx(21007);
    }
    Tip(message);
}

void CDlgAboutSetup::OnFormat() {
    // The callback ignores the placeholder it is asked about and gives the data of list 1249, so
    // SD2 puts "1" into the request. If FillTemplate returns nothing, the operator is not even
    // asked.
    const auto request = FillTemplate(kFormat, [this](const std::string&, bool) -> std::optional<std::string> {
        return std::to_string(ComboData(1249));
    });
    if (request) RunCommand(*request, 12016, kTxConfirmFormat);
}

void CDlgAboutSetup::OnFactoryReset() { RunCommand(kFactoryReset, 12017, kTxConfirmReset); }

}  // namespace cfgtext
