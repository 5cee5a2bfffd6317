#pragma once
// CDirectDraw: the software displayer. Frames are converted by our YUV to RGB code
// into a frame-sized 32-bit picture, the texts and the display callback draw onto it,
// and it is scaled (nearest pixel) into an X image put on the window. A window smaller
// than the picture (and no display callback) gets the frame converted and scaled in
// one pass straight into the image, texts scaled with it. The image is a MIT-SHM image
// when the server is local and offers shared memory (mode 0), a plain XPutImage
// otherwise or when the caller asks for the plain path (mode 3).
//
// Window and drawing calls may come from different threads (the window's thread
// adjusts, a decoding thread draws): one lock keeps them apart. A window whose size
// changed gets the last picture again at its new size when the caller says so
// (AdjustWindow), so it never waits for the next frame to fill its window.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vidrender/osd_text.h"
#include "vidrender/vidrender.h"
#include "vidrender/view_geometry.h"
#include "vidrender/yuv_convert.h"

namespace vidrender {

class CDirectDraw {
public:
    static constexpr int kModeShm = 0;
    static constexpr int kModePlain = 3;

    CDirectDraw() = default;
    ~CDirectDraw();
    CDirectDraw(const CDirectDraw&) = delete;
    CDirectDraw& operator=(const CDirectDraw&) = delete;

    void SetWindow(Window window);
    // rect null: the window's rectangle; show 0 suppresses drawing.
    void SetWindowEx(Window window, const VIDRENDER_Rect* rect, int show);
    // Reads the window's size again; the last picture is shown again at that size when
    // it was shown at another one.
    void AdjustWindow();
    void SetIndex(int index);
    // Always 0; a set-up failure only moves the handle to the plain path.
    int Initialise(int width, int height, int plain);
    // Drops the drawing surfaces; mode, window and work buffer stay.
    void Free();
    // 0; -1 no window, not initialised, hidden or bad planes; -9 no drawing surface.
    int Draw(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
             int value1, int value2);
    void SetText(int slot, const char* text, int x, int y, int bottom, uint32_t colour) {
        texts_.Set(slot, text, x, y, bottom, colour);
    }
    // Accepted only inside the frame (left, right in 0..width-1, top, bottom in
    // 0..height-1); anything else, or null, switches it off.
    void SetPlayRect(const VIDRENDER_Rect* rect);
    void SetMirrorMode(int mode) { mirror_ = mode; }
    void SetDisplayCallback(void* user, VIDRENDER_DisplayCB callback);
    void SetDecodeCallback(void* user, VIDRENDER_DecodeCB callback);

    int mode() const { return mode_; }
    bool initialised() const { return initialised_; }

    // Size of the picture last put on the window (0 x 0: none since the set-up).
    void LastDrawnSize(int& width, int& height);

private:
    void SetWindowLocked(Window window);
    // The size a picture is put at on the window now.
    void TargetSize(int& width, int& height) const;
    // Puts the last picture again at the given size; false when there is none.
    bool RedrawLocked(int dstWidth, int dstHeight);
    int PutImage(int dstWidth, int dstHeight);
    bool SetUpShm();
    void DropImage();
    bool EnsureImage(int width, int height);
    bool WindowRect();
    // Applies the window's configure and destroy events read so far; false when gone.
    bool FollowWindow();

    std::mutex drawMu_;  // the window, the surfaces and the picture (taken first)
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    PixelRect dst_;
    bool hasRect_ = false;  // dst_ given by the caller, not the window's own rectangle
    int winWidth_ = 0, winHeight_ = 0;  // followed through configure events
    bool windowGone_ = false;
    int show_ = 1;
    bool initialised_ = false;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> work_;
    SampleMap map_;
    int mode_ = kModePlain;
    bool surfaces_ = false;

    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shmImage_ = false;
    // The last picture put on the window: in image_ at the window's size, and for a
    // frame-sized picture (not scaled) also in work_ with the source rectangle.
    bool drawn_ = false;
    bool lastScaled_ = false;
    bool lastMirror_ = false;
    PixelRect lastSource_;

    std::mutex callbackMu_;
    int index_ = 0;
    VIDRENDER_DisplayCB displayCb_ = nullptr;
    void* displayUser_ = nullptr;
    VIDRENDER_DecodeCB decodeCb_ = nullptr;
    void* decodeUser_ = nullptr;
    std::vector<uint8_t> surface_;

    TextSlots texts_;
    std::unique_ptr<TextRaster> raster_;
    struct CachedText {
        std::string text;
        TextMask mask;
    };
    CachedText cached_[TextSlots::kSlots];

    std::mutex playMu_;
    PixelRect play_;
    bool playEnabled_ = false;
    std::atomic<int> mirror_{0};  // set from the window thread while another draws
};

}  // namespace vidrender
