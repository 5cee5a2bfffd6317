// YV12 to RGB: our converters against libswscale on the same frames, same run.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "vidrender/yuv_convert.h"

namespace {

// One planar 4:2:0 picture and the buffer it is converted into. Each chroma plane has a quarter of
// the luma samples, so 1280x720 gives 921,600 bytes of y and 230,400 each of u and v; width and
// height must be even. out has four bytes per pixel, enough for the 24-bit and the 32-bit output
// alike.
struct Frame {
    int w, h;
    std::vector<uint8_t> y, u, v, out;
    Frame(int width, int height)
        : w(width), h(height), y(width * height), u(width * height / 4), v(width * height / 4),
          out(width * height * 4) {
        // The seed is fixed, so two frames of the same size hold the same bytes and each converter
        // gets equal input.
        std::mt19937 rng(1);
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = static_cast<uint8_t>(rng());
    }
};

// Passes the plain width as the second argument, where Ours32 passes the row length in bytes
// (width * 4).
void Ours24(Frame& f) {
    vidrender::Yv12ToRgb24(f.out.data(), f.w, f.y.data(), f.u.data(), f.v.data(), f.w, f.w / 2, f.w, f.h);
}
void Ours32(Frame& f) {
    vidrender::Yv12ToBgrx(f.out.data(), f.w * 4, f.y.data(), f.u.data(), f.v.data(), f.w, f.w / 2, f.w, f.h);
}

// Runs libswscale at unchanged size, so only the pixel format is converted. The context is made in
// the constructor, outside the timed loops, and freed in the destructor; an object must therefore
// not be copied.
struct Sws {
    SwsContext* ctx;
    explicit Sws(const Frame& f, AVPixelFormat dst)
        : ctx(sws_getContext(f.w, f.h, AV_PIX_FMT_YUV420P, f.w, f.h, dst, SWS_FAST_BILINEAR, nullptr,
                             nullptr, nullptr)) {}
    ~Sws() { sws_freeContext(ctx); }
    void Run(Frame& f, int bpp) {
        const uint8_t* src[3] = {f.y.data(), f.u.data(), f.v.data()};
        // Chroma rows are half as long as luma rows: 1280, 640 and 640 bytes for a 1280 pixel wide
        // frame.
        const int srcStride[3] = {f.w, f.w / 2, f.w / 2};
        uint8_t* dst[1] = {f.out.data()};
        const int dstStride[1] = {f.w * bpp};
        // Starting at row 0 with f.h rows hands over the whole picture as a single slice.
        sws_scale(ctx, src, srcStride, 0, f.h, dst, dstStride);
    }
};

void BM_Ours_BGR24(benchmark::State& s) {
    // The two ranges are the width and height given by Args at registration. Filling the frame
    // happens before the loop and is not timed.
    Frame f(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    for (auto _ : s) Ours24(f);
}
void BM_Swscale_BGR24(benchmark::State& s) {
    Frame f(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    Sws sws(f, AV_PIX_FMT_BGR24);
    for (auto _ : s) sws.Run(f, 3);
}
void BM_Ours_BGRX(benchmark::State& s) {
    Frame f(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    for (auto _ : s) Ours32(f);
}
void BM_Swscale_BGR0(benchmark::State& s) {
    Frame f(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    Sws sws(f, AV_PIX_FMT_BGR0);
    for (auto _ : s) sws.Run(f, 4);
}
// The portable code (what runs where the processor has no AVX2).
void BM_Portable_BGR24(benchmark::State& s) {
    Frame f(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    // The switch outlasts this function, so it is set back after the loop; otherwise benchmarks
    // run later would time the portable code under the wrong name.
    vidrender::UseAvx2(false);
    for (auto _ : s) Ours24(f);
    vidrender::UseAvx2(true);
}
void BM_Portable_BGRX(benchmark::State& s) {
    Frame f(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    vidrender::UseAvx2(false);
    for (auto _ : s) Ours32(f);
    vidrender::UseAvx2(true);
}
// Straight to a window's size (a wall window of 240x135, a 4x4 window of 480x270), as
// the displayers draw a frame into a smaller window.
// Frames are taken in turn from a set larger than the processor's caches, as a wall of
// windows each showing its own stream does.
void BM_Ours_Scaled(benchmark::State& s) {
    std::vector<Frame> frames;
    // Eight 1280x720 frames come to about 11 MB of source planes, eight of 1920x1080 to about 25
    // MB.
    for (int i = 0; i < 8; ++i) frames.emplace_back(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    const int dw = static_cast<int>(s.range(2)), dh = static_cast<int>(s.range(3));
    const int w = frames[0].w, h = frames[0].h;
    vidrender::SampleMap map;
    // The map depends on the sizes alone, so one built before the loop serves all eight frames and
    // its cost stays out of the timing.
    vidrender::ScaleMap(map, w, h, 0, 0, w, h, dw, dh, false, false);
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
    size_t n = 0;
    for (auto _ : s) {
        const Frame& f = frames[n++ % frames.size()];
        vidrender::Yv12ToBgrxMapped(out.data(), dw * 4, f.y.data(), f.u.data(), f.v.data(), w, w / 2, map);
    }
}
void BM_Portable_Scaled(benchmark::State& s) {
    vidrender::UseAvx2(false);
    BM_Ours_Scaled(s);
    vidrender::UseAvx2(true);
}
// libswscale doing the same in one pass (nearest sample), on the same frames.
void BM_Swscale_Scaled(benchmark::State& s) {
    std::vector<Frame> frames;
    for (int i = 0; i < 8; ++i) frames.emplace_back(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    const int w = frames[0].w, h = frames[0].h;
    const int dw = static_cast<int>(s.range(2)), dh = static_cast<int>(s.range(3));
    // Sws is not used here because it keeps the source size and asks for SWS_FAST_BILINEAR.
    SwsContext* ctx = sws_getContext(w, h, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_BGR0, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
    const int srcStride[3] = {w, w / 2, w / 2};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {dw * 4};
    size_t n = 0;
    for (auto _ : s) {
        Frame& f = frames[n++ % frames.size()];
        // The plane pointers change with each frame, while the strides above hold for all of them.
        const uint8_t* src[3] = {f.y.data(), f.u.data(), f.v.data()};
        sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    }
    sws_freeContext(ctx);
}
// Args are source width and height, then window width and height. The 1920x1080 case is run for
// our converter only.
BENCHMARK(BM_Ours_Scaled)->Args({1280, 720, 240, 135})->Args({1280, 720, 480, 270})->Args({1920, 1080, 480, 270});
BENCHMARK(BM_Portable_Scaled)->Args({1280, 720, 240, 135})->Args({1280, 720, 480, 270});
BENCHMARK(BM_Swscale_Scaled)->Args({1280, 720, 240, 135})->Args({1280, 720, 480, 270});
BENCHMARK(BM_Ours_BGR24)->Args({1280, 720})->Args({1920, 1080});
BENCHMARK(BM_Swscale_BGR24)->Args({1280, 720})->Args({1920, 1080});
BENCHMARK(BM_Ours_BGRX)->Args({1280, 720})->Args({1920, 1080});
BENCHMARK(BM_Swscale_BGR0)->Args({1280, 720})->Args({1920, 1080});
BENCHMARK(BM_Portable_BGR24)->Args({1280, 720})->Args({1920, 1080});
BENCHMARK(BM_Portable_BGRX)->Args({1280, 720})->Args({1920, 1080});

// Best time of many runs, in microseconds.
template <typename F>
double Best(F&& f) {
    // The minimum is kept because interruptions and cold caches can only lengthen a run; the start
    // value is larger than any real time.
    double best = 1e30;
    for (int i = 0; i < 200; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv and must come before the benchmarks are run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The UseAvx2 call in the arguments also selects the code that the comparison below measures.
    std::printf("\nratio = our time / libswscale time (below 1: ours is faster)%s\n",
                vidrender::UseAvx2(true) ? "" : "; no AVX2 here: ours is the portable code");
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        Frame f(w, h);
        Sws s24(f, AV_PIX_FMT_BGR24), s32(f, AV_PIX_FMT_BGR0);
        // Both sides convert the same frame into the same buffer, one after the other; 400 us
        // against 800 us would print a ratio of 0.50.
        const double o24 = Best([&] { Ours24(f); }), w24 = Best([&] { s24.Run(f, 3); });
        const double o32 = Best([&] { Ours32(f); }), w32 = Best([&] { s32.Run(f, 4); });
        std::printf("%4dx%-4d  BGR24 ours %7.0f us  swscale %7.0f us  ratio %.2f\n", w, h, o24, w24, o24 / w24);
        std::printf("%4dx%-4d  BGRX  ours %7.0f us  swscale %7.0f us  ratio %.2f\n", w, h, o32, w32, o32 / w32);
    }
    return 0;
}
