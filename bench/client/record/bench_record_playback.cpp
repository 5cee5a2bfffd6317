// Remote playback in the recording page's playback pane against an in-process
// fleetsim on loopback, paced at 1x as a device plays:
// - the first picture: from the play request to the first decoded picture the
//   session shows (goal: at most 1 s);
// - a seek: from the slider's release at the middle to the picture of that time
//   (key frames only, so the picture is known; goal: at most 300 ms);
// - the GUI thread while playing: the longest time the event loop was away between
//   two turns, the play's start and stop included (counter max_gui_gap_ms; goal: at
//   most 16 ms), beside the same loop with nothing playing (what the machine costs).
// It draws into a native video window: run it under an X server (DISPLAY).
// VIDEO_BENCH_SECONDS sets the length of the GUI thread's watches (default 4 s);
// FD_BENCH_VEHICLES makes the fixed iteration counts 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "bench_size.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/rec_file.h"
#include "fleetsim_support.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "port/ui/testing/uitest.h"
#include "recordings.h"
#include "server.h"
#include "viddecoder/viddecoder.h"

namespace {

using fdrecord::CDlgRecPlayback;
using fdrecord::CDlgRecPlaybackControl;
using fdbench::BenchIterations;

// How long the GUI thread is watched, playing and idle.
const int kWatchMs = int(fdbench::BenchSeconds("VIDEO_BENCH_SECONDS", 4) * 1000);

// The longest gap between two turns of the GUI thread's event loop while it runs.
class GapWatch {
public:
    GapWatch() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) maxNs_ = std::max(maxNs_, now - last_);
            last_ = now;
        });
    }
    void Start() {
        maxNs_ = 0;
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double MaxMs() const { return double(maxNs_) / 1e6; }
    // A call on the GUI thread counts as a gap of its own length.
    void Count(qint64 ns) { maxNs_ = std::max(maxNs_, ns); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1, maxNs_ = 0;
};

// Runs the event loop (as the program does: it waits for events, never sleeps) until
// `done` or `maxMs`; false on time-out.
bool Pump(const std::function<bool()>& done, int maxMs) {
    QEventLoop loop;
    bool met = false;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            met = true;
            loop.quit();
        }
    });
    QTimer::singleShot(maxMs, &loop, [&] { loop.quit(); });
    if (done()) return true;
    check.start();
    loop.exec();
    return met;
}

struct Sim {
    std::unique_ptr<fleetsim::Server> server;
    std::unique_ptr<fleetsim::MediaServer> media;
    std::shared_ptr<const fleetsim::Recording> rec;
    portui::CWnd frame;
    std::unique_ptr<CDlgRecPlayback> pane;
    std::string dir = "/tmp/fd_bench_play_" + std::to_string(::getpid()) + "_";
    std::string first, middle;  // the pictures of the first key frame and of 00:00:05

    Sim() {
        uitest::App();
        fleetsim::Fleet f;
        fleetsim::Vehicle v;
        v.id = 1, v.idno = "V1", v.name = "Van 1";
        fleetsim::Device d;
        d.idno = "D10";
        d.channels.resize(1);
        d.online = true;
        v.devices.push_back(d);
        f.vehicles.push_back(v);
        fdtest::StartSimWithMedia(f, server, media);
        media->sessions().UseDatedCatalogue(fleetsim::TodayDate());
        for (const auto& r : media->sessions().Catalogue("D10"))
            if (r->name.rfind("N-", 0) == 0 && r->channel == 0 && r->end - r->begin == 10) rec = r;
        MEDIASESS_Initialize(0);
        MEDIASESS_SetDirSvr("127.0.0.1", server->port());
        MEDIASESS_SetSession("SESSION0001");
        frame.Create(nullptr, QRect(0, 0, 1000, 700), 0, portui::WS_POPUP);
        frame.ShowWindow(portui::SW_SHOW);
        pane = std::make_unique<CDlgRecPlayback>(&frame);
        pane->Create(CDlgRecPlayback::IDD, &frame);
        pane->MoveWindow(0, 0, 1000, 700);
        pane->ShowWindow(portui::SW_SHOW);
        if (rec) {
            first = KeyFrame(0, dir + "first.bmp");
            middle = KeyFrame(125, dir + "middle.bmp");
        }
    }
    // The picture the decoder makes of one key frame of the recording.
    std::string KeyFrame(size_t index, const std::string& path) const {
        VIDDEC_PlayHandle h = 0;
        if (VIDDEC_OpenPlayHandle(0, &h) != 0 || !h) return {};
        const auto& fr = rec->frames.at(index);
        const int rc = VIDDEC_IFrameToBMP(h, rec->bytes.data() + fr.offset + 32, int32_t(fr.length), path.c_str());
        VIDDEC_ClosePlayHandle(h);
        return rc == 0 ? Read(path) : std::string();
    }
    static std::string Read(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return {};
        std::string out;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
        return out;
    }
    CDlgRecPlaybackControl& Bar() { return *pane->bar(); }
    std::string Shown() {
        const std::string path = dir + "shown.bmp";
        ::unlink(path.c_str());
        if (Bar().playback().CaptureBMP(&path) != 0) return {};
        return Read(path);
    }
    fdrecord::CRecResult Record() const {
        fdrecord::CRecResult r;
        r.SetName(rec->name);
        r.SetDeviceIdno(fleetbase::DeviceIdno(rec->device));
        r.SetChannel(rec->channel);
        r.file.nYear = uint32_t(rec->year), r.file.nMonth = uint32_t(rec->month), r.file.nDay = uint32_t(rec->day);
        r.file.nBeginSecond = rec->begin;
        r.file.nEndSecond = rec->end;
        r.file.nFileSize = uint32_t(rec->bytes.size());
        r.fileType = 2;
        r.location = 1;
        return r;
    }
    void Play(const fdrecord::CRecResult& r) {
        fdrecord::_tagPlaybackRecInfo req;
        req.file = &r.file;
        req.channel = rec->channel;
        req.start = 0;
        pane->PlayRecord(req, int(rec->end));
    }
    void Pace(bool iframes) {
        fleetsim::Media2Switches sw;
        sw.playSpeedPercent = 100;  // 1x, as a device plays
        media->sessions().SetSwitches(sw);
        if ((Bar().iframeFlag() != 0) != iframes) Bar().OnIFrame();
    }
};

// Made once; its windows go at the end of main, the rest with the process.
Sim& TheSim() {
    static Sim* s = new Sim;
    return *s;
}

void BM_FirstPictureAfterPlay(benchmark::State& state) {
    Sim& s = TheSim();
    if (!s.rec || s.first.empty()) return state.SkipWithError("no recording or no decoder");
    s.Pace(false);
    const fdrecord::CRecResult r = s.Record();
    for (auto _ : state) {
        s.pane->StopPlay();
        Pump([] { return false; }, 100);
        QElapsedTimer t;
        t.start();
        s.Play(r);
        // (the look at the picture writes it out on this thread: the GUI thread is
        // measured by the benchmarks below)
        std::string shown;
        if (!Pump([&] { return !(shown = s.Shown()).empty(); }, 10000)) return state.SkipWithError("no picture");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (shown != s.first) state.SkipWithError("the first picture is not the recording's first frame");
    }
    s.pane->StopPlay();
}
BENCHMARK(BM_FirstPictureAfterPlay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchIterations(5));

void BM_SeekToTheMiddle(benchmark::State& state) {
    Sim& s = TheSim();
    if (!s.rec || s.middle.empty()) return state.SkipWithError("no recording or no decoder");
    s.Pace(true);  // key frames only: the picture at a time is known
    const fdrecord::CRecResult r = s.Record();
    for (auto _ : state) {
        s.pane->StopPlay();
        s.Play(r);
        if (!Pump([&] { return s.Shown() == s.first; }, 10000)) return state.SkipWithError("no first picture");
        QElapsedTimer t;
        t.start();
        s.Bar().timeSlider().SetPos(50);
        s.Bar().SendMessage(portui::WM_HSCROLL, portui::MAKEWPARAM(portui::SB_ENDSCROLL, 50),
                            portui::LPARAM(s.Bar().timeSlider().m_hWnd));
        if (!Pump([&] { return s.Shown() == s.middle; }, 5000)) return state.SkipWithError("no picture at 00:00:05");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    s.pane->StopPlay();
    s.Pace(false);
}
BENCHMARK(BM_SeekToTheMiddle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchIterations(5));

// Four seconds (kWatchMs) of play at 1x with the control bar's timers running, then stop.
void BM_GuiThreadWhilePlaying(benchmark::State& state) {
    Sim& s = TheSim();
    if (!s.rec) return state.SkipWithError("no recording");
    s.Pace(false);
    const fdrecord::CRecResult r = s.Record();
    double worstGap = 0;
    for (auto _ : state) {
        GapWatch gaps;
        gaps.Start();
        QElapsedTimer call;
        call.start();
        s.Play(r);
        gaps.Count(call.nsecsElapsed());
        Pump([] { return false; }, kWatchMs);
        call.restart();
        s.pane->StopPlay();
        gaps.Count(call.nsecsElapsed());
        Pump([] { return false; }, 50);
        gaps.Stop();
        worstGap = std::max(worstGap, gaps.MaxMs());
        state.SetIterationTime(gaps.MaxMs() / 1e3);
    }
    state.counters["max_gui_gap_ms"] = worstGap;
}
BENCHMARK(BM_GuiThreadWhilePlaying)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchIterations(3));

// The same length of time with nothing playing: what the machine itself costs the loop.
void BM_GuiThreadIdle(benchmark::State& state) {
    TheSim();
    double worstGap = 0;
    for (auto _ : state) {
        GapWatch gaps;
        gaps.Start();
        Pump([] { return false; }, kWatchMs);
        gaps.Stop();
        worstGap = std::max(worstGap, gaps.MaxMs());
        state.SetIterationTime(gaps.MaxMs() / 1e3);
    }
    state.counters["max_gui_gap_ms"] = worstGap;
}
BENCHMARK(BM_GuiThreadIdle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchIterations(3));

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Sim& s = TheSim();
    if (s.pane && s.pane->GetSafeHwnd()) s.pane->DestroyWindow();
    s.pane.reset();
    s.frame.DestroyWindow();
    MEDIASESS_UnInitialize();
    fdtest::KeepLoadedModules();
    return 0;
}
