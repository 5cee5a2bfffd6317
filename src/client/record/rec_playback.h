#pragma once
// One remote playback session of the media session library, as the playback control
// bar uses it: the session handle, a copy of the played file record, the channel and
// the play length; slider positions turned into play times and back; and the
// session's messages turned into three notifications posted to a window. The same
// object also downloads a recording through a playback session.
//
// Positions and lengths are worked out in 64 bits: a recording may pass 24 hours of
// milliseconds times a slider range, or 2 GiB of data.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "port/gps_file.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/winmsg.h"

namespace fdrecord {

// Notification codes (wParam of the notify message).
inline constexpr int kPbEnded = 1025, kPbFailed = 1026, kPbStreamDone = 1027;

// The notification a session message leads to; 0 for none.
int PlaybackNotifyCode(int sessionMessage);
// Slider position of a play time (ms) on a play length (ms); -1 when the time is not
// strictly inside the length.
int SliderPosOf(int64_t ms, int64_t lengthMs, int range);
// The play time (ms) a slider position asks for: whole seconds, the division first.
int64_t SeekMsOf(int pos, int64_t lengthSec, int range);

// Told every message of a session as the library gives it (MEDIASESS_REAL_MSG_...),
// on the library's thread (posts only).
class IPlayNotify {
public:
    virtual void OnPlayMessage(int sessionMessage) = 0;

protected:
    ~IPlayNotify() = default;
};

// Where a session's messages go: the window and message a notification is posted with
// (no window: nothing is posted; lParam is the play's token), and a receiver told on
// the library's thread. A session being ended on a thread of its own calls into its
// own slot until its close has returned.
struct PlayNotifySlot {
    std::atomic<port::HWND> window{0};
    std::atomic<port::UINT> message{0};
    std::atomic<uint64_t> token{0};
    std::atomic<IPlayNotify*> receiver{nullptr};
};

class CPlayback {
public:
    CPlayback() = default;
    virtual ~CPlayback();
    CPlayback(const CPlayback&) = delete;
    CPlayback& operator=(const CPlayback&) = delete;

    void Open();
    // Closes the open session here and now (its callback is done when this returns).
    void Close();
    bool HasSession() const { return handle_ != 0; }
    // Notifications are posted with wParam = code and lParam = the token of the play
    // or download they belong to (PlayToken at its start).
    void SetNotify(port::HWND window, port::UINT message);
    // Also told every session message, on the library's thread.
    void SetReceiver(IPlayNotify* receiver);
    // The token of the latest play or download started; a notification with another
    // belongs to one that ended.
    uint64_t PlayToken() const { return token_; }
    // Waits until the sessions this object is ending are closed (they may draw into the
    // video window until then): before that window goes.
    void WaitRetired();
    void SetSliderRange(int range) { range_ = range > 0 ? range : 100; }

    // file may be null: the last record and window are reused. 0 when started.
    // Every play runs in a session of its own; a session that played before is ended on
    // a thread of its own, so that neither a new play nor a stop waits on the GUI thread
    // for its connection and player to wind down.
    int StartPlayback(const _tagGPSFile* file, int channel, int startMs, int lengthMs, int iframeOnly,
                      unsigned long videoWindow);
    // Ends the play (on a thread of its own); nothing is notified for it afterwards.
    int Stop();
    int StartDown(const _tagGPSFile* file, int channel, int startMs, int lengthMs, int iframeOnly,
                  const std::string& localPath);
    int StopDown();
    int Pause(int on);
    int PlaySound(int on);
    int SetVolume(int volume);
    int SetPlayIFrame(int on);
    int SetPlayRate(int rate);
    int GetFlowRate(int& kbps);
    int CaptureBMP(const std::string* path);
    int AdjustVideoRect();
    // Draws the last picture again (a paused playback whose window was uncovered).
    int FlashVideo();

    int64_t GetLengthSec() const;
    int64_t GetLengthMs() const { return GetLengthSec() * 1000; }
    int SeekToSliderPos(int pos);
    int GetPlayPos(int& pos, std::string& timeText);
    int GetDownPos(int& pos);
    // Where the download's received stream has got to: milliseconds from the record's
    // begin.
    int GetDownMs(int& ms);
    // The device identity of the played record and its channel.
    void GetFileInfo(fleetbase::DeviceIdno& deviceIdno, int& channel) const;
    const _tagGPSFile& file() const { return file_; }
    unsigned long videoWindow() const { return videoWindow_; }

    // The session's message callback (a media thread): posts the notification only.
    void OnPlayMsg(int message);

private:
    static void OnMsg(int message, void* user);
    // Hands the open session to a thread that ends it; false when none is open.
    bool Retire();

    uint32_t handle_ = 0;
    PlayNotifySlot* slot_ = nullptr;  // the open session's
    // The threads ending this object's earlier sessions (joined once done, and all of
    // them before the object goes).
    struct Closer {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Closer> closers_;
    std::atomic<port::HWND> notifyWindow_{0};
    unsigned long videoWindow_ = 0;
    std::atomic<port::UINT> notifyMessage_{0};
    std::atomic<IPlayNotify*> receiver_{nullptr};
    uint64_t token_ = 0;
    int64_t lengthMs_ = 0;
    _tagGPSFile file_{};
    int channel_ = 0;
    int range_ = 100;
};

}  // namespace fdrecord
