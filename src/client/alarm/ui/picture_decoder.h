#pragma once
// Decodes picture files on a worker thread of its own, so that a large picture never
// holds up the window thread. The newest request replaces one that has not started;
// each result is posted to the asking window as a heap record (port::PostRecord)
// with the number of its request, so the window can drop an answer it no longer
// wants. The destructor stops the worker and waits for a decode in progress.
#include <QtCore/QString>
#include <QtGui/QImage>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "port/ui/portui.h"

class CPictureDecoder {
public:
    // What is posted for a request: an empty image when the file is no JPEG or PNG
    // picture or does not decode.
    struct Result {
        uint32_t request = 0;
        QString path;
        QImage image;
    };

    CPictureDecoder();
    ~CPictureDecoder();
    CPictureDecoder(const CPictureDecoder&) = delete;
    CPictureDecoder& operator=(const CPictureDecoder&) = delete;

    // Asks for `path` to be decoded and posted to `window` as `message`; the request's
    // number (never 0).
    uint32_t Decode(portui::HWND window, portui::UINT message, const QString& path);
    // Forgets a request that has not started (a running decode still posts).
    void Cancel();
    // The picture of a file (JPEG or PNG only, turned as its data says); null otherwise.
    static QImage Read(const QString& path);

private:
    struct Job {
        uint32_t request = 0;
        portui::HWND window = 0;
        portui::UINT message = 0;
        QString path;
    };
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<Job> pending_;
    uint32_t next_ = 0;
    bool stop_ = false;
    std::thread thread_;
};
