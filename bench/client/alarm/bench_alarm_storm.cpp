// The program under an alarm storm: a fleetsim process serves a generated fleet
// (100,000 vehicles with two devices each; FD_BENCH_VEHICLES overrides) and pushes
// 2,000 alarm records a second over the alarm subscription. The program logs in
// through its main window and login dialog (under Xvfb, or offscreen), so the
// alarms take the program's own path: the alarm feed, the dispatcher and the event
// pane of the main window, on the fleet the tree and the managers hold.
// Measured over SHELL4_BENCH_SECONDS (default 60) once the storm reaches the event
// pane: the worst lateness of a 10 ms GUI timer (what input would wait), the
// resident memory growth after the first five seconds, what the dispatcher handled
// and dropped, what the feed folded and dropped, the event pane's lines and alarm
// rows, and the monitor list's rows and its running-state notices still waiting.
// FD_BENCH_STACKS=<ms> prints the GUI thread's stack while it stalls that long.
#include <benchmark/benchmark.h>

#include <QtCore/QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_size.h"
#include "client/alarm/alarm_dispatch.h"
#include "client/alarm/alarm_plugin_mgr.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/main_tools.h"
#include "client/app/main_window.h"
#include "client/shell/sub_vehi.h"
#include "client_start.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetsim_support.h"
#include "port/ui/testing/uitest.h"
#include "stall_sampler.h"

namespace {

long RssKb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, rss = 0;
    f >> pages >> rss;
    return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_AlarmStorm(benchmark::State& state) {
    fdbench::ClientStart client("alarm-storm");
    const int vehicles = fdbench::BenchVehicles(100000);
    const int seconds = int(fdbench::BenchSeconds("SHELL4_BENCH_SECONDS", 60));
    const int rate = int(state.range(0));
    fdtest::FleetsimProcess sim;
    if (!sim.Start({"--generate", std::to_string(vehicles), "--devices", "2", "--version", "2", "--alarm-rate",
                    std::to_string(rate)})) {
        state.SkipWithError("fleetsim did not start");
        return;
    }
    if (!sim.WaitUntilSettled(60000)) std::fprintf(stderr, "fleetsim did not settle; measuring anyway\n");

    auto main = client.NewMainWindow(sim.port());
    main->Create(fdapp::IDD_MAIN_WINDOW, nullptr);
    const bool usable = fdbench::ClientStart::RunUntilUsable(*main, 180000);
    auto* pane = static_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    CMainTools* tools = main->GetMainTools();
    if (!usable || !pane || !tools) {
        state.SkipWithError("login did not finish");
        return;
    }
    CAlarmDispatch& dispatch = tools->dispatch();
    // the storm reaches the pane once the subscription is taken
    if (!uitest::RunUntil([&] { return dispatch.counters().handled > 0; }, 60000)) {
        state.SkipWithError("no alarms arrived");
        return;
    }

    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const uint64_t handledAtStart = dispatch.counters().handled;
        const auto start = Clock::now();
        auto last = start;
        double worstMs = 0;
        long rssAt5 = 0;
        size_t queuePeak = 0;  // running-state notices waiting for the monitor list
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(now - last).count() - 10.0);
            last = now;
            if (!rssAt5 && now - start > std::chrono::seconds(std::min(5, seconds / 2))) rssAt5 = RssKb();
            queuePeak = std::max(queuePeak, pane->Monitor().QueuedCount());
        });
        probe.start(10);
        // FD_BENCH_STACKS=<ms>: the GUI thread's stack printed while it stalls that long
        std::unique_ptr<fde2e::StallSampler> stacks;
        QTimer stackBeat;
        if (const char* ms = std::getenv("FD_BENCH_STACKS")) {
            stacks = std::make_unique<fde2e::StallSampler>(std::max(10, std::atoi(ms)));
            QObject::connect(&stackBeat, &QTimer::timeout, [&stacks] { stacks->Beat(); });
            stackBeat.start(5);
            stacks->Start();
        }
        uitest::RunUntil([&] { return Clock::now() - start > std::chrono::seconds(seconds); }, (seconds + 5) * 1000);
        probe.stop();
        stacks.reset();
        const uint64_t handled = dispatch.counters().handled - handledAtStart;
        const auto c = CSubVehiAlarm::Instance().counters();
        state.counters["worst_input_wait_ms"] = worstMs;
        state.counters["rss_growth_kb"] = double(RssKb() - rssAt5);
        state.counters["alarms_handled"] = double(handled);
        state.counters["alarms_per_s"] = double(handled) / std::max(1, seconds);
        state.counters["event_lines"] = pane->EventCount();
        state.counters["alarm_rows"] = pane->AlarmList().GetItemCount();
        state.counters["feed_coalesced"] = double(c.coalesced);
        state.counters["feed_dropped"] = double(c.dropped);
        state.counters["dispatch_dropped"] = double(dispatch.counters().dropped);
        state.counters["backlog_peak"] = double(dispatch.counters().backlogPeak);
        state.counters["vehicles"] = COMMONMGRVEHI_GetDeviceNum();
        state.counters["alarm_plugins"] = double(CAlarmPluginMgr::Instance().Count());
        state.counters["monitor_rows"] = pane->Monitor().Count();
        state.counters["monitor_queue_peak"] = double(queuePeak);
        state.counters["monitor_queue_end"] = double(pane->Monitor().QueuedCount());
    }
    client.Close(std::move(main));
}
BENCHMARK(BM_AlarmStorm)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
