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

CDlgOtherSetup::CDlgOtherSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {}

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
    Bind(1088, "GpsInterval", CtlValue::kText, Tx(21200));
    Bind(1343, "SerialPort", CtlValue::kCombo, Tx(21209));
    return TRUE;
}

bool CDlgOtherSetup::GetParam() {
    static const std::vector<std::string> keys = {"GpsInterval", "SerialPort"};
    const Outcome r = RunGet(kOtherGet, keys, kOtherSet, "CDlgGpsInterval", "CDlgGpsInterval");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    if (r != Outcome::kDone) return false;   // the page keeps what it showed
    SelectIndex(1343, IntValue("SerialPort"));
    SetText(1088, QValue("GpsInterval"));
    return true;
}

bool CDlgOtherSetup::SetParam() {
    // an interval the operator typed: 0 to 300 seconds; a serial port typed into the list
    // must be one of its items (both left as read go back as they were)
    const QString interval = Text(1088);
    if (Touched(1088) && (!IsAllDigits(interval) || DigitsValue(interval.toStdString()) > 300))
        return RefuseValue(Tx(21200), interval);
    const Outcome r = RunSet(kOtherSet, "CDlgGpsInterval");
    return r == Outcome::kDone;
}

}  // namespace cfgtext
