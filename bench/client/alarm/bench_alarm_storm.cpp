// The main window under an alarm storm: a fleetsim process (--alarm-rate 2000) pushes
// 2,000 alarm records a second over the alarm subscription for SHELL4_BENCH_SECONDS
// (default 60) while the GUI thread dispatches them (event line for each). Measured:
// the worst lateness of a 10 ms GUI timer (what input would wait), the resident memory
// growth after the first five seconds, and what the feed and the dispatcher handled,
// folded and dropped.
#include <benchmark/benchmark.h>

#include <QtCore/QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/shell/sub_vehi.h"
#include "client/alarm/alarm_dispatch.h"
#include "client/shell/main_wnd_host.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetsim_support.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"
#include "sublink/sublink.h"

namespace {

long RssKb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, rss = 0;
    f >> pages >> rss;
    return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// The client's copy of the generated fleet: vehicle v "V<100000+v>" with device
// "<10000000+10v>".
void LoadGeneratedFleet(int vehicles) {
    std::vector<FleetHandle> list;
    for (int i = 1; i <= vehicles; ++i) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = i;
        const std::string idno = "V" + std::to_string(100000 + i);
        std::strncpy(info.szIDNO, idno.c_str(), 31);
        std::strncpy(info.szName, ("Vehicle " + std::to_string(i)).c_str(), 31);
        info.nDevType = 1;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno.c_str());
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        std::strncpy(r.szDevIDNO, std::to_string(10000000 + 10 * i).c_str(), 31);
        std::strncpy(r.szVehiIDNO, idno.c_str(), 31);
        std::strncpy(r.szChnList, "1,2,3,4", 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
}

// Every alarm gets an event line.
class EventLinePlugins : public IAlarmPlugins {
public:
    int GetAlarmHandle(const _tagGPSVehicleAlarm&) override { return 14; }
    int AlarmProcess(int, const _tagGPSVehicleAlarm&) override { return 0; }
    void GetDevAction(const _tagGPSVehicleAlarm&, _tagAlarmActionParam&) override {}
    int AlarmPicUpload(const _tagGPSVehicleAlarm&) override { return 0; }
};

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

void BM_AlarmStorm(benchmark::State& state) {
    uitest::App();
    char home[] = "/tmp/shell4-bench-XXXXXX";
    if (!mkdtemp(home)) state.SkipWithError("no temporary folder");
    ::setenv("FLEETDESK_HOME", home, 1);
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    const int vehicles = 200;
    LoadGeneratedFleet(vehicles);
    const int seconds = std::getenv("SHELL4_BENCH_SECONDS") ? std::atoi(std::getenv("SHELL4_BENCH_SECONDS")) : 60;
    const int rate = int(state.range(0));
    // fleetsim as a process: a generated fleet and the alarm storm at `rate` a second
    fdtest::FleetsimProcess sim;
    if (!sim.Start({"--generate", std::to_string(vehicles), "--alarm-rate", std::to_string(rate)}, {}, 30000)) {
        state.SkipWithError("fleetsim did not start");
        return;
    }
    static std::atomic<bool> loggedIn{false};
    PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
        if (msg == PLATLINK_LOGIN_OK) loggedIn = true;
    });
    PLATLINK_LoginDirSvr("127.0.0.1", sim.port(), "", "admin", "admin", 0);
    if (!uitest::RunUntil([] { return loggedIn.load(); }, 20000)) {
        state.SkipWithError("no login");
        return;
    }

    EventLinePlugins plugins;
    CAlarmLinkage linkage(&plugins);
    CAlarmDispatch dispatch(linkage, &plugins);
    dispatch.SetStarted(true);
    MainWnd main(dispatch);
    MainWndHost().mainWnd = main.GetSafeHwnd();
    // the event pane keeps a bounded list, as the real one does
    uint64_t lines = 0;
    MainWndHost().addAlarm = [&](const _tagGPSVehicleAlarm&) { ++lines; };
    auto& feed = CSubVehiAlarm::Instance();
    feed.SetNotify(main.GetSafeHwnd(), kMsgSubVehiAlarm);
    feed.Open();
    std::vector<char> devs(size_t(vehicles) * 32, 0);
    for (int i = 1; i <= vehicles; ++i) {
        const std::string idno = std::to_string(10000000 + 10 * i);
        std::memcpy(devs.data() + size_t(i - 1) * 32, idno.data(), idno.size());
    }
    feed.SetDevices(devs.data(), vehicles);
    // the storm starts once the subscription is taken
    if (!uitest::RunUntil([&] { return lines > 0; }, 30000)) {
        state.SkipWithError("no alarms arrived");
        return;
    }

    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const uint64_t linesAtStart = lines;
        const auto start = Clock::now();
        auto last = start;
        double worstMs = 0;
        long rssAt5 = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(now - last).count() - 10.0);
            last = now;
            if (!rssAt5 && now - start > std::chrono::seconds(5)) rssAt5 = RssKb();
        });
        probe.start(10);
        uitest::RunUntil([&] { return Clock::now() - start > std::chrono::seconds(seconds); }, (seconds + 5) * 1000);
        probe.stop();
        const auto c = feed.counters();
        state.counters["worst_input_wait_ms"] = worstMs;
        state.counters["rss_growth_kb"] = double(RssKb() - rssAt5);
        state.counters["event_lines"] = double(lines - linesAtStart);
        state.counters["alarms_per_s"] = double(lines - linesAtStart) / seconds;
        state.counters["feed_coalesced"] = double(c.coalesced);
        state.counters["feed_dropped"] = double(c.dropped);
        state.counters["dispatch_dropped"] = double(dispatch.counters().dropped);
        state.counters["backlog_peak"] = double(dispatch.counters().backlogPeak);
    }
    feed.Close();
    feed.SetNotify(0, 0);
    uitest::RunPosted();
    PLATLINK_LogoutDirSvr();
    PLATLINK_RegLoginMsg(nullptr, nullptr);
    MainWndHost() = CMainWndHost{};
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_AlarmStorm)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SUBLINK_UnInitialize();
    PLATLINK_UnInitialize();
    return 0;
}
