/*
 * Edits two switches and three times in minutes that belong to them. OnInitDialog binds the five
 * controls to their keys, GetParam fills them from the device's answer, and SetParam sends them
 * once typed times pass the check. The kTimes table drives the time edits in all three methods.
 */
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

// The names arrays in OnInitDialog and SetParam follow this order by index, so a new or moved
// entry must be matched in both, or a refusal would name the wrong field.
constexpr std::pair<UINT, const char*> kTimes[] = {{1088, "StopOverTime"}, {1089, "ContinuDevTime"}, {1090, "MinSleepTime"}};

}  // namespace

CDlgStopOverTime::CDlgStopOverTime(CWnd* parent) : CDlgCfgBase(Template(), parent) {}

BOOL CDlgStopOverTime::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    for (auto [id, text] : {std::pair<UINT, int>{1325, 21100}, {1328, 13001}, {1332, 13001}, {1327, 21101}, {1330, 21105},
                            {1335, 21102}, {1336, 21104}, {1329, 21103}, {1333, 21103}, {1334, 21103}})
        SetLabel(id, text);
    for (UINT id : {1326u, 1331u}) {
        // Item data equals list position here, which lets GetParam select by the value read: 1
        // picks the second entry.
        FillCombo(id, {{Tx(11001), 0}, {Tx(11000), 1}});
        SelectIndex(id, 0);
    }
    for (auto [id, key] : kTimes) LimitEdit(id, 5);
    Bind(1326, "StopOverTimeEnable", CtlValue::kCombo, Tx(21100));
    Bind(1331, "TireDevEnable", CtlValue::kCombo, Tx(21105));
    const int names[3] = {21101, 21102, 21104};
    for (int i = 0; i < 3; ++i) Bind(kTimes[i].first, kTimes[i].second, CtlValue::kText, Tx(names[i]));
    return TRUE;
}

bool CDlgStopOverTime::GetParam() {
    static const std::vector<std::string> keys = {"StopOverTimeEnable", "StopOverTime", "TireDevEnable",
                                                  "ContinuDevTime", "MinSleepTime"};
    const Outcome r = RunGet(kStopTimeGet, keys, kStopTimeSet, "CDlgOverSpeedSetPage_get", "CDlgOverSpeedSetPage_get");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    const bool ok = r == Outcome::kDone;
    // After a failed read the controls keep what they showed.
    if (ok) {
        SelectIndex(1326, IntValue("StopOverTimeEnable"));
        SelectIndex(1331, IntValue("TireDevEnable"));
        for (auto [id, key] : kTimes) SetText(id, QValue(key));
    }
    Invalidate();
    return ok;
}

bool CDlgStopOverTime::SetParam() {
    // a time the operator typed: 0 to 99999 minutes (one left as read goes back as it was)
    const int names[3] = {21101, 21102, 21104};
    for (int i = 0; i < 3; ++i) {
        const QString t = Text(kTimes[i].first);
        // These edits have no ES_NUMBER style, so letters can be typed and the digit test is
        // needed. The bound of 99999 agrees with the five characters LimitEdit allows.
        if (Touched(kTimes[i].first) && (!IsAllDigits(t) || DigitsValue(t.toStdString()) > 99999))
            return RefuseValue(Tx(names[i]), t);
    }
    const Outcome r = RunSet(kStopTimeSet, "CDlgOverSpeedSetPage_set");
    if (r == Outcome::kGone) return false;
    Invalidate();
    return r == Outcome::kDone;
}

}  // namespace cfgtext
