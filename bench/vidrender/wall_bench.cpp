// The whole live wall: 64 play handles of the stream player, each decoding a 720p H.264
// stream fed at 25 fps and drawing it into its own window of 240x135 through the
// display library, as the live video wall does. Reports the pictures shown per second
// against the 1,600 wanted, and the CPU of this process (decoding and drawing) and of
// the X server: decoding alone (no windows), then with each drawing kind. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" vidrender_wall_bench
// VIDRENDER_BENCH_SECONDS sets the measured length of each run (default 10 s).
// FD_BENCH_VEHICLES makes the run small (the smoke run): 4 handles, a clip of one
// second and one second to settle.
#include <X11/Xlib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/outside/streamplay/clip_encoder.h"
#include "bench_size.h"
#include "outside/streamplay/streamplay.h"
#include "vidrender/vidrender.h"

namespace {

constexpr int kGop = 25;
const int kWindows = fdbench::BenchSizeOr(64, 4);
const int kFrames = fdbench::BenchSizeOr(250, kGop);  // 10 s of video, a key frame every second
const int kSettleSeconds = fdbench::BenchSizeOr(3, 1);

double ProcessCpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

pid_t ServerPid(Display* dpy) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(ConnectionNumber(dpy), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
    return cred.pid;
}

double ServerCpu(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    // after the name: state is field 3 of the line, utime 14, stime 15
    std::vector<std::string> f;
    size_t at = close + 2;
    while (at < line.size()) {
        const size_t sp = line.find(' ', at);
        f.push_back(line.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
        if (sp == std::string::npos) break;
        at = sp + 1;
    }
    if (f.size() < 13) return 0;
    return (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / double(sysconf(_SC_CLK_TCK));
}

void OnPicture(const STREAMPLAY_Picture*, void* user) {
    static_cast<std::atomic<long>*>(user)->fetch_add(1, std::memory_order_relaxed);
}

// kind: 0 decoding only (no windows), 1 X image path, 2 OpenGL.
void Run(Display* dpy, int kind, const std::vector<fdclip::Unit>& units, double seconds) {
    const bool software = kind == 1;
    const int side = 8;
    const int ww = DisplayWidth(dpy, DefaultScreen(dpy)) / side, wh = DisplayHeight(dpy, DefaultScreen(dpy)) / side;
    VIDRENDER_SetDdrawMode(software ? 1 : 0);
    std::vector<Window> wins;
    std::vector<STREAMPLAY_Handle> handles;
    std::atomic<long> shown{0};
    for (int i = 0; i < kWindows; ++i) {
        Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), (i % side) * ww, (i / side) * wh, ww, wh, 0, 0, 0);
        XMapWindow(dpy, w);
        wins.push_back(w);
    }
    XSync(dpy, False);
    for (int i = 0; i < kWindows; ++i) {
        STREAMPLAY_Handle h = 0;
        STREAMPLAY_OpenPlayHandle(&h);
        STREAMPLAY_SetDecCBEx(h, &shown, OnPicture);
        STREAMPLAY_OpenStream(h, nullptr, 0, 8 << 20, STREAMPLAY_MODE_REALTIME);
        STREAMPLAY_SetDelayTime(h, 0, 1000);
        if (kind != 0) STREAMPLAY_SetPlayWnd(h, wins[size_t(i)]);
        handles.push_back(h);
    }
    // One feeder at 25 fps; each handle starts at another second of the clip.
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        auto next = std::chrono::steady_clock::now();
        uint64_t stamp = 0;
        for (long n = 0; !stop; ++n) {
            stamp += 40'000;
            for (int i = 0; i < kWindows; ++i) {
                const auto& u = units[size_t((n + long(i) * kGop) % long(units.size()))];
                STREAMPLAY_InputFrameData(handles[size_t(i)], u.data.data(), int32_t(u.data.size()),
                                          u.key ? STREAMPLAY_TAG_VIDEO_I : STREAMPLAY_TAG_VIDEO_P, uint32_t(stamp),
                                          uint32_t(stamp >> 32));
            }
            next += std::chrono::milliseconds(40);
            std::this_thread::sleep_until(next);
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));  // decoders and windows settle
    const pid_t server = ServerPid(dpy);
    const long shown0 = shown.load();
    const double cpu0 = ProcessCpu(), server0 = ServerCpu(server);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpu() - cpu0, serverCpu = ServerCpu(server) - server0;
    const double fps = double(shown.load() - shown0) / wall;
    stop = true;
    feeder.join();
    std::printf("wall, %-13s %d x 720p25 in %dx%d: %6.0f of %d frames/s (%5.1f%%)  process %.2f cores "
                "(%.2f ms/frame)  X server %.2f cores\n",
                kind == 0 ? "decoding only" : (software ? "X image" : "OpenGL"), kWindows, ww, wh, fps, kWindows * 25,
                fps * 100.0 / (kWindows * 25.0), cpu / wall,
                fps > 0 ? cpu * 1000.0 / (fps * wall) : 0.0, serverCpu / wall);
    std::fflush(stdout);
    for (auto h : handles) STREAMPLAY_ClosePlayHandle(h);
    for (auto w : wins) XDestroyWindow(dpy, w);
    XSync(dpy, False);
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::printf("no DISPLAY: skipped (run under Xvfb)\n");
        return 0;
    }
    const auto units = fdclip::Encode("libx264", 1280, 720, kFrames, kGop);
    if (units.size() != size_t(kFrames)) {
        std::printf("libx264 encoder not available: skipped\n");
        return 0;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    const double seconds = fdbench::BenchSeconds("VIDRENDER_BENCH_SECONDS", 10.0);
    VIDRENDER_Initialize();
    std::printf("the library's own choice here: %s\n", VIDRENDER_IsSupport() ? "OpenGL" : "the X image path");
    Run(dpy, 0, units, seconds);
    Run(dpy, 1, units, seconds);
    setenv("FLEETDESK_VIDRENDER_FORCE_GL", "1", 1);
    VIDRENDER_Initialize();
    if (VIDRENDER_IsSupport()) Run(dpy, 2, units, seconds);
    XCloseDisplay(dpy);
    return 0;
}
