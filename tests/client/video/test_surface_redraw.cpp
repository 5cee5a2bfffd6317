// A video window's surface that changes its size between two frames (a paused or
// slow stream, a layout change while nothing arrives): the adjust call the window
// makes after each size change shows the last picture again at the new size, on both
// drawing kinds, from a picture drawn at the frame's size and from one drawn straight
// at a smaller window's size. Run under Xvfb; the window is redirected off screen
// (Composite), so tests side by side on one X server never read each other's pixels.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vidrender/vidrender.h"
#include "vidrender/yuv_convert.h"

// Last: Xlib's macros would change the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

// The OpenGL driver keeps a few allocations for the life of the process; they are not
// ours. The driver modules are kept loaded (below) so these names can match.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa.so\nleak:_dri.so\nleak:libLLVM\nleak:libglapi.so\nleak:libgallium\n";
}

namespace {

constexpr int W = 320, H = 240;

void PinLoadedModules() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// A frame of four flat quadrants; each corner of a window that shows the whole frame
// has its quadrant's colour, a picture cut off or left at an older size does not.
struct Quadrants {
    static constexpr uint8_t kY[4] = {82, 41, 145, 210}, kU[4] = {90, 240, 54, 16}, kV[4] = {240, 110, 34, 146};
    std::vector<uint8_t> y = std::vector<uint8_t>(W * H), u = std::vector<uint8_t>(W * H / 4),
                         v = std::vector<uint8_t>(W * H / 4);
    static int Quadrant(int x, int y, int w, int h) { return (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0); }
    Quadrants() {
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) y[r * W + c] = kY[Quadrant(c, r, W, H)];
        for (int r = 0; r < H / 2; ++r)
            for (int c = 0; c < W / 2; ++c) {
                u[r * (W / 2) + c] = kU[Quadrant(c, r, W / 2, H / 2)];
                v[r * (W / 2) + c] = kV[Quadrant(c, r, W / 2, H / 2)];
            }
    }
    static vidrender::Bgr Colour(int q) { return vidrender::ConvertPixel(kY[q], kU[q], kV[q]); }
};

// One connection held for the whole run: an X server started without -noreset resets
// when its last client leaves.
class KeepServer : public testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("DISPLAY")) display_ = XOpenDisplay(nullptr);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
    }

private:
    ::Display* display_ = nullptr;
};
testing::Environment* const g_keepServer = testing::AddGlobalTestEnvironment(new KeepServer);

struct ResizeCase {
    const char* name;
    bool software;
    int fromWidth, fromHeight;  // the window when the frame is drawn
    int toWidth, toHeight;      // the window afterwards, before any further frame
};

class SurfaceRedraw : public testing::TestWithParam<ResizeCase> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) GTEST_SKIP() << "X display cannot be opened";
        // Xvfb's OpenGL runs in software, which alone would choose the X image path.
        setenv("FLEETDESK_VIDRENDER_FORCE_GL", "1", 1);
        VIDRENDER_Initialize();
    }
    void TearDown() override {
        PinLoadedModules();
        if (dpy_) {
            if (win_) XDestroyWindow(dpy_, win_);
            XCloseDisplay(dpy_);
        }
    }
    void MakeWindow(int w, int h) {
        win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, unsigned(w), unsigned(h), 0, 0, 0);
        XSelectInput(dpy_, win_, StructureNotifyMask);
        XCompositeRedirectWindow(dpy_, win_, CompositeRedirectManual);
        XMapWindow(dpy_, win_);
        XEvent e;
        do XNextEvent(dpy_, &e);
        while (e.type != MapNotify);
        XSync(dpy_, False);
    }
    // Pixels away from the corners by a tenth of the window that do not have their
    // quadrant's colour (of 4 x 9 looked at).
    int WrongCorners(int w, int h) {
        XSync(dpy_, False);
        XImage* img = XGetImage(dpy_, win_, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!img) return 36;
        int wrong = 0;
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < 9; ++i) {
                const int x = (q & 1) ? w - 1 - w / 10 - i % 3 : w / 10 + i % 3;
                const int y = (q & 2) ? h - 1 - h / 10 - i / 3 : h / 10 + i / 3;
                const unsigned long p = XGetPixel(img, x, y);
                const vidrender::Bgr e = Quadrants::Colour(q);
                wrong += std::abs(int(p & 0xFF) - e.b) > 8 || std::abs(int((p >> 8) & 0xFF) - e.g) > 8 ||
                         std::abs(int((p >> 16) & 0xFF) - e.r) > 8;
            }
        XDestroyImage(img);
        return wrong;
    }

    ::Display* dpy_ = nullptr;
    Window win_ = 0;
};

TEST_P(SurfaceRedraw, AdjustShowsTheLastPictureAtTheNewSize) {
    const ResizeCase& c = GetParam();
    const Quadrants f;
    VIDRENDER_SetDdrawMode(c.software ? 1 : 0);
    VIDRENDER_DrawHandle h = 0;
    ASSERT_EQ(VIDRENDER_DWOpenDraw(&h), 0);
    MakeWindow(c.fromWidth, c.fromHeight);
    ASSERT_EQ(VIDRENDER_DWSetHwnd(h, win_), 0);
    ASSERT_EQ(VIDRENDER_DWInitDraw(h, W, H, 0), 0);
    ASSERT_EQ(VIDRENDER_DWDrawYUV420(h, f.y.data(), W, f.u.data(), f.v.data(), W / 2, 0, 0, 0), 0);
    PinLoadedModules();
    ASSERT_EQ(WrongCorners(c.fromWidth, c.fromHeight), 0) << "the frame as drawn";

    // The window's owner resizes it (as a layout does) and tells the displayer; no
    // frame follows.
    XResizeWindow(dpy_, win_, unsigned(c.toWidth), unsigned(c.toHeight));
    XSync(dpy_, False);
    ASSERT_EQ(VIDRENDER_DWAdjustedWnd(h), 0);
    EXPECT_EQ(WrongCorners(c.toWidth, c.toHeight), 0);

    // Adjusting again at the same size, and the next frame, keep the picture whole.
    ASSERT_EQ(VIDRENDER_DWAdjustedWnd(h), 0);
    EXPECT_EQ(WrongCorners(c.toWidth, c.toHeight), 0);
    ASSERT_EQ(VIDRENDER_DWDrawYUV420(h, f.y.data(), W, f.u.data(), f.v.data(), W / 2, 0, 0, 0), 0);
    EXPECT_EQ(WrongCorners(c.toWidth, c.toHeight), 0);
    VIDRENDER_DWCloseDraw(h);
}

// Frame 320 x 240: windows at least that large get the frame-sized picture scaled,
// smaller ones a picture made at their own size.
const ResizeCase kCases[] = {
    {"SoftwareFrameSizedGrows", true, 400, 300, 640, 480},
    {"SoftwareFrameSizedShrinks", true, 400, 300, 200, 150},
    {"SoftwareWindowSizedGrows", true, 160, 120, 500, 360},
    {"SoftwareWindowSizedShrinks", true, 300, 200, 120, 90},
    {"AcceleratedFrameSizedGrows", false, 400, 300, 640, 480},
    {"AcceleratedFrameSizedShrinks", false, 400, 300, 200, 150},
    {"AcceleratedWindowSizedGrows", false, 160, 120, 500, 360},
};
INSTANTIATE_TEST_SUITE_P(Kinds, SurfaceRedraw, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ResizeCase>& i) { return std::string(i.param.name); });

}  // namespace
