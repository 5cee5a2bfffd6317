// The live video area against the simulated platform on loopback, under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_video_wall
// - Wall: 64 windows showing 64 different 720p25 H.264 channels (and 16 of 1080p):
//   pictures shown against frames received, GUI-thread busy share, process CPU per
//   picture.
// - FirstPicture: time from opening a channel in a window to its first picture
//   (the simulator's key-frame interval is 1 s).
// - GridCreate: the video area with its default pages, and 12 pages of 100 windows.
// - WallSetup: the page turned to 4 x 4 and sixteen channels asked for in one turn of
//   the GUI loop, as the operator opens them at once, until every window shows
//   pictures: the GUI thread's longest gap (goal: 50 ms), the caller's turn, the time
//   to the last first picture. FD_BENCH_GAPS prints each gap over 40 ms (or over its
//   number), FD_BENCH_PHASES the set-up's start on the monotonic clock.
// VIDEO_BENCH_SECONDS sets the measured length of a wall run (default 10 s);
// FD_BENCH_VEHICLES makes the run small (the smoke run): walls of 4 windows and the
// fixed iteration counts 1. The
// display library is initialised as the program initialises it, so the pictures are
// drawn the way the program draws them on this X server (opengl_kind says which).
#include <benchmark/benchmark.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "bench_size.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/pv_data_recv.h"
#include "client/video/video_settings.h"
#include "foundation/language.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "port/ui/gap_probe.h"
#include "port/ui/testing/uitest.h"
#include "server.h"
#include "vidrender/vidrender.h"
#include "support/sim_fleet.h"
#include "support/temp_dir.h"

using fdbench::BenchIterations;
using fdbench::BenchSizeOr;
using fleetbase::VehicleId;

namespace {

double ProcessCpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Platform, media server, fleet and settings of one run.
struct World {
    fdtest::TempDir home;
    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
    std::unique_ptr<portui::CWnd> parent;
    std::unique_ptr<CDlgPanePreview> area;

    World(int vehicles, int width, int height, int n, int pages) {
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        uitest::App();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONCONFIG_Initialize(1);
        COMMONINI_WriteIniInt(80, n);
        COMMONINI_WriteIniInt(77, n);
        COMMONINI_WriteIniInt(113, pages);
        COMMONINI_WriteIniInt(36, 1);
        // The display library chooses its drawing kind as the program does at start
        // (no OpenGL where it would run on the processor).
        static const bool rendererReady = [] {
            VIDRENDER_Initialize();
            VIDRENDER_SetDdrawMode(COMMONINI_ReadIniInt(127));
            return true;
        }();
        (void)rendererReady;
        if (vehicles > 0) {
            static bool started = false;
            if (!started) {
                MEDIASESS_Initialize(0);
                started = true;
            }
            sim = std::make_unique<fleetsim::Server>(fdtest::SimFleet(vehicles));
            media = std::make_unique<fleetsim::MediaServer>(fdtest::SimFleet(vehicles));
            media->SetVideoSize(width, height);
            media->Clip();  // encoded before the clock runs
            sim->Start();
            media->Start();
            sim->SetDatagramHook([this](const uint8_t* d, size_t k, const auto& reply) {
                return media->HandleDatagram(d, k, reply);
            });
            MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
            MEDIASESS_SetSession("SESSION0001");
        }
        fdtest::LoadClientFleet(std::max(1, vehicles));
        parent = std::make_unique<portui::CWnd>();
        parent->Create(nullptr, QRect(0, 0, 1920, 1080), 0, portui::WS_POPUP | portui::WS_VISIBLE);
    }
    ~World() {
        area.reset();
        parent.reset();
        CVideoDataRecv::Instance().Clear();
        if (media) media->Stop();
        if (sim) sim->Stop();
    }
    CDlgPanePreview& MakeArea() {
        area = std::make_unique<CDlgPanePreview>();
        area->CreatePane(parent.get(), parent->GetClientRect());
        area->InitPages();
        return *area;
    }
};

void Wall(benchmark::State& state, int windows, int width, int height) {
    const int n = windows == 64 ? 8 : 4;
    World world(windows / 4, width, height, n, 1);
    CDlgPanePreview& area = world.MakeArea();
    CDlgPaneView* page = area.GetCurPageView();
    for (int i = 0; i < windows; ++i) page->GetFrameWnd(i)->StartPreview(VehicleId(1 + i / 4), i % 4, 0, 0);
    // Every window is running before the clock starts.
    uitest::RunUntil([&] {
        for (int i = 0; i < windows; ++i)
            if (page->GetFrameWnd(i)->PicturesShown() == 0) return false;
        return true;
    }, 60000);
    const double seconds = fdbench::BenchSeconds("VIDEO_BENCH_SECONDS", 10.0);
    for (auto _ : state) {
        uint64_t inBefore = 0, shownBefore = 0;
        for (int i = 0; i < windows; ++i) {
            inBefore += page->GetFrameWnd(i)->RealPlay().VideoFramesIn();
            shownBefore += page->GetFrameWnd(i)->PicturesShown();
        }
        const double t0 = Now(), cpu0 = ProcessCpu(), gui0 = ThreadCpu();
        {
            // A plain event loop, as the program runs, for the measured time.
            QEventLoop loop;
            QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double wall = Now() - t0, cpu = ProcessCpu() - cpu0, gui = ThreadCpu() - gui0;
        uint64_t in = 0, shown = 0;
        for (int i = 0; i < windows; ++i) {
            in += page->GetFrameWnd(i)->RealPlay().VideoFramesIn();
            shown += page->GetFrameWnd(i)->PicturesShown();
        }
        in -= inBefore;
        shown -= shownBefore;
        state.SetIterationTime(wall);
        state.counters["video_frames_in_per_s"] = double(in) / wall;
        state.counters["pictures_per_s"] = double(shown) / wall;
        state.counters["wanted_per_s"] = 25.0 * windows;
        state.counters["drawn_pct"] = in ? 100.0 * double(shown) / double(in) : 0;
        state.counters["gui_busy_pct"] = 100.0 * gui / wall;
        state.counters["cpu_ms_per_picture"] = shown ? 1000.0 * cpu / double(shown) : 0;
        state.counters["cpu_cores"] = cpu / wall;
        state.counters["opengl_kind"] = VIDRENDER_IsSupport();  // 0: the software drawing
    }
}

void BM_Wall64x720p(benchmark::State& s) { Wall(s, BenchSizeOr(64, 4), 1280, 720); }
void BM_Wall16x1080p(benchmark::State& s) { Wall(s, BenchSizeOr(16, 4), 1920, 1080); }
BENCHMARK(BM_Wall64x720p)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Wall16x1080p)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_FirstPicture(benchmark::State& state) {
    World world(1, 1280, 720, 4, 1);
    CDlgPanePreview& area = world.MakeArea();
    CDlgPaneView* page = area.GetCurPageView();
    int channel = 0;
    double worst = 0;
    for (auto _ : state) {
        CPVFrameWnd* w = page->GetFrameWnd(channel);
        const double t0 = Now();
        area.OpenPreview(VehicleId(1), channel, 0, -1);
        uitest::RunUntil([&] { return w->PicturesShown() > 0; }, 10000);
        const double took = Now() - t0;
        worst = std::max(worst, took);
        state.SetIterationTime(took);
        w->ClosePreview();
        uitest::RunPosted();
        channel = (channel + 1) % 4;
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["limit_ms"] = 1300;
}
BENCHMARK(BM_FirstPicture)->UseManualTime()->Iterations(BenchIterations(8))->Unit(benchmark::kMillisecond);

void BM_WallSetup(benchmark::State& state) {
    const int windows = BenchSizeOr(16, 4);
    World world(windows, 1280, 720, 4, 1);
    const int printOver = portui::GapProbe::ThresholdFromEnv("FD_BENCH_GAPS");
    double worstGap = 0, worstTurn = 0, worstSetup = 0;
    int live = 0;
    for (auto _ : state) {
        CDlgPanePreview& area = world.MakeArea();
        CDlgPaneView* page = area.GetCurPageView();
        // the page shows one window; its layout kept before the clock starts
        page->SetLayout(1);
        fdvideo::DeferredSettings::Flush();
        uitest::RunPosted();
        portui::GapProbe probe(std::max(0, printOver));
        probe.Start();
        uitest::RunUntil([] { return false; }, 100);  // the probe's beat is running
        probe.EndPhase();
        if (std::getenv("FD_BENCH_PHASES")) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::fprintf(stderr, "phase setup at %ld.%06ld\n", long(ts.tv_sec), ts.tv_nsec / 1000);
        }
        const double t0 = Now();
        page->SetLayout(4);
        // (what a request does once the operator's right to it is checked)
        for (int v = 1; v <= windows; ++v) area.OpenPreview(VehicleId(v), 0, 1, -1);
        const double turn = Now() - t0;
        uitest::RunUntil([&] {
            for (int i = 0; i < windows; ++i)
                if (page->GetFrameWnd(i)->PicturesShown() == 0 || !page->GetFrameWnd(i)->View().Video().IsSurfaceShown())
                    return false;
            return true;
        }, 20000);
        // the pictures of the first second: the surfaces shown and fitted
        uitest::RunUntil([] { return false; }, 1000);
        const double setup = Now() - t0;
        live = 0;
        for (int i = 0; i < windows; ++i) live += page->GetFrameWnd(i)->PicturesShown() > 0 ? 1 : 0;
        worstGap = std::max(worstGap, probe.EndPhase());
        probe.Stop();
        worstTurn = std::max(worstTurn, turn);
        worstSetup = std::max(worstSetup, setup);
        state.SetIterationTime(setup);
        world.area.reset();
        uitest::RunPosted();
    }
    state.counters["worst_gap_ms"] = worstGap;
    state.counters["limit_ms"] = 50;
    state.counters["requests_turn_ms"] = worstTurn * 1000;
    state.counters["setup_s"] = worstSetup;
    state.counters["live_windows"] = live;
}
BENCHMARK(BM_WallSetup)->UseManualTime()->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);

void GridCreate(benchmark::State& state, int n, int pages, bool allPages) {
    World world(0, 0, 0, n, pages);
    for (auto _ : state) {
        const double t0 = Now();
        CDlgPanePreview& area = world.MakeArea();
        if (allPages)
            for (int p = 0; p < area.PageCount(); ++p) area.EnsurePage(p);
        uitest::RunPosted();
        state.SetIterationTime(Now() - t0);
        world.area.reset();
    }
}
void BM_GridDefault(benchmark::State& s) { GridCreate(s, 4, 4, false); }
void BM_GridDefaultAllPages(benchmark::State& s) { GridCreate(s, 4, 4, true); }
void BM_GridWorst(benchmark::State& s) { GridCreate(s, 10, 12, false); }
void BM_GridWorstAllPages(benchmark::State& s) { GridCreate(s, 10, 12, true); }
BENCHMARK(BM_GridDefault)->UseManualTime()->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridDefaultAllPages)->UseManualTime()->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridWorst)->UseManualTime()->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridWorstAllPages)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    uitest::App();
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CVideoDataRecv::Instance().Clear();
    MEDIASESS_UnInitialize();
    return 0;
}
