// Frames converted straight to a smaller (or larger) picture against the full-size
// conversion followed by nearest-pixel scaling; the renderer names that choose the
// software drawing path.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "vidrender/gl_renderer.h"
#include "vidrender/view_picture.h"
#include "vidrender/yuv_convert.h"

namespace {

struct Planes {
    int w, h, ys, cs;
    std::vector<uint8_t> y, u, v;
    Planes(int width, int height, unsigned seed)
        : w(width), h(height), ys(width + 9), cs(width / 2 + 5), y(ys * height), u(cs * (height / 2)),
          v(cs * (height / 2)) {
        std::mt19937 rng(seed);
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = static_cast<uint8_t>(rng());
    }
};

// The whole frame converted, then the part [left, right) x [top, bottom) scaled to
// dw x dh by picking pixels, as the drawing did before it learned to scale.
std::vector<uint32_t> ConvertThenScale(const Planes& f, int left, int top, int right, int bottom, int dw,
                                       int dh, bool mirrorX, bool mirrorY) {
    std::vector<uint32_t> full(static_cast<size_t>(f.w) * f.h);
    vidrender::Yv12ToBgrx(reinterpret_cast<uint8_t*>(full.data()), f.w * 4, f.y.data(), f.u.data(), f.v.data(),
                          f.ys, f.cs, f.w, f.h);
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y) {
        const int oy = static_cast<int>(int64_t(y) * (bottom - top) / dh);
        const int sy = mirrorY ? bottom - 1 - oy : top + oy;
        for (int x = 0; x < dw; ++x) {
            const int ox = static_cast<int>(int64_t(x) * (right - left) / dw);
            const int sx = mirrorX ? right - 1 - ox : left + ox;
            out[static_cast<size_t>(y) * dw + x] = full[static_cast<size_t>(sy) * f.w + sx];
        }
    }
    return out;
}

// Largest difference of one colour channel between two pictures (the fourth byte must
// be equal).
int MaxChannelStep(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i] >> 24) != (b[i] >> 24)) return 256;
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    }
    return worst;
}

struct ScaleCase {
    const char* name;
    int fw, fh;                     // frame
    int left, top, right, bottom;   // part shown (the play rectangle)
    int dw, dh;                     // picture drawn
    bool mirrorX, mirrorY;
};

const ScaleCase kScaleCases[] = {
    {"720p to a wall window", 1280, 720, 0, 0, 1280, 720, 240, 135, false, false},
    {"720p to a 4x4 window, mirrored", 1280, 720, 0, 0, 1280, 720, 480, 270, true, false},
    {"turned both ways", 320, 240, 0, 0, 320, 240, 150, 100, true, true},
    {"play rectangle", 320, 240, 40, 30, 200, 150, 77, 51, false, false},
    {"play rectangle, mirrored", 320, 240, 40, 30, 200, 150, 77, 51, true, false},
    {"odd play rectangle at the frame edge", 322, 182, 3, 1, 321, 181, 100, 60, true, false},
    {"narrower than one vector step", 64, 48, 0, 0, 64, 48, 13, 9, false, false},
    {"exactly one vector step", 64, 48, 0, 0, 64, 48, 16, 12, true, false},
    {"taller than the frame, narrower", 64, 48, 0, 0, 64, 48, 40, 100, false, false},
    {"larger than the frame", 66, 34, 0, 0, 66, 34, 200, 101, true, false},
};

// Both paths, every case: one pass to the picture's size gives what converting the
// whole frame and scaling gives, within one step per channel.
TEST(ScaledConversion, MatchesFullConversionThenScaling) {
    const bool hasAvx2 = vidrender::UseAvx2(true);
    for (const bool avx2 : {true, false}) {
        if (avx2 && !hasAvx2) continue;
        vidrender::UseAvx2(avx2);
        for (const auto& c : kScaleCases) {
            SCOPED_TRACE(std::string(c.name) + (avx2 ? " (AVX2)" : " (portable)"));
            const Planes f(c.fw, c.fh, static_cast<unsigned>(c.dw * 7 + c.dh));
            vidrender::SampleMap map;
            vidrender::ScaleMap(map, c.fw, c.fh, c.left, c.top, c.right, c.bottom, c.dw, c.dh, c.mirrorX,
                                c.mirrorY);
            ASSERT_EQ(map.width(), c.dw);
            ASSERT_EQ(map.height(), c.dh);
            // padded rows: nothing beyond a row's pixels is written
            const int pad = 3;
            std::vector<uint32_t> padded(static_cast<size_t>(c.dw + pad) * c.dh, 0xABABABABu);
            vidrender::Yv12ToBgrxMapped(reinterpret_cast<uint8_t*>(padded.data()), (c.dw + pad) * 4, f.y.data(),
                                        f.u.data(), f.v.data(), f.ys, f.cs, map);
            std::vector<uint32_t> scaled(static_cast<size_t>(c.dw) * c.dh);
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw + pad; ++x) {
                    const uint32_t p = padded[static_cast<size_t>(y) * (c.dw + pad) + x];
                    if (x < c.dw) scaled[static_cast<size_t>(y) * c.dw + x] = p;
                    else ASSERT_EQ(p, 0xABABABABu) << "written beyond row " << y;
                }
            const auto want = ConvertThenScale(f, c.left, c.top, c.right, c.bottom, c.dw, c.dh, c.mirrorX,
                                               c.mirrorY);
            EXPECT_LE(MaxChannelStep(scaled, want), 1);
        }
    }
    vidrender::UseAvx2(true);
}

// The accelerated displayer's picture made on the processor: the window pixel shows the
// sample its shader would fetch (window -> frame-sized picture -> zoomed source window,
// mirror), and mosaics pixelate only the luminance.
TEST(ScaledConversion, ViewMapFollowsZoomMirrorAndMosaics) {
    const int W = 320, H = 240;
    const Planes f(W, H, 5);
    auto pixel = [&](int lx, int ly, int cx, int cy) {
        const auto e = vidrender::ConvertPixel(f.y[ly * f.ys + lx], f.u[cy * f.cs + cx], f.v[cy * f.cs + cx]);
        return uint32_t(e.b) | uint32_t(e.g) << 8 | uint32_t(e.r) << 16 | 0xFF000000u;
    };
    struct Case {
        const char* name;
        int ww, wh, zoom, mode;
        vidrender::PixelRect source;
        std::vector<vidrender::PixelRect> mosaics;
        // luma and chroma sample of window pixel (x, y): {lx, ly, cx, cy}
        std::array<int, 4> (*expect)(int x, int y);
    };
    const Case cases[] = {
        {"half size", 160, 120, 1, 0, {}, {}, [](int x, int y) { return std::array{2 * x, 2 * y, x, y}; }},
        {"half size, mirrored", 160, 120, 1, 1, {}, {},
         [](int x, int y) { return std::array{W - 1 - 2 * x, 2 * y, W / 2 - 1 - x, y}; }},
        {"half size, turned", 160, 120, 1, 2, {}, {},
         [](int x, int y) { return std::array{W - 1 - 2 * x, H - 1 - 2 * y, W / 2 - 1 - x, H / 2 - 1 - y}; }},
        // zoom 2 around the middle: source 80..240 x 60..180; picture pixel s = 2 * window pixel
        {"zoomed, half size", 160, 120, 2, 0, {80, 60, 240, 180}, {},
         [](int x, int y) { return std::array{80 + x, 60 + y, 40 + x / 2, 30 + y / 2}; }},
        {"zoomed, half size, mirrored", 160, 120, 2, 1, {80, 60, 240, 180}, {},
         [](int x, int y) { return std::array{239 - x, 60 + y, 119 - x / 2, 30 + y / 2}; }},
        // mosaic over picture pixels 0..160 x 0..120: window 0..80 x 0..60
        {"mosaic", 160, 120, 1, 0, {}, {{0, 0, 160, 120}},
         [](int x, int y) {
             const bool in = x < 80 && y < 60;
             return std::array{in ? 16 * (2 * x / 16) : 2 * x, in ? 16 * (2 * y / 16) : 2 * y, x, y};
         }},
        {"mosaic, mirrored", 160, 120, 1, 1, {}, {{0, 0, 160, 120}},
         [](int x, int y) {
             const bool in = x < 80 && y < 60;
             return std::array{in ? W - 1 - 16 * (2 * x / 16) : W - 1 - 2 * x, in ? 16 * (2 * y / 16) : 2 * y,
                               W / 2 - 1 - x, y};
         }},
        // uneven ratio: picture pixel s = x * 320 / 150
        {"uneven ratio", 150, 100, 1, 0, {}, {},
         [](int x, int y) {
             const int sx = x * W / 150, sy = y * H / 100;
             return std::array{sx, sy, sx / 2, sy / 2};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vidrender::ViewParams p;
        p.frameWidth = W;
        p.frameHeight = H;
        p.winWidth = c.ww;
        p.winHeight = c.wh;
        p.zoom = c.zoom;
        p.mode = c.mode;
        p.source = c.source;
        vidrender::SampleMap map;
        vidrender::ViewSampleMap(map, p);
        std::vector<uint32_t> out(static_cast<size_t>(c.ww) * c.wh);
        vidrender::Yv12ToBgrxMapped(reinterpret_cast<uint8_t*>(out.data()), c.ww * 4, f.y.data(), f.u.data(),
                                    f.v.data(), f.ys, f.cs, map);
        vidrender::ViewMosaics(reinterpret_cast<uint8_t*>(out.data()), c.ww * 4, f.y.data(), f.u.data(),
                               f.v.data(), f.ys, f.cs, map, p, c.mosaics);
        int bad = 0;
        for (int y = 0; y < c.wh; ++y)
            for (int x = 0; x < c.ww; ++x) {
                const auto s = c.expect(x, y);
                bad += out[static_cast<size_t>(y) * c.ww + x] != pixel(s[0], s[1], s[2], s[3]);
            }
        EXPECT_EQ(bad, 0);
    }
}

// Renderer names as OpenGL implementations report them: software rasterisers choose
// the X image path, hardware (also hardware whose driver uses LLVM) keeps OpenGL.
TEST(RendererChoice, SoftwareRenderersAreRecognised) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
        {"Gallium 0.4 on softpipe", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"Apple Software Renderer", true},
        {"GDI Generic", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.7, 256 bits) (MESA_LLVMPIPE))", true},
        {"Mesa OffScreen", true},
        {"LLVMPIPE (LLVM 17.0.6, 256 BITS)", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"D3D12 (NVIDIA GeForce RTX 3060)", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
        {"virgl (NVIDIA GeForce RTX 3060)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vidrender::IsSoftwareRenderer(c.renderer), c.software) << '"' << c.renderer << '"';
}

}  // namespace
