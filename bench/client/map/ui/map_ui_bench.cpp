// A one-day track of 20,000 points: what ingesting it costs the GUI thread (the
// queued points taken, the rules run, the charts fed), the cache file saved and
// loaded, and the texts of one screen of the point list (40 rows, every column) at
// 100,000 rows. FD_BENCH_VEHICLES makes the track and the list shorter and the fixed
// iteration counts 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench_size.h"
#include "client/map/track_cache.h"
#include "client/map/track_query.h"
#include "client/map/ui/dlg_pane_track_info.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"
#include "support/temp_dir.h"
#include "support/sim_fleet.h"

namespace {

// a day's track
const int kTrackPoints = fdbench::BenchSize(20000);

// A point record as the platform client hands it to the query's data callback.
std::vector<uint8_t> Wire(int i) {
    std::vector<uint8_t> r(160, 0);
    std::strcpy(reinterpret_cast<char*>(&r[4]), "V1");
    std::strcpy(reinterpret_cast<char*>(&r[36]), "D100");
    _tagGPSVehicleGps g;
    g.Time = _tagGPSTime::Make(2026, 12, 1, i / 833 % 24, i / 14 % 60, i % 60);
    g.uiStatus1 = (i % 500 < 497) ? 1 : 0;
    g.uiSpeed = 400 | (3000u << 14);
    g.uiMileage = 100000 + uint32_t(i) * 30;
    g.nLongitude = 116300000 + i * 300;
    g.nLatitude = 39900000 + (i / 500 % 2 ? 40 : -40);
    std::memcpy(&r[72], &g, sizeof g);
    std::memcpy(&r[144], &g.Time, 4);
    return r;
}

struct Env {
    Env() {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        fdtest::LoadClientFleet(1);
        for (int i = 0; i < kTrackPoints; ++i) wire.push_back(Wire(i));
    }
    fdtest::TempDir home;
    std::vector<std::vector<uint8_t>> wire;
};
Env& E() {
    static Env env;
    return env;
}

void Fill(CTrackData& data, int n) {
    data.BeginQuery();
    for (int i = 0; i < n; ++i) {
        _VehicleTrack_S* p = data.Pool().Alloc();
        *p = _VehicleTrack_S{};
        std::memcpy(&p->Gps, &E().wire[size_t(i % 20000)][72], sizeof p->Gps);
        std::strcpy(p->szVehiIDNO, "V1");
        data.AddPoint(p, TrackDevRecord{});
    }
    data.vehicleId = fleetbase::VehicleId(1);
}

// The GUI thread's part: the queued points taken, the rules and conversion run on
// each, both charts fed (the worker's part, the records filled, is measured apart).
void BM_IngestOneDayGuiThread(benchmark::State& state) {
    Env& env = E();
    CTrackData data;
    CTrackSearch search(data.SharedPool());
    CWndTrackSpeed speed;
    CWndTrackYouliang fuel;
    for (auto _ : state) {
        state.PauseTiming();
        data.BeginQuery();
        speed.Clear();
        fuel.Clear();
        for (const auto& w : env.wire) search.OnData(w.data());  // the worker's side
        state.ResumeTiming();
        const uint32_t gen = search.Generation();
        for (auto& rec : search.TakePoints()) {
            if (rec->generation != gen) continue;
            _VehicleTrack_S* p = rec->Take();
            data.AddPoint(p, rec->dev);
            speed.AddPoint(*p);
            fuel.AddPoint(*p);
        }
        benchmark::DoNotOptimize(data.Count());
    }
    state.counters["points"] = double(data.Count());
}
BENCHMARK(BM_IngestOneDayGuiThread)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(5));

void BM_IngestOneDayWorkerThread(benchmark::State& state) {
    Env& env = E();
    CTrackData data;
    CTrackSearch search(data.SharedPool());
    for (auto _ : state) {
        for (const auto& w : env.wire) search.OnData(w.data());
        state.PauseTiming();
        search.TakePoints();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IngestOneDayWorkerThread)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(5));

void BM_CacheSaveOneDay(benchmark::State& state) {
    CTrackData data;
    Fill(data, kTrackPoints);
    CFileGPS& cache = CFileGPS::Instance();
    cache.InitPath(E().home.str(), "127.0.0.1", "bench");
    int n = 0;
    for (auto _ : state) {
        const std::string name = "save " + std::to_string(n++) + ".gps";
        benchmark::DoNotOptimize(cache.SaveTrack(fleetbase::VehicleId(1), "Van 1", name, data.Points()));
        state.PauseTiming();
        cache.DeleteFile(name);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CacheSaveOneDay)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(10));

void BM_CacheLoadOneDay(benchmark::State& state) {
    CTrackData data;
    Fill(data, kTrackPoints);
    CFileGPS& cache = CFileGPS::Instance();
    cache.InitPath(E().home.str(), "127.0.0.1", "bench");
    cache.DeleteFile("load.gps");
    cache.SaveTrack(fleetbase::VehicleId(1), "Van 1", "load.gps", data.Points());
    CTrackData loaded;
    for (auto _ : state) {
        loaded.BeginQuery();
        fleetbase::VehicleId id;
        std::string text;
        benchmark::DoNotOptimize(cache.LoadTrack("load.gps", loaded.Points(), id, text, loaded.Pool(), loaded.Rules()));
    }
    state.counters["points"] = double(loaded.Count());
}
BENCHMARK(BM_CacheLoadOneDay)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(10));

// One screen of the owner-data list: 40 rows x 8 columns at the end of 100,000 rows.
void BM_PointListScreenAt100k(benchmark::State& state) {
    CTrackData data;
    const int rows = fdbench::BenchSize(100000);
    Fill(data, rows);
    CDlgPaneTrackInfo info;
    info.SetTrack(&data);
    CTrackAddressCache::SetQueueForTesting([](CTrackAddressCache*, int, int) { return true; });
    // the last screen and one in the middle, in turn
    const int last = rows - 40, middle = rows / 2;
    int top = last;
    for (auto _ : state) {
        size_t chars = 0;
        for (int r = top; r < top + 40; ++r)
            for (int c = 0; c < 8; ++c) chars += size_t(info.RowText(r, c).size());
        benchmark::DoNotOptimize(chars);
        top = top == last ? middle : last;
    }
    CTrackAddressCache::SetQueueForTesting(nullptr);
}
BENCHMARK(BM_PointListScreenAt100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
