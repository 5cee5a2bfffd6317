/*
 * Shows planar YUV frames in an X window by converting them on the processor and sending an
 * XImage, in memory shared with the server where that works. A window and a frame size have to be
 * set before Draw can show anything. Draw converts straight to the window's size when that is
 * smaller, else it fills the frame-sized work_ and scales it; RedrawLocked later reuses whichever
 * of the two was left. drawMu_ covers the window, the image and whole draws, and is taken before
 * playMu_ or callbackMu_, which guard the play rectangle and the callbacks.
 */
#include "vidrender/soft_displayer.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vidrender/x_display.h"
#include "vidrender/yuv_convert.h"

namespace vidrender {
namespace {

// At this limit a frame-sized picture takes 8192 * 8192 * 4 = 268435456 bytes.
constexpr int kMaxSide = 8192;

// Nearest-pixel scaling of a source rectangle of 32-bit pixels into an image.
void Scale(const uint8_t* src, ptrdiff_t srcStride, const PixelRect& r, bool mirror, uint8_t* dst,
           ptrdiff_t dstStride, int dstWidth, int dstHeight) {
    const int sw = r.right - r.left;
    const int sh = r.bottom - r.top;
    // The source column of each output column is worked out once, not again for every row. Scaling
    // 4 columns to 8, output column 5 reads 5 * 4 / 8 = 2, or when mirrored the column right - 1 -
    // 2. The right and bottom edges lie outside the rectangle.
    std::vector<int> xs(dstWidth);
    for (int x = 0; x < dstWidth; ++x) {
        const int off = static_cast<int>(static_cast<int64_t>(x) * sw / dstWidth);
        xs[x] = mirror ? r.right - 1 - off : r.left + off;
    }
    int previous = -1;
    for (int y = 0; y < dstHeight; ++y) {
        const int sy = r.top + static_cast<int>(static_cast<int64_t>(y) * sh / dstHeight);
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + y * dstStride);
        // When enlarging, several output rows show the same source row, and the finished row above
        // is copied. The starting value -1 matches no source row, so the first row is always
        // built.
        if (sy == previous) {
            std::memcpy(out, dst + (y - 1) * dstStride, static_cast<size_t>(dstWidth) * 4);
            continue;
        }
        const uint32_t* in = reinterpret_cast<const uint32_t*>(src + sy * srcStride);
        // At equal width without mirroring the column table is a plain run from r.left, so the row
        // is copied in one piece.
        if (!mirror && sw == dstWidth) {
            std::memcpy(out, in + r.left, static_cast<size_t>(dstWidth) * 4);
        } else {
            for (int x = 0; x < dstWidth; ++x) out[x] = in[xs[x]];
        }
        previous = sy;
    }
}

}  // namespace

// The image, the fonts and the graphics context are all released through the connection, which is
// therefore closed last.
CDirectDraw::~CDirectDraw() {
    DropImage();
    raster_.reset();
    if (gc_) XFreeGC(display_, gc_);
    xdisplay::Close(display_);
}

void CDirectDraw::SetWindow(Window window) {
    std::lock_guard lock(drawMu_);
    SetWindowLocked(window);
}

// The caller holds drawMu_. Everything tied to the old window is dropped first; if a later step
// fails, gc_ stays null and Draw answers -1 until a usable window is set.
void CDirectDraw::SetWindowLocked(Window window) {
    hasRect_ = false;
    drawn_ = false;
    if (gc_) {
        XFreeGC(display_, gc_);
        gc_ = nullptr;
    }
    // The new window may have another visual or depth, which EnsureImage does not compare when it
    // decides to keep an image.
    DropImage();
    window_ = window;
    visual_ = nullptr;
    if (!window_) return;
    // The connection is opened with the first window and kept for the ones after it.
    if (!display_) display_ = xdisplay::Open();
    if (!display_) return;
    // The window's size is followed through its configure events, so drawing a frame
    // needs no question to the server about it. The events are asked for before the
    // size is read: a resize that comes after the answer is always reported, one that
    // comes before is in it.
    XSelectInput(display_, window_, StructureNotifyMask);
    XWindowAttributes wa{};
    // The window may already be gone or belong to nobody; the error is taken here so it does not
    // count against a later call.
    if (!XGetWindowAttributes(display_, window_, &wa) || xdisplay::TakeErrors(display_)) return;
    visual_ = wa.visual;
    depth_ = wa.depth;
    winWidth_ = wa.width;
    winHeight_ = wa.height;
    windowGone_ = false;
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    // Kept from window to window, since the fonts depend only on the connection.
    if (!raster_) raster_ = std::make_unique<TextRaster>(display_);
}

// Asks the server and waits for the answer, unlike FollowWindow. The result starts at 0, 0
// whatever the window's position, and dst_ is left empty on failure.
bool CDirectDraw::WindowRect() {
    dst_ = {};
    if (!display_ || !window_) return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(display_, window_, &root, &x, &y, &w, &h, &border, &depth) &&
        !xdisplay::TakeErrors(display_)) {
        dst_ = {0, 0, static_cast<int>(w), static_cast<int>(h)};
        return true;
    }
    return false;
}

void CDirectDraw::SetWindowEx(Window window, const VIDRENDER_Rect* rect, int show) {
    std::lock_guard lock(drawMu_);
    SetWindowLocked(window);
    // Set after SetWindowLocked, which clears it. While it is true, configure events leave dst_
    // alone; otherwise dst_ follows the window.
    hasRect_ = rect != nullptr;
    if (rect) {
        dst_ = {rect->left, rect->top, rect->right, rect->bottom};
    } else {
        WindowRect();
    }
    // With 0 Draw refuses frames and AdjustWindow does not redraw.
    show_ = show;
}

void CDirectDraw::AdjustWindow() {
    std::lock_guard lock(drawMu_);
    if (!display_ || !window_) return;
    // Older configure events first, so none of them undoes the size read now.
    if (!FollowWindow()) return;
    // WindowRect overwrites dst_, so a rectangle given by the caller is kept here and put back
    // afterwards.
    const PixelRect given = dst_;
    if (WindowRect()) {
        winWidth_ = dst_.right;
        winHeight_ = dst_.bottom;
    }
    if (hasRect_) dst_ = given;
    // A window that changed its size between two frames (a paused or slow stream, a
    // layout change before the next frame) shows the last picture at its new size now.
    int w = 0, h = 0;
    TargetSize(w, h);
    if (show_ != 0 && w > 0 && h > 0) RedrawLocked(w, h);
}

// The size of the picture to make: the whole window with shared memory, else dst_ less 2 each way,
// so 640 by 480 gives 638 by 478. The result can be 0 or negative for a tiny or empty rectangle,
// which callers must check.
void CDirectDraw::TargetSize(int& width, int& height) const {
    if (mode_ == kModeShm) {
        width = winWidth_;
        height = winHeight_;
    } else {
        width = dst_.right - dst_.left - 2;
        height = dst_.bottom - dst_.top - 2;
    }
}

// Both are 0 while no picture is on the window: before the first one, after a failed one, and
// after a new window, Initialise or Free.
void CDirectDraw::LastDrawnSize(int& width, int& height) {
    std::lock_guard lock(drawMu_);
    width = drawn_ && image_ ? image_->width : 0;
    height = drawn_ && image_ ? image_->height : 0;
}

// The caller holds drawMu_. Returns true only when a picture was sent; an unchanged size needs
// none.
bool CDirectDraw::RedrawLocked(int dstWidth, int dstHeight) {
    if (!drawn_ || !image_ || !gc_ || !display_) return false;
    if (image_->width == dstWidth && image_->height == dstHeight) return false;
    std::lock_guard lock(playMu_);
    if (lastScaled_) {
        // Only the window-sized picture exists: it is scaled from its old size.
        const int ow = image_->width, oh = image_->height;
        const ptrdiff_t stride = static_cast<ptrdiff_t>(ow) * 4;
        // EnsureImage destroys the old image when the size changes, so its pixels are saved first.
        // They are copied row by row because an image row may be longer than its pixels.
        std::vector<uint8_t> old(static_cast<size_t>(stride) * oh);
        for (int r = 0; r < oh; ++r)
            std::memcpy(old.data() + r * stride, image_->data + static_cast<ptrdiff_t>(r) * image_->bytes_per_line,
                        static_cast<size_t>(stride));
        // The old image is gone at this point, so there is no longer a picture to redraw from.
        if (!EnsureImage(dstWidth, dstHeight)) return drawn_ = false;
        // No mirroring or cropping here: the saved picture already has both.
        Scale(old.data(), stride, PixelRect{0, 0, ow, oh}, false, reinterpret_cast<uint8_t*>(image_->data),
              image_->bytes_per_line, dstWidth, dstHeight);
    } else {
        // The frame-sized picture (texts and callback drawing included) is still there.
        if (work_.size() < static_cast<size_t>(width_) * height_ * 4 || lastSource_.Empty()) return false;
        if (!EnsureImage(dstWidth, dstHeight)) return drawn_ = false;
        // work_ holds the whole frame unmirrored, so cropping and mirroring are done again, with
        // the values of the last frame and not with settings changed since.
        Scale(work_.data(), static_cast<ptrdiff_t>(width_) * 4, lastSource_, lastMirror_,
              reinterpret_cast<uint8_t*>(image_->data), image_->bytes_per_line, dstWidth, dstHeight);
    }
    return PutImage(dstWidth, dstHeight) == 0;
}

int CDirectDraw::PutImage(int dstWidth, int dstHeight) {
    if (shmImage_) {
        XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, dstWidth, dstHeight, False);
    } else {
        XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, dstWidth, dstHeight);
    }
    // Waits until the server has the picture, so the shared image may be reused.
    XSync(display_, False);
    // An error such as a window destroyed meanwhile only shows up after the wait above; -1 then
    // tells the caller that nothing was shown.
    return xdisplay::TakeErrors(display_) ? -1 : 0;
}

// Returns false once the window is destroyed, and goes on doing so until another window is set.
bool CDirectDraw::FollowWindow() {
    if (!display_) return false;
    // Whatever the server has sent by now, read without waiting: a resize shows in
    // the very next frame, also when no frame was drawn since.
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        // The connection outlives a change of window, so events of an earlier window can still be
        // in the queue and must not change this one's size.
        if (e.type == ConfigureNotify && e.xconfigure.window == window_) {
            winWidth_ = e.xconfigure.width;
            winHeight_ = e.xconfigure.height;
            if (!hasRect_) dst_ = {0, 0, winWidth_, winHeight_};
        } else if (e.type == DestroyNotify && e.xdestroywindow.window == window_) {
            windowGone_ = true;
        }
    }
    return !windowGone_;
}

// Draw reads the index under the same lock when it hands it to the display callback.
void CDirectDraw::SetIndex(int index) {
    std::lock_guard lock(callbackMu_);
    index_ = index;
}

// Shared memory needs a known window and a server on the same machine. This only asks for the
// extension; the server can still refuse the memory itself, which EnsureImage finds out when it
// makes the first image.
bool CDirectDraw::SetUpShm() {
    if (!display_ || !window_ || !visual_) return false;
    if (!xdisplay::IsLocal() || !XShmQueryExtension(display_)) return false;
    return true;
}

// Returns 0 for a size out of range too, but leaves the displayer uninitialised, so Draw answers
// -1. Shared memory is chosen only when a window has been set before and plain is 0.
int CDirectDraw::Initialise(int width, int height, int plain) {
    std::lock_guard lock(drawMu_);
    drawn_ = false;
    if (plain == 0 && SetUpShm()) {
        mode_ = kModeShm;
        surfaces_ = true;
    } else {
        DropImage();
        mode_ = kModePlain;
        surfaces_ = false;
    }
    // EnsureImage keeps an image of the right size without looking at the mode, so one made in the
    // earlier mode must not survive.
    DropImage();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        initialised_ = false;
        work_.clear();
        return 0;
    }
    width_ = width;
    height_ = height;
    // The frame-sized picture is made on first use: windows smaller than the frame
    // never need it.
    work_.clear();
    // clear() alone would keep the memory of the earlier frame size.
    work_.shrink_to_fit();
    WindowRect();
    initialised_ = true;
    return 0;
}

// The window and the frame size stay. Draw then answers -9 in shared mode until Initialise is
// called again, while in plain mode it simply makes a new image.
void CDirectDraw::Free() {
    std::lock_guard lock(drawMu_);
    drawn_ = false;
    DropImage();
    surfaces_ = false;
}

void CDirectDraw::DropImage() {
    if (!image_) return;
    if (shmImage_) {
        // The server lets go of the memory before it is unmapped here, and the wait makes sure
        // that it has done so.
        XShmDetach(display_, &shm_);
        XSync(display_, False);
        xdisplay::TakeErrors(display_);
        // XDestroyImage would pass the pixels to free(), which must not happen to shared memory;
        // shmdt releases them instead.
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
        shm_ = {};
    } else {
        XDestroyImage(image_);  // frees the pixels too
    }
    image_ = nullptr;
    shmImage_ = false;
}

// After true, image_ has exactly this size, but its pixels have yet to be written. After false
// there is no image.
bool CDirectDraw::EnsureImage(int width, int height) {
    if (image_ && image_->width == width && image_->height == height) return true;
    DropImage();
    if (!visual_) return false;
    if (mode_ == kModeShm) {
        image_ = XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &shm_, width, height);
        if (image_) {
            // The row length comes from the image just made, since rows may be padded beyond width
            // * 4.
            shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height,
                                IPC_CREAT | 0600);
            shm_.shmaddr = shm_.shmid >= 0 ? static_cast<char*>(shmat(shm_.shmid, nullptr, 0))
                                           : reinterpret_cast<char*>(-1);
            bool ok = shm_.shmaddr != reinterpret_cast<char*>(-1);
            if (ok) {
                image_->data = shm_.shmaddr;
                shm_.readOnly = False;
                ok = XShmAttach(display_, &shm_);
                // XShmAttach only queues the request; a refusal arrives as an error after this
                // wait.
                XSync(display_, False);
                ok = ok && !xdisplay::TakeErrors(display_);
            }
            // Marked for removal once the server has answered: the memory lives on while either
            // side is attached and disappears with the last one, even if the program ends
            // abruptly.
            if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
            if (ok) {
                shmImage_ = true;
            } else {
                if (shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
                // Cleared so that XDestroyImage frees only the image structure.
                image_->data = nullptr;
                XDestroyImage(image_);
                image_ = nullptr;
                shm_ = {};
                mode_ = kModePlain;  // the server refused shared memory: plain images from now on
            }
        }
    }
    if (!image_) {
        image_ = XCreateImage(display_, visual_, depth_, ZPixmap, 0, nullptr, width, height, 32, 0);
        if (!image_) return false;
        // Must come from malloc, because XDestroyImage releases it with free().
        image_->data = static_cast<char*>(std::malloc(static_cast<size_t>(image_->bytes_per_line) * height));
        if (!image_->data) {
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
    }
    // Only 32-bit TrueColor pixels with blue in the low byte are drawn.
    if (image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst || image_->blue_mask != 0xFF ||
        image_->red_mask != 0xFF0000) {
        DropImage();
        return false;
    }
    return true;
}

// Returns 0 when the picture is shown or the target has no area, -1 when the window, the planes or
// the state do not allow drawing or the server reports an error, and -9 when there is no surface
// or image to draw into. The planes are only read during the call.
int CDirectDraw::Draw(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v,
                      int uvStride, int value1, int value2) {
    std::lock_guard drawLock(drawMu_);
    if (!window_ || !initialised_ || show_ == 0 || !display_ || !gc_) return -1;
    if (!y || !u || !v || yStride < width_ || uvStride < width_ / 2) return -1;
    if (mode_ != kModePlain && !surfaces_) return -9;

    // The client area at this moment (gone: nothing to draw on).
    if (!FollowWindow()) return -1;
    // In shared mode the picture covers the whole window, even when a rectangle was given.
    if (mode_ == kModeShm) dst_ = {0, 0, winWidth_, winHeight_};
    int dstWidth = 0, dstHeight = 0;
    TargetSize(dstWidth, dstHeight);
    PixelRect source{0, 0, width_, height_};
    {
        std::lock_guard lock(playMu_);
        // The rectangle was checked against the frame size of its time. If the frame has become
        // smaller since, it is passed over and the whole frame is shown.
        if (playEnabled_ && play_.right <= width_ && play_.bottom <= height_) source = play_;
    }

    const ptrdiff_t stride = static_cast<ptrdiff_t>(width_) * 4;
    // One copy serves the whole frame, so a text changed meanwhile cannot have its mask from one
    // setting and its place from another.
    const auto slots = texts_.Snapshot();
    bool scaled = false;
    {
        // Held while the callbacks run: a setter called from another thread returns only when the
        // old callback has finished, and its user data is no longer in use. A callback must
        // therefore not wait for such a thread.
        std::lock_guard lock(callbackMu_);
        if (decodeCb_ && decodeUser_) {
            // The frame as a YV12 surface: Y, then V, then U, pitch = width.
            const size_t luma = static_cast<size_t>(width_) * height_;
            // For 640 by 480 the luma takes 307200 bytes and each chroma plane 320 * 240 = 76800,
            // so V starts at 307200, U at 384000, and the surface has 460800 bytes.
            const int cw = width_ / 2, ch = height_ / 2;
            surface_.resize(luma + 2 * static_cast<size_t>(cw) * ch);
            for (int r = 0; r < height_; ++r)
                std::memcpy(surface_.data() + static_cast<size_t>(r) * width_, y + static_cast<ptrdiff_t>(r) * yStride, width_);
            for (int r = 0; r < ch; ++r) {
                std::memcpy(surface_.data() + luma + static_cast<size_t>(r) * cw, v + static_cast<ptrdiff_t>(r) * uvStride, cw);
                std::memcpy(surface_.data() + luma + static_cast<size_t>(cw) * ch + static_cast<size_t>(r) * cw,
                            u + static_cast<ptrdiff_t>(r) * uvStride, cw);
            }
            // The callback gets a copy; what it writes there does not reach the picture, which is
            // converted from the caller's planes.
            decodeCb_(surface_.data(), static_cast<int32_t>(height_ * width_), width_, height_, value1, 3,
                      decodeUser_);
        }
        // A window smaller than the picture gets it converted straight to the window's
        // size; the frame-sized picture is made only when the window is at least as large
        // or the display callback draws onto it.
        scaled = !displayCb_ && width_ >= 2 && height_ >= 2 && dstWidth > 0 && dstHeight > 0 &&
                 (dstWidth < source.right - source.left || dstHeight < source.bottom - source.top);
        for (int i = 0; i < TextSlots::kSlots; ++i) {
            // A mask depends on the text alone, as size and face are fixed here. Colour and
            // position are applied when blending, so changing them needs no new rendering.
            if (slots[i].text.empty() || !raster_ || cached_[i].text == slots[i].text) continue;
            cached_[i].text = slots[i].text;
            cached_[i].mask = raster_->Render(slots[i].text, 0, std::string());
        }
        if (!scaled) {
            work_.resize(static_cast<size_t>(width_) * height_ * 4);
            // The order matters: the display callback draws onto the converted frame, and the
            // texts come last so that they lie on top of both.
            Yv12ToBgrx(work_.data(), stride, y, u, v, yStride, uvStride, width_, height_);
            if (displayCb_)
                displayCb_(index_, work_.data(), width_, height_, value1, value2, dstWidth, dstHeight,
                           mirror_, displayUser_);
            // Texts: x from the slot, y from the top or (flag 1) from the bottom edge.
            for (int i = 0; i < TextSlots::kSlots; ++i) {
                const TextSlot& s = slots[i];
                if (s.text.empty() || !raster_) continue;
                // From the bottom edge, y = 40 in a frame 480 high puts the top of the text at row
                // 440.
                const int top = s.bottom == 1 ? height_ - s.y : s.y;
                BlendMask(cached_[i].mask, s.colour, s.x, top, work_.data(), width_, height_, stride);
            }
        }
    }

    // Comes after the callbacks, so they still get their frames while the window has no room for a
    // picture.
    if (dstWidth <= 0 || dstHeight <= 0) return 0;
    std::lock_guard lock(playMu_);
    if (!EnsureImage(dstWidth, dstHeight)) return -9;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(image_->data);
    if (scaled) {
        ScaleMap(map_, width_, height_, source.left, source.top, source.right, source.bottom, dstWidth,
                 dstHeight, mirror_ == 1, false);
        Yv12ToBgrxMapped(pixels, image_->bytes_per_line, y, u, v, yStride, uvStride, map_);
        // The texts go through the same column and row tables as the picture, so they shrink and
        // are cropped together with it.
        for (int i = 0; i < TextSlots::kSlots; ++i) {
            const TextSlot& s = slots[i];
            if (s.text.empty() || !raster_) continue;
            const int top = s.bottom == 1 ? height_ - s.y : s.y;
            BlendMaskMapped(cached_[i].mask, s.colour, s.x, top, pixels, image_->bytes_per_line, map_.lumaX,
                            map_.lumaY);
        }
    } else {
        Scale(work_.data(), stride, source, mirror_ == 1, pixels, image_->bytes_per_line, dstWidth, dstHeight);
    }
    // Tells RedrawLocked which picture is left, the window-sized image or work_, and how to cut it
    // out again.
    lastScaled_ = scaled;
    lastSource_ = source;
    lastMirror_ = mirror_ == 1;
    const int result = PutImage(dstWidth, dstHeight);
    drawn_ = result == 0;
    return result;
}

// Null or a rectangle that fails the checks switches back to the whole frame; an earlier rectangle
// does not stay in force. The frame size must be set first, as the edges are checked against it.
void CDirectDraw::SetPlayRect(const VIDRENDER_Rect* rect) {
    std::lock_guard lock(playMu_);
    playEnabled_ = false;
    if (!rect) return;
    if (rect->left < 0 || rect->left > width_ - 1 || rect->right < 0 || rect->right > width_ - 1 ||
        rect->top < 0 || rect->top > height_ - 1 || rect->bottom < 0 || rect->bottom > height_ - 1)
        return;
    if (rect->left >= rect->right || rect->top >= rect->bottom) return;
    play_ = {rect->left, rect->top, rect->right, rect->bottom};
    playEnabled_ = true;
}

// While a display callback is set, Draw makes the frame-sized picture even for a small window,
// because the callback draws in frame coordinates.
void CDirectDraw::SetDisplayCallback(void* user, VIDRENDER_DisplayCB callback) {
    std::lock_guard lock(callbackMu_);
    displayUser_ = user;
    displayCb_ = callback;
}

void CDirectDraw::SetDecodeCallback(void* user, VIDRENDER_DecodeCB callback) {
    std::lock_guard lock(callbackMu_);
    decodeUser_ = user;
    decodeCb_ = callback;
    // The surface copy exists only for a registered callback.
    if (!decodeCb_ || !decodeUser_) std::vector<uint8_t>().swap(surface_);
}

}  // namespace vidrender
