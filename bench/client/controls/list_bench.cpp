// The client's multi-column list and the spreadsheet export at the sizes the operator
// meets: a 10,000 x 10 list filled and shown (goal 300 ms), its repaint against a
// 100-row list (only the visible rows are painted), and the export of 100,000 x 10
// (goal 3 s). FD_BENCH_VEHICLES makes the lists and the fixed iteration counts
// smaller (the smoke run).
#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_size.h"
#include "client/controls/list_excel_export.h"
#include "client/controls/multi_list_ctrl.h"
#include "client/controls/msg_tip.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"

using namespace portui;
using fdbench::BenchIterations;
using fdbench::BenchSize;

namespace {

// the rows of a list filled and shown
const int kFillRows = BenchSize(10000);

struct Fixture {
    CWnd host;
    CMultiListCtrl list;
    Fixture() {
        uitest::App();
        host.Create(nullptr, QRect(0, 0, 1200, 800), 0, WS_VISIBLE);
        list.Create(&host, QRect(0, 0, 1200, 800), 1200, WS_CHILD | WS_VISIBLE | LVS_REPORT);
        for (int c = 0; c < 10; ++c) list.InsertColumn(c, QStringLiteral("Column %1").arg(c), LVCFMT_LEFT, 110);
    }
    ~Fixture() {
        list.DestroyWindow();
        host.DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // plain texts, and with `checks` a check box in column 1 under a header box
    void Fill(int rows, bool checks) {
        if (checks) list.SetHeaderCheckedState(1, 1);
        for (int r = 0; r < rows; ++r) {
            list.InsertItem(r, QStringLiteral("Vehicle %1").arg(r));
            for (int c = 1; c < 10; ++c) list.SetItemText(r, c, QStringLiteral("r%1 c%2").arg(r).arg(c));
            if (checks) list.SetCheckbox(r, 1, r % 2);
        }
    }
};

void BM_MultiListFillAndShow(benchmark::State& state) {
    const bool checks = state.range(0) != 0;
    size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        state.ResumeTiming();
        f->Fill(kFillRows, checks);
        QImage shot = f->list.widget()->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
        state.PauseTiming();
        records = f->list.CountCellRecords();
        f.reset();
        state.ResumeTiming();
    }
    state.counters["cell_records"] = static_cast<double>(records);
}
BENCHMARK(BM_MultiListFillAndShow)->Arg(0)->Arg(1)->ArgName("checks")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// A full repaint costs the same for 100 and 10,000 rows: only visible rows are drawn.
void BM_MultiListRepaint(benchmark::State& state) {
    Fixture f;
    f.Fill(static_cast<int>(state.range(0)), true);
    QImage target(f.list.widget()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        f.list.widget()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_MultiListRepaint)->Arg(BenchSize(100))->Arg(BenchSize(10000))->ArgName("rows")->Unit(benchmark::kMillisecond);

void BM_ExportList(benchmark::State& state) {
    uitest::App();
    const int rows = static_cast<int>(state.range(0));
    CWnd host;
    host.Create(nullptr, QRect(0, 0, 800, 600), 0, WS_VISIBLE);
    CListCtrl list;
    list.Create(&host, QRect(0, 0, 800, 600), 1000, WS_CHILD | WS_VISIBLE | LVS_REPORT);
    // ten exported columns and the two the export leaves out
    for (int c = 0; c < 12; ++c) list.InsertColumn(c, QStringLiteral("Column %1").arg(c), LVCFMT_LEFT, 60);
    for (int r = 0; r < rows; ++r) {
        list.InsertItem(r, QStringLiteral("Vehicle %1").arg(r));
        for (int c = 1; c < 10; ++c) list.SetItemText(r, c, QStringLiteral("粤B%1 \"%2\"").arg(r).arg(c));
    }
    const std::string dir = port::MakePrivateTempDir("bench");
    const QString path = QString::fromStdString(dir + "list.xlsx");
    CListExcelExport::SetSaveDialog([&](const QString&, const QString&, const QString&, QString* out) {
        *out = path;
        return true;
    });
    bool ok = true;
    fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
        ok = text.contains(path);
        return IDOK;
    });
    for (auto _ : state) {
        CListExcelExport exporter;
        exporter.ExportList(&list, QStringLiteral("Vehicles"));
    }
    if (!ok) state.SkipWithError("the export failed");
    state.counters["MB_file"] = static_cast<double>(std::filesystem::file_size(path.toStdString())) / (1024.0 * 1024.0);
    fdclient::SetMsgTipHookForTesting({});
    CListExcelExport::SetSaveDialog({});
    std::filesystem::remove_all(dir);
    list.DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_ExportList)->Arg(BenchSize(100000))->ArgName("rows")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2));

}  // namespace

BENCHMARK_MAIN();
