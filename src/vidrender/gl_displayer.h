#pragma once
// D3DDisplayer: the accelerated displayer, on OpenGL (GLX). The three planes of each
// frame become textures; a fragment shader does the mirror, zoom by pixel
// replication, the mosaics (luminance only) and the YUV to RGB conversion with the
// same integer factors as the software converter, and the picture is scaled to the
// window without filtering. A window smaller than the frame instead gets the picture
// made at its own size on the processor by the same rules (view_picture.h) and
// uploaded as one texture, which is far cheaper where OpenGL itself runs in software.
// On-screen texts are rendered with the X server's fonts into masks and drawn over the
// picture in frame coordinates.
//
// Every displayer owns its X connection and GL context; the context is made current
// only for the duration of a call, so the drawing thread may change between frames.
// Drawing and adjusting to the window may come from different threads: one lock keeps
// them apart.
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vidrender/osd_text.h"
#include "vidrender/view_geometry.h"
#include "vidrender/yuv_convert.h"

namespace vidrender {

class D3DDisplayer {
public:
    D3DDisplayer();
    ~D3DDisplayer();
    D3DDisplayer(const D3DDisplayer&) = delete;
    D3DDisplayer& operator=(const D3DDisplayer&) = delete;

    // A non-zero window replaces the remembered one. A width or height of 0 or 16, or
    // the current size, changes nothing else. Otherwise the drawing objects are made
    // for the new size: 0, or 8196 when they cannot be made.
    int Initialise(Window window, int width, int height);
    // Drops the drawing objects; the frame size stays.
    void Release();
    // Reads the window's size again; the last picture is drawn again (from the textures
    // it left) when it was drawn at another size.
    void AdjustWindow();
    bool IsInitialised() const { return initialised_; }
    // 0; 8193 not initialised; 12287 the window could not be drawn into; 1 bad planes.
    int Draw(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
             int vStride);

    void SetText(int slot, const char* text, int x, int y, int bottom, uint32_t colour) {
        texts_.Set(slot, text, x, y, bottom, colour);
    }
    void SetFont(int baseHeight, int baseWidth, const std::string& face);
    void SetMirrorMode(int mode);
    int Zoom(int x, int y, int level);
    int SetMosaic(int left, int top, int right, int bottom);
    int RightClick(int x, int y);
    int UpdateMosaics(int add);
    int DragStart(int start, int x, int y);
    int DragMove(int x, int y);

    ViewGeometry Geometry() const;
    int width() const { return width_; }
    int height() const { return height_; }
    // Writes the last frame given as a 24-bit bitmap file (0, 8194 empty path, 1).
    int SavePicture(const std::string& path, const uint8_t* y, const uint8_t* u,
                    const uint8_t* v) const;

private:
    struct Gl;
    void ReleaseLocked();
    // Reads the configure and destroy events the server has sent by now.
    void FollowWindow();
    // Draws what the textures hold at the window's size and shows it.
    void Present(const ViewGeometry& geometry, int mode, bool scaled, int winWidth, int winHeight);
    int Create();
    void DrawPlanes(const ViewGeometry& geometry, int mode, int winWidth, int winHeight);
    void DrawTexts(int winWidth, int winHeight);

    std::mutex drawMu_;  // the window, the drawing objects and the last picture
    Display* display_ = nullptr;
    Window window_ = 0;
    int winWidth_ = 0, winHeight_ = 0;  // followed through configure events
    bool windowGone_ = false;
    int width_ = 0;
    int height_ = 0;
    bool initialised_ = false;
    std::unique_ptr<Gl> gl_;

    mutable std::mutex geometryMu_;
    ViewGeometry geometry_;
    int lastMode_ = 0;
    bool lastScaled_ = false;
    int drawnWidth_ = 0, drawnHeight_ = 0;  // the window size of the last picture (0: none)
    SampleMap map_;
    std::vector<uint8_t> picture_;

    TextSlots texts_;
    std::string fontFace_ = "Tahoma";
    int fontHeight_ = 20;
    int fontWidth_ = 8;
    std::unique_ptr<TextRaster> raster_;
    YUV2RGB converter_;
};

}  // namespace vidrender
