// A wall of video windows drawn through the display library: N windows tiling the
// screen, each fed 720p frames at 25 fps from its own thread (as decoding threads do),
// through either kind of drawing handle (OpenGL forced on, and the X image path).
// Frames whose time has passed while a thread was late are dropped, as a live source
// would. Reports per case the frames drawn per second against those wanted, the CPU time per
// frame and the cores busy, of this process and of the X server (whose share is the
// putting of pictures on the screen). Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" vidrender_draw_bench
// VIDRENDER_BENCH_SECONDS sets the length of each case (default 5 s).
// VIDRENDER_BENCH_ONLY=gl or =x runs one kind only, VIDRENDER_BENCH_WINDOWS=16 or =64
// one wall size only. FD_BENCH_VEHICLES makes the run small (the smoke run): walls of
// 2 and 4 windows, a fifth of a second to start.
#include <X11/Xlib.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_size.h"
#include "vidrender/gl_renderer.h"
#include "vidrender/vidrender.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The X server's process (the peer of a local connection), for its CPU time.
pid_t ServerPid(Display* dpy) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(ConnectionNumber(dpy), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
    return cred.pid;
}

double ProcessCpuSeconds(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += line[i];
        }
    }
    if (fields.size() < 13) return 0;  // utime and stime are fields 14 and 15 of the line
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void Run(Display* dpy, bool software, int windows, double seconds) {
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
    VIDRENDER_SetDdrawMode(software ? 1 : 0);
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
    std::vector<std::thread> threads;
    for (int i = 0; i < windows; ++i) {
        threads.emplace_back([&, i] {
            auto next = std::chrono::steady_clock::now();
            for (long n = 0; !stop; ++n) {
                const auto& f = frames[n % frames.size()];
                const int r = VIDRENDER_DWDrawYUV420(handles[i], f.data(), fw, f.data() + fw * fh,
                                                     f.data() + fw * fh * 5 / 4, fw / 2, 0, 0, 0);
                (r == 0 ? drawn : failed)++;
                // A live source does not wait: frames whose time has passed while this
                // thread was late are dropped, not drawn in a burst afterwards.
                next += std::chrono::milliseconds(40);
                const auto now = std::chrono::steady_clock::now();
                while (next + std::chrono::milliseconds(40) <= now) {
                    next += std::chrono::milliseconds(40);
                    ++n;
                }
                std::this_thread::sleep_until(next);
            }
        });
    }
    // Steady state only: the first second (threads starting, images and contexts being
    // made) is not measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(fdbench::BenchSizeOr(1000, 200)));
    const pid_t server = ServerPid(dpy);
    const long drawn0 = drawn.load(), failed0 = failed.load();
    const double cpu0 = CpuSeconds(), server0 = ProcessCpuSeconds(server);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long count = drawn.load() - drawn0, failures = failed.load() - failed0;
    const double cpu = CpuSeconds() - cpu0, serverCpu = ProcessCpuSeconds(server) - server0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stop = true;
    for (auto& t : threads) t.join();
    const double fps = static_cast<double>(count) / wall;
    std::printf("%-9s %2d windows %3dx%-3d  %6.0f of %4d frames/s (%5.1f%%)  %ld failed  "
                "CPU %.3f ms/frame, %.2f cores  (X server %.3f ms/frame, %.2f cores)\n",
                software ? "X image" : "OpenGL", windows, ww, wh, fps, windows * 25, fps * 100.0 / (windows * 25),
                failures, count ? cpu * 1000.0 / static_cast<double>(count) : 0.0, cpu / wall,
                count ? serverCpu * 1000.0 / static_cast<double>(count) : 0.0, serverCpu / wall);
    std::fflush(stdout);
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
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    const std::string renderer = vidrender::ReadGlRenderer(dpy);
    // The choice the library makes by itself on this server.
    VIDRENDER_Initialize();
    std::printf("OpenGL renderer \"%s\" (%s): the library chooses %s\n", renderer.c_str(),
                vidrender::IsSoftwareRenderer(renderer) ? "software" : "hardware",
                VIDRENDER_IsSupport() ? "OpenGL" : "the X image path");
    const double seconds = fdbench::BenchSeconds("VIDRENDER_BENCH_SECONDS", 5.0);
    setenv("FLEETDESK_VIDRENDER_FORCE_GL", "1", 1);
    VIDRENDER_Initialize();
    const bool gl = VIDRENDER_IsSupport() != 0;
    // VIDRENDER_BENCH_ONLY=gl or =x runs one kind only.
    const std::string only = std::getenv("VIDRENDER_BENCH_ONLY") ? std::getenv("VIDRENDER_BENCH_ONLY") : "";
    const int onlyWindows = std::getenv("VIDRENDER_BENCH_WINDOWS") ? std::atoi(std::getenv("VIDRENDER_BENCH_WINDOWS")) : 0;
    for (int windows : {fdbench::BenchSizeOr(16, 2), fdbench::BenchSizeOr(64, 4)}) {
        if (onlyWindows != 0 && windows != onlyWindows) continue;
        if (only != "x") {
            if (gl) Run(dpy, false, windows, seconds);
            else std::printf("OpenGL    %2d windows: OpenGL drawing not available here\n", windows);
        }
        if (only != "gl") Run(dpy, true, windows, seconds);
    }
    XCloseDisplay(dpy);
    return 0;
}
