#pragma once
// Remote playback: a recorded file played through a media server, or downloaded
// into a local file in the framed form. Received frames go to a buffer file with a
// frame index first; playback feeds the decoder from there, so that a seek inside
// what has arrived needs no new request and feeding waits for enough buffered
// frames after the decoder ran dry.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "mediasess/media_wire.h"
#include "mediasess/sess_base.h"
#include "viddecoder/viddecoder.h"

namespace mediasess {

class CPlayBuffer {
public:
    struct Entry {
        uint32_t stampLow, stampHigh, type;
        uint64_t offset;  // buffer files grow past 4 GiB
        uint32_t length;
        uint64_t stamp() const { return uint64_t(stampHigh) << 32 | stampLow; }
    };
    ~CPlayBuffer() { Close(); }

    // A new buffer file, private to this process (removed again by Close).
    bool OpenTemp();
    // The download file: appended to, or truncated. Reads back an existing head.
    bool OpenDownload(const std::string& path, bool append, const std::vector<uint8_t>& head);
    void Close();
    bool open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Stores one frame (its stored bytes: raw or framed); false when not written.
    bool AddFrameInfo(uint32_t type, uint64_t stamp, const uint8_t* data, size_t length);
    // Whether a write to the file failed (a full disk, a file-size limit) since it was
    // opened: nothing is written after such a failure.
    bool writeFailed() const { return writeFailed_; }
    // Empties the buffer (the file too unless appending); a key frame comes first again.
    void Clear();
    // The stream head arrived: its fields go into the download head on disk.
    void WriteStreamHead(const uint8_t* streamHead);

    // Reads up to `max` frames from the read position.
    template <typename F>
    size_t Feed(size_t max, F give) {
        size_t n = 0;
        while (n < max && pos_ < index_.size()) {
            const Entry e = index_[pos_];
            read_.resize(e.length);
            if (e.length && ::pread(fd_, read_.data(), e.length, off_t(e.offset)) != ssize_t(e.length)) break;
            ++pos_;
            ++n;
            give(e, read_.data(), read_.size());
        }
        return n;
    }
    // Microseconds between the last stored frame and the frame at the read position.
    uint64_t BufferedSpanUs() const;
    // Moves the read position to the key frame at or before the target; false when
    // the index does not cover it.
    bool SeekTo(uint64_t target);

private:
    int fd_ = -1;
    std::string path_, dir_;
    bool temp_ = false;
    bool append_ = false;
    bool waitKey_ = true;
    bool download_ = false;
    bool writeFailed_ = false;
    std::vector<Entry> index_;
    size_t pos_ = 0;
    uint64_t lastVideo_ = 0;
    std::vector<uint8_t> read_;
    std::vector<uint8_t> head_;
};

class CPlayback : public CIOBase {
public:
    static constexpr size_t kBufferSize = 307200;
    CPlayback();
    ~CPlayback() override;

    int StartPlayback(const GPSFile& f, uint32_t option, uint32_t startMs, uint32_t lengthMs, uint32_t iframe,
                      STREAMPLAY_Window wnd, int stream);
    int StartDown(const GPSFile& f, uint32_t option, uint32_t startMs, uint32_t lengthMs, uint32_t iframe,
                  const char* path, bool append);
    int StopPlayback();
    int StopDown();

    // Player controls; `fallback` without a play handle.
    template <typename F>
    int WithPlay(F fn, int fallback) {
        std::lock_guard st(stepLock());
        return play_ ? fn(play_) : fallback;
    }
    void SetPaused(bool on);
    void SetIFrame(bool on);
    int SetPlayTime(uint32_t ms);
    uint32_t GetPlayTime();
    uint32_t GetDownTime();
    int delayMs() const { return delayMs_; }

    size_t FillSvrAddrReq(uint8_t* out, size_t room) override;
    size_t FillSessReq(uint8_t* out, size_t room) override { return FillSvrAddrReq(out, room); }
    void OnConnected() override;
    void OnRecvPack(uint8_t type, const uint8_t* body, size_t length) override;
    void DoConnected() override;
    void OnDisConn() override;
    void Shutdown() override;

private:
    void Begin(const GPSFile& f, uint32_t option, uint32_t startMs, uint32_t lengthMs, uint32_t iframe);
    void OnData(const uint8_t* body, size_t length);
    void OnEnd();
    void Feed();
    void EndSession();
    void ClosePlay();
    void SendControl(uint32_t command, uint32_t value);
    uint64_t SpanMs() const;
    uint64_t RecordMs() const;
    // Where the stream asked for ends, from the record's begin, and how far before
    // it an end packet is early.
    uint64_t WantEndMs() const;
    uint64_t EndSlackMs() const;
    // A download drops its connection and asks again from behind what it holds.
    void ReconnectDown();
    // A download that moved no data for the silence limit.
    void CheckDownSilence();

    VIDDEC_PlayHandle play_ = 0;
    GPSFile file_;
    CPlayBuffer buffer_;
    uint8_t head_[kStreamHeadSize] = {};
    uint64_t first_ = 0, last_ = 0;
    uint32_t option_ = 0, iframe_ = 0, startMs_ = 0, lengthMs_ = 0;
    bool buffering_ = false, notFed_ = true, paused_ = false, disconnected_ = false, iframeChanged_ = false,
         seekPending_ = false, downMode_ = false, finished_ = false;
    std::mutex seekLock_;
    bool seeking_ = false;
    uint64_t seekTarget_ = 0;
    // An end packet ignored as early, and the span received when it came.
    bool earlyEnd_ = false;
    uint64_t earlyEndSpan_ = 0;
    // Downloads: frames up to this stamp were received before the connection was
    // lost (a resume starts at a key frame before it: those are not written again);
    // the tick of the last data that moved the download; the position at the last
    // silence, so that a second silence without progress ends it.
    uint64_t resumeAfter_ = 0;
    uint32_t lastMove_ = 0;
    uint64_t silentAt_ = 0;
    bool silentOnce_ = false;
    const int delayMs_;
};

// "PlaybackDelayMinSecond" brought into its range.
int ClampPlayDelay(int value);

}  // namespace mediasess
