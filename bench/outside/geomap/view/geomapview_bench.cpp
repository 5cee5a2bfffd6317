// The map's speed and memory goals, offscreen at 1920 x 1080: a repaint with
// 10,000 and 100,000 vehicles, a 100,000-point track redrawn after a zoom and
// panned from the cached layer (against drawing it undecimated), and the bytes
// one map vehicle costs; the base map drawn over a coast at country, city and
// street zooms (the resolution each zoom takes). FD_BENCH_VEHICLES makes the fleets
// and the track smaller and the fixed iteration counts 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "bench_size.h"
#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/map_widget.h"
#include "outside/geomap/view/projection.h"
#include "outside/geomap/view/screen_index.h"

namespace {

using geomapview::MapWidget;

std::unique_ptr<MapWidget> MakeMap(double lon, double lat, int zoom) {
    auto w = std::make_unique<MapWidget>(nullptr, 0, "0");
    w->resize(1920, 1080);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    w->SetCentre(lon, lat, zoom);
    w->RenderBaseNow();
    return w;
}

// Vehicles spread over the view of `w`, with names and texts as the client gives them.
void AddFleet(MapWidget& w, int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(0, 1920), uy(0, 1080);
    for (int i = 0; i < count; ++i) {
        const uint32_t key = static_cast<uint32_t>(i + 1);
        w.vehicles().Insert(key);
        geomapview::MapVehicle* v = w.vehicles().Find(key);
        const auto ll = w.MapLonLatAt(QPointF(ux(rng), uy(rng)));
        v->pos = w.ToWorld(ll.first, ll.second);
        v->flags |= geomapview::MapVehicle::kPlaced;
        v->direction = static_cast<int16_t>(rng() % 360);
        v->image = static_cast<uint8_t>(i % 97 == 0 ? 3 : i % 3);
        const QString name = QString("Vehicle %1").arg(key);
        const QByteArray texts = name.toUtf8() + '\0' + "56 km/h" + '\0' + "2026-12-13 10:00:00" + '\0' + "ACC on" + '\0';
        v->texts = texts;
    }
}

void BM_Repaint(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int zoom = static_cast<int>(state.range(1));
    auto w = MakeMap(116.4, 39.9, zoom);
    AddFleet(*w, count, 1);
    QImage image(1920, 1080, QImage::Format_RGB32);
    w->render(&image);  // warm the cached layers
    for (auto _ : state) {
        w->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(zoom >= 16 ? "every vehicle drawn" : "clustered");
}
BENCHMARK(BM_Repaint)
    ->Args({fdbench::BenchSize(10000), 10})
    ->Args({fdbench::BenchSize(100000), 10})
    ->Args({fdbench::BenchSize(10000), 16})
    ->Args({fdbench::BenchSize(100000), 16})->Unit(benchmark::kMillisecond);

std::unique_ptr<MapWidget> TrackMap() {
    auto w = MakeMap(116.4, 39.9, 12);
    auto track = std::make_shared<geomapview::MapTrack>();
    track->handle = 1;
    track->colour = QColor(255, 0, 0);
    // A wandering drive of 100,000 points across the view and beyond.
    std::mt19937 rng(5);
    std::normal_distribution<double> step(0, 0.00025);
    double lon = 116.25, lat = 39.85, heading = 0;
    for (int i = 0, n = fdbench::BenchSize(100000); i < n; ++i) {
        heading += step(rng) * 200;
        lon += 0.00012 * std::cos(heading) + 0.000005;
        lat += 0.00008 * std::sin(heading);
        track->points.push_back(w->ToWorld(lon, lat));
    }
    w->tracks()[1] = track;
    w->Changed(true);
    return w;
}

void BM_TrackRedrawAfterZoom(benchmark::State& state) {
    auto w = TrackMap();
    QImage image(1920, 1080, QImage::Format_RGB32);
    int zoom = 12;
    for (auto _ : state) {
        state.PauseTiming();
        zoom = zoom == 12 ? 13 : 12;
        w->ZoomAt(zoom, QPointF(960, 540));
        w->RenderBaseNow();  // the base map is drawn on a worker; left out here
        state.ResumeTiming();
        w->render(&image);
    }
}
BENCHMARK(BM_TrackRedrawAfterZoom)->Unit(benchmark::kMillisecond);

void BM_TrackPanFromCache(benchmark::State& state) {
    auto w = TrackMap();
    QImage image(1920, 1080, QImage::Format_RGB32);
    w->render(&image);
    int step = 0;
    for (auto _ : state) {
        // Small drags back and forth inside the cached margin, as a hand pans.
        ++step;
        w->PanPixels(QPointF((step / 20) % 2 ? -8 : 8, (step / 10) % 2 ? -3 : 3));
        w->render(&image);
    }
}
BENCHMARK(BM_TrackPanFromCache)->Unit(benchmark::kMillisecond);

// Baseline: the same track drawn without decimation (every point to QPainter).
void BM_TrackUndecimatedBaseline(benchmark::State& state) {
    auto w = TrackMap();
    const auto& pts = w->tracks().at(1)->points;
    const geomapview::ViewState& v = w->view();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPolygonF poly;
        poly.reserve(static_cast<int>(pts.size()));
        for (const auto& q : pts) poly.append(QPointF(v.ScreenX(q.x), v.ScreenY(q.y)));
        p.drawPolyline(poly);
    }
}
BENCHMARK(BM_TrackUndecimatedBaseline)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(3));

void BM_BytesPerVehicle(benchmark::State& state) {
    const int count = fdbench::BenchSize(100000);
    double perVehicle = 0;
    for (auto _ : state) {
        auto w = MakeMap(116.4, 39.9, 10);
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        AddFleet(*w, count, 2);
        const size_t after = mallinfo2().uordblks;
        perVehicle = static_cast<double>(after - before) / count;
    }
    state.counters["bytes_per_vehicle"] = perVehicle;
}
BENCHMARK(BM_BytesPerVehicle)->Iterations(1)->Unit(benchmark::kMillisecond);

// One view of the base layer as a worker draws it, the widget's margin included,
// over the Pearl River mouth (coast, islands and rivers in every bin).
void BM_BaseMapRender(benchmark::State& state) {
    const auto set = geomapview::BaseMapStore::Instance().Get();
    geomapview::ViewState v;
    v.zoom = static_cast<int>(state.range(0));
    v.width = 1920 + 512;
    v.height = 1080 + 512;
    v.CentreOn(113.9, 22.3);
    QImage image(v.width, v.height, QImage::Format_RGB32);
    for (auto _ : state) {
        geomapview::RenderBaseMap(image, v, set.get());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BaseMapRender)->Arg(4)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    geomapview::BaseMapStore::Instance().LoadNow(std::string(FD_BIN_DIR) + "BaseMap/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
