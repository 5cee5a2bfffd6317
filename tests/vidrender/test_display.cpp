// Drawing into real X windows (run under Xvfb): each displayer draws a known frame
// and the window's pixels, read back with XGetImage, must match the conversion.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vidrender/gl_renderer.h"
#include "vidrender/vidrender.h"
#include "vidrender/yuv_convert.h"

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

struct Frame {
    std::vector<uint8_t> y, u, v;
    Frame(uint8_t fillU = 0, bool randomChroma = true) : y(W * H), u(W * H / 4), v(W * H / 4) {
        std::mt19937 rng(3);
        for (auto& b : y) b = static_cast<uint8_t>(16 + rng() % 220);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = randomChroma ? static_cast<uint8_t>(rng()) : fillU;
            v[i] = randomChroma ? static_cast<uint8_t>(rng()) : fillU;
        }
    }
    // The expected colour of source luma (lx, ly) with chroma (cx, cy).
    vidrender::Bgr At(int lx, int ly, int cx, int cy) const {
        return vidrender::ConvertPixel(y[ly * W + lx], u[cy * (W / 2) + cx], v[cy * (W / 2) + cx]);
    }
};

// One connection held for the whole run: an X server started without -noreset resets
// when its last client leaves, and refuses connections meanwhile.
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

class Display : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) GTEST_SKIP() << "X display cannot be opened";
        // Xvfb's OpenGL runs in software, which alone would choose the X image path.
        setenv("FLEETDESK_VIDRENDER_FORCE_GL", "1", 1);
    }
    void TearDown() override {
        PinLoadedModules();
        if (dpy_) {
            if (win_) XDestroyWindow(dpy_, win_);
            XCloseDisplay(dpy_);
        }
    }
    Window MakeWindow(int w, int h) {
        win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, w, h, 0, 0, 0);
        XSelectInput(dpy_, win_, StructureNotifyMask);
        XCompositeRedirectWindow(dpy_, win_, CompositeRedirectManual);
        XMapWindow(dpy_, win_);
        XEvent e;
        do XNextEvent(dpy_, &e);
        while (e.type != MapNotify);
        XSync(dpy_, False);
        return win_;
    }
    // The window's pixel as blue, green, red.
    std::vector<uint8_t> Grab(int w, int h) {
        XSync(dpy_, False);
        XImage* img = XGetImage(dpy_, win_, 0, 0, w, h, AllPlanes, ZPixmap);
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                uint8_t* o = &out[(y * w + x) * 3];
                o[0] = p & 0xFF;
                o[1] = (p >> 8) & 0xFF;
                o[2] = (p >> 16) & 0xFF;
            }
        XDestroyImage(img);
        return out;
    }
    VIDRENDER_DrawHandle Open(bool software, int plain = 0, int winWidth = W, int winHeight = H) {
        VIDRENDER_SetDdrawMode(software ? 1 : 0);
        VIDRENDER_DrawHandle h = 0;
        EXPECT_EQ(VIDRENDER_DWOpenDraw(&h), 0);
        EXPECT_EQ(VIDRENDER_DWSetHwnd(h, MakeWindow(winWidth, winHeight)), 0);
        EXPECT_EQ(VIDRENDER_DWInitDraw(h, W, H, plain), 0);
        return h;
    }
    static int Draw(VIDRENDER_DrawHandle h, const Frame& f) {
        const int r = VIDRENDER_DWDrawYUV420(h, f.y.data(), W, f.u.data(), f.v.data(), W / 2, 0, 0, 0);
        PinLoadedModules();
        return r;
    }
    // Counts pixels further than `tol` from the expectation given by `expect(x, y)`.
    template <typename F>
    int Mismatches(const std::vector<uint8_t>& px, int w, int h, F expect, int tol = 2) {
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const vidrender::Bgr e = expect(x, y);
                const uint8_t* p = &px[(y * w + x) * 3];
                if (std::abs(p[0] - e.b) > tol || std::abs(p[1] - e.g) > tol || std::abs(p[2] - e.r) > tol)
                    ++bad;
            }
        return bad;
    }

    ::Display* dpy_ = nullptr;
    Window win_ = 0;
};

struct MirrorCase {
    bool software;
    int mode;
};

class DisplayMirror : public Display, public testing::WithParamInterface<MirrorCase> {};

// Both kinds, every mirror mode: mode 1 mirrors left to right; mode 2 turns the
// picture on the accelerated kind and draws unmirrored on the software kind.
TEST_P(DisplayMirror, FrameMatchesConversion) {
    const auto c = GetParam();
    VIDRENDER_Initialize();
    const VIDRENDER_DrawHandle h = Open(c.software);
    if (!c.software && VIDRENDER_DWSetMosaics(h, 0, 0, 0, 0) != 1) FAIL() << "not the accelerated kind";
    VIDRENDER_DWSetMirrorMode(h, c.mode);
    const Frame f;
    ASSERT_EQ(Draw(h, f), 0);
    const auto px = Grab(W, H);
    const bool mx = c.mode == 1 || (c.mode == 2 && !c.software);
    const bool my = c.mode == 2 && !c.software;
    EXPECT_EQ(Mismatches(px, W, H,
                         [&](int x, int y) {
                             const int sx = mx ? W - 1 - x : x, sy = my ? H - 1 - y : y;
                             const int cx = mx ? W / 2 - 1 - x / 2 : x / 2, cy = my ? H / 2 - 1 - y / 2 : y / 2;
                             return f.At(sx, sy, cx, cy);
                         }),
              0);
    EXPECT_EQ(VIDRENDER_DWCloseDraw(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisplayMirror,
                         testing::Values(MirrorCase{false, 0}, MirrorCase{false, 1}, MirrorCase{false, 2},
                                         MirrorCase{true, 0}, MirrorCase{true, 1}, MirrorCase{true, 2}));

TEST_F(Display, AcceleratedZoomReplicatesPixels) {
    VIDRENDER_Initialize();
    const VIDRENDER_DrawHandle h = Open(false);
    EXPECT_EQ(VIDRENDER_DWSetZoom(h, 500, 500, 2), 0);  // origin 250,250: source 80..240 x 60..180
    const Frame f;
    ASSERT_EQ(Draw(h, f), 0);
    const auto px = Grab(W, H);
    EXPECT_EQ(Mismatches(px, W, H,
                         [&](int x, int y) { return f.At(80 + x / 2, 60 + y / 2, 40 + x / 4, 30 + y / 4); }),
              0);
    VIDRENDER_DWCloseDraw(h);
}

TEST_F(Display, AcceleratedMosaicPixelatesLuminance) {
    VIDRENDER_Initialize();
    const VIDRENDER_DrawHandle h = Open(false);
    ASSERT_EQ(VIDRENDER_DWSetMosaics(h, 0, 0, 500, 500), 0);  // pixels 0..160 x 0..120
    ASSERT_EQ(VIDRENDER_DWUpdateMosaics(h, 1), 0);
    ASSERT_EQ(VIDRENDER_DWSetRClickPt(h, 900, 900), 1);
    const Frame f(128, false);
    ASSERT_EQ(Draw(h, f), 0);
    const auto px = Grab(W, H);
    EXPECT_EQ(Mismatches(px, W, H,
                         [&](int x, int y) {
                             const bool in = x < 160 && y < 120;
                             return in ? f.At(16 * (x / 16), 16 * (y / 16), 0, 0) : f.At(x, y, 0, 0);
                         }),
              0);
    // Selecting and removing it gives the plain picture back.
    ASSERT_EQ(VIDRENDER_DWSetRClickPt(h, 100, 100), 0);
    ASSERT_EQ(VIDRENDER_DWUpdateMosaics(h, 0), 0);
    ASSERT_EQ(Draw(h, f), 0);
    EXPECT_EQ(Mismatches(Grab(W, H), W, H, [&](int x, int y) { return f.At(x, y, 0, 0); }), 0);
    VIDRENDER_DWCloseDraw(h);
}

// Texts of either kind: drawn in the slot's colour at the slot's place; a bottom
// flag of 1 counts y up from the bottom edge.
TEST_F(Display, TextSlotsDrawInPlace) {
    for (bool software : {false, true}) {
        SCOPED_TRACE(software ? "software" : "accelerated");
        VIDRENDER_Initialize();
        const VIDRENDER_DrawHandle h = Open(software);
        const Frame black(128, false);
        Frame f = black;
        std::fill(f.y.begin(), f.y.end(), 16);  // black picture
        VIDRENDER_DWSetOSDText(h, 0, "HELLO", 10, 10, 0, 0x0000FF);   // red, top
        VIDRENDER_DWSetOSDText(h, 3, "W\nW", 100, 60, 1, 0x00FF00);   // green, from the bottom
        ASSERT_EQ(Draw(h, f), 0);
        auto px = Grab(W, H);
        int redTop = H, redBottom = -1, greenTop = H, greenBottom = -1, other = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = &px[(y * W + x) * 3];
                if (p[2] > 200 && p[1] < 50 && p[0] < 50) {
                    redTop = std::min(redTop, y);
                    redBottom = std::max(redBottom, y);
                    if (x < 10) ++other;
                } else if (p[1] > 200 && p[2] < 50 && p[0] < 50) {
                    greenTop = std::min(greenTop, y);
                    greenBottom = std::max(greenBottom, y);
                    if (x < 100) ++other;
                } else if (p[0] + p[1] + p[2] > 30) {
                    ++other;
                }
            }
        EXPECT_EQ(other, 0);
        EXPECT_GE(redTop, 10);
        EXPECT_LT(redBottom, 60);
        EXPECT_GE(greenTop, H - 60);
        // two lines: the second one text height lower
        EXPECT_GT(greenBottom - greenTop, 10);
        // An empty text switches a slot off.
        VIDRENDER_DWSetOSDText(h, 0, "", 0, 0, 0, 0);
        VIDRENDER_DWSetOSDText(h, 3, "", 0, 0, 0, 0);
        ASSERT_EQ(Draw(h, f), 0);
        px = Grab(W, H);
        int lit = 0;
        for (uint8_t b : px) lit += b > 30;
        EXPECT_EQ(lit, 0);
        VIDRENDER_DWCloseDraw(h);
    }
}

TEST_F(Display, SoftwarePlainPathPlayRectAndCallbacks) {
    VIDRENDER_Initialize();
    const VIDRENDER_DrawHandle h = Open(true, 1);  // plain images, drawn 2 pixels smaller
    struct Seen {
        int decodes = 0, displays = 0, format = 0, size = 0;
    } seen;
    VIDRENDER_DWSetDecCB(h, nullptr, [](uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, void* u) {
        ++static_cast<Seen*>(u)->decodes;
    });  // user pointer null: never called
    VIDRENDER_DWSetDisplayCB(h, &seen,
                             [](int32_t, void*, int32_t, int32_t, int32_t, int32_t, int32_t dw, int32_t dh,
                                int32_t, void* u) {
                                 auto* s = static_cast<Seen*>(u);
                                 ++s->displays;
                                 s->size = dw * 10000 + dh;
                             });
    const Frame f;
    ASSERT_EQ(Draw(h, f), 0);
    EXPECT_EQ(seen.decodes, 0);
    EXPECT_EQ(seen.displays, 1);
    EXPECT_EQ(seen.size, (W - 2) * 10000 + (H - 2));
    auto px = Grab(W, H);
    int bad = 0;
    for (int y = 0; y < H - 2; ++y)
        for (int x = 0; x < W - 2; ++x) {
            const int sx = x * W / (W - 2), sy = y * H / (H - 2);
            const auto e = f.At(sx, sy, sx / 2, sy / 2);
            const uint8_t* p = &px[(y * W + x) * 3];
            bad += std::abs(p[0] - e.b) > 2 || std::abs(p[2] - e.r) > 2;
        }
    EXPECT_EQ(bad, 0);

    // A play rectangle reaching the frame width is refused: the whole frame shows.
    const VIDRENDER_Rect tooWide{0, 0, W, H - 1};
    VIDRENDER_DWSetPlayRect(h, &tooWide);
    ASSERT_EQ(Draw(h, f), 0);
    EXPECT_EQ(Grab(W, H), px);
    const VIDRENDER_Rect quarter{0, 0, W / 2, H / 2};
    VIDRENDER_DWSetPlayRect(h, &quarter);
    ASSERT_EQ(Draw(h, f), 0);
    px = Grab(W, H);
    bad = 0;
    for (int y = 0; y < H - 2; ++y)
        for (int x = 0; x < W - 2; ++x) {
            const int sx = x * (W / 2) / (W - 2), sy = y * (H / 2) / (H - 2);
            const auto e = f.At(sx, sy, sx / 2, sy / 2);
            const uint8_t* p = &px[(y * W + x) * 3];
            bad += std::abs(p[0] - e.b) > 2 || std::abs(p[2] - e.r) > 2;
        }
    EXPECT_EQ(bad, 0);
    // Hidden through the rectangle form: nothing drawn.
    VIDRENDER_DWSetHwndEx(h, win_, nullptr, 0);
    EXPECT_EQ(Draw(h, f), -1);
    VIDRENDER_DWCloseDraw(h);
}

// The decode callback sees each frame as one YV12 surface (Y, then V, then U) while it
// is registered, and nothing once it is removed; a small window (scaled drawing) does
// not change what it sees.
TEST_F(Display, DecodeCallbackSeesTheSurfaceOnlyWhileRegistered) {
    VIDRENDER_Initialize();
    const VIDRENDER_DrawHandle h = Open(true, 0, W / 3, H / 3);
    struct Seen {
        int calls = 0, size = 0, width = 0, height = 0, format = 0;
        std::vector<uint8_t> surface;
    } seen;
    const auto callback = [](uint8_t* surface, int32_t size, int32_t width, int32_t height, int32_t,
                             int32_t format, void* user) {
        auto* s = static_cast<Seen*>(user);
        ++s->calls;
        s->size = size;
        s->width = width;
        s->height = height;
        s->format = format;
        s->surface.assign(surface, surface + size * 3 / 2);
    };
    VIDRENDER_DWSetDecCB(h, &seen, callback);
    const Frame f;
    ASSERT_EQ(Draw(h, f), 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.size, W * H);
    EXPECT_EQ(seen.width, W);
    EXPECT_EQ(seen.height, H);
    EXPECT_EQ(seen.format, 3);
    std::vector<uint8_t> want = f.y;
    want.insert(want.end(), f.v.begin(), f.v.end());
    want.insert(want.end(), f.u.begin(), f.u.end());
    EXPECT_EQ(seen.surface, want);
    VIDRENDER_DWSetDecCB(h, nullptr, nullptr);
    ASSERT_EQ(Draw(h, f), 0);
    EXPECT_EQ(seen.calls, 1);
    VIDRENDER_DWCloseDraw(h);
}

// Windows smaller than the frame: the picture is converted at the window's size. On
// the software kind it shows what the frame-sized picture scaled to the window showed
// (the same handle drawing with a display callback, which needs the frame-sized
// picture), mirror, play rectangle and texts included.
TEST_F(Display, SoftwareSmallWindowShowsTheScaledFrame) {
    constexpr int ww = 150, wh = 100;
    VIDRENDER_Initialize();
    const VIDRENDER_DrawHandle h = Open(true, 0, ww, wh);
    const Frame f;
    VIDRENDER_DWSetOSDText(h, 1, "CH1", 200, 30, 1, 0x0000FF);
    const VIDRENDER_Rect play{40, 30, 200, 150};
    for (const bool withPlayRect : {false, true}) {
        for (const int mirror : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "mirror " << mirror << (withPlayRect ? ", play rectangle" : ""));
            VIDRENDER_DWSetPlayRect(h, withPlayRect ? &play : nullptr);
            VIDRENDER_DWSetMirrorMode(h, mirror);
            VIDRENDER_DWSetDisplayCB(h, nullptr, nullptr);
            ASSERT_EQ(Draw(h, f), 0);
            const auto scaled = Grab(ww, wh);
            // outside the text the pixels are the frame's own samples
            const int l = withPlayRect ? play.left : 0, t = withPlayRect ? play.top : 0;
            const int r = withPlayRect ? play.right : W, b = withPlayRect ? play.bottom : H;
            int bad = 0, text = 0;
            for (int y = 0; y < wh; ++y)
                for (int x = 0; x < ww; ++x) {
                    const int ox = x * (r - l) / ww, sy = t + y * (b - t) / wh;
                    const int sx = mirror == 1 ? r - 1 - ox : l + ox;
                    const auto e = f.At(sx, sy, sx / 2, sy / 2);
                    const uint8_t* p = &scaled[(y * ww + x) * 3];
                    const bool inText = sx >= 200 && sy >= H - 30 && sy < H;
                    if (inText) text += p[2] > 200 && p[1] < 50 && p[0] < 50;
                    else bad += p[0] != e.b || p[1] != e.g || p[2] != e.r;
                }
            EXPECT_EQ(bad, 0);
            if (!withPlayRect) {
                EXPECT_GT(text, 0) << "the text is drawn scaled with the picture";
            }
            // the full-size picture scaled afterwards looks the same
            VIDRENDER_DWSetDisplayCB(h, nullptr, [](int32_t, void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                    int32_t, int32_t, void*) {});
            ASSERT_EQ(Draw(h, f), 0);
            EXPECT_EQ(Grab(ww, wh), scaled);
        }
    }
    VIDRENDER_DWCloseDraw(h);
}

// A video window's surface is made at a default size and gets its own when it shows,
// which may come after the displayer was given the window and before its first frame:
// every later frame fills the new size, on both kinds, without an adjust call.
TEST_F(Display, WindowResizedBeforeTheFirstFrameIsDrawnAtItsNewSize) {
    constexpr int ww = 200, wh = 150;
    VIDRENDER_Initialize();
    const Frame f;
    for (const bool software : {true, false}) {
        SCOPED_TRACE(software ? "software" : "accelerated");
        VIDRENDER_SetDdrawMode(software ? 1 : 0);
        VIDRENDER_DrawHandle h = 0;
        ASSERT_EQ(VIDRENDER_DWOpenDraw(&h), 0);
        ASSERT_EQ(VIDRENDER_DWSetHwnd(h, MakeWindow(100, 30)), 0);
        XResizeWindow(dpy_, win_, ww, wh);  // by the window's owner, as a layout does
        XSync(dpy_, False);
        ASSERT_EQ(VIDRENDER_DWInitDraw(h, W, H, 0), 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(Draw(h, f), 0);
        const auto px = Grab(ww, wh);
        // outside the old 100 x 30 corner: the frame's samples, scaled to the new size
        int picture = 0, outside = 0;
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x) {
                if (x < 100 && y < 30) continue;
                ++outside;
                const int sx = x * W / ww, sy = y * H / wh;
                const auto e = f.At(sx, sy, sx / 2, sy / 2);
                const uint8_t* p = &px[(y * ww + x) * 3];
                picture += std::abs(p[0] - e.b) <= 8 && std::abs(p[1] - e.g) <= 8 && std::abs(p[2] - e.r) <= 8;
            }
        EXPECT_GT(picture * 10, outside * 9) << picture << " of " << outside << " pixels show the frame";
        VIDRENDER_DWCloseDraw(h);
        XDestroyWindow(dpy_, win_);
        win_ = 0;
    }
}

// The accelerated kind in a window smaller than the frame: the picture made on the
// processor matches the shader's rules, mirrored, zoomed and with a mosaic.
TEST_F(Display, AcceleratedSmallWindowKeepsMirrorZoomAndMosaics) {
    constexpr int ww = 160, wh = 120;  // picture pixel = twice the window pixel
    VIDRENDER_Initialize();
    const VIDRENDER_DrawHandle h = Open(false, 0, ww, wh);
    ASSERT_EQ(VIDRENDER_DWSetMosaics(h, 0, 0, 0, 0), 1) << "not the accelerated kind";
    const Frame f;
    auto check = [&](auto sample) {
        ASSERT_EQ(Draw(h, f), 0);
        const auto px = Grab(ww, wh);
        EXPECT_EQ(Mismatches(px, ww, wh,
                             [&](int x, int y) {
                                 const auto s = sample(x, y);
                                 return f.At(s[0], s[1], s[2], s[3]);
                             },
                             0),
                  0);
    };
    {
        SCOPED_TRACE("plain");
        check([](int x, int y) { return std::array{2 * x, 2 * y, x, y}; });
    }
    {
        SCOPED_TRACE("turned");
        VIDRENDER_DWSetMirrorMode(h, 2);
        check([](int x, int y) { return std::array{W - 1 - 2 * x, H - 1 - 2 * y, W / 2 - 1 - x, H / 2 - 1 - y}; });
    }
    {
        SCOPED_TRACE("unknown mirror mode keeps the picture");
        VIDRENDER_DWSetMirrorMode(h, 7);
        check([](int x, int y) { return std::array{W - 1 - 2 * x, H - 1 - 2 * y, W / 2 - 1 - x, H / 2 - 1 - y}; });
    }
    {
        SCOPED_TRACE("zoomed, mirrored");
        VIDRENDER_DWSetMirrorMode(h, 1);
        VIDRENDER_DWSetZoom(h, 500, 500, 2);  // origin 250,250: source 80..240 x 60..180
        check([](int x, int y) { return std::array{239 - x, 60 + y, 119 - x / 2, 30 + y / 2}; });
        VIDRENDER_DWSetZoom(h, 0, 0, 1);
    }
    {
        SCOPED_TRACE("mosaic");
        VIDRENDER_DWSetMirrorMode(h, 0);
        ASSERT_EQ(VIDRENDER_DWSetMosaics(h, 0, 0, 500, 500), 0);  // picture 0..160 x 0..120
        ASSERT_EQ(VIDRENDER_DWUpdateMosaics(h, 1), 0);
        check([](int x, int y) {
            const bool in = x < 80 && y < 60;
            return std::array{in ? 16 * (2 * x / 16) : 2 * x, in ? 16 * (2 * y / 16) : 2 * y, x, y};
        });
    }
    VIDRENDER_DWCloseDraw(h);
}

TEST_F(Display, BackEndChoice) {
    // OpenGL running in software counts as no OpenGL, unless the setting forces it.
    const std::string renderer = vidrender::ReadGlRenderer(dpy_);
    ASSERT_FALSE(renderer.empty()) << "no OpenGL context could be made";
    unsetenv("FLEETDESK_VIDRENDER_FORCE_GL");
    VIDRENDER_SetDdrawMode(0);
    VIDRENDER_Initialize();
    EXPECT_EQ(VIDRENDER_IsSupport(), vidrender::IsSoftwareRenderer(renderer) ? 0 : 1) << renderer;
    setenv("FLEETDESK_VIDRENDER_FORCE_GL", "1", 1);
    VIDRENDER_Initialize();
    EXPECT_EQ(VIDRENDER_IsSupport(), 1) << renderer;

    // OpenGL missing: every handle is a software handle.
    setenv("FLEETDESK_VIDRENDER_NO_GL", "1", 1);
    VIDRENDER_SetDdrawMode(0);
    VIDRENDER_Initialize();
    EXPECT_EQ(VIDRENDER_IsSupport(), 0);
    VIDRENDER_DrawHandle h = 0;
    ASSERT_EQ(VIDRENDER_DWOpenDraw(&h), 0);
    EXPECT_EQ(VIDRENDER_DWSetMosaics(h, 0, 0, 10, 10), 1);  // software kind
    EXPECT_EQ(VIDRENDER_SetColorParams(h, 0, 0, 0, 0, 0), 1);
    VIDRENDER_DWCloseDraw(h);

    // OpenGL back: the accelerated kind, unless the settings force software.
    unsetenv("FLEETDESK_VIDRENDER_NO_GL");
    VIDRENDER_Initialize();
    EXPECT_EQ(VIDRENDER_IsSupport(), 1);
    ASSERT_EQ(VIDRENDER_DWOpenDraw(&h), 0);
    EXPECT_EQ(VIDRENDER_DWSetMosaics(h, 0, 0, 10, 10), 0);
    EXPECT_EQ(VIDRENDER_DWSetPlayRect(h, nullptr), 0);  // not offered: 0, nothing changes
    // Initialising with a side of 16 makes nothing: drawing fails and moves later
    // handles to the software kind.
    VIDRENDER_DWSetHwnd(h, MakeWindow(W, H));
    EXPECT_EQ(VIDRENDER_DWInitDraw(h, 16, 16, 0), 0);
    const Frame f;
    EXPECT_EQ(Draw(h, f), 8193);
    EXPECT_EQ(VIDRENDER_IsSupport(), 0);
    VIDRENDER_DWCloseDraw(h);
    EXPECT_EQ(VIDRENDER_DWCloseDraw(h), 1);  // stale

    VIDRENDER_Initialize();
    EXPECT_EQ(VIDRENDER_IsSupport(), 1);
    VIDRENDER_SetDdrawMode(1);
    ASSERT_EQ(VIDRENDER_DWOpenDraw(&h), 0);
    EXPECT_EQ(VIDRENDER_DWSetMosaics(h, 0, 0, 10, 10), 1);
    EXPECT_EQ(VIDRENDER_IsSupport(), 1);
    VIDRENDER_DWCloseDraw(h);
    VIDRENDER_SetDdrawMode(0);
    EXPECT_EQ(VIDRENDER_UnInitialize(), 1);
}

// A window destroyed by its owner while frames still arrive: a failure, no crash.
TEST_F(Display, DestroyedWindowFailsCleanly) {
    for (bool software : {false, true}) {
        SCOPED_TRACE(software ? "software" : "accelerated");
        VIDRENDER_Initialize();
        const VIDRENDER_DrawHandle h = Open(software);
        const Frame f;
        ASSERT_EQ(Draw(h, f), 0);
        XDestroyWindow(dpy_, win_);
        XSync(dpy_, False);
        win_ = 0;
        EXPECT_NE(Draw(h, f), 0);
        VIDRENDER_DWCloseDraw(h);
    }
}

}  // namespace
