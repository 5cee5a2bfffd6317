// The whole client at fleet scale against a fleetsim process: 100,000 vehicles with
// two devices each (FD_BENCH_VEHICLES overrides), every device's running state pushed
// once a minute (one update per vehicle every 30 s), one alarm a second, and sixteen
// live video windows, while the operator's steps of the working day run one after the
// other (the day's step library, shared with the day's tests): a day of recordings of
// sixteen vehicles searched, a text to a thousand vehicles with every answer awaited,
// and a configuration queued for an offline recorder, carried out when it comes online
// and read back. Measured: the time from the login's OK to a usable main window
// (the device pane holding every vehicle), the GUI thread's stalls from OK to the end
// (a 2 ms heartbeat timer; maximum and 99th percentile of the time it came late, for
// the login, the set-up of the windows and the run apart), and the process's peak and
// steady memory.
// The run lasts five minutes; --run_seconds=N makes it shorter or longer. Each step's
// time and the failures the steps found are counted (a failure fails the run).
// Goals: usable within 5 s, longest stall 100 ms, 99th percentile 16 ms, steady memory
// at most 1.5 GB. The run fails on any line of the client's logs that tells of an error
// or a failure (the log lines carry no level, so their words are read; a zero error
// code is none), and those lines are printed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_size.h"
#include "client/app/app_templates.h"
#include "client/app/main_window.h"
#include "client_start.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "fleetbase/ui/common_ui.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/pv_frame_wnd.h"
#include "day_steps.h"
#include "fleetbase/settings/privilege.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetsim_support.h"
#include "sim_console.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"
#include "mediasess/mediasess.h"
#include "platlink/platlink.h"
#include "platlink/status_chan.h"
#include "platlink/timings.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "stall_sampler.h"

namespace {

int g_runSeconds = 300;
// The vehicle-status poll of the run (the program's default is five minutes): the
// client learns of the offline step's recorder going off and on line from it.
constexpr uint32_t kPollMs = 30000;

// How late a 2 ms timer on the GUI thread comes, every time it comes, kept per phase
// while the timer runs on without a break between phases.
class Heartbeat {
public:
    static constexpr int kIntervalMs = 2;
    struct Phase {
        double worstMs = 0, worstAtS = 0, p99Ms = 0, p999Ms = 0;
    };
    Heartbeat() {
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) {
                late_.push_back(std::max<qint64>(0, now - last_ - kIntervalMs * 1000000LL));
                if (late_.back() > worst_) {
                    worst_ = late_.back();
                    worstAt_ = last_ - phaseStart_;
                }
            }
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        last_ = -1;
        phaseStart_ = 0;
        Reset();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    // The figures of the phase that ends now; the next phase starts.
    Phase EndPhase() {
        Phase p;
        p.worstMs = worst_ / 1e6;
        p.worstAtS = worstAt_ / 1e9;
        p.p99Ms = PercentileMs(0.99);
        p.p999Ms = PercentileMs(0.999);
        overall_ = std::max(overall_, worst_);
        phaseStart_ = clock_.nsecsElapsed();
        Reset();
        return p;
    }
    // The worst lateness over every phase ended so far.
    double OverallWorstMs() const { return overall_ / 1e6; }

private:
    void Reset() {
        late_.clear();
        worst_ = 0;
        worstAt_ = 0;
    }
    double PercentileMs(double share) const {
        if (late_.empty()) return 0;
        std::vector<qint64> v = late_;
        const size_t at = std::min(v.size() - 1, size_t(share * double(v.size() - 1)));
        std::nth_element(v.begin(), v.begin() + long(at), v.end());
        return v[at] / 1e6;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1, phaseStart_ = 0;
    qint64 worst_ = 0, worstAt_ = 0, overall_ = 0;
    std::vector<qint64> late_;
};

// Resident and peak memory of this process in MB (/proc/self/status).
double StatusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atof(line.c_str() + n + 1) / 1024.0;
    return 0;
}

// FD_BENCH_PHASES: each phase's start printed on the monotonic clock, to line a
// profile (perf record -k CLOCK_MONOTONIC) up with the phases.
void MarkPhase(const char* name) {
    if (!std::getenv("FD_BENCH_PHASES")) return;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::fprintf(stderr, "phase %s at %ld.%06ld\n", name, long(ts.tv_sec), ts.tv_nsec / 1000);
}

// The lines of the client's log files (the "Log" folder under the data root) that tell
// of an error or a failure; each is printed.
int LogErrorLines() {
    int n = 0;
    std::error_code ec;
    const std::filesystem::path root = port::GetDataRoot() + "Log";
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".log") continue;
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            std::string lower = line;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            // a zero error code ("error:0", as the upload's start writes it) tells of none
            for (size_t at = lower.find("error:0"); at != std::string::npos; at = lower.find("error:0", at)) {
                const size_t end = at + 7;
                if (end < lower.size() && std::isdigit(static_cast<unsigned char>(lower[end]))) {
                    at = end;
                    continue;
                }
                lower.erase(at, 7);
            }
            if (lower.find("error") == std::string::npos && lower.find("fail") == std::string::npos) continue;
            std::fprintf(stderr, "log error: %s: %s\n", it->path().filename().c_str(), line.c_str());
            ++n;
        }
    }
    return n;
}

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double l = 0;
    in >> l;
    return l;
}

void PrepareProcess() {
    ::setenv("FLEETDESK_VIDRENDER_NO_GL", "1", 0);
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
    char home[] = "/tmp/fde2e_homeXXXXXX";
    if (mkdtemp(home)) ::setenv("FLEETDESK_HOME", home, 0);
    fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");  // the program's skin pictures
    // the skin's colour table, as the program reads it at start-up
    COMMONUI_Initialize(port::Utf8ToWide(fdui::CPathManager::Get().GetSkinPath()));
    uitest::App();
    dlopen((port::GetAppDir() + "plugin/MDVR/libstreamplay.so").c_str(), RTLD_NOW | RTLD_NODELETE);
    if (void* render = dlopen("libvidrender.so", RTLD_NOW | RTLD_NODELETE))
        if (auto init = reinterpret_cast<int32_t (*)()>(dlsym(render, "VIDRENDER_Initialize"))) init();
    platlink::GetTimings().tcpRecvMs = 60000;
    platlink::GetStatusTimings().pollPeriodMs = kPollMs;
    CLanguage::GetInstance()->SetLangFile(std::string(FD_SOURCE_DIR) + "/res/Language/english");
    fdapp::RegisterAppTemplates();
    LIBCOMMON_Initialize();
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    PLATLINK_Initialize(0);
    PLATLINK_MCStartWork();
    fdbench::LinkVideoPlatform();
    fdbench::PrintMessageTips();
}

// The device pane is usable: its tree holds the fleet with its counts and the
// monitoring subscriptions are in place.
bool DevicePaneFilled(fdapp::CCorvanaDlg& main) {
    auto* pane = static_cast<fddevtree::CDlgPaneDev*>(main.GetPaneDev());
    return pane && pane->IsFilled();
}

using fdbench::SimConsole;

// The operator's steps of the run, taken one after the other at their times.
struct DayStep {
    const char* name;
    int atS;  // seconds into the run
    std::function<void()> run;
    double seconds = -1;  // how long it took (-1: not run)
};

int WindowsShowingPictures(CDlgPaneView* page) {
    int n = 0;
    for (int i = 0; page && i < page->WindowCount(); ++i)
        if (CPVFrameWnd* w = page->GetFrameWnd(i); w && w->PicturesShown() > 10) ++n;
    return n;
}

void BM_FleetDay(benchmark::State& state) {
    PrepareProcess();
    fdtest::FleetsimProcess sim;
    // each device's state once a minute: with two devices, a vehicle every 30 s; an alarm a second
    const int fleetSize = std::max(100, fdbench::BenchVehicles(100000));
    const std::string vehicles = std::to_string(fleetSize);
    // the day's two recorders of the file-mode configuration plug-in, in the middle of
    // the fleet; devices with their protocols (server generation 2); the console
    SimConsole console;
    const int model = fleetSize / 2, target = fleetSize / 2 + 1;
    const std::string protocol = ":" + std::to_string(fde2e::kFileProtocol) + ":" + std::to_string(fde2e::kFileFactoryType);
    if (console.path().empty() ||
        !sim.Start({"--generate", vehicles, "--devices", "2", "--online-mix", "60", "--version", "2", "--text-devices",
                    "--device-protocol", std::to_string(model) + protocol, "--device-protocol",
                    std::to_string(target) + protocol, "--console", console.path()},
                   {{"FLEETSIM_SUB_STATE_MS", "60000"}, {"FLEETSIM_SUB_ALARM_MS", "1000"}})) {
        state.SkipWithError("fleetsim did not start");
        return;
    }
    // the simulator makes its replies ahead on a thread: the client is measured once that is over
    if (!sim.WaitUntilSettled(60000)) std::fprintf(stderr, "fleetsim did not settle; measuring anyway\n");
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    double startedMs = 0, usableMs = 0, setupS = 0, layoutMs = 0, requestsMs = 0, overall = 0, peakMb = 0, steadyMb = 0, load = 0;
    Heartbeat::Phase login, setup, run;
    int live = 0, stepFailures = 0;
    std::vector<std::pair<std::string, double>> stepSeconds;
    for (auto _ : state) {
        main = std::make_unique<fdapp::CCorvanaDlg>();
        fdapp::LoginPrefill p;
        p.server = QStringLiteral("127.0.0.1");
        p.port = sim.port();
        p.user = QStringLiteral("admin");
        p.password = QStringLiteral("admin");
        p.autoLogin = true;
        main->SetPrefill(p);
        uitest::ScriptNextModal([](portui::CDialog&) {}, 180000);
        // Measured from OK to the end of the run without a gap: login (until the device
        // pane holds the whole fleet), the set-up of sixteen live windows, the run.
        Heartbeat beat;
        // FD_BENCH_STACKS=<ms>: the GUI thread's stack printed while it stalls that long
        std::unique_ptr<fde2e::StallSampler> stacks;
        QTimer stackBeat;
        if (const char* ms = std::getenv("FD_BENCH_STACKS")) {
            stacks = std::make_unique<fde2e::StallSampler>(std::max(10, std::atoi(ms)));
            QObject::connect(&stackBeat, &QTimer::timeout, [&stacks] { stacks->Beat(); });
            stackBeat.start(5);
            stacks->Start();
        }
        QElapsedTimer clock;
        clock.start();
        MarkPhase("login");
        beat.Start();
        main->Create(fdapp::IDD_MAIN_WINDOW, nullptr);
        if (!uitest::RunUntil([&] { return main->started(); }, 180000)) {
            state.SkipWithError("login did not finish");
            return;
        }
        startedMs = clock.nsecsElapsed() / 1e6;
        if (!uitest::RunUntil([&] { return DevicePaneFilled(*main); }, 180000)) {
            state.SkipWithError("the device pane was not filled");
            return;
        }
        usableMs = clock.nsecsElapsed() / 1e6;
        login = beat.EndPhase();

        // Sixteen live windows on one page: vehicles 1..16 are online in the mix.
        CDlgPanePreview* video = main->GetPanePreview();
        CDlgPaneView* page = video ? video->GetCurPageView() : nullptr;
        if (!page) {
            state.SkipWithError("no video area");
            return;
        }
        QElapsedTimer setupClock;
        setupClock.start();
        MarkPhase("setup");
        // the video layout (View > Video): beside the map the page is one column of four
        main->SwitchLayout(0, 0);
        page->SetLayout(4);
        layoutMs = setupClock.nsecsElapsed() / 1e6;
        // the operator's sixteen requests in one turn of the GUI loop
        for (int v = 1; v <= 16; ++v) video->RequestPreview(fleetbase::VehicleId(v), 0, 1);
        requestsMs = setupClock.nsecsElapsed() / 1e6 - layoutMs;
        uitest::RunUntil([&] { return WindowsShowingPictures(page) == 16; }, 60000);
        live = WindowsShowingPictures(page);
        setupS = setupClock.nsecsElapsed() / 1e9;
        setup = beat.EndPhase();

        // The run: the fleet moving, alarms arriving, the windows playing, and the
        // operator's steps one after the other.
        fde2e::Day day;
        day.main = main.get();
        day.console = [&console](const std::string& line) { return console.Send(line); };
        day.fail = [&stepFailures](const std::string& what) {
            std::fprintf(stderr, "step failure: %s\n", what.c_str());
            ++stepFailures;
        };
        const QString channelName = QStringLiteral("Rear door");
        std::vector<DayStep> steps = {
            {"recordings", 15, [&] {
                 // the recording page, then back to the page the run shows
                 const int layout = COMMONLAYOUT_GetCurLayoutType();
                 const std::vector<int> v = fde2e::OnlineVehicles(fleetSize - 400, fleetSize, 16);
                 std::fprintf(stderr, "recordings: %d files\n", fde2e::SearchRecordings(day, v));
                 main->SwitchLayout(layout, 0);
             }},
            {"text", 40, [&] {
                 const fde2e::TextAnswers a = fde2e::SendText(day, fde2e::OnlineVehicles(1, fleetSize, 1000),
                                                              QStringLiteral("Report to the depot by six"), 120000);
                 std::fprintf(stderr, "text: %d recorders, %d answered, %d done\n", a.rows, a.answered, a.done);
                 fde2e::HideTextWindow(day);
             }},
            {"offline_configuration", 80, [&] {
                 // the installation's edition that sends parameters as offline tasks
                 const std::string versions = console.dir() + "/Versions.ini";
                 std::ofstream(versions) << "[VERSIONS]\nClient=" << (1 << 21) << "\n";
                 fleetbase::CVersionsMgr::Instance().Load(versions);
                 if (fde2e::SetVehicleOnline(day, target, false, kPollMs * 3)) {
                     const std::string file = fde2e::SendOfflineConfiguration(day, model, target, channelName);
                     const fde2e::OfflineTaskShown pending = fde2e::ShowOfflineTask(day, target);
                     if (file.empty() || pending.file.toStdString() != file)
                         day.Fail("the offline task shows \"" + pending.file.toStdString() + "\", sent \"" + file + "\"");
                     if (fde2e::SetVehicleOnline(day, target, true, kPollMs * 3)) {
                         if (!fde2e::ShowOfflineTask(day, target).file.isEmpty()) day.Fail("the offline task is still there");
                         const QString read = fde2e::ReadChannelName(day, target);
                         if (read != channelName) day.Fail("read back \"" + read.toStdString() + "\"");
                     }
                 }
                 fleetbase::CVersionsMgr::Instance().Load(port::GetAppDir() + "Versions.ini");
             }},
        };
        std::vector<double> rss;
        QElapsedTimer runClock;
        runClock.start();
        MarkPhase("run");
        size_t nextStep = 0;
        while (runClock.elapsed() < qint64(g_runSeconds) * 1000) {
            if (nextStep < steps.size() && runClock.elapsed() >= qint64(steps[nextStep].atS) * 1000) {
                DayStep& step = steps[nextStep++];
                MarkPhase(step.name);
                QElapsedTimer stepClock;
                stepClock.start();
                step.run();
                step.seconds = stepClock.nsecsElapsed() / 1e9;
                std::fprintf(stderr, "step %s: %.1f s\n", step.name, step.seconds);
            }
            uitest::RunUntil([] { return false; }, 1000);
            rss.push_back(StatusMb("VmRSS:"));
        }
        for (const DayStep& step : steps) stepSeconds.emplace_back(step.name, step.seconds);
        run = beat.EndPhase();
        MarkPhase("end");
        beat.Stop();
        overall = beat.OverallWorstMs();
        peakMb = StatusMb("VmHWM:");
        // steady: the median resident size over the second half of the run
        std::vector<double> tail(rss.begin() + long(rss.size() / 2), rss.end());
        if (!tail.empty()) {
            std::nth_element(tail.begin(), tail.begin() + long(tail.size() / 2), tail.end());
            steadyMb = tail[tail.size() / 2];
        }
        load = LoadAverage();
        state.SetIterationTime(usableMs / 1000.0);
    }
    const int logErrors = LogErrorLines();
    state.counters["log_error_lines"] = logErrors;
    state.counters["usable_ms"] = usableMs;  // OK to the device pane holding the fleet
    state.counters["started_ms"] = startedMs;  // OK to the main window's start
    state.counters["login_worst_stall_ms"] = login.worstMs;
    state.counters["login_worst_stall_at_s"] = login.worstAtS;
    state.counters["login_p99_stall_ms"] = login.p99Ms;
    state.counters["setup_s"] = setupS;
    state.counters["setup_worst_stall_ms"] = setup.worstMs;
    state.counters["setup_layout_ms"] = layoutMs;      // the 4 x 4 layout, in the caller's turn
    state.counters["setup_requests_ms"] = requestsMs;  // the sixteen requests, in the caller's turn
    state.counters["setup_worst_stall_at_s"] = setup.worstAtS;
    state.counters["setup_p99_stall_ms"] = setup.p99Ms;
    state.counters["live_windows"] = live;
    state.counters["run_s"] = g_runSeconds;
    state.counters["worst_stall_ms"] = run.worstMs;
    state.counters["worst_stall_at_s"] = run.worstAtS;
    state.counters["p99_stall_ms"] = run.p99Ms;
    state.counters["p999_stall_ms"] = run.p999Ms;
    state.counters["overall_worst_stall_ms"] = overall;
    state.counters["peak_mb"] = peakMb;
    state.counters["steady_mb"] = steadyMb;
    state.counters["vehicles"] = COMMONMGRVEHI_GetDeviceNum();
    state.counters["load_avg"] = load;
    state.counters["step_failures"] = stepFailures;
    for (const auto& [name, seconds] : stepSeconds) state.counters["step_" + name + "_s"] = seconds;
    if (main && main->m_hWnd) main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted(200);
    main.reset();
    if (logErrors > 0) state.SkipWithError("the client's log tells of errors");
    else if (stepFailures > 0) state.SkipWithError("the operator's steps found faults");
}
BENCHMARK(BM_FleetDay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // --run_seconds=N: the length of the measured run (default five minutes)
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--run_seconds=", 14) == 0) {
            g_runSeconds = std::max(1, std::atoi(argv[i] + 14));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PLATLINK_MCStopWork();
    PLATLINK_UnInitialize();
    benchmark::Shutdown();
    return 0;
}
