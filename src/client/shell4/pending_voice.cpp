/*
 * Runs talkback, monitoring and broadcast over the media session library, each through its own
 * handle guarded by mu_. Opening one closes its predecessor, sets the message callback, starts the
 * session and stores the handle only after the start succeeded. Library messages are passed on as
 * messages posted to the notify_ window.
 */
#include "client/shell4/pending_voice.h"

#include "foundation/log_file.h"

namespace {
IVoiceCalls* g_voice = nullptr;
}

IVoiceCalls& Shell4Voice() {
    // Built on the first call even when another object is set.
    static CPendingVoiceCalls calls;
    return g_voice ? *g_voice : calls;
}
void SetShell4Voice(IVoiceCalls* voice) { g_voice = voice; }

// The library holds this object as the callbacks' user pointer, so the sessions are closed before
// it goes.
CPendingVoiceCalls::~CPendingVoiceCalls() {
    CloseTalkback();
    CloseMonitor();
    StopBroadcast();
}

void CPendingVoiceCalls::TalkMsg(int msg, void* user) {
    auto* self = static_cast<CPendingVoiceCalls*>(user);
    port::PostMessage(self->notify_, kMsgTalkbackStatus, port::WPARAM(msg), 0);
}
void CPendingVoiceCalls::MonitorMsg(int msg, void* user) {
    auto* self = static_cast<CPendingVoiceCalls*>(user);
    port::PostMessage(self->notify_, kMsgMonitorStatus, port::WPARAM(msg), 0);
}
void CPendingVoiceCalls::BroadcastMsg(int msg, void* user) {
    auto* self = static_cast<CPendingVoiceCalls*>(user);
    port::PostMessage(self->notify_, kMsgBroadcastStatus, port::WPARAM(msg), 0);
}

bool CPendingVoiceCalls::OpenTalkback(const std::string& idno) {
    // The previous talkback ends even if the new one then fails to open, so false means none is
    // left from before.
    CloseTalkback();
    MEDIASESS_HANDLE h{};
    if (MEDIASESS_TBOpenTalkback(idno.c_str(), 0, 0, &h) != 0 || !h) return false;
    MEDIASESS_TBSetTalkbackMsgCallBack(h, this, TalkMsg);
    if (MEDIASESS_TBStartTalkback(h) != 0) {
        // Never started, so it is closed without a stop. The handle was not stored yet, and
        // nothing else would close it.
        MEDIASESS_TBCloseTalkback(h);
        return false;
    }
    std::lock_guard lock(mu_);
    talk_ = h;
    talkIdno_ = idno;
    return true;
}

void CPendingVoiceCalls::CloseTalkback() {
    MEDIASESS_HANDLE h{};
    {
        std::lock_guard lock(mu_);
        // The handle is taken out under the lock and stopped after it is released. A second close
        // finds it empty and returns, so one handle is not closed twice.
        h = talk_;
        talk_ = {};
        talkIdno_.clear();
    }
    if (!h) return;
    MEDIASESS_TBStopTalkback(h);
    MEDIASESS_TBCloseTalkback(h);
}

bool CPendingVoiceCalls::IsTalkback() {
    std::lock_guard lock(mu_);
    return bool(talk_);
}

bool CPendingVoiceCalls::IsTalkbackDevice(const std::string& idno) {
    std::lock_guard lock(mu_);
    return talk_ && talkIdno_ == idno;
}

void CPendingVoiceCalls::TalkbackSound(int volume) {
    // Held through the library calls: a close cannot take the handle out and free it until both
    // are done.
    std::lock_guard lock(mu_);
    if (!talk_) return;
    MEDIASESS_TBPlaySound(talk_, 1);
    MEDIASESS_TBSetVolume(talk_, volume);
}

bool CPendingVoiceCalls::OpenMonitor(const std::string& idno, int channel) {
    // Only the monitor is replaced; a talkback or broadcast keeps running beside it.
    CloseMonitor();
    MEDIASESS_HANDLE h{};
    if (MEDIASESS_RAOpenRealAudio(idno.c_str(), channel, 0, 0, 0, &h) != 0 || !h) return false;
    MEDIASESS_RASetRAudioMsgCallBack(h, this, MonitorMsg);
    if (MEDIASESS_RAStartRealAudio(h) != 0) {
        MEDIASESS_RACloseRealAudio(h);
        return false;
    }
    std::lock_guard lock(mu_);
    monitor_ = h;
    return true;
}

void CPendingVoiceCalls::CloseMonitor() {
    MEDIASESS_HANDLE h{};
    {
        std::lock_guard lock(mu_);
        h = monitor_;
        monitor_ = {};
    }
    if (!h) return;
    MEDIASESS_RAStopRealAudio(h);
    MEDIASESS_RACloseRealAudio(h);
}

bool CPendingVoiceCalls::IsMonitor() {
    std::lock_guard lock(mu_);
    return bool(monitor_);
}

void CPendingVoiceCalls::MonitorSound(int volume) {
    std::lock_guard lock(mu_);
    if (!monitor_) return;
    MEDIASESS_RAPlaySound(monitor_, 1);
    MEDIASESS_RASetVolume(monitor_, volume);
}

bool CPendingVoiceCalls::StartBroadcast(const std::vector<std::string>& idnos) {
    // Comes before the empty check, so an empty list still ends the running broadcast and returns
    // false.
    StopBroadcast();
    if (idnos.empty()) return false;
    MEDIASESS_HANDLE h{};
    if (MEDIASESS_BCOpenBroadcast(&h) != 0 || !h) return false;
    // The devices are added while the broadcast is open but not yet started.
    for (const auto& idno : idnos) MEDIASESS_BCAddDevice(h, idno.c_str(), 0);
    MEDIASESS_BCSetBroadcastMsgCallBack(h, this, BroadcastMsg);
    if (MEDIASESS_BCStartBroadcast(h) != 0) {
        MEDIASESS_BCCloseBroadcast(h);
        return false;
    }
    std::lock_guard lock(mu_);
    broadcast_ = h;
    return true;
}

void CPendingVoiceCalls::StopBroadcast() {
    MEDIASESS_HANDLE h{};
    {
        std::lock_guard lock(mu_);
        h = broadcast_;
        broadcast_ = {};
    }
    if (!h) return;
    MEDIASESS_BCStopBroadcast(h);
    MEDIASESS_BCCloseBroadcast(h);
}

bool CPendingVoiceCalls::IsBroadcast() {
    std::lock_guard lock(mu_);
    return bool(broadcast_);
}

void CPendingVoiceCalls::DeviceCall(const std::string& idno, const std::wstring&, int) {
    // The device call goes over the platform's HTTP interface, built with the voice
    // objects; until then it is only logged.
    CLogFileA::GetInstance()->WriteLog(2, "device call for %s is not available yet", idno.c_str());
}
