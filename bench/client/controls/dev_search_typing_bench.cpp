// The vehicle search box over a fleet of 100,000 vehicles while the operator types:
// the GUI thread's own time (its CPU time, waiting not counted) per key, from the key
// to the answer shown. Two paces: each key waits for its answer (a slow typist), and
// keys come faster than the answers (a fast typist or a paste key by key: 2,000
// characters in a row). Goal: a few milliseconds per key, whatever the fleet.
// FD_BENCH_VEHICLES makes the fleet smaller, the fast typist's keys fewer and the
// fixed iteration counts 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include "bench_size.h"
#include "client/controls/dlg_dev_combobox.h"
#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

namespace {

using namespace portui;

const int kVehicles = fdbench::BenchSize(100000);

void LoadFleet() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    std::vector<FleetHandle> vehicles;
    vehicles.reserve(kVehicles);
    for (int i = 0; i < kVehicles; ++i) {
        char idno[32];
        std::snprintf(idno, sizeof idno, "V%06d", i);
        _tagGPSDevInfo info;
        info.nID = 1000 + i;
        std::memcpy(info.szIDNO, idno, std::strlen(idno));
        std::snprintf(info.szName, sizeof info.szName, "bus %d", i);
        info.nDevType = 1;
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno);
        vehicles.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), kVehicles, nullptr, 0);
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Box {
    Box() {
        LoadFleet();
        host.Create(nullptr, QRect(100, 100, 400, 200), 0, WS_POPUP);
        dlg = std::make_unique<CDlgDevCombobox>(&host);
        dlg->Create(IDD_DLG_DEV_COMBOBOX, &host);
        host.widget()->show();
        edit = qobject_cast<QComboBox*>(dlg->Combo().widget())->lineEdit();
    }
    // One key as the edit tells the box of it.
    void Key(const QString& text) {
        edit->setText(text);
        dlg->OnEditChange();
    }
    // Waits, without spending the GUI thread's time, for the answer to be shown.
    void WaitForAnswer() {
        while (dlg->IsSearching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    CWnd host;
    std::unique_ptr<CDlgDevCombobox> dlg;
    QLineEdit* edit = nullptr;
};

// The texts the typist goes through: "bus 4711" typed and erased again, over and over
// (the broad texts "b", "bu", "bus", "bus " list the whole fleet).
QString TextAt(int64_t key) {
    static const QString word = QStringLiteral("bus 4711");
    const int n = static_cast<int>(word.size());
    const int at = static_cast<int>(key % (2 * n));
    return word.left(at < n ? at + 1 : 2 * n - at - 1);
}

// Each key waits for its answer: the GUI thread's time for the key and for showing
// its answer.
void BM_DevSearchKeyWithItsAnswer(benchmark::State& state) {
    Box box;
    int64_t key = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        box.Key(TextAt(key++));
        box.WaitForAnswer();
        state.SetIterationTime(ThreadSeconds() - start);
        state.PauseTiming();
        box.dlg->Combo().ShowDropDown(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(box.dlg->Combo().GetCount());
}
BENCHMARK(BM_DevSearchKeyWithItsAnswer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(fdbench::BenchIterations(64));

// Keys faster than the answers (2,000 in a row, the events between them handled as
// they come): the GUI thread's time per key, the last answer shown included.
void BM_DevSearchKeysFasterThanAnswers(benchmark::State& state) {
    Box box;
    const int kKeys = fdbench::BenchSizeOr(2000, 50);
    for (auto _ : state) {
        const double start = ThreadSeconds();
        for (int k = 0; k < kKeys; ++k) {
            box.Key(TextAt(k));
            QCoreApplication::processEvents();
        }
        box.WaitForAnswer();
        state.SetIterationTime((ThreadSeconds() - start) / kKeys);
        state.PauseTiming();
        box.dlg->Combo().ShowDropDown(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DevSearchKeysFasterThanAnswers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(fdbench::BenchIterations(3));

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char name[] = "client_controls_dev_search_typing_bench";
    static char* qtArgv[] = {name, nullptr};
    CWinApp app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
