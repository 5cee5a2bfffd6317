#include "foundation/controls/img_base.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <atomic>
#include <mutex>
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
std::unordered_map<std::string, CacheEntry> g_cache;
ImageCacheStats g_stats;
std::atomic<uint32_t> g_token{0};

QImage DecodeFile(const std::string& path) {
    QFileInfo fi(QString::fromStdString(path));
    if (!fi.isFile()) return {};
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
    QImageReader reader(fi.filePath());
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    std::lock_guard<std::mutex> lock(g_cacheLock);
    ++g_stats.decodes;
    if (!img.isNull()) g_cache[path] = CacheEntry{img, size, mtime};
    else g_cache.erase(path);
    return img;
}

}  // namespace

ImageCacheStats GetImageCacheStats() {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    ImageCacheStats s = g_stats;
    s.entries = g_cache.size();
    return s;
}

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
    if (GetEncoderClsid("image/jpeg", &clsid) < 0) return 0;
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(100);
    return writer.write(image_) ? 1 : 0;
}

}  // namespace fdui
