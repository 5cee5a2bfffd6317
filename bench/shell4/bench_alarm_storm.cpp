// The main window under an alarm storm: 2,000 alarm records a second arrive on the
// subscription's thread for SHELL4_BENCH_SECONDS (default 60) while the GUI thread
// dispatches them (event line for each). Measured: the worst lateness of a 10 ms GUI
// timer (what input would wait), the resident memory growth after the first five
// seconds, and what the feed and the dispatcher handled, folded and dropped.
#include <benchmark/benchmark.h>

#include <QtCore/QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/shell/sub_vehi.h"
#include "client/shell4/alarm_dispatch.h"
#include "client/shell4/shell4_host.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"
#include "video/sim_fleet.h"

namespace {

// The second field of statm is the resident set in pages, so it is scaled by the page size in KB:
// with 4096-byte pages, 2,560 pages give 2,560 * 4 = 10,240. If the file cannot be read, the
// result is 0.
long RssKb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, rss = 0;
    f >> pages >> rss;
    return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// Every alarm gets an event line.
class EventLinePlugins : public IAlarmPlugins {
public:
    int GetAlarmHandle(const _tagGPSVehicleAlarm&) override { return 14; }
    int AlarmProcess(int, const _tagGPSVehicleAlarm&) override { return 0; }
    void GetDevAction(const _tagGPSVehicleAlarm&, _tagAlarmActionParam&) override {}
    int AlarmPicUpload(const _tagGPSVehicleAlarm&) override { return 0; }
};

// Turns the feed's window message into a call of the dispatcher. It keeps only a reference, so the
// dispatcher has to outlive the window.
class MainWnd : public portui::CWnd {
public:
    explicit MainWnd(CAlarmDispatch& d) : dispatch_(d) { Create(nullptr, QRect(0, 0, 10, 10), 0, portui::WS_POPUP); }
    portui::LRESULT WindowProc(portui::UINT m, portui::WPARAM w, portui::LPARAM l) override {
        if (m == kMsgSubVehiAlarm) {
            dispatch_.OnFeedMessage();
            return 0;
        }
        return portui::CWnd::WindowProc(m, w, l);
    }

private:
    CAlarmDispatch& dispatch_;
};

// Records go from the producer thread into the feed, which is told to notify the main window; the
// window's procedure calls the dispatcher, and the host's addAlarm hook counts the event lines.
void BM_AlarmStorm(benchmark::State& state) {
    uitest::App();
    // mkdtemp replaces the X's in place, so this must be a writable array; the same buffer later
    // names the folder to remove.
    char home[] = "/tmp/shell4-bench-XXXXXX";
    if (!mkdtemp(home)) state.SkipWithError("no temporary folder");
    ::setenv("FLEETDESK_HOME", home, 1);
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    const int vehicles = 200;
    fdtest::LoadClientFleet(vehicles);
    const int seconds = std::getenv("SHELL4_BENCH_SECONDS") ? std::atoi(std::getenv("SHELL4_BENCH_SECONDS")) : 60;
    const int rate = int(state.range(0));

    // The order of these locals matters: each one refers to those above it, and destruction runs
    // in reverse.
    EventLinePlugins plugins;
    CAlarmLinkage linkage(&plugins);
    CAlarmDispatch dispatch(linkage, &plugins);
    dispatch.SetStarted(true);
    MainWnd main(dispatch);
    Shell4Host().mainWnd = main.GetSafeHwnd();
    // the event pane keeps a bounded list, as the real one does
    uint64_t lines = 0;
    Shell4Host().addAlarm = [&](const _tagGPSVehicleAlarm&) { ++lines; };
    auto& feed = CSubVehiAlarm::Instance();
    feed.SetNotify(main.GetSafeHwnd(), kMsgSubVehiAlarm);

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread producer([&] {
            using Clock = std::chrono::steady_clock;
            // The gap between two records: at 2,000 a second it is 500,000 ns, or half a
            // millisecond.
            const auto step = std::chrono::nanoseconds(1000000000LL / rate);
            auto due = Clock::now();
            _tagGPSVehicleAlarm a{};
            a.nAlarmType = 7;
            for (uint64_t n = 0; !stop; ++n) {
                // Identities cycle through the fleet: n = 0 gives D100, n = 199 gives D299 and n =
                // 200 gives D100 again, so each vehicle raises 10 alarms a second at the default
                // rate.
                const std::string idno = "D" + std::to_string(100 + int(n % vehicles));
                std::memset(a.szDevIDNO, 0, sizeof a.szDevIDNO);
                std::memcpy(a.szDevIDNO, idno.data(), idno.size());
                std::snprintf(a.szGuid, sizeof a.szGuid, "storm-%llu", static_cast<unsigned long long>(n));
                feed.OnAlarmInfo(&a, int(sizeof a));
                // The due time advances by a fixed step, not from the current time, so a late
                // wake-up is made up by sends without sleep and the average rate holds.
                due += step;
                std::this_thread::sleep_until(due);
            }
        });
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto last = start;
        double worstMs = 0;
        long rssAt5 = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            // Lateness is the gap between two ticks beyond the 10 ms period: a tick 35 ms after
            // the last one counts as 25. Early ticks give a negative value, which the maximum
            // ignores.
            worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(now - last).count() - 10.0);
            last = now;
            // Zero means the baseline is not taken yet, so only the first tick past five seconds
            // sets it.
            if (!rssAt5 && now - start > std::chrono::seconds(5)) rssAt5 = RssKb();
        });
        probe.start(10);
        uitest::RunUntil([&] { return Clock::now() - start > std::chrono::seconds(seconds); }, (seconds + 5) * 1000);
        stop = true;
        // The thread uses locals of this iteration by reference, so it must end before they go out
        // of scope; joining before the posted work is run also means no new record arrives during
        // that last drain.
        producer.join();
        uitest::RunPosted();
        probe.stop();
        const auto c = feed.counters();
        state.counters["worst_input_wait_ms"] = worstMs;
        state.counters["rss_growth_kb"] = double(RssKb() - rssAt5);
        state.counters["event_lines"] = double(lines);
        state.counters["alarms_per_s"] = double(lines) / seconds;
        state.counters["feed_coalesced"] = double(c.coalesced);
        state.counters["feed_dropped"] = double(c.dropped);
        state.counters["dispatch_dropped"] = double(dispatch.counters().dropped);
        state.counters["backlog_peak"] = double(dispatch.counters().backlogPeak);
    }
    // Drops the hook that captures the local line count and the handle of the local window before
    // both go out of scope.
    Shell4Host() = CShell4Host{};
    std::filesystem::remove_all(home);
}
// One iteration is enough, as the loop body itself lasts the whole configured time; the argument
// is the alarm rate per second.
BENCHMARK(BM_AlarmStorm)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
