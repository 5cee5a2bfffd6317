#pragma once
// The animated picture control: a static control that shows a picture file and plays
// animated GIF files on a worker thread of its own. Still pictures (any format Qt reads,
// single-frame GIF) are drawn once; a GIF with more than one image is split into frames,
// each decoded as a small GIF of its own, and the frames are composed in a loop with
// their positions, delays and disposal methods.
//
// The worker composes into an image of its own and posts each finished frame to the
// control, which keeps it as its canvas; the control never shares a canvas with the
// worker. Stop always joins the worker; the frame delays wait on the stop event, so a
// stop ends the wait at once.
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "port/event.h"
#include "port/ui/portui.h"

namespace fdui {

class CPictureEx : public portui::CStatic {
public:
    // A finished frame, posted by the worker (lParam: the frame record).
    static constexpr portui::UINT WM_PICTURE_FRAME = portui::WM_USER + 0x3E51;

    struct Frame {
        QImage picture;  // the frame's own pixels (width x height); null when it did not decode
        int width = 0, height = 0, left = 0, top = 0;
        int delay = -1;   // hundredths of a second, -1 without a graphic control extension
        int disposal = 0;
    };

    CPictureEx();
    ~CPictureEx() override;

    // Reads the whole file and loads it; 0 when it cannot be read or loaded.
    int LoadFile(const std::string& path);
    // Loads a picture or the frames of an animation from the bytes (copied; the caller
    // keeps its block) and makes the canvas; 1 on success, 0 on failure.
    int LoadMemory(const void* bytes, size_t size);
    // Before the canvas exists: 0. Animation: starts the worker and returns 0. Still
    // picture: drawn onto the canvas and repainted, 1 (0 when it cannot be drawn).
    int Draw();
    // Ends the animation; returns when the worker has ended.
    void Stop();
    bool IsPlaying() const { return running_.load(); }
    // Only once a canvas exists: stores the colour and fills the whole canvas with it.
    void SetBackground(portui::COLORREF color);
    portui::COLORREF GetBackground() const { return background_.load(); }
    // Stops, frees the pictures and the canvas and resets every field.
    void Clear();
    // The part of the canvas that painting shows (empty: the whole canvas).
    void SetPaintRect(const QRect& source) { source_ = source; }

    bool IsGif() const { return isGif_; }
    bool IsCanvasReady() const { return canvasReady_; }
    int GetFrameCount() const { return static_cast<int>(frames_ ? frames_->size() : 0); }
    QSize GetPictureSize() const { return QSize(width_, height_); }
    // What painting copies to the screen (tests look at it).
    const QImage& GetCanvas() const { return canvas_; }
    // Frames the control has taken from the worker since the last load.
    int GetFramesShown() const { return framesShown_; }
    // The wait after a frame: delay x 10 ms, or 100 ms for a delay below 5 or none.
    static int FrameWaitMs(int delay);

    void DrawItem(QPainter& dc, portui::UINT itemState) override;
    void OnDestroy() override;
    portui::LRESULT WindowProc(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam) override;
    void PreSubclassWindow() override;

private:
    struct FrameRecord {
        QImage image;
        uint64_t generation = 0;
    };
    using Frames = std::vector<Frame>;

    bool LoadStill(const uint8_t* data, size_t size);
    bool LoadGif(const uint8_t* data, size_t size);
    bool CreateCanvas();
    void Run(std::shared_ptr<const Frames> frames, QImage canvas, uint64_t generation);
    static void Dispose(QImage& canvas, const Frame& f, QImage& saved, portui::COLORREF background);

    QRect source_;
    int width_ = 0, height_ = 0;
    std::atomic<portui::COLORREF> background_{0xFFFFFF};
    size_t dataSize_ = 0;
    bool isGif_ = false;
    bool canvasReady_ = false;
    QImage canvas_;
    QImage still_;
    std::shared_ptr<const Frames> frames_;
    int framesShown_ = 0;

    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    port::Event stopEvent_{true, false};
    std::atomic<uint64_t> generation_{0};
};

}  // namespace fdui
