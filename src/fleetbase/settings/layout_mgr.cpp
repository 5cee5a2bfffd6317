/*
 * Decides which panes may be shown and which layout type is current. SetClientFunction takes over
 * the granted function bytes and derives the layout type from the stored setting; IsShowLayoutWnd
 * then applies the pane rules to a copy of the state, and SetLayoutWnd flips the panes that can be
 * toggled. The rules ask the edition, privilege and settings singletons on each call, so an answer
 * can change without any change of state here. The mutex is not recursive, so the rules run only
 * after it has been released.
 */
#include "fleetbase/settings/layout_mgr.h"

#include "fleetbase/settings/config_ini.h"
#include "fleetbase/settings/privilege.h"
#include "fleetbase/editions.h"

namespace fleetbase {

namespace {

constexpr int kItemLayout = 76;
constexpr int kItemShowPaneNav = 115;

int Edition(int n) { return CVersionsMgr::Instance().IsVersions(n); }
int Privilege(int n) { return CUserPrivilegeManger::Instance().IsPrivilege(n); }

}  // namespace

CLayoutMgr& CLayoutMgr::Instance() {
    static CLayoutMgr instance;
    return instance;
}

// Every function byte starts granted except 11 and 12, so pane 4, which depends on byte 11 alone,
// stays hidden until SetClientFunction grants it.
_tagClientFunction CLayoutMgr::LoadTimeFunctions() {
    _tagClientFunction f;
    for (auto& b : f.cFunction) b = 1;
    f.cFunction[11] = 0;
    f.cFunction[12] = 0;
    return f;
}

CLayoutMgr::State CLayoutMgr::Snapshot() const {
    std::lock_guard lock(mu_);
    return state_;
}

void CLayoutMgr::Reset() {
    std::lock_guard lock(mu_);
    state_ = State{};
}

// Works on the state passed in and takes no lock, so SetClientFunction can test a state it has not
// published yet. Panes 8 and 12 depend on other panes: 8 asks 9 to 12, and 12 asks 13 to 16. A new
// rule must not point back up this chain, or the recursion would not end.
int CLayoutMgr::IsShown(const State& s, int pane) {
    auto byte = [&s](int n) { return s.function.cFunction[n] != 0; };
    switch (pane) {
    case 1: return !Edition(edition::kReduced) && !Edition(edition::kNoStatistics) && byte(5) && Privilege(613);
    case 2: return !Edition(edition::kCallStatus) && Privilege(621);
    case 3: return !Edition(edition::kReduced) && !Edition(edition::kNoStatistics) && byte(4) && Privilege(631);
    case 4: return byte(11);
    case 5: return byte(5);
    case 6: return !Edition(edition::kCallStatus) && !Edition(edition::kFixedTop) && Privilege(641);
    case 7: return s.pane7 != 0;
    case 8:
        if (Edition(edition::kNoRealStrip)) return 0;
        // The container is hidden when none of its four panes can be shown, whatever the stored
        // switch says.
        if (!IsShown(s, 10) && !IsShown(s, 11) && !IsShown(s, 12) && !IsShown(s, 9)) return 0;
        return CConfigNuvixINI::Instance().ReadIniInt(kItemShowPaneNav) != 0;
    case 9:
        if (Edition(edition::kNoRealStrip) || Edition(edition::kNoStatistics)) return 0;
        // With kSkin5 the pane shows even when byte 13 is zero.
        return Edition(edition::kSkin5) ? 1 : byte(13);
    case 10: return !Edition(edition::kNoRealStrip) && !Edition(edition::kNoStatistics) && byte(6) && Privilege(626);
    case 11: return !Edition(edition::kNoRealStrip) && byte(7);
    case 12:
        if (Edition(edition::kNoRealStrip) || Edition(edition::kNoStatistics)) return 0;
        return IsShown(s, 13) || IsShown(s, 14) || IsShown(s, 15) || IsShown(s, 16);
    case 13: return !Edition(edition::kNoRealStrip) && !Edition(edition::kNoStatistics) && byte(8) && Privilege(623);
    case 14: return !Edition(edition::kNoRealStrip) && !Edition(edition::kNoStatistics) && byte(9) && Privilege(624);
    case 15: return !Edition(edition::kNoRealStrip) && byte(10) && Privilege(623);
    case 16: return Edition(edition::kCallStatus);
    case 17: return 1;
    case 18: return s.fullScreen != 0;
    case 19: return byte(0);
    case 20: return !Edition(edition::kNoRealStrip) && byte(1);
    case 21: return !Edition(edition::kNoRealStrip) && byte(2);
    case 22: return !Edition(edition::kNoRealStrip) && byte(3);
    case 23: return s.pane23 != 0;
    case 24: return !Edition(edition::kReduced) && !Edition(edition::kUndefine) && Privilege(662);
    default: return 0;
    }
}

int CLayoutMgr::IsShowLayoutWnd(int pane) const { return IsShown(Snapshot(), pane) ? 1 : 0; }

void CLayoutMgr::SetClientFunction(const _tagClientFunction* function) {
    if (!function) return;  // nothing to copy
    State s = Snapshot();
    s.function = *function;
    int type = CConfigNuvixINI::Instance().ReadIniInt(kItemLayout);
    // A stored type that names no page (a damaged or hand-edited file) starts on the
    // default page for this run; the file keeps what it holds.
    if (type < 0 || type > 6) type = 3;
    bool checkVideo = true;
    // Types 1, 2 and 3 need pane 1. A stored 3 becomes 0 when pane 1 is hidden, and stays 0 even
    // if pane 2 is hidden too.
    if (!IsShown(s, 1) && (type == 1 || type == 2 || type == 3)) {
        type = 0;  // no map: video only, and the video test is skipped
        checkVideo = false;
    }
    // The opposite case: with pane 1 shown and pane 2 hidden, a stored 0, 2 or 3 becomes 1. Types
    // 4 to 6 pass both tests unchanged.
    if (checkVideo && !IsShown(s, 2) && (type == 0 || type == 2 || type == 3)) type = 1;
    if (Edition(edition::kCallStatus)) {
        type = 1;
        // These bytes feed panes 10, 11, 13, 14, 15 and 9 in this order; pane 12 can still appear
        // through pane 16, which this edition turns on.
        for (int b : {6, 7, 8, 9, 10, 13}) s.function.cFunction[b] = 0;
    }
    if (Edition(edition::kReduced)) s.function.cFunction[13] = 0;

    std::lock_guard lock(mu_);
    // Only these two fields are written back. Storing the whole copy would undo a SetLayoutWnd
    // toggle made since the snapshot.
    state_.function = s.function;
    state_.layoutType = type;
}

int CLayoutMgr::GetCurLayoutType() const {
    std::lock_guard lock(mu_);
    return state_.layoutType;
}

int CLayoutMgr::GetCurLayoutSubType() const {
    std::lock_guard lock(mu_);
    return state_.layoutSubType;
}

void CLayoutMgr::SetCurLayoutType(int type, int subType) {
    std::lock_guard lock(mu_);
    state_.layoutType = type;
    state_.layoutSubType = subType;
}

_tagClientFunction CLayoutMgr::GetClientFunction() const {
    std::lock_guard lock(mu_);
    return state_.function;
}

void CLayoutMgr::SetLayoutWnd(int pane) {
    switch (pane) {
    case 7: {
        std::lock_guard lock(mu_);
        state_.pane7 = !state_.pane7;
        break;
    }
    case 8: {
        // No lock may be held here, since IsShowLayoutWnd takes it. The new value is the opposite
        // of what is shown, not of what is stored: if the switch is 1 but the pane is hidden for
        // lack of content, 1 is written again.
        const int shown = IsShowLayoutWnd(8);
        CConfigNuvixINI::Instance().WriteIniInt(kItemShowPaneNav, shown ? 0 : 1);
        break;
    }
    case 18: {
        std::lock_guard lock(mu_);
        state_.fullScreen = !state_.fullScreen;
        break;
    }
    case 23: {
        std::lock_guard lock(mu_);
        state_.pane23 = !state_.pane23;
        break;
    }
    default:
        break;
    }
}

}  // namespace fleetbase
