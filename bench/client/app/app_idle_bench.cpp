// The client at rest on a large fleet, under an X server (run under Xvfb: the video
// windows are native windows):
//   xvfb-run -a -s "-screen 0 1920x1080x24" app_idle_bench
// A fleetsim process serves 100,000 vehicles with two devices each (FD_BENCH_VEHICLES
// overrides), every device's running state pushed once a minute and one alarm a
// second. The program logs in through its main window and login dialog; once the
// device pane holds the fleet, the client rests for a while (the rest phase: the
// operator does nothing, nothing is open), then sixteen live video windows open on
// one page and the client runs on for the measured run.
// Measured for each phase: the process's CPU (share of one core) and the GUI
// thread's, and for the run the resident memory at its start, its end and its
// growth per minute (a least-squares line through a sample a second).
// The run lasts ten minutes (one for the rest); --run_seconds=N sets the run and
// --rest_seconds=N the rest. With a small fleet (FD_BENCH_VEHICLES below 10,000,
// the smoke run) both default to three seconds.
// FD_BENCH_PROFILE=1 prints each phase's start and end on the monotonic clock, to
// line a profile (perf record -k CLOCK_MONOTONIC -p <pid>) up with the phases.
// A second case rests against the simulator's default pushes (every device's state each
// second) and reports the GUI thread's longest gap too.
// A third case searches the device pane's box for a vehicle now and then while the
// client rests against the simulator's default pushes and reports the GUI thread's
// longest gap in the seconds after each search.
// A fourth announces a fleet change from the simulator's console (one vehicle renamed)
// while the client rests: the pane downloads the fleet and applies it after its delay;
// the GUI thread's longest gap from the change to the refilled tree.
// Goal: the client at rest takes at most 10% of a core; no gap over 50 ms after a
// search or a fleet change.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_size.h"
#include "client/app/main_window.h"
#include "client/controls/dlg_dev_combobox.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/pv_frame_wnd.h"
#include "client_start.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetsim_support.h"
#include "sim_console.h"
#include "port/ui/gap_probe.h"
#include "port/ui/testing/uitest.h"

namespace {

int g_vehicles = 100000;
int g_runSeconds = 600;
int g_restSeconds = 60;

double Clock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double Now() { return Clock(CLOCK_MONOTONIC); }

double StatusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atof(line.c_str() + n + 1) / 1024.0;
    return 0;
}

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double l = 0;
    in >> l;
    return l;
}

void Mark(const char* what) {
    if (std::getenv("FD_BENCH_PROFILE")) std::fprintf(stderr, "%s at %.3f (pid %d)\n", what, Now(), int(getpid()));
}

// CPU of the process and of the calling (GUI) thread over one phase, as shares of a core.
struct CpuPhase {
    double wall0 = Now(), proc0 = Clock(CLOCK_PROCESS_CPUTIME_ID), gui0 = Clock(CLOCK_THREAD_CPUTIME_ID);
    double procShare = 0, guiShare = 0;
    void End() {
        const double wall = Now() - wall0;
        procShare = wall > 0 ? (Clock(CLOCK_PROCESS_CPUTIME_ID) - proc0) / wall : 0;
        guiShare = wall > 0 ? (Clock(CLOCK_THREAD_CPUTIME_ID) - gui0) / wall : 0;
    }
};

// The slope of a least-squares line through (seconds, MB) samples, in MB a minute.
double GrowthPerMinute(const std::vector<std::pair<double, double>>& samples) {
    if (samples.size() < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : samples) sx += x, sy += y, sxx += x * x, sxy += x * y;
    const double n = double(samples.size());
    const double d = n * sxx - sx * sx;
    return d > 0 ? 60.0 * (n * sxy - sx * sy) / d : 0;
}

// Runs the GUI event loop for `seconds` as the program runs it (a loop that sleeps
// until its next event: a loop polled for events would itself keep a core busy),
// sampling the resident size once a second.
void Rest(int seconds, std::vector<std::pair<double, double>>* rss) {
    const double start = Now();
    QEventLoop loop;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        if (rss) rss->emplace_back(Now() - start, StatusMb("VmRSS:"));
        if (Now() - start >= seconds) loop.quit();
    });
    sample.start(1000);
    loop.exec();
}

int WindowsShowingPictures(CDlgPaneView* page) {
    int n = 0;
    for (int i = 0; page && i < page->WindowCount(); ++i)
        if (CPVFrameWnd* w = page->GetFrameWnd(i); w && w->PicturesShown() > 10) ++n;
    return n;
}

// The simulator started with `args` and settled; false (the case skipped with its
// word) when it does not start.
bool StartSim(benchmark::State& state, fdtest::FleetsimProcess& sim, const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
    if (!sim.Start(args, env)) {
        state.SkipWithError("fleetsim did not start");
        return false;
    }
    if (!sim.WaitUntilSettled(60000)) std::fprintf(stderr, "fleetsim did not settle; measuring anyway\n");
    return true;
}

// A main window logged in to the simulator, with what the login left to do settled
// before anything is measured; null (the case skipped with its word) when the login
// does not finish. The window it replaces goes first.
std::unique_ptr<fdapp::CCorvanaDlg> LogIn(benchmark::State& state, fdbench::ClientStart& client,
                                          const fdtest::FleetsimProcess& sim) {
    auto main = client.NewMainWindow(sim.port());
    main->Create(fdapp::IDD_MAIN_WINDOW, nullptr);
    if (!fdbench::ClientStart::RunUntilUsable(*main, 180000)) {
        state.SkipWithError("login did not finish");
        return nullptr;
    }
    Rest(std::min(5, g_restSeconds), nullptr);
    return main;
}

void BM_IdleClient(benchmark::State& state) {
    fdbench::ClientStart client("fdidle_home");
    fdtest::FleetsimProcess sim;
    if (!StartSim(state, sim, {"--generate", std::to_string(g_vehicles), "--devices", "2", "--online-mix", "60"},
                  {{"FLEETSIM_SUB_STATE_MS", "60000"}, {"FLEETSIM_SUB_ALARM_MS", "1000"}}))
        return;
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    CpuPhase rest, run;
    double rssStart = 0, rssEnd = 0, growth = 0, load = 0;
    int live = 0;
    for (auto _ : state) {
        if (!(main = LogIn(state, client, sim))) return;

        Mark("rest");
        rest = CpuPhase();
        Rest(g_restSeconds, nullptr);
        rest.End();
        Mark("rest end");

        // Sixteen live windows on one page of the video layout (View > Video; beside the
        // map the page is one column of four): vehicles 1..16 are online in the mix.
        main->SwitchLayout(0, 0);
        CDlgPanePreview* video = main->GetPanePreview();
        CDlgPaneView* page = video ? video->GetCurPageView() : nullptr;
        if (!page) {
            state.SkipWithError("no video area");
            return;
        }
        page->SetLayout(4);
        for (int v = 1; v <= 16; ++v) video->RequestPreview(fleetbase::VehicleId(v), 0, 1);
        uitest::RunUntil([&] { return WindowsShowingPictures(page) == 16; }, 60000);
        live = WindowsShowingPictures(page);

        Mark("run");
        std::vector<std::pair<double, double>> rss;
        rssStart = StatusMb("VmRSS:");
        run = CpuPhase();
        Rest(g_runSeconds, &rss);
        run.End();
        Mark("run end");
        rssEnd = StatusMb("VmRSS:");
        growth = GrowthPerMinute(rss);
        load = LoadAverage();
    }
    state.counters["rest_s"] = g_restSeconds;
    state.counters["rest_cpu_pct"] = 100 * rest.procShare;
    state.counters["rest_gui_cpu_pct"] = 100 * rest.guiShare;
    state.counters["run_s"] = g_runSeconds;
    state.counters["live_windows"] = live;
    state.counters["run_cpu_pct"] = 100 * run.procShare;
    state.counters["run_gui_cpu_pct"] = 100 * run.guiShare;
    state.counters["rss_start_mb"] = rssStart;
    state.counters["rss_end_mb"] = rssEnd;
    state.counters["rss_growth_mb_per_min"] = growth;
    state.counters["vehicles"] = COMMONMGRVEHI_GetDeviceNum();
    state.counters["load_avg"] = load;
    client.Close(std::move(main));
}
BENCHMARK(BM_IdleClient)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The client at rest against the simulator as it runs by default (every device's
// running state pushed each second, its default alarms): the CPU of the process and
// of its GUI thread over the rest, and the GUI thread's longest gap in it (the
// program's own probe; FD_BENCH_GAPS=<ms> prints each gap over that many).
void BM_RestDefaultSimulator(benchmark::State& state) {
    fdbench::ClientStart client("fdrest_home");
    fdtest::FleetsimProcess sim;
    if (!StartSim(state, sim, {"--generate", std::to_string(g_vehicles), "--devices", "2"})) return;
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    CpuPhase rest;
    double worstGap = 0, load = 0;
    const int printOver = portui::GapProbe::ThresholdFromEnv("FD_BENCH_GAPS");
    for (auto _ : state) {
        if (!(main = LogIn(state, client, sim))) return;
        Mark("rest");
        portui::GapProbe probe(std::max(0, printOver));
        probe.Start();
        rest = CpuPhase();
        Rest(g_restSeconds, nullptr);
        rest.End();
        probe.Stop();
        worstGap = probe.WorstMs();
        Mark("rest end");
        load = LoadAverage();
    }
    state.counters["rest_s"] = g_restSeconds;
    state.counters["rest_cpu_pct"] = 100 * rest.procShare;
    state.counters["rest_gui_cpu_pct"] = 100 * rest.guiShare;
    state.counters["worst_gui_gap_ms"] = worstGap;
    state.counters["vehicles"] = COMMONMGRVEHI_GetDeviceNum();
    state.counters["load_avg"] = load;
    client.Close(std::move(main));
}
BENCHMARK(BM_RestDefaultSimulator)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The operator types a vehicle's name into the device pane's search box a key at a
// time (each key's answer awaited), takes the vehicle the list offers with Enter and
// then leaves the client alone: the GUI thread's longest gap in the rest after each of
// five searches, and the longest while the names were typed (FD_BENCH_GAPS=<ms> prints
// each gap over that many; FD_BENCH_PROFILE=1 each search's start and end).
void BM_SearchThenRest(benchmark::State& state) {
    fdbench::ClientStart client("fdsearch_home");
    fdtest::FleetsimProcess sim;
    if (!StartSim(state, sim, {"--generate", std::to_string(g_vehicles), "--devices", "2"})) return;
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    const int printOver = portui::GapProbe::ThresholdFromEnv("FD_BENCH_GAPS");
    const int restAfter = std::min(10, g_restSeconds);
    std::vector<double> worst;
    double typing = 0;  // the longest gap while a name was typed and chosen
    int chosen = 0;
    double load = 0;
    for (auto _ : state) {
        if (!(main = LogIn(state, client, sim))) return;
        auto* pane = static_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
        CDlgDevCombobox* search = pane ? pane->SearchBox() : nullptr;
        auto* box = search ? qobject_cast<QComboBox*>(search->Combo().widget()) : nullptr;
        if (!box || !box->lineEdit()) {
            state.SkipWithError("no search box");
            return;
        }
        portui::GapProbe probe(std::max(0, printOver));
        probe.Start();
        for (int n = 1; n <= 5; ++n) {
            const int vehicle = std::max(1, g_vehicles * n / 6);
            const QString name = QStringLiteral("Vehicle %1").arg(vehicle);
            Mark("search");
            probe.EndPhase();
            for (int k = 1; k <= name.size(); ++k) {
                box->lineEdit()->setText(name.left(k));
                search->OnEditChange();
                uitest::RunUntil([&] { return !search->IsSearching(); }, 10000);
            }
            search->OnEnter();
            uitest::RunUntil([&] { return !search->IsSearching(); }, 10000);
            if (pane->GetLastSelVehicle() == fleetbase::VehicleId(vehicle)) ++chosen;
            typing = std::max(typing, probe.EndPhase());
            Rest(restAfter, nullptr);
            worst.push_back(probe.EndPhase());
            Mark("search end");
        }
        probe.Stop();
        load = LoadAverage();
    }
    for (size_t i = 0; i < worst.size(); ++i) state.counters["search" + std::to_string(i + 1) + "_worst_gap_ms"] = worst[i];
    state.counters["worst_gap_ms"] = worst.empty() ? 0 : *std::max_element(worst.begin(), worst.end());
    state.counters["typing_worst_gap_ms"] = typing;
    state.counters["chosen"] = chosen;
    state.counters["vehicles"] = COMMONMGRVEHI_GetDeviceNum();
    state.counters["load_avg"] = load;
    client.Close(std::move(main));
}
BENCHMARK(BM_SearchThenRest)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

using fdbench::SimConsole;

void BM_FleetChangeAtRest(benchmark::State& state) {
    fdbench::ClientStart client("fdchange_home");
    fdtest::FleetsimProcess sim;
    SimConsole console;
    if (console.path().empty()) {
        state.SkipWithError("no console for fleetsim");
        return;
    }
    if (!StartSim(state, sim,
                  {"--generate", std::to_string(g_vehicles), "--devices", "2", "--online-mix", "60", "--console",
                   console.path()},
                  {{"FLEETSIM_SUB_STATE_MS", "60000"}, {"FLEETSIM_SUB_ALARM_MS", "1000"}}))
        return;
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    const int printOver = portui::GapProbe::ThresholdFromEnv("FD_BENCH_GAPS");
    double worst = 0, load = 0, applyS = 0;
    bool renamed = false;
    for (auto _ : state) {
        if (!(main = LogIn(state, client, sim))) return;
        auto* pane = static_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
        if (!pane) {
            state.SkipWithError("no device pane");
            return;
        }
        const int fills = pane->FillCount();
        portui::GapProbe probe(std::max(0, printOver));
        probe.Start();
        Mark("change");
        const double start = Now();
        if (!console.Send("vehicle rename 5 Renamed")) {
            state.SkipWithError("the console did not take the change");
            return;
        }
        const bool done = uitest::RunUntil([&] { return pane->FillCount() > fills && pane->IsFilled(); }, 120000);
        applyS = Now() - start;
        Rest(2, nullptr);
        probe.Stop();
        Mark("change end");
        worst = probe.WorstMs();
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(5);
        renamed = done && v && std::string(COMMONVEHICLE_GetDeviceInfo(v)->szName) == "Renamed";
        load = LoadAverage();
    }
    state.counters["worst_gap_ms"] = worst;
    state.counters["change_to_filled_s"] = applyS;
    state.counters["renamed"] = renamed;
    state.counters["vehicles"] = COMMONMGRVEHI_GetDeviceNum();
    state.counters["load_avg"] = load;
    client.Close(std::move(main));
}
BENCHMARK(BM_FleetChangeAtRest)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Takes --name=N out of the arguments; false when absent.
bool TakeIntArg(int& argc, char** argv, const char* name, int& value) {
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0) {
            value = std::max(1, std::atoi(argv[i] + n));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    g_vehicles = fdbench::BenchVehicles(g_vehicles);
    if (g_vehicles < 10000) g_runSeconds = g_restSeconds = 3;  // the smoke run
    TakeIntArg(argc, argv, "--run_seconds=", g_runSeconds);
    TakeIntArg(argc, argv, "--rest_seconds=", g_restSeconds);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
