// Logging in to a generated fleet (default 100,000 vehicles with two devices each,
// 2,001 groups) served by a fleetsim process: every loader step to the hand-over,
// timed as the login dialog sees it. Counters: the longest time the "GUI" thread
// spent in one step handler (the hand-over must not run there) and the client's
// peak resident memory. FD_BENCH_VEHICLES overrides the fleet size; the
// simulator's reply is built by a download before the timed login.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench_size.h"
#include "client/shell/load_sequence.h"
#include "client/shell/load_thread.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetsim_support.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "port/winmsg.h"
#include "shell_fixture.h"

namespace {

constexpr port::HWND kLoginWnd = 0x701;

void BM_LoginToGeneratedFleet(benchmark::State& state) {
    const int vehicles = fdbench::BenchVehicles(100000);
    fdtest::FleetsimProcess sim;
    if (!sim.Start({"--generate", std::to_string(vehicles), "--devices", "2", "--version", "2"}, {}, 60000)) {
        state.SkipWithError("fleetsim did not start");
        return;
    }
    auto& t = platlink::GetTimings();
    t.tcpRecvMs = 60000;
    fdtest::Receiver& rx = fdtest::Receiver::Instance();
    rx.Install();
    rx.Open(kLoginWnd);
    static std::atomic<bool> ok{false};
    PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
        if (msg == PLATLINK_LOGIN_OK) ok = true;
    });
    PLATLINK_LoginDirSvr("127.0.0.1", sim.port(), "", "admin", "admin", 0);
    if (!fdtest::WaitFor([] { return ok.load(); }, 20000)) {
        state.SkipWithError("no login");
        return;
    }
    COMMONSVRVER_SetSvrVer(PLATLINK_GetSvrVersion());
    // The simulator builds its fleet reply on the first request; one download of it
    // first, so the timed login measures the client (FD_BENCH_COLD=1 skips this).
    if (!std::getenv("FD_BENCH_COLD")) {
        static std::atomic<int> ended{0};
        ended = 0;
        PLATLINK_HANDLE h = 0;
        PLATLINK_DEVOpenDevDownEx(&h);
        PLATLINK_DEVRegDevDownDataCBEx(h, &ended, [](int type, void*, int, void* user) {
            if (type == 2 || type == 3) static_cast<std::atomic<int>*>(user)->store(1);
        });
        PLATLINK_DEVStartDevDownEx(h, 0, 0);
        fdtest::WaitFor([] { return ended.load() != 0; }, 120000);
        PLATLINK_DEVStopDevDownEx(h);
        PLATLINK_DEVCloseDevDownEx(h);
    }
    double maxStepMs = 0, seconds = 0;
    size_t devices = 0;
    for (auto _ : state) {
        CLoadThread loader;
        CLoadSequence seq(loader, kLoginWnd, 0);
        const auto t0 = std::chrono::steady_clock::now();
        seq.Begin();
        while (seq.state() == CLoadSequence::State::Loading) {
            auto m = rx.Next(120000);
            if (!m) break;
            const auto s0 = std::chrono::steady_clock::now();
            seq.OnStep(int(m->wParam), m->lParam);
            const double stepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
            maxStepMs = std::max(maxStepMs, stepMs);
            if (std::getenv("FD_BENCH_TRACE"))
                std::fprintf(stderr, "code %d at %.0f ms (handler %.1f ms)\n", int(m->wParam),
                             std::chrono::duration<double, std::milli>(s0 - t0).count(), stepMs);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        if (seq.state() != CLoadSequence::State::Done) state.SkipWithError("loading failed");
        devices = size_t(COMMONMGRDEV_GetDeviceNum());
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["login_s"] = seconds;
    state.counters["gui_max_step_ms"] = maxStepMs;
    state.counters["peak_rss_mb"] = double(ru.ru_maxrss) / 1024.0;
    state.counters["devices"] = double(devices);
    PLATLINK_LogoutDirSvr();
    PLATLINK_RegLoginMsg(nullptr, nullptr);
    rx.Close(kLoginWnd);
}
BENCHMARK(BM_LoginToGeneratedFleet)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
