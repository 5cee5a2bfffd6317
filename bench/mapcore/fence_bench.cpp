// 100,000 vehicle positions tested against a 64-vertex polygon ("inside now").
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "client/map/geo_fence.h"

namespace {

void BM_InsideNow100k(benchmark::State& state) {
    std::vector<FencePoint> ring;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * M_PI * i / 64;
        // Only the longitude ripples, by up to 20%, so the ring stays within 113.64 to 114.36 by
        // 22.4 to 22.8. That box is about 2.4% of the area sampled below, so few positions are
        // expected inside.
        ring.push_back({114.0 + 0.3 * std::cos(a) * (1 + 0.2 * std::sin(5 * a)), 22.6 + 0.2 * std::sin(a)});
    }
    CFencePolygon poly;
    poly.SetPoints(ring);
    // A fixed seed repeats the same positions each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(112.0, 116.0), lat(21.0, 24.0);
    std::vector<FencePoint> fleet(100000);
    for (auto& p : fleet) p = {lon(rng), lat(rng)};
    for (auto _ : state) {
        int inside = 0;
        for (const auto& p : fleet) inside += poly.IsInside(&p);
        benchmark::DoNotOptimize(inside);
    }
}

}  // namespace

BENCHMARK(BM_InsideNow100k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
