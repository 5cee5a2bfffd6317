#pragma once
// Picture objects: a file or memory block decoded once and drawn scaled. Decoded
// files are kept in a process-wide cache keyed by path (checked against the file's
// size and time), so the four pictures of every button of every dialog are decoded
// once.
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <cstddef>
#include <string>
#include <vector>

class QPainter;

namespace fdui {

class CImgBase {
public:
    virtual ~CImgBase() = default;
    // 1 when a usable picture was decoded, 0 otherwise (the log names the file).
    virtual int Load(const std::string& path) = 0;
    virtual int LoadFromMemory(const void* bytes, size_t count) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // 0 without a picture, 1 for a bitmap.
    virtual int GetType() const = 0;
    // Whole picture stretched into the rectangle; answers 0 (also after drawing).
    virtual int DrawToRect(QPainter& dc, const QRect& rect) = 0;
    // Whole picture scaled into (x, y, w, h); -1 for w or h is the picture's own size.
    virtual int Draw(QPainter& dc, int x, int y, int w, int h) = 0;
    virtual int IsValid() const = 0;
    virtual int SaveJpeg(const std::string& path) = 0;
    // Index of the writer for the MIME type (exact, case-sensitive) or -1.
    virtual int GetEncoderClsid(const std::string& mimeType, int* clsid) = 0;
};

class CImgGdiPlus : public CImgBase {
public:
    int Load(const std::string& path) override;
    int LoadFromMemory(const void* bytes, size_t count) override;
    int GetWidth() const override;
    int GetHeight() const override;
    int GetType() const override;
    int DrawToRect(QPainter& dc, const QRect& rect) override;
    int Draw(QPainter& dc, int x, int y, int w, int h) override;
    int IsValid() const override;
    int SaveJpeg(const std::string& path) override;
    int GetEncoderClsid(const std::string& mimeType, int* clsid) override;
    const QImage& image() const { return image_; }

private:
    QImage image_;
    bool held_ = false;
};

// Kind 1: a new empty CImgGdiPlus (the caller owns it); any other kind: null.
CImgBase* CreateImgObject(int kind);
// Start and stop of the picture machinery for the process: kept for the callers'
// start and exit order; Qt's image readers need no start. Start answers 0 (ok).
int GdiplusStart();
void GdiplusStop();
bool GdiplusStarted();

// The decoded-picture cache.
struct ImageCacheStats {
    long long hits = 0;
    long long decodes = 0;
    size_t entries = 0;
};
ImageCacheStats GetImageCacheStats();
void ClearImageCache();

// Decodes the pictures (bmp, jpg, png) of the given folders into the cache on a
// helper thread, so that the windows made later find them decoded (the skin's
// folders, at start-up: the main window takes hundreds of them while it is made on
// the GUI thread). Only while an application object exists (the readers need its
// image plug-ins); the application's end stops it, and so does a new call.
void PrefetchImageFolders(const std::vector<std::string>& folders);
// Waits until the prefetch of the last call is over (tests).
void WaitImagePrefetch();

}  // namespace fdui
