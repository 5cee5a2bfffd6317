// The device search window at fleet scale (100,000 vehicles): every vehicle matching
// "bus" listed, ordered by identity. FD_BENCH_VEHICLES makes the fleet smaller and
// the fixed iteration count 1 (the smoke run).
// Run offscreen: QT_QPA_PLATFORM=offscreen devtree_search_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

#include "bench_size.h"
#include "client/devtree/dialogs/dlg_db_search.h"
#include "fleet_fixture.h"
#include "support/temp_dir.h"

namespace {

const int kVehicles = fdbench::BenchSize(100000);

struct Fleet {
    // uitest::App() comes after the environment is set because Qt picks its platform plugin when
    // the application object is built. The overwrite flag 0 keeps a platform the caller has
    // already chosen.
    Fleet() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        uitest::App();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        // The specs hold bare c_str() pointers into these vectors, so they are sized up front,
        // never grown, and kept alive until LoadFleet returns.
        std::vector<std::string> idnos(kVehicles), names(kVehicles), devs(kVehicles);
        std::vector<dialogstest::VehicleSpec> specs;
        specs.reserve(kVehicles);
        for (int i = 0; i < kVehicles; ++i) {
            // 7919 is prime, so at 100,000 vehicles the identities are distinct but out of order:
            // i = 1 gives V107919, i = 13 gives V102947. A fleet size that is a multiple of 7919
            // would repeat them.
            idnos[size_t(i)] = "V" + std::to_string(100000 + (i * 7919) % kVehicles);
            // Odd i makes a "Bus", so half the fleet, 50,000 of 100,000, has the searched word in
            // its name.
            names[size_t(i)] = (i % 2 ? "Bus " : "Van ") + std::to_string(i);
            devs[size_t(i)] = "D" + std::to_string(i);
            specs.push_back({i + 1, idnos[size_t(i)].c_str(), names[size_t(i)].c_str(), devs[size_t(i)].c_str(), i % 3 != 0});
        }
        dialogstest::LoadFleet(specs);
        for (int i = 0; i < kVehicles; ++i) set[idnos[size_t(i)]] = dialogstest::Vehicle(i + 1);
    }
    fdtest::TempDir home;
    std::map<std::string, FleetHandle> set;
};

Fleet& TheFleet() {
    static Fleet f;
    return f;
}

void Search(benchmark::State& state) {
    TheFleet();
    struct NoOwner final : IDBSearchOwner {
        void TakeSearchChoice(const QString&, fleetbase::VehicleId) override {}
    } owner;
    CDlgDBSearch dlg(owner);
    dlg.Create(IDD_DLG_DB_SEARCH, nullptr);
    dlg.SetDlgItemText(1004, "bus");
    // The window and its search text are set up before the loop, so only the search and the count
    // are timed.
    for (auto _ : state) {
        dlg.Search();
        benchmark::DoNotOptimize(dlg.GetResultCount());
    }
    state.counters["rows"] = dlg.GetResultCount();
    dlg.DestroyWindow();
}
BENCHMARK(Search)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(5));

}  // namespace

BENCHMARK_MAIN();
