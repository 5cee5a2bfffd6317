// "Inside now" for 100,000 vehicles against a 64-vertex polygon (box prefilter, then
// the plane test), loading the administrative region files that basemapgen makes,
// and showing one province (its leaves shown and the pick saved). FD_BENCH_VEHICLES
// makes the fleet smaller and the fixed iteration counts 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "bench_size.h"
#include "client/map/admin_region_mgr.h"
#include "client/map/fence_search.h"

namespace {

void BM_InsideNowVehicles100k(benchmark::State& state) {
    std::vector<FencePoint> ring;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * M_PI * i / 64;
        ring.push_back({114.0 + 0.3 * std::cos(a) * (1 + 0.2 * std::sin(5 * a)), 22.6 + 0.2 * std::sin(a)});
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(112.0, 116.0), lat(21.0, 24.0);
    std::vector<VehiclePosition> fleet(size_t(fdbench::BenchSize(100000)));
    uint32_t key = 0;
    for (auto& p : fleet) p = {++key, lon(rng), lat(rng)};
    for (auto _ : state) benchmark::DoNotOptimize(VehiclesInsidePolygon(ring, fleet));
}
BENCHMARK(BM_InsideNowVehicles100k)->Unit(benchmark::kMillisecond);

CAdministrativeRegionMgr::Setup RegionSetup() {
    char tmpl[] = "/tmp/map3_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return {std::string(FD_BIN_DIR) + "/AdministrativeRegion/", "english", true,
            std::string(dir ? dir : "/tmp") + "/SelCityID", false};
}

void BM_LoadRegionFiles(benchmark::State& state) {
    const auto setup = RegionSetup();
    for (auto _ : state) {
        CAdministrativeRegionMgr mgr;
        mgr.Load(setup);
        if (!mgr.IsLoaded()) {
            state.SkipWithError("no region files: build the basemap target first");
            return;
        }
        benchmark::DoNotOptimize(mgr.GetSelRegionCount());
    }
}
BENCHMARK(BM_LoadRegionFiles)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(3));

void BM_ShowProvince(benchmark::State& state) {
    CAdministrativeRegionMgr mgr;
    mgr.Load(RegionSetup());
    if (!mgr.IsLoaded()) {
        state.SkipWithError("no region files: build the basemap target first");
        return;
    }
    // the top-level region with the most leaves
    CAdministrativeRegionMgr::RegionMap tops, leaves;
    mgr.GetChildRegions(0, tops);
    int best = 0;
    size_t most = 0;
    for (const auto& [id, r] : tops) {
        leaves.clear();
        if (size_t(mgr.GetLeafRegionIds(id, leaves)) > most) most = leaves.size(), best = id;
    }
    state.counters["leaves"] = double(most);
    for (auto _ : state) {
        leaves.clear();
        mgr.GetLeafRegionIds(best, leaves);
        mgr.AddSelRegions(leaves);
        mgr.SelectCity(best);
        state.PauseTiming();
        mgr.RemoveSelRegions(leaves);
        mgr.UnselectCity(best);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowProvince)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
