// The event pane's goals: the cost of one alarm outside geocoding (shield test, store,
// markers, list), adding 100,000 vehicles to the monitor list, and how many devices
// one 200 ms refresh batch covers. FD_BENCH_VEHICLES makes the fleet smaller and the
// fixed iteration counts 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "client/alarm/ui/dlg_pane_event.h"
#include "event_pane_fleet.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/platlink.h"
#include "port/tick.h"
#include "port/ui/testing/uitest.h"

namespace {

// The three benchmarks share one pane, built on the first call, so what one leaves in the lists is
// there for the next. The object is never deleted; main only destroys its window, so no destructor
// runs during static teardown.
CDlgPaneEvent& Pane() {
    static CDlgPaneEvent* pane = [] {
        auto* p = new CDlgPaneEvent();
        p->Create(CDlgPaneEvent::IDD, nullptr);
        p->MoveWindow(0, 0, 1200, 300);
        p->SendMessage(CDlgPaneEvent::kMsgBuildTabs);
        return p;
    }();
    return *pane;
}

void BM_AlarmIntake(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    std::vector<_tagGPSVehicleAlarm> alarms(1000);
    for (size_t i = 0; i < alarms.size(); ++i) {
        _tagGPSVehicleAlarm& a = alarms[i];
        // Wraps so that every alarm names a device LoadFleet made: with 100,000 vans the alarms
        // use D1 to D1000, with 300 alarm 300 is back at D1.
        std::snprintf(a.szDevIDNO, 32, "D%zu", i % kFleet + 1);
        std::snprintf(a.szGuid, 36, "alarm-%zu", i);
        // Every seventh alarm, from the first on, has type 36: 143 of the 1000.
        a.nAlarmType = int16_t(i % 7 == 0 ? 36 : 12);
        a.Gps.uiStatus1 = 1;
        a.Gps.nLongitude = 113000000;
        a.Gps.nLatitude = 22000000;
    }
    size_t n = 0;
    for (auto _ : state) {
        pane.AddAlarm(&alarms[n++ % alarms.size()]);
        // a cell of the newest row as the list paints it
        benchmark::DoNotOptimize(pane.AlarmList().GetItemText(0, 2));
    }
    // After the loop, so its cost stays out of the time per alarm.
    pane.FlushAlarmCount();
}
BENCHMARK(BM_AlarmIntake)->Iterations(fdbench::BenchIterations(5000))->Unit(benchmark::kMicrosecond);

void BM_MonitorAdd100k(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    std::vector<fleetbase::VehicleId> ids(kFleet);
    for (int i = 0; i < kFleet; ++i) ids[size_t(i)] = fleetbase::VehicleId(i + 1);
    for (auto _ : state) {
        // Empties the list so each pass adds the whole fleet. This falls within the benchmark's
        // own time but before added_ms starts.
        pane.ClearVehiRunning();
        const uint32_t start = port::GetTickCount();
        pane.AddVehiRunningList(ids);
        // The add finishes in later turns of the event loop, so the loop must run here. If the
        // minute runs out, the row count below reports it.
        uitest::RunUntil([&] { return !pane.BulkPending(); }, 60000);
        state.counters["added_ms"] = double(port::GetTickCount() - start);
        if (pane.Monitor().Count() != kFleet) state.SkipWithError("not every vehicle was added");
    }
}
BENCHMARK(BM_MonitorAdd100k)->Iterations(fdbench::BenchIterations(3))->Unit(benchmark::kMillisecond);

// Works on the rows BM_MonitorAdd100k left in the shared pane; that one is registered earlier and
// so runs first.
void BM_RefreshBatch(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    std::set<fleetbase::DeviceId> devices;
    // Matches LoadFleet, which gives van i the device id 10 * i.
    for (int i = 1; i <= kFleet; ++i) devices.insert(fleetbase::DeviceId(10 * i));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 1; i <= kFleet; ++i) COMMONDEV_SetUpdateVehiRunning(COMMONVEHICLE_GetDevInfo(COMMONMGRVEHI_FindDvsDeviceByID(i), 6), 1);
        const size_t before = pane.Monitor().BatchPosition();
        state.ResumeTiming();
        pane.UpdateDeviceListStatus(devices, 200);
        state.PauseTiming();
        const size_t after = pane.Monitor().BatchPosition();
        // Position 0 afterwards means the batch reached the end: from 40,000 of 100,000 that
        // counts 60,000. Stopping at 70,000 instead counts 30,000.
        state.counters["devices_per_batch"] = double(after == 0 ? devices.size() - before : after - before);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshBatch)->Iterations(fdbench::BenchIterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string home = (std::filesystem::temp_directory_path() / "alarms1_bench_home").string();
    std::filesystem::create_directories(home);
    setenv("FLEETDESK_HOME", home.c_str(), 1);
    // Must precede the application object, as Qt picks its platform then. The final 0 keeps a
    // platform already set in the environment, while the home above is always replaced.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    uitest::App();
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    LoadFleet();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter left no benchmark to run, this call first builds the pane.
    Pane().DestroyWindow();
    PLATLINK_UnInitialize();
    return 0;
}
