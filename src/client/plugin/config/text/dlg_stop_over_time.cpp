#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

DlgTemplate Template() {
    FormBuilder f(CDlgStopOverTime::IDD, 402, 311);
    f.Group(1325);
    f.Field(1328, 1326, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.FieldWith(1327, 1088, CtlKind::Edit, 0, 1329, CtlKind::Static);
    f.EndGroup();
    f.Group(1330);
    f.Field(1332, 1331, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.NewRow();
    f.FieldWith(1335, 1089, CtlKind::Edit, 0, 1333, CtlKind::Static);
    f.FieldWith(1336, 1090, CtlKind::Edit, 0, 1334, CtlKind::Static);
    f.EndGroup();
    return f.Take();
}

constexpr std::pair<UINT, const char*> kTimes[] = {{1088, "StopOverTime"}, {1089, "ContinuDevTime"}, {1090, "MinSleepTime"}};

}  // namespace

CDlgStopOverTime::CDlgStopOverTime(CWnd* parent) : CDlgCfgBase(Template(), parent) {}

BOOL CDlgStopOverTime::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    for (auto [id, text] : {std::pair<UINT, int>{1325, 21100}, {1328, 13001}, {1332, 13001}, {1327, 21101}, {1330, 21105},
                            {1335, 21102}, {1336, 21104}, {1329, 21103}, {1333, 21103}, {1334, 21103}})
        SetLabel(id, text);
    for (UINT id : {1326u, 1331u}) {
        FillCombo(id, {{Tx(11001), 0}, {Tx(11000), 1}});
        SelectIndex(id, 0);
    }
    for (auto [id, key] : kTimes) LimitEdit(id, 5);
    return TRUE;
}

bool CDlgStopOverTime::GetParam() {
    static const std::vector<Key> keys = {{"StopOverTimeEnable", true}, {"StopOverTime", false}, {"TireDevEnable", true},
                                          {"ContinuDevTime", false}, {"MinSleepTime", false}};
    const bool ok = RunGet(kStopTimeGet, keys, "CDlgOverSpeedSetPage_get", "CDlgOverSpeedSetPage_get");
    if (ok) {
        SelectIndex(1326, IntValue("StopOverTimeEnable"));
        SelectIndex(1331, IntValue("TireDevEnable"));
        for (auto [id, key] : kTimes) SetText(id, QValue(key));
    }
    Invalidate();
    return ok;
}

bool CDlgStopOverTime::SetParam() {
    for (auto [id, key] : kTimes) {
        const QString t = Text(id);
        if (!IsAllDigits(t) || DigitsValue(t.toStdString()) > 99999) {
            ValueTip(t);
            return false;
        }
        SetValue(key, t);
    }
    SetIntValue("StopOverTimeEnable", ComboData(1326));
    SetIntValue("TireDevEnable", ComboData(1331));
    const bool ok = RunSet(kStopTimeSet, "CDlgOverSpeedSetPage_set");
    Invalidate();
    return ok;
}

}  // namespace cfgtext
