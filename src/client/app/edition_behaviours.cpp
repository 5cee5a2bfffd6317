#include "edition_behaviours.h"

#include "fleetbase/common_settings.h"

namespace fdapp {

using namespace portui;

namespace {
using namespace edition;
constexpr EditionRow kKnown[] = {
    {kNoStripTexts, false, "no status strip texts"},
    {kNoCountTexts, false, "no disk alarm and statistics texts"},
    {kSkin5, false, "login skin 5; online rate from the lost rate"},
    {kTwoTextDeviceTab, false, "device tab caption from two texts"},
    {kLostRate, false, "online rate from the lost rate"},
    {kCallStatus, false, "call status tab, no channel groups"},
    {kFramed, false, "framed arrangement, real-time strip, white texts"},
    {kPwik, false, "line and custom queries instead of alarm shields"},
    {kUndefine, false, "alarm picture window, slower track playback"},
    {kNoRealStrip, false, "no real-time strip in the bottom bar"},
    {kFixedTop, false, "fixed-top arrangement, device pane only on the system page"},
    {kResizeBorders, false, "resize borders"},
    {kSkin23, false, "login skin 23"},
    {kSkin25, false, "login skin 25 with web and mobile links"},
};
}  // namespace

bool edition::On(int bit) { return COMMONVERSION_IsVersions(bit) != 0; }

std::vector<EditionRow> EditionTable() {
    std::vector<EditionRow> rows;
    for (EditionRow r : kKnown) {
        r.on = COMMONVERSION_IsVersions(r.bit) != 0;
        rows.push_back(r);
    }
    return rows;
}

QString EditionSummary() {
    QString s;
    for (const EditionRow& r : EditionTable())
        if (r.on) s += QStringLiteral("%1%2 (%3)").arg(s.isEmpty() ? QString() : QStringLiteral(", ")).arg(r.bit).arg(QString::fromLatin1(r.effect));
    return s.isEmpty() ? QStringLiteral("standard") : s;
}

CVersionForPwik& CVersionForPwik::Instance() {
    static CVersionForPwik v;
    return v;
}

int CVersionForPwik::IsVersion() const { return COMMONVERSION_IsVersions(edition::kPwik); }

int CVersionForPwik::DeleteGroups(std::map<int, FleetHandle>& groups) const {
    if (!IsVersion()) return 0;
    for (auto& [id, handle] : groups) COMMONFACTORYGROUP_DeleteObject(handle);
    groups.clear();
    return 1;
}

CVersionForUndefine& CVersionForUndefine::Instance() {
    static CVersionForUndefine v;
    return v;
}

int CVersionForUndefine::IsVersion() const { return COMMONVERSION_IsVersions(edition::kUndefine); }

int CVersionForUndefine::ShowAlarmPicWnd(CWnd* wnd, int showCommand) const {
    if (!IsVersion()) return 0;
    if (wnd && wnd->widget()) wnd->ShowWindow(COMMONLAYOUT_GetCurLayoutType() == 3 ? showCommand : SW_HIDE);
    return 1;
}

int CVersionForUndefine::GetPlaybackInterval(int& interval, int speed) const {
    if (!IsVersion()) return 0;
    interval = 2000 / (speed > 0 ? speed : 1);
    return 1;
}

}  // namespace fdapp
