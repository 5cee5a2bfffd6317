#include "down_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/log_file.h"
#include "mediasess/mediasess.h"
#include "rec_playback.h"

namespace fdrecord {

namespace {
// Bytes at the end of a resumed file that are fetched again and compared with what
// the file held, so that a file that changed on the peer is not completed with a
// mixture of both.
constexpr uint64_t kCheckBytes = 4096;

bool ReadAt(int fd, uint64_t at, std::string& out, size_t n) {
    out.resize(n);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, out.data() + done, n - done, off_t(at + done));
        if (r <= 0) return false;
        done += size_t(r);
    }
    return true;
}
}  // namespace

uint64_t LocalFileLength(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

uint64_t ResumeLength(uint64_t localLength, uint64_t peerSize) { return localLength > peerSize ? 0 : localLength; }

LocalWriteCause LocalWriteCauseOf(const std::string& path) {
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    struct statvfs fs {};
    if (!folder.empty() && ::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0) return LocalWriteCause::kDiskFull;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        LocalFileLength(path) >= uint64_t(limit.rlim_cur))
        return LocalWriteCause::kFileSizeLimit;
    if (::access(path.c_str(), W_OK) != 0) return LocalWriteCause::kNotWritable;
    return LocalWriteCause::kPeerData;
}

PeerSize PeerSizeOf(const _tagGPSFile& record) {
    uint8_t rec[_tagGPSFile::kSize];
    record.Encode(rec);
    PeerSize out{record.nFileSize, record.nFileSize};
    if (MEDIASESS_DFGetSizeRange(rec, &out.least, &out.most) != 0) out = PeerSize{record.nFileSize, record.nFileSize};
    return out;
}

struct CDownFile::Shared final : IPlayNotify {
    std::mutex lock;
    port::HWND window = 0;
    port::UINT message = 0;
    MsgCallback callback;
    port::HWND tokenWindow = 0;
    port::UINT tokenMessage = 0;
    IDownNotices* sink = nullptr;
    uint64_t token = 0;
    port::HWND spanWindow = 0;
    port::UINT spanMessage = 0;
    std::vector<int> pendingSpan;  // raised before the span window was set
    // the file transfer's checks
    std::string path;
    uint64_t peerSize = 0;  // the most the peer's size stands for
    uint64_t peerLeast = 0; // and the least
    // the span transfer's session and the end asked for (ms from the record's begin)
    CPlayback* spanSession = nullptr;
    int64_t spanEndMs = 0;
    uint64_t checkAt = 0;   // where the kept bytes to compare begin
    std::string checkBytes; // what the file held there before the resume
    bool ended = false;     // a failure or the end was told: later messages are dropped
    int failure = 0;        // the failure code that ended it, 0 for none

    void OnPlayMessage(int sessionMessage) override;
    void Tell(int code, int64_t value);
    // The code a library message becomes once the local file has been checked.
    int Check(int code, int64_t& value);
};

void CDownFile::Shared::Tell(int code, int64_t value) {
    MsgCallback cb;
    {
        std::lock_guard g(lock);
        if (window) port::PostMessage(window, message, port::WPARAM(code), port::LPARAM(value));
        if (tokenWindow)
            port::PostRecord(tokenWindow, tokenMessage, 0, std::make_unique<DownNotice>(DownNotice{token, code, value}));
        if (sink) sink->OnDownNotice(DownNotice{token, code, value});
        cb = callback;
    }
    if (cb) cb(code, int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
}

int CDownFile::Shared::Check(int code, int64_t& value) {
    std::lock_guard g(lock);
    if (ended) return 0;
    if (code == 1 && value == 63) code = 3;  // the peer's end of the file: checked as a finish
    if (code == 1) {
        ended = true;
        // The session writes nothing past the peer's size and ends failed (102) when
        // data goes on past it: with the whole file here, that is what happened.
        if (value == 102 && peerSize != 0 && LocalFileLength(path) >= peerSize) value = kDownPastSize;
        failure = int(value);
        return 1;
    }
    if (code != 3 && code != 4) return code;
    const uint64_t length = LocalFileLength(path);
    int fail = 0;
    if (length > peerSize) fail = kDownPastSize;
    if (!fail && !checkBytes.empty() && length >= checkAt + checkBytes.size()) {
        std::string now;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool read = fd >= 0 && ReadAt(fd, checkAt, now, checkBytes.size());
        if (fd >= 0) ::close(fd);
        if (!read || now != checkBytes) fail = kDownChanged;
        else checkBytes.clear();  // proved once
    }
    if (!fail && code == 3 && (length < peerLeast || length > peerSize)) fail = kDownEndedShort;
    if (fail) {
        ended = true;
        failure = fail;
        value = fail;
        CLogFileA::GetInstance()->WriteLog(2, "CDownFile: %s not finished (%d): %llu of %llu bytes", path.c_str(), fail,
                                           static_cast<unsigned long long>(length),
                                           static_cast<unsigned long long>(peerSize));
        return 1;
    }
    if (code == 3) ended = true;
    value = code == 4 ? int64_t(length) : 0;
    return code;
}

void CDownFile::Shared::OnPlayMessage(int msg) {
    int code;
    int64_t value = 0;
    if (msg == MEDIASESS_REAL_MSG_FINISHED) code = kSpanFinished;
    else if (msg == MEDIASESS_REAL_MSG_PLAY_END) code = kSpanPlayedOut;
    else if (msg == MEDIASESS_REAL_MSG_STARTED || msg == MEDIASESS_REAL_MSG_ACCEPTED ||
             msg == MEDIASESS_REAL_MSG_ADDR_RESULT2)
        return;  // progress of the session's start
    else if (msg == MEDIASESS_REAL_MSG_WRITE_FAILED) code = kSpanFailed, value = 102;  // the local file's cause
    else code = kSpanFailed, value = msg == MEDIASESS_REAL_MSG_STREAM_ERROR ? kDownSpanShort : msg;
    CPlayback* session;
    int64_t endMs;
    {
        std::lock_guard g(lock);
        if (ended) return;
        session = spanSession;
        endMs = spanEndMs;
    }
    if (code == kSpanFinished && session) {
        // finished means the stream reached the end of the span asked for
        int ms = 0;
        if (session->GetDownMs(ms) != 0 || int64_t(ms) + kSpanEndSlackMs < endMs) {
            CLogFileA::GetInstance()->WriteLog(2, "CDownFile: span ended at %d ms of %lld", ms,
                                               static_cast<long long>(endMs));
            code = kSpanFailed;
            value = kDownSpanShort;
        }
    }
    std::lock_guard g(lock);
    if (ended) return;
    if (code == kSpanFinished || code == kSpanFailed) ended = true;  // told once
    if (tokenWindow)
        port::PostRecord(tokenWindow, tokenMessage, 0, std::make_unique<DownNotice>(DownNotice{token, code, value}));
    if (sink) sink->OnDownNotice(DownNotice{token, code, value});
    if (spanWindow) port::PostMessage(spanWindow, spanMessage, port::WPARAM(code), port::LPARAM(token));
    else if (!tokenWindow && !sink) pendingSpan.push_back(code);
}

CDownFile::CDownFile(int fileType) : fileType_(fileType), shared_(std::make_shared<Shared>()) {}

CDownFile::~CDownFile() { Stop(); }

void CDownFile::SetNotify(port::HWND window, port::UINT message) {
    std::lock_guard g(shared_->lock);
    shared_->window = window;
    shared_->message = message;
}

void CDownFile::SetMsgCallback(MsgCallback cb) {
    std::lock_guard g(shared_->lock);
    shared_->callback = std::move(cb);
}

void CDownFile::SetTokenNotify(port::HWND window, port::UINT message, uint64_t token) {
    std::lock_guard g(shared_->lock);
    shared_->tokenWindow = window;
    shared_->tokenMessage = message;
    shared_->token = token;
}

void CDownFile::SetNoticeSink(IDownNotices* sink, uint64_t token) {
    std::lock_guard g(shared_->lock);
    shared_->sink = sink;
    shared_->token = token;
}

void CDownFile::OnFileMsg(int code, int value, void* user) {
    auto* self = static_cast<CDownFile*>(user);
    int64_t v = value;
    const int out = self->shared_->Check(code, v);
    if (out) self->shared_->Tell(out, v);
}

int CDownFile::Start(const _tagGPSFile& record, const std::string& localPath) {
    if (fileHandle_ || span_) return 0;
    // what the local file holds: a file longer than the peer's is not a part of it;
    // the last bytes of a part are fetched again and compared
    const PeerSize size = PeerSizeOf(record);
    const uint64_t peerSize = size.most;
    const uint64_t local = LocalFileLength(localPath);
    const uint64_t keep = ResumeLength(local, peerSize);
    std::string checkBytes;
    uint64_t checkAt = 0;
    if (keep != local || (keep > 0 && keep < peerSize)) {
        const int fd = ::open(localPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return 0;
        bool ok = true;
        if (keep > 0 && keep < peerSize) {
            const uint64_t n = std::min(kCheckBytes, keep);
            checkAt = keep - n;
            ok = ReadAt(fd, checkAt, checkBytes, size_t(n));
        } else {
            checkAt = keep;
        }
        if (ok) ok = ::ftruncate(fd, off_t(checkAt)) == 0;
        ::close(fd);
        if (!ok) return 0;
        if (keep != local)
            CLogFileA::GetInstance()->WriteLog(2, "CDownFile: %s is longer than the peer's file, fetched again",
                                               localPath.c_str());
    }
    {
        std::lock_guard g(shared_->lock);
        shared_->path = localPath;
        shared_->peerSize = peerSize;
        shared_->peerLeast = size.least;
        shared_->spanSession = nullptr;
        shared_->checkAt = checkAt;
        shared_->checkBytes = std::move(checkBytes);
        shared_->ended = false;
        shared_->failure = 0;
    }
    MEDIASESS_HANDLE h = 0;
    if (MEDIASESS_DFOpenDownFile(&h, fileType_) != 0 || !h) return 0;
    MEDIASESS_DFSetDFileMsgCB(h, this, &CDownFile::OnFileMsg);
    uint8_t rec[_tagGPSFile::kSize];
    record.Encode(rec);
    if (MEDIASESS_DFStartDownFile(h, rec, localPath.c_str()) != 0) {
        MEDIASESS_DFCloseDownFile(h);
        return 0;
    }
    fileHandle_ = h;
    return 1;
}

int CDownFile::StartSpan(const _tagGPSFile& record, const std::string& localPath, int startMs, int endMs, int) {
    if (fileHandle_) return 0;
    if (!span_) {
        span_ = std::make_unique<CPlayback>();
        span_->SetReceiver(shared_.get());
    }
    spanStartMs_ = std::max(startMs, 0);
    spanEndMs_ = std::max(endMs, spanStartMs_);
    {
        std::lock_guard g(shared_->lock);
        shared_->spanSession = span_.get();
        shared_->spanEndMs = spanEndMs_;
        shared_->ended = false;
    }
    // the session takes the end as an offset from the record's begin, on the record's
    // own channel
    if (span_->StartDown(&record, int(record.nValue308), spanStartMs_, spanEndMs_, 0, localPath) != 0) {
        {
            std::lock_guard g(shared_->lock);
            shared_->spanSession = nullptr;
        }
        span_.reset();
        return 0;
    }
    return 1;
}

void CDownFile::SetSpanNotify(port::HWND window, port::UINT message) {
    if (!span_) return;
    std::lock_guard g(shared_->lock);
    shared_->spanWindow = window;
    shared_->spanMessage = message;
    for (int code : shared_->pendingSpan)
        if (window) port::PostMessage(window, message, port::WPARAM(code), port::LPARAM(shared_->token));
    shared_->pendingSpan.clear();
}

int CDownFile::PendingSpanReports() const {
    std::lock_guard g(shared_->lock);
    return int(shared_->pendingSpan.size());
}

int CDownFile::GetFlowRate() const {
    int rate = 0;
    if (fileHandle_) MEDIASESS_DFGetFlowRate(fileHandle_, &rate);
    else if (span_) span_->GetFlowRate(rate);
    return rate;
}

int CDownFile::GetDownPercent(int& position) const {
    const int64_t span = int64_t(spanEndMs_) - int64_t(spanStartMs_);
    if (!span_ || span <= 0) return 1;
    // the session tells where its stream has got to, from the record's begin
    int ms = 0;
    if (span_->GetDownMs(ms) != 0) return 1;
    const int64_t done = int64_t(ms) - int64_t(spanStartMs_);
    if (done <= 0 || done >= span) return 1;
    position = int(done * 100 / span);
    return 0;
}

int CDownFile::Stop() {
    if (fileHandle_) {
        MEDIASESS_DFStopDownFile(fileHandle_);
        MEDIASESS_DFCloseDownFile(fileHandle_);  // no callback of it runs afterwards
        fileHandle_ = 0;
        std::string path;
        uint64_t cut = 0;
        bool trim = false;
        {
            std::lock_guard g(shared_->lock);
            shared_->ended = true;
            path = shared_->path;
            // bytes past the peer's size are never kept; a file that proved different
            // is fetched again from its start
            if (shared_->failure == kDownChanged) trim = true, cut = 0;
            else if (LocalFileLength(path) > shared_->peerSize) trim = true, cut = shared_->peerSize;
        }
        if (trim && ::truncate(path.c_str(), off_t(cut)) != 0)
            CLogFileA::GetInstance()->WriteLog(2, "CDownFile: cannot cut %s", path.c_str());
        return 1;
    }
    if (span_) {
        span_->StopDown();
        span_->SetReceiver(nullptr);
        span_->Close();
        {
            std::lock_guard g(shared_->lock);
            shared_->spanSession = nullptr;
            shared_->pendingSpan.clear();
        }
        span_.reset();
    }
    return 0;
}

}  // namespace fdrecord
