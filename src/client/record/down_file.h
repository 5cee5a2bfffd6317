#pragma once
// One transfer of one found file into one local file, reported to a window.
// A file transfer fetches the stored file over the media library's data channel and
// resumes from what the local file already holds; its messages (code, value) are
// 1 failed (error code; 102 = the local file cannot be written, and the codes below
// for a transfer whose result is not the peer's file), 3 finished, 4 progress (bytes
// in the local file, 64 bits). Finished means the local file holds exactly the
// peer's size: an end before that, data past that, or a resumed file whose kept bytes
// differ from the peer's is a failure. A span transfer fetches a time span of a
// recording, on the record's channel, through a playback session (CPlayback) and
// stores the received stream; it reports WM_PLAYBACK_NOTIFY with 1025 played out,
// 1026 failed, 1027 finished to the window given with SetSpanNotify (reports raised
// before that are kept and delivered then).
//
// A transfer may carry a token (SetToken): its notices are then posted as a
// DownNotice record (lParam, taken with port::AdoptRecord<DownNotice>) to the window
// given with SetTokenNotify, so that a notice of a stopped transfer is told apart
// from the next one's.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "port/gps_file.h"
#include "port/winmsg.h"

namespace fdrecord {

class CPlayback;

inline constexpr port::UINT kMsgDownFile = port::WM_USER + 4099;  // 0x1403
inline constexpr port::UINT WM_PLAYBACK_NOTIFY = port::WM_USER + 1;
inline constexpr int kSpanPlayedOut = 1025, kSpanFailed = 1026, kSpanFinished = 1027;
// Failure codes of a file transfer whose local file is not the peer's file.
inline constexpr int kDownEndedShort = -3001;  // the peer ended before its size
inline constexpr int kDownPastSize = -3002;    // the peer sent data past its size
inline constexpr int kDownChanged = -3003;     // the kept bytes differ from the peer's
// Failure values of a span transfer (the span codes carry them as their value).
inline constexpr int kDownSpanShort = -3004;   // the stream ended before the span asked for
inline constexpr int kDownSpanOutside = -3005; // the span lies outside the recording
// How far before the end of the span asked for its last frame may lie: the last frame
// comes up to a frame interval before it, and a record's times are whole seconds.
inline constexpr int kSpanEndSlackMs = 2000;

// One notice of a transfer that carries a token: the file-transfer codes 1, 3, 4 or
// the span codes 1025-1027.
struct DownNotice {
    uint64_t token = 0;
    int code = 0;
    int64_t value = 0;
};

// Takes a transfer's notices on the library's thread (queues them only).
class IDownNotices {
public:
    virtual void OnDownNotice(const DownNotice& n) = 0;

protected:
    ~IDownNotices() = default;
};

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
    // Notices as DownNotice records carrying `token` (file and span transfers alike).
    void SetTokenNotify(port::HWND window, port::UINT message, uint64_t token);
    // The same notices handed to `sink` (which outlives the transfer) instead.
    void SetNoticeSink(IDownNotices* sink, uint64_t token);
    // 1 when the file transfer started, 0 otherwise. A local file longer than the
    // peer's is fetched again from its start.
    int Start(const _tagGPSFile& record, const std::string& localPath);
    // 1 when the span transfer [startMs, endMs) of the record (offsets from its begin
    // second) started, 0 otherwise.
    int StartSpan(const _tagGPSFile& record, const std::string& localPath, int startMs, int endMs, int reserved = 0);
    void SetSpanNotify(port::HWND window, port::UINT message);
    // Span reports held until SetSpanNotify gives their window.
    int PendingSpanReports() const;
    // KB/s of the running transfer; 0 when none runs.
    int GetFlowRate() const;
    // 0 and the position 0-100 reached over the span asked for; 1 when there is no
    // value.
    int GetDownPercent(int& position) const;
    // 1 when a file transfer was stopped and closed; 0 otherwise (a span transfer is
    // stopped and released). Data past the peer's size does not stay in the local
    // file, and a file whose kept bytes proved different is emptied.
    int Stop();

private:
    struct Shared;
    static void OnFileMsg(int code, int value, void* user);
    void ForwardSpan(int code);

    int fileType_;
    uint32_t fileHandle_ = 0;
    std::unique_ptr<CPlayback> span_;
    int spanStartMs_ = 0, spanEndMs_ = 0;
    std::shared_ptr<Shared> shared_;
};

// What is left of a transfer's local file before it starts or resumes: 0 (fetch from
// the start) when the local file is longer than the peer's size; else its length.
uint64_t ResumeLength(uint64_t localLength, uint64_t peerSize);
// The bytes a found file's size stands for, least and most (the same unless a device
// search gave the size in KB).
struct PeerSize {
    uint64_t least = 0, most = 0;
    bool Holds(uint64_t length) const { return length >= least && length <= most; }
};
PeerSize PeerSizeOf(const _tagGPSFile& record);
// Why the local file of a transfer that failed with 102 could not take the data: the
// disk is full, the file reached the size this process may write, the file cannot be
// written at all, or none of these (the peer's data had no place in the file).
enum class LocalWriteCause { kDiskFull, kFileSizeLimit, kNotWritable, kPeerData };
LocalWriteCause LocalWriteCauseOf(const std::string& path);
// The local file's length; 0 when it does not exist.
uint64_t LocalFileLength(const std::string& path);

}  // namespace fdrecord
