// The picture and media windows at size.
//  - BM_GridScroll: a grid of 1,000 pictures scrolled a row a step while their
//    thumbnails are decoded on workers; each step (scroll, deliveries, paint) is timed
//    and the longest is reported as max_ms (goal: at most 16 ms).
//  - BM_AddTasksTenThousandVehicles: one add command with 10,000 download tasks sent to
//    fleetsim and answered (goal: at most 2 s).
// FD_BENCH_VEHICLES makes the grid and the tasks fewer and the fixed iteration counts
// 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "bench_size.h"
#include "client/record/media/media_records.h"
#include "client/record/media/picture_grid.h"
#include "device_downloads.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"
#include "server.h"

namespace {

// the download tasks of one add command
const int kTasks = fdbench::BenchSize(10000);

// Builds the picture files on the first call and hands back the same list afterwards, since the
// static is initialised once. The files stay in the temp directory, so later runs find them there
// and skip the encoding.
const std::vector<std::string>& Pictures() {
    static const std::vector<std::string> paths = [] {
        const auto dir = std::filesystem::temp_directory_path() / "fleetdesk_bench_grid";
        std::filesystem::create_directories(dir);
        std::vector<std::string> out;
        QImage img(640, 480, QImage::Format_RGB32);
        for (int i = 0, n = fdbench::BenchSize(1000); i < n; ++i) {
            const std::string p = (dir / ("p" + std::to_string(i) + ".jpg")).string();
            // Only the name is checked: after a change to the size, colours or quality below,
            // pictures already on disk are still used until the directory is removed.
            if (!std::filesystem::exists(p)) {
                // The hue steps by 7 and wraps at 360, so picture 51 gets 357 and picture 52 gets
                // 4; neighbours differ in colour.
                img.fill(QColor::fromHsv(i * 7 % 360, 200, 220));
                // The painter is a temporary that ends with this statement, so the image is free
                // again for the save and for the next fill.
                QPainter(&img).drawText(20, 40, QString::number(i));
                img.save(QString::fromStdString(p), "JPG", 85);
            }
            out.push_back(p);
        }
        return out;
    }();
    return paths;
}

void BM_GridScroll(benchmark::State& state) {
    uitest::App();
    const auto& paths = Pictures();
    portui::CWnd host;
    host.Create(nullptr, QRect(0, 0, 1040, 700), 0, portui::WS_POPUP);
    fdrecord::CWndPictureGrid grid;
    grid.CreateGrid(&host, QRect(0, 0, 1040, 700), 1);
    grid.SetPictures(paths);
    QImage canvas(grid.GetClientRect().size(), QImage::Format_RGB32);
    double worst = 0;
    int row = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The first step goes to row 1, and after the last row the view wraps to row 0. The modulo
        // needs a grid with at least one row.
        grid.SetTopRow(row = (row + 1) % grid.Rows());
        // Runs inside the timed step, so the cost of taking in finished thumbnails counts towards
        // the longest step.
        QCoreApplication::processEvents();  // thumbnails that arrived
        {
            // The inner scope ends the painter before the clock is read, so its teardown is timed
            // too.
            QPainter p(&canvas);
            grid.OnPaint(p);
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, ms);
    }
    state.counters["max_ms"] = worst;
    state.counters["cached"] = double(grid.CachedCount());
    grid.DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_GridScroll)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(2000));

void BM_AddTasksTenThousandVehicles(benchmark::State& state) {
    fleetsim::Fleet fleet;
    fleetsim::User admin;
    admin.name = "admin";
    admin.password = "admin";
    fleet.users.push_back(admin);
    fleetsim::Server sim(fleet);
    if (!sim.Start()) {
        state.SkipWithError("fleetsim did not start");
        return;
    }
    // Static, because the callback captures nothing and could not reach a local variable.
    static std::atomic<bool> loggedIn{false};
    PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
        if (msg == PLATLINK_LOGIN_OK) loggedIn = true;
    });
    PLATLINK_LoginDirSvr("127.0.0.1", sim.port(), "", "admin", "admin", 0);
    // Waits at most 200 x 50 ms, which is 10 s.
    for (int i = 0; i < 200 && !loggedIn; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!loggedIn) {
        state.SkipWithError("no login");
        return;
    }
    static std::atomic<int> answer{0};
    for (auto _ : state) {
        // Drops the tasks of the previous iteration, so that the count checked at the end covers
        // this command alone.
        fleetsim::ClearDeviceDownloads();
        // Must be reset before the command is sent: the wait below ends on any nonzero value, and
        // a later reset could wipe out a quick answer.
        answer = 0;
        // One block holds all records back to back, record i starting at i * kDloadTaskSize.
        // Filling it is part of the measured time.
        std::vector<uint8_t> records(size_t(kTasks) * fdrecmedia::kDloadTaskSize);
        fdrecmedia::DloadTaskRecord r;
        r.begin = {2026, 12, 0, 15, 8, 0, 0, 0};
        r.end = {2026, 12, 0, 15, 9, 0, 0, 0};
        for (int i = 0; i < kTasks; ++i) {
            r.idno = "V" + std::to_string(i);
            r.Encode(records.data() + size_t(i) * fdrecmedia::kDloadTaskSize);
        }
        PLATLINK_HANDLE h = 0;
        PLATLINK_MCAddDevDloadTask(records.data(), kTasks, &answer, [](int type, void*, void* user) {
            // Other message types leave the wait running; of these two, only 3 passes the check
            // below.
            if (type == 2 || type == 3) static_cast<std::atomic<int>*>(user)->store(type);
        }, &h);
        while (answer == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (h) PLATLINK_CMDReleaseHandle(h);
        if (answer != 3 || fleetsim::DownloadTasks().size() != size_t(kTasks)) state.SkipWithError("not added");
    }
    PLATLINK_LogoutDirSvr();
    PLATLINK_RegLoginMsg(nullptr, nullptr);
    sim.Stop();
}
BENCHMARK(BM_AddTasksTenThousandVehicles)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(3));

}  // namespace

BENCHMARK_MAIN();
