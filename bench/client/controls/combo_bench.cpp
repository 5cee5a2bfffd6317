// The device search combo over a fleet of 100,000 vehicles: one keystroke to the
// updated list (goal: 100 ms) and the whole fleet dropped down (goal: 200 ms); the
// owner-drawn combo's drop-down opened with 10,000 items (goal: 50 ms).
// FD_BENCH_VEHICLES makes the fleet smaller and the fixed iteration counts 1 (the
// smoke run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtWidgets/QWidget>

#include "bench_size.h"
#include "client/controls/adv_combo_box.h"
#include "client/controls/dlg_dev_combobox.h"
#include "client/controls/drop_wnd.h"
#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

namespace {

using namespace portui;

// Set during static initialisation, before main runs, so a fleet size from the environment must be
// in place when the process starts.
const int kVehicles = fdbench::BenchSize(100000);

// Fills the process-wide fleet once. Each ComboHost calls it, and the static flag makes the later
// calls return at once, so the search benchmarks share one fleet and its loading stays out of
// their timed loops.
void LoadFleet() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    std::vector<FleetHandle> vehicles;
    vehicles.reserve(kVehicles);
    for (int i = 0; i < kVehicles; ++i) {
        // Everything about a vehicle follows from i: for i = 4711 the id is 5711, the identity
        // V004711, the name "bus 4711" and the device id 57110. The device carries the same
        // identity text as its vehicle.
        const int vid = 1000 + i;
        char idno[32];
        std::snprintf(idno, sizeof idno, "V%06d", i);
        _tagGPSDevInfo info;
        info.nID = vid;
        std::memcpy(info.szIDNO, idno, std::strlen(idno));
        std::snprintf(info.szName, sizeof info.szName, "bus %d", i);
        info.nDevType = 1;
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno);
        _tagGPSVehiDevRelation r;
        r.nID = vid * 10;
        std::memcpy(r.szDevIDNO, idno, std::strlen(idno));
        std::memcpy(r.szVehiIDNO, idno, std::strlen(idno));
        std::strcpy(r.szChnList, "1,2,3,4");
        r.nDevType = 1;
        r.ucMainDev = 1;
        // Odd i are online and even i offline, so the fleet is half and half.
        r.nOnline = i % 2;
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        vehicles.push_back(v);
    }
    // The vehicles are handed over in one call once all are built, each with its device already
    // added; the second list is left empty.
    COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), kVehicles, nullptr, 0);
}

struct ComboHost {
    ComboHost() {
        LoadFleet();
        host.Create(nullptr, QRect(100, 100, 400, 200), 0, WS_POPUP);
        dlg = std::make_unique<CDlgDevCombobox>(&host);
        dlg->Create(IDD_DLG_DEV_COMBOBOX, &host);
        host.widget()->show();
    }
    // Declared before dlg so that it is destroyed after it: the dialog holds a pointer to this
    // window as its parent.
    CWnd host;
    std::unique_ptr<CDlgDevCombobox> dlg;
};

// A keystroke: the edit's text changes and the list is searched, filled and dropped.
void Keystroke(benchmark::State& state, const char* text) {
    ComboHost h;
    const QString typed = QString::fromLatin1(text);
    int64_t rows = 0;
    for (auto _ : state) {
        h.dlg->SetText(typed);
        // Starts the search whose answer the loop below awaits. That wait is inside the timed
        // part, so the search thread's work shows in the real time but not in the CPU time, which
        // covers this thread alone.
        h.dlg->OnEditChange();
        // the answer comes from the box's search thread
        while (h.dlg->IsSearching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rows = h.dlg->Combo().GetCount();
        // Closing the list and handling its events is not timed, and it lets the next keystroke
        // start from a closed list.
        state.PauseTiming();
        h.dlg->Combo().ShowDropDown(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
// In the full fleet eleven names contain this text: bus 4711 and bus 47110 to bus 47119.
void BM_DevComboKeystrokeNarrow(benchmark::State& state) { Keystroke(state, "bus 4711"); }
// Of the names bus 0 to bus 99999, 59,049 (9 to the fifth power) have no digit 1, which leaves
// 40,951 that do.
void BM_DevComboKeystrokeBroad(benchmark::State& state) { Keystroke(state, "1"); }  // about half the fleet
BENCHMARK(BM_DevComboKeystrokeNarrow)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(10));
BENCHMARK(BM_DevComboKeystrokeBroad)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(10));

// The drop-down arrow: the whole fleet listed and the list shown.
void BM_DevComboFullDropDown(benchmark::State& state) {
    ComboHost h;
    int64_t rows = 0;
    for (auto _ : state) {
        // No text has been set in this new box, and no events are processed here before the clock
        // is paused, so the figure is the cost of the call itself.
        h.dlg->Combo().ShowDropDown(true);
        rows = h.dlg->Combo().GetCount();
        state.PauseTiming();
        h.dlg->Combo().ShowDropDown(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DevComboFullDropDown)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(10));

// The owner-drawn combo's drop-down opened with 10,000 items.
void BM_DropDownOpen10k(benchmark::State& state) {
    CWnd host;
    host.Create(nullptr, QRect(100, 100, 400, 200), 0, WS_POPUP);
    host.widget()->show();
    CAdvComboBox combo(0, nullptr);
    combo.Create(WS_VISIBLE, QRect(10, 10, 200, 22), &host, 5);
    for (int i = 0, n = fdbench::BenchSize(10000); i < n; ++i) combo.AddString(QStringLiteral("vehicle %1 of the fleet").arg(i));
    for (auto _ : state) {
        // The message toggles, so it opens the list only because each pass ends with
        // CloseDropList; a list left open would be closed here and the wrong thing timed.
        combo.SendMessage(WM_TOGGLE_DROPDOWN, 0, 0);
        benchmark::DoNotOptimize(combo.GetDropWnd());
        state.PauseTiming();
        combo.CloseDropList();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DropDownOpen10k)->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(20));

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, since Qt picks its platform plugin while
    // constructing it. A platform already chosen in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps referring to its argument count and array for as long as the application lives,
    // hence the statics. They are separate from main's own arguments, so the benchmark flags never
    // reach Qt.
    static int qtArgc = 1;
    static char name[] = "client_controls_combo_bench";
    static char* qtArgv[] = {name, nullptr};
    CWinApp app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
