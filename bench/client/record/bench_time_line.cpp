// The recording time line at size: 20,000 segments over 16 channels painted into a
// picture of a large pane (the goal is at most 5 ms a paint), also right after a new
// segment came, and the recomputation of their rectangles on a resize.
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <random>

#include "client/record/wnd_record_info.h"
#include "port/ui/testing/uitest.h"

using fdrecord::CWndRecordInfo;

namespace {

struct Line {
    portui::CWnd parent;
    CWndRecordInfo line;
    Line() {
        uitest::App();
        parent.Create(nullptr, QRect(0, 0, 1700, 500), 0, portui::WS_POPUP);
        line.Create(&parent, QRect(0, 0, 1681, 480), CWndRecordInfo::kId);
        line.SetRowCount(16);
        std::mt19937 rng(3);
        for (int i = 0; i < 20000; ++i) {
            const int begin = int(rng() % 86000);
            line.AddSegment(i % 16, begin, begin + 1 + int(rng() % 300), int(rng() % 2));
        }
    }
};

void BM_PaintTwentyThousandSegments(benchmark::State& state) {
    Line l;
    QImage img(l.line.GetClientRect().size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        l.line.Paint(p);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_PaintTwentyThousandSegments)->Unit(benchmark::kMillisecond);

// The paint that follows a new found file: the bars are gathered again first.
void BM_PaintAfterANewSegment(benchmark::State& state) {
    Line l;
    QImage img(l.line.GetClientRect().size(), QImage::Format_RGB32);
    int i = 0;
    for (auto _ : state) {
        l.line.AddSegment(i % 16, (i * 37) % 86000, (i * 37) % 86000 + 60, i % 2);
        ++i;
        QPainter p(&img);
        l.line.Paint(p);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_PaintAfterANewSegment)->Unit(benchmark::kMillisecond);

void BM_ResizeRecomputesTheBars(benchmark::State& state) {
    Line l;
    int w = 1681;
    for (auto _ : state) {
        w = w == 1681 ? 1200 : 1681;
        l.line.MoveWindow(0, 0, w, 480);
    }
}
BENCHMARK(BM_ResizeRecomputesTheBars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
