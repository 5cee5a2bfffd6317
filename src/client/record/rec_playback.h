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
#include <string>

#include "port/gps_file.h"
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

class CPlayback {
public:
    CPlayback() = default;
    virtual ~CPlayback();
    CPlayback(const CPlayback&) = delete;
    CPlayback& operator=(const CPlayback&) = delete;

    void Open();
    void Close();
    bool HasSession() const { return handle_ != 0; }
    void SetNotify(port::HWND window, port::UINT message) {
        notifyMessage_ = message;
        notifyWindow_ = window;
    }
    void SetSliderRange(int range) { range_ = range > 0 ? range : 100; }

    // file may be null: the last record and window are reused. 0 when started.
    int StartPlayback(const _tagGPSFile* file, int channel, int startMs, int lengthMs, int iframeOnly,
                      unsigned long videoWindow);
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

    int64_t GetLengthSec() const;
    int64_t GetLengthMs() const { return GetLengthSec() * 1000; }
    int SeekToSliderPos(int pos);
    int GetPlayPos(int& pos, std::string& timeText);
    int GetDownPos(int& pos);
    // The device identity of the played record and its channel.
    void GetFileInfo(std::string& deviceIdno, int& channel) const;
    const _tagGPSFile& file() const { return file_; }
    unsigned long videoWindow() const { return videoWindow_; }

    // The session's message callback (a media thread): posts the notification only.
    void OnPlayMsg(int message);

private:
    static void OnMsg(int message, void* user);

    uint32_t handle_ = 0;
    std::atomic<port::HWND> notifyWindow_{0};
    unsigned long videoWindow_ = 0;
    std::atomic<port::UINT> notifyMessage_{0};
    int64_t lengthMs_ = 0;
    _tagGPSFile file_{};
    int channel_ = 0;
    int range_ = 100;
};

}  // namespace fdrecord
