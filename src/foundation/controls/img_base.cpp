/*
 * Decodes pictures through Qt's image readers and draws or saves them. Loading by path goes
 * through DecodeFile and its shared cache, while loading from memory bypasses the cache. The
 * prefetcher fills the same cache from a helper thread, so a later Load of the same path finds the
 * picture ready. One lock guards the cache and its counters, another the helper thread; the helper
 * takes just the cache lock, which lets it be joined while the other is held.
 */
#include "foundation/controls/img_base.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "foundation/log_file.h"

namespace fdui {
namespace {

struct CacheEntry {
    QImage image;
    qint64 size = -1;
    qint64 mtime = 0;
};

// Pictures are decoded on the GUI thread and by tools; the lock keeps the map whole
// for any caller. Entries are small in number (the skin's files).
std::mutex g_cacheLock;
// The key is the path as passed in, so two spellings of one file make two entries.
std::unordered_map<std::string, CacheEntry> g_cache;
ImageCacheStats g_stats;
std::atomic<uint32_t> g_token{0};

QImage DecodeFile(const std::string& path) {
    QFileInfo fi(QString::fromStdString(path));
    if (!fi.isFile()) return {};
    // Size and time are taken before decoding. If the file changes meanwhile, the entry carries
    // the old stamp and the next call decodes again.
    qint64 size = fi.size();
    qint64 mtime = fi.lastModified().toMSecsSinceEpoch();
    {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.size == size && it->second.mtime == mtime) {
            ++g_stats.hits;
            return it->second.image;
        }
    }
    // Decoding runs without the lock so that other threads are not held up. Two threads may
    // therefore decode the same file at once; the later one replaces the entry.
    QImageReader reader(fi.filePath());
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    std::lock_guard<std::mutex> lock(g_cacheLock);
    ++g_stats.decodes;
    // A failed decode is not remembered, so the next call tries the file again.
    if (!img.isNull()) g_cache[path] = CacheEntry{img, size, mtime};
    else g_cache.erase(path);
    return img;
}

// The helper thread of PrefetchImageFolders; defined after the cache, so that it
// stops before the cache goes at exit.
void StopPrefetchAtExit();

class Prefetcher {
public:
    // Destroying a std::thread that is still joinable ends the process, hence the join here.
    ~Prefetcher() { Stop(); }
    void Start(std::vector<std::string> folders) {
        std::lock_guard<std::mutex> lock(mu_);
        // The earlier helper has to be joined before thread_ is assigned again, and this happens
        // even when the call then returns for lack of an application.
        StopLocked();
        // The readers need the application's image plug-ins: without an application
        // there is no prefetch, and its end stops the helper before Qt is taken down.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        // Registers the routine once for an application object; StopForApplicationEnd resets the
        // pointer so that a later application registers its own.
        if (app != routineFor_) {
            qAddPostRoutine(&StopForApplicationEnd);
            routineFor_ = app;
        }
        std::vector<std::string> files;
        std::vector<QString> firstOfKind;  // one file of each suffix
        for (const std::string& folder : folders) {
            const QDir dir(QString::fromStdString(folder));
            const QFileInfoList list = dir.entryInfoList(
                {QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")},
                QDir::Files | QDir::Readable, QDir::Name);
            for (const QFileInfo& fi : list) {
                const QString suffix = fi.suffix().toLower();
                // The list of suffixes spans all folders. With a.bmp, b.bmp and c.png, this thread
                // decodes a.bmp and c.png and the helper gets b.bmp.
                if (std::find(firstOfKind.begin(), firstOfKind.end(), suffix) == firstOfKind.end()) {
                    // decoded here: the readers' plug-ins and their state are made on
                    // this thread, before the exit handler below is registered, so at
                    // exit the helper stops before they are taken down (an application
                    // that is never deleted runs no post routine)
                    firstOfKind.push_back(suffix);
                    DecodeFile(fi.filePath().toStdString());
                } else {
                    files.push_back(fi.filePath().toStdString());
                }
            }
        }
        static const bool exitHandler = [] {
            std::atexit(&StopPrefetchAtExit);
            return true;
        }();
        (void)exitHandler;
        if (files.empty()) return;
        // A new flag for each run, shared with the thread, so a stop set for an earlier run cannot
        // end this one.
        stop_ = std::make_shared<std::atomic<bool>>(false);
        thread_ = std::thread([files = std::move(files), stop = stop_] {
            for (const std::string& file : files) {
                // Looked at between files, so stopping waits for the file being decoded at that
                // moment.
                if (stop->load()) return;
                DecodeFile(file);
            }
        });
    }
    void Wait() {
        // The lock is held during the join: a Start or Stop from another thread waits until the
        // whole prefetch is done.
        std::lock_guard<std::mutex> lock(mu_);
        if (thread_.joinable()) thread_.join();
    }
    void Stop() {
        std::lock_guard<std::mutex> lock(mu_);
        StopLocked();
    }

private:
    static void StopForApplicationEnd();
    void StopLocked() {
        if (stop_) stop_->store(true);
        if (thread_.joinable()) thread_.join();
    }
    std::mutex mu_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::thread thread_;
    QCoreApplication* routineFor_ = nullptr;  // the application whose end stops the helper
};
Prefetcher g_prefetcher;

void StopPrefetchAtExit() { g_prefetcher.Stop(); }

void Prefetcher::StopForApplicationEnd() {
    // Stop takes mu_ itself and the mutex is not recursive, so the lock below may be taken only
    // after it returns.
    g_prefetcher.Stop();
    std::lock_guard<std::mutex> lock(g_prefetcher.mu_);
    g_prefetcher.routineFor_ = nullptr;
}

}  // namespace

void PrefetchImageFolders(const std::vector<std::string>& folders) { g_prefetcher.Start(folders); }

void WaitImagePrefetch() { g_prefetcher.Wait(); }

ImageCacheStats GetImageCacheStats() {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    ImageCacheStats s = g_stats;
    // The entry count is read from the map at the time of the call; g_stats carries just the hits
    // and decodes.
    s.entries = g_cache.size();
    return s;
}

// Pictures already loaded stay usable, since a QImage shares its pixels by reference count. A
// running prefetch goes on adding entries.
void ClearImageCache() {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_cache.clear();
    g_stats = {};
}

CImgBase* CreateImgObject(int kind) { return kind == 1 ? new CImgGdiPlus() : nullptr; }

int GdiplusStart() {
    g_token.store(1);
    return 0;
}
void GdiplusStop() { g_token.store(0); }
bool GdiplusStarted() { return g_token.load() != 0; }

int CImgGdiPlus::Load(const std::string& path) {
    // The former picture is replaced even when loading fails, which leaves the object empty.
    image_ = DecodeFile(path);
    held_ = !image_.isNull();
    if (!IsValid()) {
        fdlog::WriteModuleLog(2, "LoadFile %s FAIL", path.c_str());
        return 0;
    }
    return 1;
}

int CImgGdiPlus::LoadFromMemory(const void* bytes, size_t count) {
    image_ = QImage();
    held_ = false;
    if (!bytes || count == 0 || count > static_cast<size_t>(INT32_MAX)) return 0;
    // QByteArray copies the block, so the caller's memory is not needed after the call.
    QByteArray data(static_cast<const char*>(bytes), static_cast<qsizetype>(count));
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    image_ = reader.read();
    held_ = !image_.isNull();
    return IsValid();
}

int CImgGdiPlus::GetWidth() const { return held_ ? image_.width() : 0; }
int CImgGdiPlus::GetHeight() const { return held_ ? image_.height() : 0; }
int CImgGdiPlus::GetType() const { return held_ ? 1 : 0; }
int CImgGdiPlus::IsValid() const { return held_ && image_.width() != 0 && image_.height() != 0 ? 1 : 0; }

int CImgGdiPlus::Draw(QPainter& dc, int x, int y, int w, int h) {
    if (!held_) return 0;
    // Each side is replaced on its own: a 64 x 32 picture with w = -1 and h = 16 is drawn 64 x 16.
    // Other sizes of 0 or less draw nothing and still answer 1.
    if (w == -1) w = image_.width();
    if (h == -1) h = image_.height();
    if (w <= 0 || h <= 0) return 1;
    if (w == image_.width() && h == image_.height())
        dc.drawImage(QPoint(x, y), image_);
    else
        dc.drawImage(QRect(x, y, w, h), image_);
    return 1;
}

int CImgGdiPlus::DrawToRect(QPainter& dc, const QRect& rect) {
    if (!held_) return 0;
    if (!rect.isEmpty()) dc.drawImage(rect, image_);
    return 0;
}

// The number is a position in Qt's list of supported types; `clsid` is written only on a match and
// may be null.
int CImgGdiPlus::GetEncoderClsid(const std::string& mimeType, int* clsid) {
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (types[i].toStdString() == mimeType) {
            if (clsid) *clsid = static_cast<int>(i);
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CImgGdiPlus::SaveJpeg(const std::string& path) {
    if (!IsValid()) return 0;
    int clsid = -1;
    // Without a JPEG writer among Qt's plug-ins the save ends here, before the file is touched.
    if (GetEncoderClsid("image/jpeg", &clsid) < 0) return 0;
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(100);
    return writer.write(image_) ? 1 : 0;
}

}  // namespace fdui
