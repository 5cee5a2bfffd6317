// Many video windows drawn through the OpenGL displayer: N windows tiling the screen,
// each fed 720p frames at 25 fps from its own thread (as decoding threads do).
// Reports the frames drawn per second and the process CPU time per frame.
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "vidrender/vidrender.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Run(Display* dpy, int windows, double seconds) {
    const int fw = 1280, fh = 720, side = windows <= 16 ? 4 : 8;
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    const int ww = sw / side, wh = sh / side;
    std::vector<Window> wins;
    std::vector<VIDRENDER_DrawHandle> handles;
    for (int i = 0; i < windows; ++i) {
        Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), (i % side) * ww, (i / side) * wh, ww, wh, 0, 0, 0);
        XMapWindow(dpy, w);
        wins.push_back(w);
    }
    XSync(dpy, False);
    for (int i = 0; i < windows; ++i) {
        VIDRENDER_DrawHandle h = 0;
        VIDRENDER_DWOpenDraw(&h);
        VIDRENDER_DWSetHwnd(h, wins[i]);
        VIDRENDER_DWInitDraw(h, fw, fh, 0);
        VIDRENDER_DWSetOSDText(h, 0, "CH1 2024-01-01 12:00:00", 8, 8, 0, 0x00FFFFFF);
        handles.push_back(h);
    }
    // A few distinct frames, cycled.
    std::vector<std::vector<uint8_t>> frames(4, std::vector<uint8_t>(fw * fh * 3 / 2));
    std::mt19937 rng(5);
    for (auto& f : frames)
        for (auto& b : f) b = static_cast<uint8_t>(rng());

    std::atomic<long> drawn{0}, failed{0};
    std::atomic<bool> stop{false};
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < windows; ++i) {
        threads.emplace_back([&, i] {
            auto next = std::chrono::steady_clock::now();
            for (long n = 0; !stop; ++n) {
                const auto& f = frames[n % frames.size()];
                const int r = VIDRENDER_DWDrawYUV420(handles[i], f.data(), fw, f.data() + fw * fh,
                                                     f.data() + fw * fh * 5 / 4, fw / 2, 0, 0, 0);
                (r == 0 ? drawn : failed)++;
                next += std::chrono::milliseconds(40);
                std::this_thread::sleep_until(next);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("%2d windows (%dx%d each), 720p at 25 fps: %.0f frames/s drawn of %d wanted (%.1f per window), "
                "%ld failed, CPU %.2f ms per frame, CPU load %.0f%%\n",
                windows, ww, wh, drawn / wall, windows * 25, drawn / wall / windows, failed.load(),
                drawn ? cpu * 1000.0 / drawn : 0.0, cpu / wall * 100.0);
    for (auto h : handles) VIDRENDER_DWCloseDraw(h);
    for (auto w : wins) XDestroyWindow(dpy, w);
    XSync(dpy, False);
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::printf("no DISPLAY: skipped (run under Xvfb)\n");
        return 0;
    }
    VIDRENDER_Initialize();
    if (!VIDRENDER_IsSupport()) {
        std::printf("OpenGL drawing not available: skipped\n");
        return 0;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    const double seconds = std::getenv("VIDRENDER_BENCH_SECONDS") ? std::atof(std::getenv("VIDRENDER_BENCH_SECONDS")) : 5.0;
    Run(dpy, 16, seconds);
    Run(dpy, 64, seconds);
    XCloseDisplay(dpy);
    return 0;
}
