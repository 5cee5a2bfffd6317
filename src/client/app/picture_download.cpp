/*
 * Makes download objects through a replaceable factory or, with none set, wraps the media
 * library's file download; one mutex guards the factory.
 */
#include "picture_download.h"

#include <mutex>

#include "client/record/down_file.h"

namespace {
std::mutex g_mu;
DownFileFactory& Factory() {
    static DownFileFactory f;
    return f;
}

// The media library's file download: its messages (1 failed, 3 finished, 4 progress)
// go to the callback on the library's thread.
class MediaFileDownload final : public IDownFile {
public:
    explicit MediaFileDownload(int sourceType) : down_(sourceType) {}
    void SetMsgCallback(MsgCallback cb) override {
        // An empty callback is tested at call time, since calling an empty std::function throws.
        down_.SetMsgCallback([cb = std::move(cb)](int code, int) {
            if (cb) cb(code);
        });
    }
    int Start(const _tagGPSFile& file, const std::string& localPath) override { return down_.Start(file, localPath); }
    int Stop() override { return down_.Stop(); }

private:
    fdrecord::CDownFile down_;
};

}  // namespace

void SetDownFileFactory(DownFileFactory factory) {
    std::lock_guard lock(g_mu);
    Factory() = std::move(factory);
}

std::unique_ptr<IDownFile> CreateDownFile(int sourceType) {
    DownFileFactory f;
    {
        // Only the copy is made under the lock: a factory that itself calls SetDownFileFactory
        // would otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(g_mu);
        f = Factory();
    }
    if (f) return f(sourceType);
    return std::make_unique<MediaFileDownload>(sourceType);
}
