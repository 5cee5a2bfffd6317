// A skinned popup dialog from DoModal to its first paint, with its pictures (close
// button, three picture buttons) taken from the picture cache. Goal: within 50 ms.
// FD_BENCH_VEHICLES makes the fixed iteration count 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench_size.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/img_base.h"
#include "foundation/controls/path_manager.h"
#include "port/ui/portui.h"

namespace {

using namespace portui;
using Clock = std::chrono::steady_clock;

// Opens a modal dialog that closes itself, and measures from just before DoModal to the first
// paint callback. The callback stamps the time and posts the close message, which ends the modal
// loop, so closing is not measured. A warm-up dialog runs first, and the picture cache counters
// are then compared across the timed runs.
constexpr UINT IDD_BENCH = 7201;

// Must run before a BenchPopup is shown, since the dialog names this template by IDD_BENCH. The
// IDs of the three buttons must match those bound in OnInitDialog.
void RegisterTemplate() {
    RegisterDialogTemplate({IDD_BENCH, 220, 140, "Vehicle settings", DS_POPUP_FRAMELESS | DS_MODALFRAME,
                            {{1001, CtlKind::Static, "Plate", 10, 30, 40, 10},
                             {1002, CtlKind::Edit, "AB-123", 60, 30, 100, 12},
                             {1003, CtlKind::Static, "Server", 10, 50, 40, 10},
                             {1004, CtlKind::Edit, "10.0.0.1", 60, 50, 100, 12},
                             {1005, CtlKind::Static, "Port", 10, 70, 40, 10},
                             {1006, CtlKind::Edit, "6605", 60, 70, 100, 12},
                             {IDOK, CtlKind::DefButton, "OK", 30, 110, 50, 14},
                             {IDCANCEL, CtlKind::Button, "Cancel", 90, 110, 50, 14},
                             {1007, CtlKind::Button, "Apply", 150, 110, 50, 14}}});
}

// Good for one showing: painted is not reset, so each measurement needs a new object.
class BenchPopup : public fdui::CDlgPopupBase {
public:
    BenchPopup() : CDlgPopupBase(IDD_BENCH) {}
    Clock::time_point firstPaint{};
    bool painted = false;
    BOOL OnInitDialog() override {
        CDlgPopupBase::OnInitDialog();
        for (UINT id : {UINT(IDOK), UINT(IDCANCEL), UINT(1007)}) {
            // Any ID other than IDOK and IDCANCEL falls through to apply_, so a fourth ID in the
            // list needs its own member and its own case here.
            fdui::CCxTextButton& b = id == IDOK ? ok_ : id == IDCANCEL ? cancel_ : apply_;
            b.SubclassDlgItem(id, this);
            b.SetOwnerDraw(true);
            b.SetImages(nullptr, nullptr);
        }
        return TRUE;
    }
    void OnPaintEx(QPainter&) override {
        // A later paint would otherwise move the time stamp and post a second close.
        if (painted) return;
        painted = true;
        firstPaint = Clock::now();
        // Posted, not sent, so this paint handler returns before the close is handled.
        PostMessage(WM_CLOSE);
    }

private:
    fdui::CCxTextButton ok_, cancel_, apply_;
};

void BM_PopupDoModalToFirstPaint(benchmark::State& state) {
    RegisterTemplate();
    fdui::CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");
    {
        BenchPopup warm;  // fills the picture cache
        warm.DoModal();
    }
    // Read after the warm-up, so its decodes are not counted below.
    const auto before = fdui::GetImageCacheStats();
    for (auto _ : state) {
        BenchPopup dlg;
        const auto t0 = Clock::now();
        dlg.DoModal();
        // Without a paint, firstPaint is still the clock's epoch and the difference from t0 would
        // mean nothing. SkipWithError does not leave the loop by itself, hence the break.
        if (!dlg.painted) {
            state.SkipWithError("the dialog was never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(dlg.firstPaint - t0).count());
    }
    const auto after = fdui::GetImageCacheStats();
    state.counters["decodes"] = static_cast<double>(after.decodes - before.decodes);
    // 200 hits over 50 iterations give 4 per dialog; with no iterations the result is 0 instead of
    // a division by zero.
    state.counters["cache_hits_per_dialog"] =
        state.iterations() ? static_cast<double>(after.hits - before.hits) / static_cast<double>(state.iterations()) : 0;
}
// UseManualTime makes the library use the time passed to SetIterationTime instead of the whole
// loop body.
BENCHMARK(BM_PopupDoModalToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(fdbench::BenchIterations(50));

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is made, so this comes first; a value
    // already set is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char name[] = "foundation_controls_bench";
    static char* qtArgv[] = {name, nullptr};
    CWinApp app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
