// Remote playback and playback downloads.
#include "mediasess/play_sess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "mediasess/audio_sess.h"  // KeepAlive
#include "mediasess/h264_depack.h"  // kPlayBufferBytes
#include "mediasess/mlog.h"
#include "mediasess/timings.h"
#include "platlink/cmd_head.h"
#include "port/paths.h"
#include "port/tick.h"

namespace mediasess {

using platlink::GetU32;

namespace {

// The low 32-bit word is stored first and the high word four bytes after it.
uint64_t U64(const uint8_t* p) { return uint64_t(GetU32(p + 4)) << 32 | GetU32(p); }
bool IsVideo(uint32_t type) { return type == MEDIASESS_FRAME_VIDEO_I || type == MEDIASESS_FRAME_VIDEO_P; }

}  // namespace

// A negative setting means 1000 ms and anything above 10000 is capped. Zero is kept, and then Feed
// leaves the buffering state on its next pass.
int ClampPlayDelay(int value) {
    if (value < 0) return 1000;
    if (value > 10000) return 10000;
    return value;
}

// ---------------------------------------------------------------------------
// CPlayBuffer

bool CPlayBuffer::OpenTemp() {
    Close();
    dir_ = port::MakePrivateTempDir("tavoplay");
    if (dir_.empty()) return false;
    std::string name = dir_ + "tavoplayXXXXXX";
    // mkstemp writes the chosen name over the X characters, so name holds the real path
    // afterwards; Close needs it to unlink the file.
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        ::rmdir(dir_.c_str());
        dir_.clear();
        return false;
    }
    path_ = name;
    temp_ = true;
    append_ = false;
    download_ = false;
    waitKey_ = true;
    writeFailed_ = false;
    index_.clear();
    pos_ = 0;
    lastVideo_ = 0;
    return true;
}

// Opens or resumes a download file. A file long enough to hold the head room, with a readable
// head, keeps its own head and the head argument is ignored; anything else is emptied and given
// the new head. The later failure returns leave the descriptor open, so the caller has to call
// Close.
bool CPlayBuffer::OpenDownload(const std::string& path, bool append, const std::vector<uint8_t>& head) {
    Close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC), 0644);
    if (fd_ < 0) return false;
    path_ = path;
    temp_ = false;
    append_ = append;
    waitKey_ = true;
    writeFailed_ = false;
    index_.clear();
    pos_ = 0;
    lastVideo_ = 0;
    struct stat st {};
    const uint64_t length = ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
    head_.assign(kDownHeadSize, 0);
    if (length >= kDownHeadRoom && ::pread(fd_, head_.data(), kDownHeadSize, 0) == ssize_t(kDownHeadSize)) {
        download_ = true;  // a file with its head: frames are appended
        return true;
    }
    // A new head (a shorter file starts again).
    if (::ftruncate(fd_, 0) != 0) return false;
    head_ = head;
    // The head fills the first kDownHeadSize bytes of a larger zeroed area, and frames begin
    // behind that area. The copy requires the caller's head to be at least kDownHeadSize long.
    std::vector<uint8_t> room(kDownHeadRoom, 0);
    std::memcpy(room.data(), head_.data(), kDownHeadSize);
    if (::pwrite(fd_, room.data(), room.size(), 0) != ssize_t(room.size())) return false;
    download_ = true;
    return true;
}

void CPlayBuffer::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Temporary files belong to the buffer and are removed with their directory, the file first
    // because rmdir needs an empty directory. A download's file stays.
    if (temp_) {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    temp_ = false;
    download_ = false;
    path_.clear();
    dir_.clear();
    index_.clear();
    pos_ = 0;
}

// Appends one frame to the file and records it in the index. False can mean a dropped frame as
// well as a failed write; writeFailed_ tells the two apart.
bool CPlayBuffer::AddFrameInfo(uint32_t type, uint64_t stamp, const uint8_t* data, size_t length) {
    if (fd_ < 0 || (download_ && writeFailed_)) return false;
    if (IsVideo(type)) {
        // Video stamps are expected not to run backwards. A download drops a frame that does,
        // while a playback logs it and still stores it; lastVideo_ keeps the higher stamp in both
        // cases.
        if (stamp >= lastVideo_) {
            lastVideo_ = stamp;
        } else if (download_) {
            return false;
        } else {
            WriteLog(2, "CPlayBuffer[%08X]::AddFrameInfo Stamp Error ResetPlayBuffer", unsigned(uintptr_t(this)));
        }
    }
    if (waitKey_) {
        if (type != MEDIASESS_FRAME_VIDEO_I) return false;
        waitKey_ = false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        writeFailed_ = true;
        return false;
    }
    // The write position is the current file size, which puts a resumed download's frames behind
    // the data already there.
    const uint64_t at = uint64_t(st.st_size);
    size_t done = 0;
    // pwrite may take fewer bytes than asked for, so the rest is written from where it stopped.
    while (done < length) {
        const ssize_t w = ::pwrite(fd_, data + done, length - done, off_t(at + done));
        if (w <= 0) {
            // nothing is written after it: the file ends where the disk or the limit
            // stopped it (which tells the cause)
            writeFailed_ = true;
            return false;
        }
        done += size_t(w);
    }
    // The entry is added after the whole frame is on disk, so the index does not refer to a partly
    // written one.
    index_.push_back(Entry{uint32_t(stamp), uint32_t(stamp >> 32), type, at, uint32_t(length)});
    return true;
}

// Forgets the indexed frames and waits for a key frame again. The file shrinks to nothing for a
// playback and to its head room for a new download; a file opened for appending keeps its
// contents.
void CPlayBuffer::Clear() {
    if (fd_ >= 0 && !append_) {
        const off_t keep = download_ ? off_t(kDownHeadRoom) : 0;
        if (::ftruncate(fd_, keep) != 0) WriteLog(2, "CPlayBuffer::Clear truncate failed");
    }
    waitKey_ = true;
    index_.clear();
    pos_ = 0;
    lastVideo_ = 0;
}

// Updates the head copy in memory and rewrites it at offset 0, leaving the frames behind the head
// room untouched. Does nothing for a playback's temporary file.
void CPlayBuffer::WriteStreamHead(const uint8_t* sh) {
    if (!download_ || fd_ < 0 || head_.size() < kDownHeadSize) return;
    ApplyStreamHead(head_.data(), sh);
    if (::pwrite(fd_, head_.data(), kDownHeadSize, 0) != ssize_t(kDownHeadSize)) {
        writeFailed_ = true;
        WriteLog(2, "CPlayBuffer::WriteStreamHead failed");
    }
}

// Microseconds between the next entry to be read and the newest one; 0 when nothing is unread or
// the stamps do not ascend.
uint64_t CPlayBuffer::BufferedSpanUs() const {
    if (pos_ >= index_.size()) return 0;
    const uint64_t last = index_.back().stamp(), at = index_[pos_].stamp();
    return last > at ? last - at : 0;
}

bool CPlayBuffer::SeekTo(uint64_t target) {
    if (index_.empty() || target < index_.front().stamp() || target > index_.back().stamp()) return false;
    size_t lo = 0, hi = index_.size() - 1;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (index_[mid].stamp() <= target) lo = mid;
        else hi = mid;
    }
    size_t i = index_[hi].stamp() <= target ? hi : lo;
    while (i > 0 && index_[i].type != MEDIASESS_FRAME_VIDEO_I) --i;
    pos_ = i;
    return true;
}

// ---------------------------------------------------------------------------
// CPlayback

CPlayback::CPlayback()
    : CIOBase(2, 5, 5, true), delayMs_(ClampPlayDelay(ReadConfigInt("PlaybackDelayMinSecond", 10000))) {}

// The I/O is stopped before the decoder goes, because OnData and Feed pass frames to play_.
CPlayback::~CPlayback() {
    StopIO();
    ClosePlay();
}

// Puts the per-run state back to its start values. Both start methods call it with the step lock
// held and before StartIO, so a new run inherits no stamps, end marks or pending seek from the
// last one.
void CPlayback::Begin(const GPSFile& f, uint32_t option, uint32_t startMs, uint32_t lengthMs, uint32_t iframe) {
    file_ = f;
    option_ = option, startMs_ = startMs, lengthMs_ = lengthMs, iframe_ = iframe;
    std::memset(head_, 0, sizeof head_);
    first_ = last_ = 0;
    buffering_ = false, notFed_ = true, paused_ = false, disconnected_ = false, iframeChanged_ = false;
    seekPending_ = false, finished_ = false, earlyEnd_ = false, earlyEndSpan_ = 0;
    {
        std::lock_guard g(seekLock_);
        seeking_ = false;
        seekTarget_ = 0;
    }
    netFinished_ = false;
    reconnect_ = true;
    resumeAfter_ = 0;
    lastMove_ = port::GetTickCount();
    silentAt_ = 0;
    silentOnce_ = false;
    SetDevice(f.devIdno.c_str(), 0, 0, 0);
}

// Prepares decoder and temporary buffer under the step lock, then starts the I/O once the lock is
// released. startMs may count from midnight: with a record beginning at second 3600, 3605000
// becomes 5000, while 5000 is below 3600000 and stays as it is.
int CPlayback::StartPlayback(const GPSFile& f, uint32_t option, uint32_t startMs, uint32_t lengthMs, uint32_t iframe,
                             STREAMPLAY_Window wnd, int stream) {
    if (running()) return 1;
    {
        std::lock_guard st(stepLock());
        // A start time past the record's begin is made relative to it.
        if (uint64_t(f.begin) * 1000 < startMs) startMs -= f.begin * 1000;
        Begin(f, option, startMs, lengthMs, iframe);
        downMode_ = false;
        ClosePlay();
        // Without a window, or if the handle cannot be opened, play_ stays 0 and the session runs
        // on without a decoder.
        if (wnd) {
            VIDDEC_PlayHandle h = 0;
            if (VIDDEC_OpenPlayHandle(0, &h) == 0 && h) {
                VIDDEC_OpenStream(h, nullptr, 0, int32_t(kPlayBufferBytes), stream);
                VIDDEC_SetStreamMode(h, 1);
                VIDDEC_SetPlayWnd(h, wnd);
                VIDDEC_SetPlayIFrame(h, int32_t(iframe));
                play_ = h;
            }
        }
        if (!buffer_.OpenTemp()) {
            ClosePlay();
            return 1;
        }
    }
    return StartIO(kBufferSize);
}

int CPlayback::StartDown(const GPSFile& f, uint32_t option, uint32_t startMs, uint32_t lengthMs, uint32_t iframe,
                         const char* path, bool append) {
    if (running() || !path || !*path) return 1;
    {
        std::lock_guard st(stepLock());
        Begin(f, option, startMs, lengthMs, iframe);
        downMode_ = true;
        ClosePlay();
        if (!buffer_.OpenDownload(path, append, DownloadHead(f, startMs, lengthMs))) {
            // OpenDownload can fail with the file already open, so the descriptor is released
            // here.
            buffer_.Close();
            return 1;
        }
    }
    return StartIO(kBufferSize);
}

// When StopIO reports failure, decoder and buffer are left alone and 1 is returned, since the
// session may still be using them.
int CPlayback::StopPlayback() {
    if (StopIO() != 0) return 1;
    std::lock_guard st(stepLock());
    ClosePlay();
    buffer_.Close();
    return 0;
}

int CPlayback::StopDown() {
    if (StopIO() != 0) return 1;
    std::lock_guard st(stepLock());
    buffer_.Close();
    return 0;
}

// Unlike the stop methods, releases everything whatever StopIO returns.
void CPlayback::Shutdown() {
    StopIO();
    std::lock_guard st(stepLock());
    ClosePlay();
    buffer_.Close();
}

void CPlayback::ClosePlay() {
    if (!play_) return;
    VIDDEC_CloseStream(play_);
    VIDDEC_ClosePlayHandle(play_);
    play_ = 0;
}

void CPlayback::SetPaused(bool on) {
    std::lock_guard st(stepLock());
    paused_ = on;
    if (play_) VIDDEC_Pause(play_, on ? 1 : 0);
}

// The decoder is told at once; the peer is told by the next Feed, which sees iframeChanged_.
void CPlayback::SetIFrame(bool on) {
    std::lock_guard st(stepLock());
    iframe_ = on ? 1 : 0;
    if (play_) VIDDEC_SetPlayIFrame(play_, int32_t(iframe_));
    iframeChanged_ = true;
}

// Stamps are in microseconds: first_ 5000000 and last_ 12500000 give 7500 ms. Zero stands for a
// stamp not yet received, and the result is then 0.
uint64_t CPlayback::SpanMs() const { return first_ && last_ && last_ >= first_ ? (last_ - first_) / 1000 : 0; }

uint64_t CPlayback::RecordMs() const { return file_.end > file_.begin ? uint64_t(file_.end - file_.begin) * 1000 : 0; }

// The point where the stream should end, in ms: the length asked for, or the record's whole length
// when that is 0.
uint64_t CPlayback::WantEndMs() const { return lengthMs_ ? lengthMs_ : RecordMs(); }

uint64_t CPlayback::EndSlackMs() const {
    // A span asked for ends where it was asked to; a whole record's end is the
    // device's word and may lie further off.
    const Timings& t = GetTimings();
    return lengthMs_ ? std::min(t.endRetryMs, t.spanEndSlackMs) : t.endRetryMs;
}

void CPlayback::ReconnectDown() {
    if (conn()) conn()->ClosePoolConn();
    FailureRule();
}

// Watches for a download on which nothing new arrives. Silence at 4000 ms of stream leads to one
// reconnection; silence again at 4000 fails the download, but if it had reached 9000 by then,
// another reconnection would be allowed.
void CPlayback::CheckDownSilence() {
    if (netFinished_ || finished_ || stopped()) return;
    const uint32_t now = port::GetTickCount();
    if (now - lastMove_ < GetTimings().chanSilenceMs) return;
    // Restarting the clock gives the new connection a full silence period of its own.
    lastMove_ = now;
    const uint64_t at = SpanMs();
    if (!silentOnce_ || at > silentAt_) {
        // Once: the connection is made again and the stream resumes.
        silentOnce_ = true;
        silentAt_ = at;
        WriteLog(2, "CPlayback: download silent at %llu ms, connecting again", static_cast<unsigned long long>(at));
        ReconnectDown();
        return;
    }
    WriteLog(2, "CPlayback: download silent again at %llu ms, failed", static_cast<unsigned long long>(at));
    reconnect_ = false;
    Fail(kMsgConnFailed);
}

// Builds the request body for a connection, or returns 0 when it does not fit. Once a head and
// frames have arrived, the start moves to what was received: first_ 10000000 and last_ 34500000
// ask for 24500 ms. During a seek startMs_ is used instead, because last_ still belongs to the old
// position.
size_t CPlayback::FillSvrAddrReq(uint8_t* out, size_t room) {
    if (room < kLongBodySize) return 0;
    PlayRequest r;
    r.file = file_;
    r.option = option_;
    r.startMs = startMs_;
    r.lengthMs = lengthMs_;
    r.iframeOnly = iframe_;
    bool seeking;
    {
        std::lock_guard g(seekLock_);
        seeking = seeking_;
    }
    // After a lost connection the stream resumes behind what has arrived.
    if (GetU32(head_ + 8) != 0 && last_ && !seeking) r.startMs = uint32_t(SpanMs());
    const auto body = PlaybackBody(r);
    std::memcpy(out, body.data(), body.size());
    return body.size();
}

void CPlayback::OnConnected() {
    // What arrived over earlier connections is not written again.
    if (downMode_) resumeAfter_ = last_;
    lastMove_ = port::GetTickCount();
    disconnected_ = false;
    // The request just made already carried iframe_ and, during a seek, the new startMs_, so
    // neither needs a control message any more.
    iframeChanged_ = false;
    seekPending_ = false;
}

void CPlayback::OnDisConn() {
    Trace("CPlayback::OnDisConn");
    disconnected_ = true;
}

void CPlayback::EndSession() {
    reconnect_ = false;
    FailureRule();  // stopped, connection closed
}

// Without a connection the command is dropped. Feed clears its pending flags regardless, as the
// next connection's request carries the current values.
void CPlayback::SendControl(uint32_t command, uint32_t value) {
    if (!conn() || !conn()->connected()) return;
    const auto p = ControlPack(command, value);
    conn()->Send(p.data(), p.size());
}

void CPlayback::OnRecvPack(uint8_t type, const uint8_t* body, size_t length) {
    if (downMode_ && first_ && last_) {
        // A download that has reached its wanted end finishes on the next pack of whatever type,
        // without waiting for an end pack. finished_ keeps the message from being sent twice.
        if (SpanMs() >= WantEndMs()) {
            if (!stopped() && !finished_) CallBackIOMsg(kMsgFinished);
            finished_ = true;
            netFinished_ = true;
            return;
        }
    }
    switch (type) {
    case kPackKeep:
        KeepAlive(*this);
        return;
    case kPackFail:
        Fail(kMsgTypeFailed);
        return;
    case kPackDataT:
        OnData(body, length);
        return;
    case kPackEndT:
        OnEnd();
        return;
    default:
        Trace("CPlayback, unkown pack[%d]", int(type));
    }
}

// Decides whether an end pack is the real end. With 60000 ms wanted, 40000 received and a slack of
// 5000, 60000 exceeds 45000 and the end is early. The first early end, or one after further
// progress, is remembered and waits for a resumed stream; a repeat without progress finishes a
// playback but fails a download.
void CPlayback::OnEnd() {
    // Judged against the end of what was asked for (a span's end, else the record's).
    const uint64_t span = SpanMs();
    if (downMode_) lastMove_ = port::GetTickCount();
    if (WantEndMs() > span + EndSlackMs()) {
        // Early: the loss of the connection leads to a reconnection that resumes (a
        // download drops its connection at once). An end that comes again with
        // nothing new received since is the stream's end.
        if (!earlyEnd_ || span > earlyEndSpan_) {
            earlyEnd_ = true;
            earlyEndSpan_ = span;
            if (downMode_) ReconnectDown();
            return;
        }
        if (downMode_) {
            // A download short of what was asked for has not finished.
            if (stopped() || finished_) return;
            WriteLog(2, "CPlayback: download ended at %llu ms of %llu", static_cast<unsigned long long>(span),
                     static_cast<unsigned long long>(WantEndMs()));
            finished_ = true;
            reconnect_ = false;
            Fail(kMsgStreamError);
            return;
        }
    }
    if (stopped() || finished_) return;
    WriteLog(2, "CPlayback::OnRecvPack MEDIASESS_REAL_MSG_FINISHED");
    CallBackIOMsg(kMsgFinished);
    finished_ = true;
    // Tells Feed that no more frames are coming, so that it reports the play end once the buffer
    // has run dry.
    netFinished_ = true;
}

// Sorts an incoming frame by kind: 2 is the stream head, 1 goes straight to the decoder, and kinds
// with a framed head are stored in the buffer. Bodies that do not parse are ignored.
void CPlayback::OnData(const uint8_t* body, size_t length) {
    const auto f = ParsePlayFrame(body, length);
    if (!f) return;
    if (f->kind == 2) {
        if (f->length < kStreamHeadSize) return;
        std::memcpy(head_, f->data, kStreamHeadSize);
        // A download keeps the first head's start: a resumed stream's head may name
        // where it resumed.
        if (!downMode_ || first_ == 0) {
            first_ = U64(head_ + 24);
            // Zero means that no start is known yet, so a head with a zero start is stored as 1.
            if (first_ == 0) first_ = 1;
        }
        if (downMode_) {
            buffer_.WriteStreamHead(head_);
        } else if (play_) {
            const auto hdr = DecoderStreamHeader(head_);
            VIDDEC_InputFrameData(play_, hdr.data(), int32_t(hdr.size()), 1, 0, 0);
        }
        return;
    }
    if (f->kind == 1) {
        if (play_) VIDDEC_InputFrameData(play_, f->data, int32_t(f->length), 1, 0, 0);
        return;
    }
    if (FramedHeadSize(f->kind) == 0) return;
    const uint64_t stamp = f->stamp();
    if (downMode_) {
        // A resume starts at a key frame before where the stream was cut: frames
        // written already are dropped.
        if (resumeAfter_ && stamp <= resumeAfter_) return;
        // Set after the check for repeated frames, so a peer that sends only old frames still
        // counts as silent.
        lastMove_ = port::GetTickCount();
        // A frame at or past the end of the span asked for is not the span's: a peer
        // that sends on has delivered the whole span, and nothing more is written.
        if (lengthMs_ && first_ && stamp >= first_ + uint64_t(lengthMs_) * 1000) {
            // Moving last_ past the end makes SpanMs cover the full span. With first_ 5000000 and
            // a length of 60000 ms, the first stamp to get here is 65000000 or later.
            last_ = stamp;
            if (!stopped() && !finished_) CallBackIOMsg(kMsgFinished);
            finished_ = true;
            netFinished_ = true;
            return;
        }
    }
    if (stamp) last_ = stamp;
    if (play_) {
        {
            std::lock_guard g(seekLock_);
            // Frames still before the seek target are dropped; the first one at or past it ends
            // the seek.
            if (seeking_) {
                if (stamp < seekTarget_) {
                    Trace("CPlayback::DoRecvVodData SetPlayTime Unvalid Stamp:%llu", static_cast<unsigned long long>(stamp));
                    return;
                }
                seeking_ = false;
            }
        }
        buffer_.AddFrameInfo(f->kind, stamp, f->data, f->length);
        return;
    }
    const auto framed = FrameFramed(*f);
    buffer_.AddFrameInfo(f->kind, stamp, framed.data(), framed.size());
    // The result of AddFrameInfo is not enough here, because it is also false for frames dropped
    // on purpose.
    if (downMode_ && buffer_.writeFailed() && !finished_ && !stopped()) {
        // The local file takes no more: the download fails with that cause, once.
        WriteLog(2, "CPlayback: download file not writable at %llu ms", static_cast<unsigned long long>(SpanMs()));
        finished_ = true;
        reconnect_ = false;
        Fail(MEDIASESS_REAL_MSG_WRITE_FAILED);
    }
}

// A download writes its frames as they arrive and needs only the silence check; a playback moves
// frames from buffer to decoder here.
void CPlayback::DoConnected() {
    if (downMode_) {
        CheckDownSilence();
        return;
    }
    Feed();
}

void CPlayback::Feed() {
    if (seekPending_) {
        // Frames of the old position may have arrived since SetPlayTime emptied the buffer, so it
        // is emptied again before the new position is requested.
        buffer_.Clear();
        if (play_) VIDDEC_ResetStream(play_);
        SendControl(2, startMs_);
        seekPending_ = false;
    }
    // Buffering ends when enough is stored, for example 10000000 microseconds for a delay of 10000
    // ms, or when the stream is over and no more can come.
    if (buffering_ && (buffer_.BufferedSpanUs() / 1000 >= uint64_t(delayMs_) || netFinished_)) buffering_ = false;
    // notFed_ lets the first frames through even when paused, so a seek during a pause still
    // brings a new picture.
    const bool allowed = (!paused_ && !buffering_) || notFed_;
    if (allowed) {
        int32_t held = 0;
        if (play_) VIDDEC_GetVideoFrameNum(play_, &held);
        size_t fed = 0;
        // While the decoder holds 10 frames or more, the rest waits in the buffer file.
        if (play_ && held < 10) {
            fed = buffer_.Feed(10, [&](const CPlayBuffer::Entry& e, const uint8_t* data, size_t n) {
                uint32_t tag = 0;
                VIDDEC_GetFrmType(0, e.type, &tag);
                VIDDEC_InputFrameData(play_, data, int32_t(n), tag, e.stampLow, e.stampHigh);
            });
            if (fed) notFed_ = false;
        }
        // Nothing passed on and nothing held means playback has run dry: that is the end if the
        // stream is over, otherwise buffering starts.
        if (fed == 0 && held == 0) {
            if (netFinished_) {
                if (!stopped()) CallBackIOMsg(MEDIASESS_REAL_MSG_PLAY_END);
                EndSession();
                return;
            }
            buffering_ = true;
        }
    }
    if (iframeChanged_) {
        SendControl(1, iframe_);
        iframeChanged_ = false;
    }
}

// Jumps to ms after the stream's start; fails with 1 until a stream head has arrived. A target
// inside the buffer needs no network: with first_ 5000000, 2000 ms looks for stamp 7000000.
// Otherwise the buffer is emptied and the next Feed asks the peer for the new position.
int CPlayback::SetPlayTime(uint32_t ms) {
    std::lock_guard st(stepLock());
    if (first_ == 0 && GetU32(head_ + 8) == 0) return 1;
    const uint64_t target = first_ + uint64_t(ms) * 1000;
    if (buffer_.SeekTo(target)) {
        if (play_) VIDDEC_ResetStream(play_);
        return 0;
    }
    startMs_ = ms;
    notFed_ = true;
    {
        // Target and flag change under one lock, so OnData cannot compare a frame with an outdated
        // target.
        std::lock_guard g(seekLock_);
        seekTarget_ = target;
        seeking_ = true;
    }
    seekPending_ = true;
    // The stream runs again from the new place, so end marks from the old position must not stop
    // it.
    netFinished_ = false;
    finished_ = false;
    earlyEnd_ = false;
    buffer_.Clear();
    return 0;
}

// Position in ms within the record. During a seek, or before the decoder has a stamp, it is the
// requested start.
uint32_t CPlayback::GetPlayTime() {
    std::lock_guard st(stepLock());
    {
        std::lock_guard g(seekLock_);
        if (seeking_) return startMs_;
    }
    uint64_t stamp = 0;
    if (play_) VIDDEC_GetPlayStamp(play_, &stamp);
    if (stamp == 0) return startMs_;
    const time_t secs = time_t(stamp / 1000000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    // Taking both years modulo 2000 matches a record year of 24 as well as 2024. On the record's
    // own day the position is the time of day less the begin: 01:00:05 with begin 3600 gives 5000
    // ms, in whole seconds. On another day the distance from first_ is used.
    if (uint32_t(tm.tm_year + 1900) % 2000 == file_.year % 2000 && uint32_t(tm.tm_mon + 1) == file_.month &&
        uint32_t(tm.tm_mday) == file_.day) {
        const int64_t sod = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
        return uint32_t((sod - int64_t(file_.begin)) * 1000);
    }
    return stamp > first_ ? uint32_t((stamp - first_) / 1000) : 0;
}

// For a playback this is how far the stream has been received, capped at the record's length, and
// the full length once the stream is over.
uint32_t CPlayback::GetDownTime() {
    std::lock_guard st(stepLock());
    {
        std::lock_guard g(seekLock_);
        if (seeking_) return startMs_;
    }
    // A download tells where its stream really got to, finished or not.
    if (downMode_) return uint32_t(std::min<uint64_t>(SpanMs(), UINT32_MAX));
    if (netFinished_) return uint32_t(RecordMs());
    if (first_ && last_ && last_ >= first_) return uint32_t(std::min<uint64_t>((last_ - first_) / 1000, RecordMs()));
    return 0;
}

}  // namespace mediasess
