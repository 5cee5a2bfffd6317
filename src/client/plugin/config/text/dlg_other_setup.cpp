#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

DlgTemplate Template() {
    FormBuilder f(CDlgOtherSetup::IDD, 402, 183);
    f.Group(0, QStringLiteral("GPS"));
    f.FieldWith(1339, 1088, CtlKind::Edit, ES_NUMBER, 1340, CtlKind::Static, QStringLiteral("(0~300s)"));
    f.EndGroup();
    f.Group(1342);
    f.Field(1341, 1343, CtlKind::Combo, CBS_DROPDOWN);
    f.EndGroup();
    return f.Take();
}

}  // namespace

CDlgOtherSetup::CDlgOtherSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    SetValue("GpsInterval", std::string());
    SetIntValue("SerialPort", -1);
}

BOOL CDlgOtherSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    SetLabel(1339, 21200);
    SetLabel(1342, 21209);
    SetLabel(1341, 21209);
    LimitEdit(1088, 3);
    std::vector<std::pair<QString, int>> items;
    const int texts[6] = {21204, 21205, 21206, 21207, 21208, 21211};
    for (int i = 0; i < 6; ++i) items.emplace_back(Tx(texts[i]), i);
    for (int i = 6; i <= 9; ++i) items.emplace_back(QString::number(i), i);
    FillCombo(1343, items);
    SelectIndex(1343, -1);
    return TRUE;
}

bool CDlgOtherSetup::GetParam() {
    static const std::vector<Key> keys = {{"GpsInterval", false}, {"SerialPort", true}};
    const bool ok = RunGet(kOtherGet, keys, "CDlgGpsInterval", "CDlgGpsInterval");
    if (ok) SelectIndex(1343, IntValue("SerialPort"));
    SetText(1088, QValue("GpsInterval"));
    return ok;
}

bool CDlgOtherSetup::SetParam() {
    const QString interval = Text(1088);
    SetValue("GpsInterval", interval);
    // the typed text of the combo must be one of its items
    const CComboBox* c = Combo(1343);
    int sel = c ? c->GetCurSel() : -1;
    if (c && sel >= 0 && c->GetLBText(sel) != c->GetWindowText()) sel = -1;
    if (!IsAllDigits(interval) || DigitsValue(interval.toStdString()) > 300 || sel < 0) {
        ShowCfgTipById(20000);
        return false;
    }
    SetIntValue("SerialPort", int(intptr_t(c->GetItemData(sel))));
    return RunSet(kOtherSet, "CDlgGpsInterval");
}

}  // namespace cfgtext
