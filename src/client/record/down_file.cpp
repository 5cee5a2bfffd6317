#include "down_file.h"

#include "mediasess/mediasess.h"

namespace fdrecord {

struct CDownFile::Shared {
    std::mutex lock;
    port::HWND window = 0;
    port::UINT message = 0;
    MsgCallback callback;
    port::HWND spanWindow = 0;
    port::UINT spanMessage = 0;
    std::vector<int> pendingSpan;  // raised before the span window was set
};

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

void CDownFile::OnFileMsg(int code, int value, void* user) {
    auto* self = static_cast<CDownFile*>(user);
    MsgCallback cb;
    {
        std::lock_guard g(self->shared_->lock);
        if (self->shared_->window)
            port::PostMessage(self->shared_->window, self->shared_->message, port::WPARAM(code), port::LPARAM(value));
        cb = self->shared_->callback;
    }
    if (cb) cb(code, value);
}

int CDownFile::Start(const _tagGPSFile& record, const std::string& localPath) {
    if (fileHandle_ || spanHandle_) return 0;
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

void CDownFile::OnSpanMsg(int msg, void* user) {
    auto* self = static_cast<CDownFile*>(user);
    int code;
    if (msg == MEDIASESS_REAL_MSG_FINISHED) code = kSpanFinished;
    else if (msg == MEDIASESS_REAL_MSG_PLAY_END) code = kSpanPlayedOut;
    else if (msg == MEDIASESS_REAL_MSG_STARTED || msg == MEDIASESS_REAL_MSG_ACCEPTED ||
             msg == MEDIASESS_REAL_MSG_ADDR_RESULT2)
        return;  // progress of the session's start
    else code = kSpanFailed;
    std::lock_guard g(self->shared_->lock);
    if (self->shared_->spanWindow)
        port::PostMessage(self->shared_->spanWindow, self->shared_->spanMessage, port::WPARAM(code), 0);
    else
        self->shared_->pendingSpan.push_back(code);
}

int CDownFile::StartSpan(const _tagGPSFile& record, const std::string& localPath, int startMs, int endMs, int) {
    if (fileHandle_) return 0;
    if (spanHandle_) {
        MEDIASESS_PBStopDown(spanHandle_);
    } else {
        MEDIASESS_HANDLE h = 0;
        if (MEDIASESS_PBOpenPlayBack(&h) != 0 || !h) return 0;
        spanHandle_ = h;
        MEDIASESS_PBSetPlayMsgCallBack(h, this, &CDownFile::OnSpanMsg);
    }
    uint8_t rec[_tagGPSFile::kSize];
    record.Encode(rec);
    const int length = endMs > startMs ? endMs - startMs : 0;
    spanLengthMs_ = length;
    if (MEDIASESS_PBStartDown(spanHandle_, rec, 0, startMs < 0 ? 0 : startMs, length, 0, localPath.c_str(), 0) != 0) {
        MEDIASESS_PBClosePlayback(spanHandle_);
        spanHandle_ = 0;
        return 0;
    }
    return 1;
}

void CDownFile::SetSpanNotify(port::HWND window, port::UINT message) {
    if (!spanHandle_) return;
    std::lock_guard g(shared_->lock);
    shared_->spanWindow = window;
    shared_->spanMessage = message;
    for (int code : shared_->pendingSpan)
        if (window) port::PostMessage(window, message, port::WPARAM(code), 0);
    shared_->pendingSpan.clear();
}

int CDownFile::PendingSpanReports() const {
    std::lock_guard g(shared_->lock);
    return int(shared_->pendingSpan.size());
}

int CDownFile::GetFlowRate() const {
    int rate = 0;
    if (fileHandle_) MEDIASESS_DFGetFlowRate(fileHandle_, &rate);
    else if (spanHandle_) MEDIASESS_PBGetFlowRate(spanHandle_, &rate);
    return rate;
}

int CDownFile::GetDownPercent(int& position) const {
    if (!spanHandle_ || spanLengthMs_ <= 0) return 1;
    int ms = 0;
    if (MEDIASESS_PBGetDownTime(spanHandle_, &ms) != 0) return 1;
    if (ms <= 0 || ms >= spanLengthMs_) return 1;
    position = int(int64_t(ms) * 100 / spanLengthMs_);
    return 0;
}

int CDownFile::Stop() {
    if (fileHandle_) {
        MEDIASESS_DFStopDownFile(fileHandle_);
        MEDIASESS_DFCloseDownFile(fileHandle_);  // no callback of it runs afterwards
        fileHandle_ = 0;
        return 1;
    }
    if (spanHandle_) {
        MEDIASESS_PBStopDown(spanHandle_);
        MEDIASESS_PBClosePlayback(spanHandle_);
        spanHandle_ = 0;
        std::lock_guard g(shared_->lock);
        shared_->pendingSpan.clear();
    }
    return 0;
}

}  // namespace fdrecord
