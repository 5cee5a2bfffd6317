// 100,000 vehicle positions tested against a 64-vertex polygon ("inside now").
// FD_BENCH_VEHICLES makes the fleet and the track smaller (the smoke run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <stdlib.h>

#include "bench_size.h"
#include "client/map/geo_fence.h"
#include "client/map/track_cache.h"

namespace {

void BM_InsideNow100k(benchmark::State& state) {
    std::vector<FencePoint> ring;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * M_PI * i / 64;
        // The sine term moves the east-west radius between 0.8 and 1.2 times 0.3 degrees, which
        // makes the outline wavy. i = 0 gives (114.3, 22.6), and the last vertex does not repeat
        // the first.
        ring.push_back({114.0 + 0.3 * std::cos(a) * (1 + 0.2 * std::sin(5 * a)), 22.6 + 0.2 * std::sin(a)});
    }
    CFencePolygon poly;
    poly.SetPoints(ring);
    // The fixed seed gives the same positions on every run. The ring covers about 0.19 of the 12
    // square degrees drawn from, so roughly 1,600 of 100,000 points fall inside.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(112.0, 116.0), lat(21.0, 24.0);
    std::vector<FencePoint> fleet(size_t(fdbench::BenchSize(100000)));
    for (auto& p : fleet) p = {lon(rng), lat(rng)};
    for (auto _ : state) {
        int inside = 0;
        for (const auto& p : fleet) inside += poly.IsInside(&p);
        benchmark::DoNotOptimize(inside);
    }
}

}  // namespace

BENCHMARK(BM_InsideNow100k)->Unit(benchmark::kMillisecond);

// A one-day track of 20,000 points saved to the cache and loaded back.
void BM_TrackCacheSaveLoad20k(benchmark::State& state) {
    // mkdtemp writes the generated name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/trackcache_bench_XXXXXX";
    const std::string dir = std::string(mkdtemp(tmpl)) + "/";
    CFileGPS cache;
    cache.InitPath(dir, "srv", "user");
    std::vector<_VehicleTrack_S> store(size_t(fdbench::BenchSize(20000)));
    std::vector<_VehicleTrack_S*> points;
    // These pointers refer to elements of store, which must not be resized while they are in use.
    for (auto& p : store) points.push_back(&p);
    CObjPool<_VehicleTrack_S> pool(1024, 40000);
    int n = 0;
    for (auto _ : state) {
        // Each pass uses a new file name: t0.gps, then t1.gps.
        const std::string name = "t" + std::to_string(n++) + ".gps";
        cache.SaveTrack(fleetbase::VehicleId(1), "BUS", name, points);
        std::vector<_VehicleTrack_S*> loaded;
        std::string text;
        fleetbase::VehicleId id;
        track::Rules rules;
        cache.LoadTrack(name, loaded, id, text, pool, rules);
        // Loaded points go back to the pool on each pass; this and the file deletion count in the
        // measured time.
        for (auto* p : loaded) pool.Free(p);
        cache.DeleteFile(name);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TrackCacheSaveLoad20k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
