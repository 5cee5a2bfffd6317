// The main map's repaint with 100,000 vehicles, on the window system the program
// runs on (run it under an X server: QT_QPA_PLATFORM is left as it is), through the
// map calls the map pane makes (insert, name, icon, update with its texts):
// - the fleet as the simulator generates it (a 1 x 1 degree square around the Pearl
//   River delta) at street zooms 16 to 18, centred on the square;
// - the worst case: every vehicle inside the view (a fleet parked in a few streets),
//   at zooms 16 and 18;
// - a world view, where the fleet is one cluster.
// Goal: 50 ms a repaint. The figure is the time of a repaint the window system shows
// (QWidget::repaint: the map drawn into the window's store and flushed).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "bench_size.h"
#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/geomapview.h"
#include "outside/geomap/view/map_widget.h"
#include "port/ui/portui.h"

namespace {

using namespace portui;

const int kVehicles = fdbench::BenchSize(100000);  // FD_BENCH_VEHICLES: fewer (the smoke run)
constexpr int kWidth = 1400, kHeight = 860;  // the main map's share of a 1920 x 1080 screen

struct MapWindow {
    CWnd host;
    MAP_HANDLE map = 0;
    MapWindow() {
        host.Create(nullptr, QRect(0, 0, kWidth, kHeight), 0, WS_POPUP);
        host.widget()->show();
        MAP_InitMap(0, &host, 10, L"113.5", L"22.5", 0, L"default", 1, L"0,1,3", &map);
        // a repaint draws only once the window system shows the window
        QElapsedTimer waited;
        waited.start();
        while (!(host.widget()->windowHandle() && host.widget()->windowHandle()->isExposed()) && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ~MapWindow() {
        if (map) MAP_FreeMap(map);
    }
    geomapview::MapWidget* widget() const { return geomapview::MapWidgetOf(map); }
};

// `count` vehicles through the map pane's calls; positions from `place`.
template <typename Place>
void AddFleet(MapWindow& w, int count, Place place) {
    std::mt19937 rng(7);
    for (int i = 0; i < count; ++i) {
        const uint32_t key = uint32_t(i + 1);
        MAP_InsertVehicle(w.map, key);
        const std::wstring name = L"Vehicle " + std::to_wstring(i + 1);
        MAP_SetVehicleName(w.map, key, name.c_str());
        MAP_SetVehiIcon(w.map, key, int(rng() % 4));
        const auto [lon, lat] = place(rng);
        const std::wstring lonText = std::to_wstring(lon), latText = std::to_wstring(lat);
        // one in a hundred in an alarm state (map image 3): never hidden in a cluster
        MAP_UpdateVehicle(w.map, key, lonText.c_str(), latText.c_str(), int(rng() % 360), i % 100 == 0 ? 3 : i % 3,
                          L"56 km/h", L"2026-12-15 10:00:00", L"ACC on");
    }
}

MapWindow& Window(bool crowded) {
    static std::unique_ptr<MapWindow> windows[2];
    auto& w = windows[crowded ? 1 : 0];
    if (!w) {
        w = std::make_unique<MapWindow>();
        if (crowded) {
            // every vehicle inside the view at zoom 18 (about 300 x 190 m)
            AddFleet(*w, kVehicles, [](std::mt19937& rng) {
                std::uniform_real_distribution<double> dx(-0.0013, 0.0013), dy(-0.0008, 0.0008);
                return std::pair{113.5 + dx(rng), 22.5 + dy(rng)};
            });
        } else {
            // as the simulator's generated fleet: a millionth of a degree in a 1 x 1 degree square
            AddFleet(*w, kVehicles, [](std::mt19937& rng) {
                return std::pair{113.0 + double(rng() % 1000000) / 1e6, 22.0 + double(rng() % 1000000) / 1e6};
            });
        }
    }
    return *w;
}

void Repaint(benchmark::State& state, bool crowded) {
    MapWindow& w = Window(crowded);
    if (!w.map || !w.host.widget()->windowHandle() || !w.host.widget()->windowHandle()->isExposed()) {
        state.SkipWithError("the map window is not shown (run under an X server)");
        return;
    }
    const int zoom = int(state.range(0));
    MAP_SetCenter(w.map, L"113.5", L"22.5", zoom, 0);
    geomapview::MapWidget* widget = w.widget();
    widget->RenderBaseNow();
    widget->repaint();  // the cached layers made
    for (auto _ : state) widget->repaint();
    int drawn = 0;
    for (const auto& v : widget->vehicles().all()) {
        const double x = widget->view().ScreenX(v.pos.x), y = widget->view().ScreenY(v.pos.y);
        drawn += v.placed() && x >= 0 && y >= 0 && x < widget->width() && y < widget->height();
    }
    state.counters["vehicles_in_view"] = drawn;
    state.counters["zoom"] = zoom;
}

void BM_RepaintGeneratedFleet(benchmark::State& state) { Repaint(state, false); }
BENCHMARK(BM_RepaintGeneratedFleet)->Arg(4)->Arg(10)->Arg(16)->Arg(17)->Arg(18)->ArgName("zoom")->Unit(benchmark::kMillisecond);

void BM_RepaintEveryVehicleInView(benchmark::State& state) { Repaint(state, true); }
BENCHMARK(BM_RepaintEveryVehicleInView)->Arg(16)->Arg(18)->ArgName("zoom")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    static int qtArgc = 1;
    static char name[] = "map_ui_repaint_bench";
    static char* qtArgv[] = {name, nullptr};
    CWinApp app(qtArgc, qtArgv);
    geomapview::BaseMapStore::Instance().LoadNow(std::string(FD_BIN_DIR) + "BaseMap/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
