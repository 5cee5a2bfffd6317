// Showing a rich tip of about 300 x 100 pixels (measure, background, paint) and one
// animation tick (step the strip pictures and paint the frame again).
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdlib>
#include <memory>

#include "foundation/tooltip/picture_source.h"
#include "foundation/tooltip/tooltip.h"
#include "port/ui/portui.h"

namespace {

using namespace portui;

// Times a tooltip painted into an image in memory. Both benchmarks share one fixture, which
// registers the strip picture, attaches this markup to a button and brings the tip up through a
// simulated mouse move. One benchmark then repeats display and paint; the other displays the tip
// once and repeats animation step and paint.
const char* const kMarkup =
    "<h2>Vehicle 12-345</h2><b>Speed:</b> 62 km/h<t><b>Heading:</b> NE<br>"
    "<font color=#008000>Online</font> since 08:12, <a href=\"https://example.com/v/12345\">details</a><br>"
    "<table border=1 cellpadding=2 bgcolor=#eeeeee><tr><td>GPS</td><td>fixed</td><td colspan=2>12 satellites</td></tr>"
    "<tr><td>Alarm</td><td colspan=3><i>none</i> <ilst handle=7001 cx=16 speed=1></td></tr></table>";

// Fixes the cursor, the screen area and the shadow setting, so placement and drawing do not depend
// on the desktop the benchmark runs on.
class BenchTip : public CPPToolTip {
public:
    QPoint cursor{400, 300};

protected:
    QPoint CursorPos() const override { return cursor; }
    QRect VirtualScreen() const override { return {0, 0, 1920, 1080}; }
    bool CanShowShadow() const override { return true; }
};

struct Fixture {
    Fixture() {
        host.Create(nullptr, QRect(100, 100, 600, 400), 0, WS_POPUP | WS_VISIBLE);
        button.Create(&host, QRect(10, 10, 200, 40), 1001, WS_CHILD | WS_VISIBLE);
        // 64 pixels wide against cx=16 in the markup: room for four pictures side by side.
        QImage strip(64, 16, QImage::Format_ARGB32);
        strip.fill(0xFF3366CCu);
        RegisterMarkupPicture(7001, strip);
        tip.Create(&host, FALSE);
        tip.SetDefaultPlacement(0);
        tip.SetDefaultBehaviourFlags(1);
        tip.AddTool(&button, QString::fromUtf8(kMarkup));
        tip.cursor = button.ClientToScreen(QPoint(50, 20));
        MSG move{host.GetSafeHwnd(), WM_MOUSEMOVE, 0, 0, tip.cursor};
        tip.RelayEvent(&move);
        // Delivers the show timer by hand, so setup does not wait for the hover delay.
        tip.SendMessage(WM_TIMER, CPPToolTip::TIMER_SHOW, 0);
    }
    CWnd host, button;
    BenchTip tip;
};

// Made on the first call, which comes after main has built the application object. It is never
// deleted, so its windows are not destroyed during static destruction, when that object is already
// gone.
Fixture& Get() {
    static auto* f = new Fixture;
    return *f;
}

void BM_ShowTip(benchmark::State& state) {
    Fixture& f = Get();
    QImage frame;
    for (auto _ : state) {
        f.tip.DisplayTool(f.tip.cursor);
        // The image is replaced only when the tip's size changes, so later iterations normally
        // reuse it. The painter below ends with each iteration and so never outlives the image it
        // draws on.
        if (frame.size() != f.tip.WindowRect().size())
            frame = QImage(f.tip.WindowRect().size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&frame);
        f.tip.PaintTip(&p, 0);
    }
    state.counters["width"] = f.tip.BodyRect().width();
    state.counters["height"] = f.tip.BodyRect().height();
}
BENCHMARK(BM_ShowTip)->Unit(benchmark::kMillisecond);

void BM_AnimationTick(benchmark::State& state) {
    Fixture& f = Get();
    // Outside the timed loop: the frame takes its size from the tip displayed here.
    f.tip.DisplayTool(f.tip.cursor);
    QImage frame(f.tip.WindowRect().size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.tip.Drawer().StepAnimations());
        QPainter p(&frame);
        f.tip.PaintTip(&p, 0);
    }
}
BENCHMARK(BM_AnimationTick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps references to these, so they must outlive the application object. They are separate
    // from main's arguments, which go to the benchmark library.
    static int qtArgc = 1;
    static char name[] = "tooltip_bench";
    static char* qtArgv[] = {name, nullptr};
    CWinApp app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
