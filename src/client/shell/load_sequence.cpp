/*
 * Drives the login's loading steps as a state machine: each finished step arrives at OnStep as a
 * code, and the switch starts what follows. The usual path is application info, user info, fleet,
 * shields, map table, status, done. Where the line-query edition applies, the line and custom
 * queries follow the fleet instead. Outside the Loading state a code is neither recorded nor acted
 * on, until Begin starts afresh.
 */
#include "load_sequence.h"

#include "svr_config.h"
#include "fleetbase/common_settings.h"

namespace {
constexpr int kEditionLineQuery = 15;
constexpr int kPrivilegeMapObjects = 611;
}  // namespace

CLoadSequence::CLoadSequence(CLoadThread& loader, port::HWND owner, int clientVersion)
    : loader_(loader), owner_(owner), clientVersion_(clientVersion) {}

void CLoadSequence::Begin() {
    state_ = State::Loading;
    codes_.clear();
    upgradePending_ = false;
    loader_.SetNotify(owner_, kMsgLoginLoadStep);
    loader_.StartAppInfoLoad();
}

void CLoadSequence::PostSelf(int code) { port::PostMessage(owner_, kMsgLoginLoadStep, port::WPARAM(code), 0); }

CLoadSequence::State CLoadSequence::OnStep(int code, intptr_t value) {
    if (state_ != State::Loading) return state_;
    codes_.push_back(code);
    switch (code) {
    case kLoadAppInfo:
        // Only marks the upgrade; the load goes on. With clientVersion_ 5, a value of 6 marks it
        // and 5 does not.
        if (value > 0 && value > clientVersion_) upgradePending_ = true;
        loader_.StartUserInfoLoad();
        break;
    case kLoadUserInfo:
        loader_.StartDeviceLoad();
        break;
    case kLoadFleet:
        if (COMMONVERSION_IsVersions(kEditionLineQuery)) loader_.StartLineQuery();
        else loader_.StartArmShieldLoad();
        break;
    case kLoadShields:
        if (CSvrConfig::Instance().IsMapMarkerEnable() && COMMONPRIVILEGE_IsPrivilege(kPrivilegeMapObjects))
            loader_.StartMapTabLoad();
        else PostSelf(kLoadMapTab);
        break;
    case kLoadMapTab:
        // Runs beside the status step, as its callback posts no code.
        if (COMMONSVRVER_IsSvrVerV7()) loader_.StartDriveStatusLoad();
        if (!loader_.StartStatusLoad()) PostSelf(kLoadDone);
        break;
    case kLoadStatus:
    case 11:
        PostSelf(kLoadDone);
        break;
    case kLoadLineQuery:
        if (COMMONVERSION_IsVersions(kEditionLineQuery)) loader_.StartCustomQuery(9, 0, 0, L"", L"", nullptr, 0);
        break;
    case kLoadDone:
        state_ = State::Done;
        break;
    case kLoadFailed:
        state_ = State::Failed;
        break;
    default:
        break;
    }
    return state_;
}
