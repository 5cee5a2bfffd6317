// The device tree's lists at fleet scale (100,000 vehicles, a third of them offline):
// - CostsCategory: the statistics popup selects a category and fills its list (the
//   goal: within 1 s), for the offline and the no-position categories;
// - AllVehicles: the all-vehicles dialog opens with every vehicle;
// - PickerOpen: the device picker opens with every vehicle in its tree (goal: 1 s).
// FD_BENCH_VEHICLES makes the fleet smaller and the fixed iteration counts 1 (the
// smoke run).
// The search window is measured by devtree_search_bench (it stands in for the search
// box's own window, so the two are not linked together).
// Run offscreen: QT_QPA_PLATFORM=offscreen devtree_dialogs_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

#include "bench_size.h"
#include "client/devtree/dialogs/dlg_all_dev_info.h"
#include "client/devtree/dialogs/dlg_dev_costs_total.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "fleet_fixture.h"
#include "support/temp_dir.h"

namespace {

const int kVehicles = fdbench::BenchSize(100000);

struct Fleet {
    Fleet() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        uitest::App();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        std::vector<std::string> idnos(kVehicles), names(kVehicles), devs(kVehicles);
        std::vector<dialogstest::VehicleSpec> specs;
        specs.reserve(kVehicles);
        for (int i = 0; i < kVehicles; ++i) {
            idnos[size_t(i)] = "V" + std::to_string(100000 + (i * 7919) % kVehicles);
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

void CostsCategory(benchmark::State& state) {
    auto& fleet = TheFleet();
    CDlgDevCostsTotal dlg;
    dlg.SetCurTab(-1);
    dlg.SetVehicles(fleet.set);
    dlg.Create(CDlgDevCostsTotal::IDD, nullptr);
    const int category = int(state.range(0));
    int rows = 0;
    for (auto _ : state) {
        dlg.SelectTab(category, true);
        rows = dlg.RowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    dlg.DestroyWindow();
}
BENCHMARK(CostsCategory)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(5));

void AllVehicles(benchmark::State& state) {
    TheFleet();
    for (auto _ : state) {
        CDlgAllDevInfo dlg;
        dlg.Create(CDlgAllDevInfo::IDD, nullptr);
        benchmark::DoNotOptimize(dlg.List().GetItemCount());
        dlg.DestroyWindow();
    }
}
BENCHMARK(AllVehicles)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(5));



// The picker opened and closed (its tree filled with every vehicle, multi-select).
void PickerOpen(benchmark::State& state) {
    TheFleet();
    for (auto _ : state) {
        CDlgDevList dlg;
        uitest::ScriptNextModal(uitest::EndWith(portui::IDCANCEL), 60000);
        benchmark::DoNotOptimize(dlg.DoModal());
    }
}
BENCHMARK(PickerOpen)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(3));

}  // namespace

BENCHMARK_MAIN();
