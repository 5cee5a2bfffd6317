// The download queue of the recording page at scale, on the GUI thread:
// - one start of the queue with 1,000 waiting items whose vehicles the fleet no longer
//   has (it took 13.4 s when each failure showed a notice, saved the whole queue and
//   started the next one by recursion);
// - 2,000 pictures of one device queued at once (303 ms when the list was resized and
//   scrolled, and the queue searched for the path, once per picture).
// Goal for both: no GUI block over 50 ms. FD_BENCH_VEHICLES makes the counts smaller
// (the smoke run).
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../devcmd/bench_client_fleet.h"
#include "bench_size.h"
#include "client/controls/msg_tip.h"
#include "client/messages/popup_toast.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_info.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "mediasess/mediasess.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace fdrecord;

struct Page {
    std::string home;
    portui::CWnd frame;
    std::unique_ptr<CDlgRecSearch> page;
    Page() {
        char tmpl[] = "/tmp/fd_bench_queue_XXXXXX";
        home = std::string(::mkdtemp(tmpl)) + "/";
        ::setenv("FLEETDESK_HOME", home.c_str(), 1);
        uitest::App();
        LIBCOMMON_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        fdclient::SetMsgTipHookForTesting([](const QString&, const QString&, int) { return portui::IDNO; });
        // one vehicle with one device; the queue's other vehicles are gone
        devcmdbench::LoadClientFleet(1, [](int) { return std::string("D1"); }, true);
        // the library points nowhere: a started transfer fails later, off the GUI thread
        MEDIASESS_Initialize(0);
        MEDIASESS_SetDirSvr("127.0.0.1", 1);
        frame.Create(nullptr, QRect(0, 0, 1200, 800), 0, portui::WS_POPUP);
        page = std::make_unique<CDlgRecSearch>(&frame);
        page->Create(CDlgRecSearch::IDD, &frame);
        page->MoveWindow(0, 0, 1200, 800);
        page->ShowWindow(portui::SW_SHOW);
    }
    CDlgRecSearchInfo& Info() { return *page->GetSearchInfo(); }
    // Empties the download list (the running transfer stopped first).
    void Clear() {
        CDownQueue& q = Info().queue();
        std::vector<int> rows;
        for (int i = 0; i < q.size(); ++i) rows.push_back(i);
        Info().StopDownloads(rows);
        Info().DeleteDownloads(rows);
        CToastManager::Instance().CloseAll();
        devcmdbench::Pump(20);
    }
};

Page& ThePage() {
    static Page p;
    return p;
}

CRecResult Picture(const std::string& device, int i) {
    CRecResult r;
    r.fileType = kFilePicture;
    r.location = kLocDevice;
    r.SetName("/pic/" + std::to_string(100000 + i) + ".jpg");
    r.SetDeviceIdno(fleetbase::DeviceIdno(device));
    r.file.nYear = 2026, r.file.nMonth = 3, r.file.nDay = 9;
    r.file.nBeginSecond = r.file.nEndSecond = uint32_t(8 * 3600 + i % 3600);
    r.file.nFileSize = 50000;
    return r;
}

void BM_StartWithThousandItemsOfGoneVehicles(benchmark::State& state) {
    Page& p = ThePage();
    const int n = fdbench::BenchSizeOr(1000, 50);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.Clear();
        for (int i = 0; i < n; ++i) {
            auto item = std::make_unique<DownItem>();
            item->rec = Picture("GONE" + std::to_string(i), i);
            item->localPath = p.home + "gone/" + std::to_string(i) + ".jpg";
            p.Info().queue().Add(std::move(item));
        }
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        p.Info().StartNextDownload();
        worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["items"] = n;
    state.counters["worst_ms"] = worst;
    state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_StartWithThousandItemsOfGoneVehicles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QueueTwoThousandPictures(benchmark::State& state) {
    Page& p = ThePage();
    const int n = fdbench::BenchSizeOr(2000, 100);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.Clear();
        std::vector<CRecResult> records;
        for (int i = 0; i < n; ++i) records.push_back(Picture("D1", i));
        const std::vector<int> entries(records.size(), -1);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        p.Info().AddDownloads(records, entries, false);
        worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["pictures"] = n;
    state.counters["worst_ms"] = worst;
    state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_QueueTwoThousandPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // the page and its transfers end before the library does
    ThePage().Clear();
    ThePage().page->DestroyWindow();
    ThePage().page.reset();
    MEDIASESS_UnInitialize();
    return 0;
}
