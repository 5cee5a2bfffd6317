/*
 * Hands picture files to one worker thread through a single pending slot. Decode fills the slot
 * and wakes the worker, which empties it, reads the file and posts the result. The slot and the
 * stop flag are touched only under the lock, while the decoding runs outside it, so callers don't
 * wait for a picture.
 */
#include "picture_decoder.h"

#include <QtGui/QImageReader>

#include <memory>

#include "port/winmsg.h"

CPictureDecoder::CPictureDecoder() = default;

CPictureDecoder::~CPictureDecoder() {
    {
        std::lock_guard g(lock_);
        stop_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    // Without any Decode call no thread was started, and there is nothing to join.
    if (thread_.joinable()) thread_.join();
}

uint32_t CPictureDecoder::Decode(portui::HWND window, portui::UINT message, const QString& path) {
    uint32_t request;
    {
        std::lock_guard g(lock_);
        request = ++next_;
        // After 4294967295 the counter wraps to 0, which is skipped, giving 1.
        if (request == 0) request = ++next_;
        pending_ = Job{request, window, message, path};
        // the worker starts with the first picture asked for
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
    return request;
}

void CPictureDecoder::Cancel() {
    std::lock_guard g(lock_);
    pending_.reset();
}

QImage CPictureDecoder::Read(const QString& path) {
    QImageReader reader(path);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png") return {};
    reader.setAutoTransform(true);
    return reader.read();
}

void CPictureDecoder::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock g(lock_);
            wake_.wait(g, [this] { return stop_ || pending_; });
            if (stop_) return;
            job = std::move(*pending_);
            // Moving from the job leaves the slot still filled; without the reset the worker would
            // run again at once.
            pending_.reset();
        }
        auto result = std::make_unique<Result>();
        result->request = job.request;
        result->path = job.path;
        result->image = Read(job.path);
        // a window that is gone drops the record with the post
        port::PostRecord(job.window, job.message, 0, std::move(result));
    }
}
