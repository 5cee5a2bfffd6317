// The program's login to a generated fleet (default 100,000 vehicles, two devices
// each) served by a fleetsim process, through the real main window and login
// dialog (offscreen): the time from the login button to a usable main window (the
// window started, the device tree full with its counts and the monitoring
// subscriptions in place: CDlgPaneDev::IsFilled), and
// the longest time the GUI thread did not turn its event loop from the moment the
// hidden window exists (a 2 ms heartbeat timer measures the gaps; the window's own
// creation, before anything shows, is reported apart as create_ms). A second case measures the bottom strip's
// refresh of the fleet counts on that fleet: the stall it causes on the GUI thread.
// FD_BENCH_VEHICLES overrides the fleet size; FD_BENCH_GAPS prints every gap over
// 40 ms, FD_BENCH_GAPS=<ms> over that many (FD_BENCH_TRACE also every message sent).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench_size.h"
#include "client/app/dlg_real_bottom.h"
#include "client/app/main_window.h"
#include "client_start.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetsim_support.h"
#include "platlink/platlink.h"
#include "port/ui/gap_probe.h"
#include "port/ui/testing/uitest.h"

namespace {

// The GUI thread's gaps are measured by the program's own probe (FD_GUI_GAPS switches
// it on in the client): FD_BENCH_GAPS sets the threshold the benchmark prints over.
class Heartbeat : public portui::GapProbe {
public:
    Heartbeat() : GapProbe(PrintOverMs()) {}

private:
    static int PrintOverMs() {
        const int ms = ThresholdFromEnv("FD_BENCH_GAPS");
        if (ms > 0) return ms;
        return std::getenv("FD_BENCH_TRACE") ? 40 : 0;
    }
};

fdtest::FleetsimProcess* g_sim = nullptr;
fdbench::ClientStart* g_client = nullptr;
std::unique_ptr<fdapp::CCorvanaDlg> g_main;

bool Prepare(benchmark::State& state) {
    if (!g_client) g_client = new fdbench::ClientStart("fdlogin");
    static fdtest::FleetsimProcess sim;
    if (!g_sim) {
        const std::string vehicles = std::to_string(fdbench::BenchVehicles(100000));
        if (!sim.Start({"--generate", vehicles, "--devices", "2", "--version", "2"})) {
            state.SkipWithError("fleetsim did not start");
            return false;
        }
        // the simulator makes its replies ahead on a thread: the client is measured once that is over
        if (!sim.WaitUntilSettled(60000)) std::fprintf(stderr, "fleetsim did not settle; measuring anyway\n");
        g_sim = &sim;
    }
    return true;
}

void BM_LoginToUsableMainWindow(benchmark::State& state) {
    if (!Prepare(state)) return;
    double worstStall = 0, usableMs = 0, createMs = 0;
    for (auto _ : state) {
        g_client->Close(std::move(g_main));
        PLATLINK_LogoutDirSvr();
        auto main = g_client->NewMainWindow(g_sim->port(), 120000);
        Heartbeat beat;
        QElapsedTimer clock;
        clock.start();
        if (std::getenv("FD_BENCH_TRACE"))
            portui::SetMessageObserver([&clock](portui::HWND h, portui::UINT m, portui::WPARAM w, portui::LPARAM) {
                if (m != 0x113 && m != 0xF) std::fprintf(stderr, "%.1f ms: %u msg 0x%x w=%ld\n", clock.nsecsElapsed() / 1e6, unsigned(h), m, long(w));
            });
        main->Create(fdapp::IDD_MAIN_WINDOW, nullptr);
        createMs = clock.nsecsElapsed() / 1e6;
        beat.Start();
        const bool ok = fdbench::ClientStart::RunUntilUsable(*main, 120000);
        usableMs = clock.nsecsElapsed() / 1e6;
        uitest::RunPosted(200);
        beat.Stop();
        worstStall = beat.WorstMs();
        if (!ok) {
            state.SkipWithError("login did not finish");
            return;
        }
        state.SetIterationTime(usableMs / 1000.0);
        g_main = std::move(main);
    }
    state.counters["usable_ms"] = usableMs;
    state.counters["create_ms"] = createMs;
    state.counters["worst_gui_stall_ms"] = worstStall;
    state.counters["vehicles"] = COMMONMGRVEHI_GetDeviceNum();
}
BENCHMARK(BM_LoginToUsableMainWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StripRefreshStall(benchmark::State& state) {
    if (!Prepare(state) || !g_main || !g_main->GetDlgBottom()) {
        state.SkipWithError("needs the logged-in main window of the first case");
        return;
    }
    fdapp::CDlgRealBottom* strip = g_main->GetDlgBottom()->GetRealBottom();
    double worst = 0;
    for (auto _ : state) {
        Heartbeat beat;
        beat.Start();
        const int before = strip->countsReceived();
        strip->RefreshCounts();
        uitest::RunUntil([&] { return strip->countsReceived() > before; }, 10000);
        uitest::RunPosted(50);
        beat.Stop();
        worst = std::max(worst, beat.WorstMs());
    }
    state.counters["worst_gui_stall_ms"] = worst;
    state.counters["total"] = strip->counts().total;
}
BENCHMARK(BM_StripRefreshStall)->Iterations(5)->Unit(benchmark::kMillisecond);

// The baseline of the case above: the same heartbeat over the same time with the
// logged-in window idle (what the machine's own scheduling costs).
void BM_IdleHeartbeatBaseline(benchmark::State& state) {
    if (!Prepare(state) || !g_main) {
        state.SkipWithError("needs the logged-in main window of the first case");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        Heartbeat beat;
        beat.Start();
        uitest::RunPosted(300);
        QElapsedTimer t;
        t.start();
        uitest::RunUntil([&] { return t.elapsed() > 300; }, 1000);
        beat.Stop();
        worst = std::max(worst, beat.WorstMs());
    }
    state.counters["worst_gui_stall_ms"] = worst;
}
BENCHMARK(BM_IdleHeartbeatBaseline)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_client) {
        g_client->Close(std::move(g_main));
        delete g_client;
    }
    benchmark::Shutdown();
    return 0;
}
