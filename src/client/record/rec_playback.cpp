/*
 * Drives one media library session at a time for playing or downloading a recording. Each session
 * has a heap-allocated slot that the library's callback reads, so the callback never touches the
 * object itself. Starting a play hands the previous session to a closer thread, raises the token,
 * opens a new session and sends it the encoded record; a download reuses the open session instead.
 * The token travels with each posted notification, which lets the window tell a current play from
 * an ended one. Control calls return 1 when no session is open.
 */
#include "rec_playback.h"

#include <cstring>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "mediasess/mediasess.h"
#include "port/codepage.h"

namespace fdrecord {

int PlaybackNotifyCode(int m) {
    switch (m) {
        case -16: return kPbEnded;
        case -12: return kPbStreamDone;
        // These messages are not reported to the window. A value not listed in this switch,
        // including one that is new to it, counts as a failure.
        case 0: case -4: case -5: case -7: case -11: return 0;
        default: return kPbFailed;
    }
}

int SliderPosOf(int64_t ms, int64_t lengthMs, int range) {
    if (lengthMs <= 0 || ms <= 0 || ms >= lengthMs) return -1;
    // 30000 ms of 120000 ms on a range of 100 gives 25. The result rounds down, so it stays below
    // the range.
    return int(int64_t(range) * ms / lengthMs);
}

int64_t SeekMsOf(int pos, int64_t lengthSec, int range) {
    if (range <= 0) return 0;
    // Dividing before the step to milliseconds drops the fraction of a second: position 33 of 100
    // on 50 s gives 16 s, so 16000 and not 16500.
    return (int64_t(pos) * lengthSec / range) * 1000;
}

CPlayback::~CPlayback() {
    // The open session is closed on this thread, then the closer threads are joined; destroying a
    // thread object that is still joinable would end the program.
    Close();
    WaitRetired();
}

void CPlayback::OnMsg(int message, void* user) {
    const auto* slot = static_cast<const PlayNotifySlot*>(user);
    const int code = PlaybackNotifyCode(message);
    // The receiver hears every message, also those with no notification code, and hears it before
    // the window is posted to.
    if (IPlayNotify* r = slot->receiver.load()) r->OnPlayMessage(message);
    if (!code) return;
    const port::HWND w = slot->window.load();
    if (w) port::PostMessage(w, slot->message.load(), port::WPARAM(code), port::LPARAM(slot->token.load()));
}

void CPlayback::OnPlayMsg(int message) {
    const int code = PlaybackNotifyCode(message);
    const port::HWND w = notifyWindow_.load();
    if (code && w) port::PostMessage(w, notifyMessage_.load(), port::WPARAM(code), port::LPARAM(token_));
}

void CPlayback::SetReceiver(IPlayNotify* receiver) {
    // Kept in the object for sessions opened later, and written to the slot for the one that is
    // open now. Sessions already being ended are not reached, as their slots have been cut off.
    receiver_ = receiver;
    if (slot_) slot_->receiver = receiver;
}

void CPlayback::SetNotify(port::HWND window, port::UINT message) {
    notifyMessage_ = message;
    notifyWindow_ = window;
    if (slot_) {
        // The message number is stored before the window, so a callback that finds a window set
        // for the first time also finds its message.
        slot_->message = message;
        slot_->window = window;
    }
}

// Does nothing when a session is already open. If the library fails, handle_ stays 0, which
// callers must check; handle_ and slot_ are set and cleared together.
void CPlayback::Open() {
    if (handle_) return;
    MEDIASESS_HANDLE h = 0;
    if (MEDIASESS_PBOpenPlayBack(&h) != 0 || !h) return;
    handle_ = h;
    slot_ = new PlayNotifySlot;
    slot_->message = notifyMessage_.load();
    slot_->window = notifyWindow_.load();
    slot_->receiver = receiver_.load();
    slot_->token = token_;
    // The slot is registered only once it is filled, since the library may call back from its own
    // thread from here on.
    MEDIASESS_PBSetPlayMsgCallBack(handle_, slot_, &CPlayback::OnMsg);
}

void CPlayback::Close() {
    if (!handle_) return;
    // the session's callback is done once the close returns
    MEDIASESS_PBClosePlayback(handle_);
    handle_ = 0;
    // The slot must outlive the session, because the callback reads it until the close has
    // returned.
    delete slot_;
    slot_ = nullptr;
}

bool CPlayback::Retire() {
    if (!handle_) return false;
    slot_->window = 0;  // the ended play tells nothing more
    slot_->receiver = nullptr;
    // closers that have finished are joined (at once); the others go on
    for (auto it = closers_.begin(); it != closers_.end();) {
        // The flag is the closer's last action, so this join does not hold up the calling thread.
        if (it->done->load()) {
            it->thread.join();
            it = closers_.erase(it);
        } else {
            ++it;
        }
    }
    // a thread of its own ends the session: the connection's and the player's threads
    // are joined there, not on the GUI thread
    Closer c;
    c.done = std::make_shared<std::atomic<bool>>(false);
    // The thread gets copies of the handle, slot and flag and never uses this object, whose
    // members are reset below and soon serve the next session. The flag is shared because the
    // Closer itself is moved into the vector.
    c.thread = std::thread([h = handle_, slot = slot_, done = c.done] {
        MEDIASESS_PBStopPlayback(h);
        MEDIASESS_PBClosePlayback(h);  // no callback runs after this
        delete slot;
        *done = true;
    });
    closers_.push_back(std::move(c));
    handle_ = 0;
    slot_ = nullptr;
    return true;
}

void CPlayback::WaitRetired() {
    // Blocks until each ending session has closed, however long its connection takes to wind down.
    for (Closer& c : closers_) c.thread.join();
    closers_.clear();
}

int CPlayback::StartPlayback(const _tagGPSFile* file, int channel, int startMs, int lengthMs, int iframeOnly,
                             unsigned long videoWindow) {
    // Comes before any check, so a start that fails has still ended the previous play.
    Retire();
    if (file) {
        file_ = *file;
        channel_ = channel;
        // Without a file the previous record, channel and window are used again, and the channel
        // and window passed in are ignored.
        videoWindow_ = videoWindow;
    } else if (!videoWindow_) {
        return 1;
    }
    lengthMs_ = lengthMs;
    // Must come before Open, which copies the token into the new slot.
    ++token_;
    Open();
    if (!handle_) return 1;
    uint8_t record[_tagGPSFile::kSize];
    file_.Encode(record);
    return MEDIASESS_PBStartPlayback(handle_, record, channel_, startMs, lengthMs, iframeOnly, videoWindow_,
                                     COMMONINI_ReadIniInt(20));
}

int CPlayback::Stop() { return Retire() ? 0 : 1; }

int CPlayback::StartDown(const _tagGPSFile* file, int channel, int startMs, int lengthMs, int iframeOnly,
                         const std::string& localPath) {
    Open();
    // The session may still be running an earlier download, so that one is stopped before the
    // record it belongs to is replaced.
    StopDown();
    if (file) {
        file_ = *file;
        channel_ = channel;
    }
    lengthMs_ = lengthMs;
    if (!handle_) return 1;
    // The session may have been open before this call with an older token in its slot, so the new
    // one is written there directly, before the download can send its first message.
    slot_->token = ++token_;
    uint8_t record[_tagGPSFile::kSize];
    file_.Encode(record);
    return MEDIASESS_PBStartDown(handle_, record, channel_, startMs, lengthMs, iframeOnly, localPath.c_str(), 0);
}

// The library's own result is dropped: 0 means only that there was a session to ask.
int CPlayback::StopDown() { return handle_ ? (MEDIASESS_PBStopDown(handle_), 0) : 1; }
int CPlayback::Pause(int on) { return handle_ ? MEDIASESS_PBPause(handle_, on) : 1; }
int CPlayback::PlaySound(int on) { return handle_ ? MEDIASESS_PBPlaySound(handle_, on) : 1; }
int CPlayback::SetVolume(int volume) { return handle_ ? MEDIASESS_PBSetVolume(handle_, volume) : 1; }
int CPlayback::SetPlayIFrame(int on) { return handle_ ? MEDIASESS_PBSetPlayIFrame(handle_, on) : 1; }
int CPlayback::SetPlayRate(int rate) { return handle_ ? MEDIASESS_PBSetPlayRate(handle_, rate) : 1; }
int CPlayback::GetFlowRate(int& kbps) { return handle_ ? MEDIASESS_PBGetFlowRate(handle_, &kbps) : 1; }
int CPlayback::AdjustVideoRect() { return handle_ ? MEDIASESS_PBAdjustedWndRect(handle_) : 1; }
int CPlayback::FlashVideo() { return handle_ ? MEDIASESS_PBFlashWnd(handle_) : 1; }

int CPlayback::CaptureBMP(const std::string* path) {
    if (!handle_) return 1;
    return MEDIASESS_PBCaptureBMP(handle_, path ? path->c_str() : nullptr);
}

int64_t CPlayback::GetLengthSec() const {
    // The length given at the start wins, in whole seconds: 90500 ms gives 90. A length of 0 means
    // the whole record, from its begin to its end second; this is negative if the end lies before
    // the begin.
    if (lengthMs_ != 0) return lengthMs_ / 1000;
    return int64_t(file_.nEndSecond) - int64_t(file_.nBeginSecond);
}

int CPlayback::SeekToSliderPos(int pos) {
    if (!handle_) return 1;
    const int64_t len = GetLengthSec();
    if (len < 0) return 1;
    const int64_t ms = SeekMsOf(pos, len, range_);
    // The library takes the time as an int, so a target beyond about 24.8 days of milliseconds is
    // refused instead of cut.
    if (ms > INT32_MAX) return 1;
    return MEDIASESS_PBSetPlayTime(handle_, int(ms));
}

int CPlayback::GetPlayPos(int& pos, std::string& timeText) {
    if (!handle_) return 1;
    int ms = 0;
    if (MEDIASESS_PBGetPlayTime(handle_, &ms) != 0) return 1;
    const int p = SliderPosOf(ms, GetLengthMs(), range_);
    // At the very start, at the end or past it there is no position; the call returns 1 and leaves
    // both outputs as they were.
    if (p < 0) return 1;
    pos = p;
    // The text is the time of day and not the time played: 65000 ms into a record that begins at
    // second 3600 formats second 3665.
    timeText = port::WideToUtf8(FormatSecond(int(ms / 1000 + int64_t(file_.nBeginSecond))));
    return 0;
}

int CPlayback::GetDownPos(int& pos) {
    if (!handle_) return 1;
    int ms = 0;
    if (MEDIASESS_PBGetDownTime(handle_, &ms) != 0) return 1;
    // Same scale as the play position, so a download shows on a slider of the same range.
    const int p = SliderPosOf(ms, GetLengthMs(), range_);
    if (p < 0) return 1;
    pos = p;
    return 0;
}

int CPlayback::GetDownMs(int& ms) {
    if (!handle_) return 1;
    return MEDIASESS_PBGetDownTime(handle_, &ms);
}

void CPlayback::GetFileInfo(fleetbase::DeviceIdno& deviceIdno, int& channel) const {
    // The identity field may fill its whole width without a terminating zero, hence the bounded
    // length.
    deviceIdno = fleetbase::DeviceIdno(std::string_view(file_.szVehiIDNO, strnlen(file_.szVehiIDNO, sizeof file_.szVehiIDNO)));
    channel = channel_;
}

}  // namespace fdrecord
