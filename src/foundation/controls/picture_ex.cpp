/*
 * Loads a picture into a canvas and, for animations, lets a worker thread feed that canvas. A load
 * first clears the old state, then decodes the bytes as GIF frames or as one still picture, and
 * last creates the canvas that Draw requires. Draw hands the worker the shared frames, a canvas
 * copy and the current generation number. Finished frames come back as window messages, and
 * WindowProc takes only those of the current generation, so nothing from an earlier load can
 * appear.
 */
#include "foundation/controls/picture_ex.h"

#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include <fstream>
#include <iterator>

#include "foundation/controls/gif_blocks.h"
#include "port/winmsg.h"

namespace fdui {
namespace {

QImage DecodeBytes(const uint8_t* data, size_t size, const char* format = nullptr) {
    // QImage::fromData is given an int length, so a larger block is refused rather than narrowed.
    if (size > size_t(INT32_MAX)) return {};
    QImage img = QImage::fromData(data, int(size), format);
    if (img.isNull()) return img;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

portui::COLORREF ButtonFace() {
    return portui::FromQColor(QApplication::palette().color(QPalette::Button));
}

}  // namespace

CPictureEx::CPictureEx() = default;

// Destroying a std::thread that is still joinable ends the program, so the worker is joined here.
CPictureEx::~CPictureEx() { Stop(); }

// A delay of 4 waits 100 ms, while 5 waits 50 ms; the -1 of a frame without a delay also gives 100
// ms.
int CPictureEx::FrameWaitMs(int delay) { return delay < 5 ? 100 : delay * 10; }

void CPictureEx::PreSubclassWindow() { ModifyStyle(0x1F, portui::SS_OWNERDRAW); }

int CPictureEx::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return 0;
    return LoadMemory(bytes.data(), bytes.size());
}

int CPictureEx::LoadMemory(const void* bytes, size_t size) {
    // Clearing before the argument check means that a failed load, even with null or empty input,
    // leaves the control empty instead of showing the old picture.
    Clear();
    if (!bytes || size == 0) return 0;
    const auto* data = static_cast<const uint8_t*>(bytes);
    dataSize_ = size;
    bool ok = IsGifSignature(data, size) ? LoadGif(data, size) : LoadStill(data, size);
    if (!ok) {
        Clear();
        return 0;
    }
    if (!CreateCanvas()) {
        Clear();
        return 0;
    }
    return 1;
}

bool CPictureEx::LoadStill(const uint8_t* data, size_t size) {
    still_ = DecodeBytes(data, size);
    if (still_.isNull()) return false;
    width_ = still_.width();
    height_ = still_.height();
    return true;
}

bool CPictureEx::LoadGif(const uint8_t* data, size_t size) {
    isGif_ = true;
    GifScreen screen;
    if (!ReadGifScreen(data, size, &screen)) return false;
    width_ = screen.width;
    height_ = screen.height;
    const int count = CountGifFrames(data, size, screen);
    if (count <= 0) return false;
    // A single image is decoded from the whole file, and the size is then taken from the decoded
    // picture. frames_ stays null, so Draw treats it as a still although isGif_ is true.
    if (count == 1) return LoadStill(data, size);
    auto frames = std::make_shared<Frames>();
    size_t pos = screen.blocksStart;
    GifFrameBytes bytes;
    while (ExtractGifFrame(data, size, screen, pos, &bytes)) {
        QImage whole = DecodeBytes(bytes.gif.data(), bytes.gif.size(), "GIF");
        if (whole.isNull()) continue;  // a frame that does not decode is left out
        Frame f;
        f.left = bytes.left;
        f.top = bytes.top;
        f.width = bytes.width;
        f.height = bytes.height;
        f.delay = bytes.delay;
        f.disposal = bytes.disposal;
        // the decoder places the frame on the logical screen; keep the frame's own part
        f.picture = whole.copy(QRect(f.left, f.top, f.width, f.height));
        frames->push_back(std::move(f));
    }
    if (frames->empty()) return false;
    frames_ = std::move(frames);
    return true;
}

bool CPictureEx::CreateCanvas() {
    if (width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384) return false;
    if (GetSafeHwnd()) {
        const QRect r = GetWindowRect();
        // The control keeps its top left corner and takes the picture's size; the screen position
        // is first converted to the parent's coordinates.
        const QPoint topLeft = GetParent() ? GetParent()->ScreenToClient(r.topLeft()) : r.topLeft();
        MoveWindow(topLeft.x(), topLeft.y(), width_, height_, portui::TRUE);
    }
    canvas_ = QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
    if (canvas_.isNull()) return false;
    background_ = ButtonFace();
    canvas_.fill(QApplication::palette().color(QPalette::Base));
    canvasReady_ = true;
    return true;
}

int CPictureEx::Draw() {
    if (!canvasReady_) return 0;
    if (frames_ && frames_->size() > 1) {
        if (running_) return 0;
        Stop();  // a worker that ended by itself is joined before the next one
        stopRequested_ = false;
        stopEvent_.Reset();
        running_ = true;
        // The generation is passed by value, so each frame this worker posts carries the number of
        // the load it was started for.
        worker_ = std::thread(&CPictureEx::Run, this, frames_, canvas_, generation_.load());
        return 0;
    }
    if (still_.isNull()) return 0;
    {
        QPainter p(&canvas_);
        p.drawImage(QRect(0, 0, width_, height_), still_);
    }
    ++framesShown_;
    if (GetSafeHwnd()) Invalidate(portui::FALSE);
    return 1;
}

// The flag is set before the event so that a woken worker finds the request. Both are reset only
// after the join; reset earlier, the worker could miss the request and the join would not return.
void CPictureEx::Stop() {
    running_ = false;
    stopRequested_ = true;
    stopEvent_.Set();
    if (worker_.joinable()) worker_.join();
    stopEvent_.Reset();
    stopRequested_ = false;
}

void CPictureEx::SetBackground(portui::COLORREF color) {
    if (!canvasReady_) return;
    background_ = color;
    // This changes the control's canvas only. A running worker has its own and picks up the colour
    // at its next disposal or when the loop starts over.
    canvas_.fill(portui::ToQColor(color));
}

void CPictureEx::Clear() {
    Stop();
    ++generation_;  // frames still queued for the window are dropped
    still_ = QImage();
    frames_.reset();
    canvas_ = QImage();
    source_ = QRect();
    width_ = height_ = 0;
    background_ = 0xFFFFFF;
    dataSize_ = 0;
    isGif_ = false;
    canvasReady_ = false;
    framesShown_ = 0;
}

// Undoes a frame before the next one is drawn: 2 fills its area with the background, 3 puts back
// the saved pixels, and other values leave it in place. Source mode overwrites the area, alpha
// included, where blending would let the old frame show through transparent pixels.
void CPictureEx::Dispose(QImage& canvas, const Frame& f, QImage& saved, portui::COLORREF background) {
    if (f.disposal == 2) {
        QPainter p(&canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(f.left, f.top, f.width, f.height), portui::ToQColor(background));
    } else if (f.disposal == 3 && !saved.isNull()) {
        QPainter p(&canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(f.left, f.top), saved);
        saved = QImage();
    }
}

void CPictureEx::Run(std::shared_ptr<const Frames> frames, QImage canvas, uint64_t generation) {
    // The canvas is this thread's own copy; the window only ever sees finished frames.
    canvas.detach();
    const portui::HWND target = GetSafeHwnd();
    QImage saved;
    size_t index = 0;
    // Nothing is saved yet, so only disposal 2 has an effect here: it fills the first frame's area
    // with the background.
    Dispose(canvas, (*frames)[index], saved, background_.load());
    while (!stopRequested_) {
        const Frame& f = (*frames)[index];
        if (!f.picture.isNull()) {
            // The area must be saved before the frame is drawn over it, as Dispose restores it
            // after the wait.
            if (f.disposal == 3) saved = canvas.copy(QRect(f.left, f.top, f.width, f.height));
            {
                QPainter p(&canvas);
                p.drawImage(QRect(f.left, f.top, f.width, f.height), f.picture);
            }
            auto rec = std::make_unique<FrameRecord>();
            // A deep copy, because the worker goes on painting its own canvas while the message is
            // under way.
            rec->image = canvas.copy();
            rec->generation = generation;
            port::PostRecord(target, WM_PICTURE_FRAME, 0, std::move(rec));
        }
        if (stopRequested_) break;
        stopEvent_.Wait(uint32_t(FrameWaitMs(f.delay)));
        if (stopRequested_) break;
        // Disposal follows the wait but is not posted by itself; its effect is first seen in the
        // next posted frame.
        Dispose(canvas, f, saved, background_.load());
        if (++index >= frames->size()) {
            index = 0;
            // Each further round starts from a plain background, so the last frames do not show
            // through the first.
            canvas.fill(portui::ToQColor(background_.load()));
        }
    }
}

portui::LRESULT CPictureEx::WindowProc(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam) {
    if (message == WM_PICTURE_FRAME) {
        auto rec = port::AdoptRecord<FrameRecord>(lParam);
        if (rec && rec->generation == generation_.load() && canvasReady_) {
            canvas_ = std::move(rec->image);
            ++framesShown_;
            Invalidate(portui::FALSE);
        }
        return 0;
    }
    if (message == portui::WM_CREATE) ModifyStyle(0x1F, portui::SS_OWNERDRAW);
    return portui::CStatic::WindowProc(message, wParam, lParam);
}

void CPictureEx::OnDestroy() {
    // The worker is joined before the base class handles the destruction, so it posts no more
    // frames to this window.
    Stop();
    portui::CStatic::OnDestroy();
}

void CPictureEx::DrawItem(QPainter& dc, portui::UINT) {
    if (canvas_.isNull()) return;
    // Either way the part is drawn unscaled at the top left corner.
    if (source_.width() > 0) {
        dc.drawImage(QPoint(0, 0), canvas_, source_);
    } else {
        dc.drawImage(QPoint(0, 0), canvas_, QRect(0, 0, width_, height_));
    }
}

}  // namespace fdui
