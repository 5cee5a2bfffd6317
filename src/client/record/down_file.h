#pragma once
// One transfer of one found file into one local file, reported to a window.
// A file transfer fetches the stored file over the media library's data channel and
// resumes from what the local file already holds; its messages (code, value) are
// 1 failed (error code; 102 = the local file cannot be written), 3 finished,
// 4 progress (bytes in the local file). A span transfer fetches a time span of a
// recording through a playback session and stores the received stream; it reports
// WM_PLAYBACK_NOTIFY with 1025 played out, 1026 failed, 1027 finished to the window
// given with SetSpanNotify (reports raised before that are kept and delivered then).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "port/gps_file.h"
#include "port/winmsg.h"

namespace fdrecord {

inline constexpr port::UINT kMsgDownFile = port::WM_USER + 4099;  // 0x1403
inline constexpr port::UINT WM_PLAYBACK_NOTIFY = port::WM_USER + 1;
inline constexpr int kSpanPlayedOut = 1025, kSpanFailed = 1026, kSpanFinished = 1027;

class CDownFile {
public:
    using MsgCallback = std::function<void(int code, int value)>;
    explicit CDownFile(int fileType);
    ~CDownFile();
    CDownFile(const CDownFile&) = delete;
    CDownFile& operator=(const CDownFile&) = delete;

    void SetNotify(port::HWND window, port::UINT message);
    // Also called (on the library's thread) for every file-transfer message.
    void SetMsgCallback(MsgCallback cb);
    // 1 when the file transfer started, 0 otherwise.
    int Start(const _tagGPSFile& record, const std::string& localPath);
    // 1 when the span transfer [startMs, endMs) of the record (offsets from its begin
    // second) started, 0 otherwise.
    int StartSpan(const _tagGPSFile& record, const std::string& localPath, int startMs, int endMs, int reserved = 0);
    void SetSpanNotify(port::HWND window, port::UINT message);
    // Span reports held until SetSpanNotify gives their window.
    int PendingSpanReports() const;
    // KB/s of the running transfer; 0 when none runs.
    int GetFlowRate() const;
    // 0 and the span position 0-100 reached; 1 when there is no value.
    int GetDownPercent(int& position) const;
    // 1 when a file transfer was stopped and closed; 0 otherwise (a span transfer is
    // stopped and released).
    int Stop();

private:
    struct Shared;
    static void OnFileMsg(int code, int value, void* user);
    static void OnSpanMsg(int msg, void* user);

    int fileType_;
    uint32_t fileHandle_ = 0;
    uint32_t spanHandle_ = 0;
    int spanLengthMs_ = 0;
    std::shared_ptr<Shared> shared_;
};

}  // namespace fdrecord
