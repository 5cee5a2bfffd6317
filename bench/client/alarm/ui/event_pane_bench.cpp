// The event pane's messages with 100,000 vehicles in the fleet and under monitoring,
// the monitor tab shown: each message handled and the pane painted, as the GUI thread
// sees it (an event line, a running-state change, a vehicle added to and removed from
// monitoring, locating a row, the selected video window's vehicle).
// FD_BENCH_VEHICLES makes the fleet smaller and the fixed iteration counts 1 (the
// smoke run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QtWidgets/QApplication>

#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/event_tab_bar.h"
#include "event_pane_fleet.h"
#include "client/shell/vehicle_running.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/settings/records.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"

namespace {

// The pane on screen with the whole fleet monitored and the monitor tab selected.
CDlgPaneEvent& Pane() {
    static CDlgPaneEvent* pane = [] {
        auto* p = new CDlgPaneEvent();
        p->Create(CDlgPaneEvent::IDD, nullptr);
        p->MoveWindow(0, 0, 1200, 300);
        p->ShowWindow(portui::SW_SHOW);
        p->SendMessage(CDlgPaneEvent::kMsgBuildTabs);
        std::vector<fleetbase::VehicleId> ids(kFleet);
        for (int i = 0; i < kFleet; ++i) ids[size_t(i)] = fleetbase::VehicleId(i + 1);
        p->AddVehiRunningList(ids);
        uitest::RunUntil([&] { return !p->BulkPending(); }, 120000);
        CEventTabBar* tabs = p->GetTabCtrl();
        tabs->OnLButtonDown(0, tabs->TabRect(p->TabIndex(CDlgPaneEvent::IDC_MONITOR_LIST)).center());
        uitest::RunPosted();
        return p;
    }();
    return *pane;
}

// Handles what is queued and paints what became dirty.
void Turn() { QApplication::processEvents(); }

void BM_EventLine(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    for (auto _ : state) {
        _tagEventInfo* e = GetEventPool().Alloc();
        e->type = 104;
        e->flag = 0;
        e->text = L"Bus 101(1):video lost";
        pane.SendMessage(CDlgPaneEvent::kMsgEvent, portui::WPARAM(e), 0);
        Turn();
    }
}
BENCHMARK(BM_EventLine)->Iterations(fdbench::BenchIterations(300))->Unit(benchmark::kMicrosecond);

void BM_RunningChange(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    int i = 0;
    for (auto _ : state) {
        const int id = 1 + (i++ * 7919) % kFleet;
        _GPSVehicleState s;
        std::snprintf(s.szDevIDNO, 32, "D%d", id);
        s.Gps.Time = _tagGPSTime::Make(2026, 12, 14, 8, 0, i % 60);
        s.Gps.uiStatus1 = 1;
        s.Gps.nLongitude = 113000000 + id + i;
        s.Gps.nLatitude = 22000000;
        CVehicleRunning::Instance().OnRunning(&s);
        Turn();
    }
    benchmark::DoNotOptimize(pane.Monitor().Count());
}
BENCHMARK(BM_RunningChange)->Iterations(fdbench::BenchIterations(300))->Unit(benchmark::kMicrosecond);

void BM_MonitorOneMore(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    int i = 0;
    for (auto _ : state) {
        const int id = 1 + (i++ * 104729) % kFleet;
        pane.DelVehiRunning(fleetbase::VehicleId(id));
        Turn();
        pane.AddVehiRunning(fleetbase::VehicleId(id), true, false);
        Turn();
    }
}
BENCHMARK(BM_MonitorOneMore)->Iterations(fdbench::BenchIterations(100))->Unit(benchmark::kMicrosecond);

void BM_LocateRow(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    int i = 0;
    for (auto _ : state) {
        pane.LocateVehiRunning(fleetbase::VehicleId(1 + (i++ * 7919) % kFleet));
        Turn();
    }
}
BENCHMARK(BM_LocateRow)->Iterations(fdbench::BenchIterations(100))->Unit(benchmark::kMicrosecond);

void BM_VideoDevice(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    int i = 0;
    for (auto _ : state) {
        pane.SetVideoVehicle(fleetbase::VehicleId(1 + (i++ * 7919) % kFleet));
        Turn();
    }
}
BENCHMARK(BM_VideoDevice)->Iterations(fdbench::BenchIterations(100))->Unit(benchmark::kMicrosecond);

// Adding the whole fleet to monitoring runs in slices on the GUI thread: the longest
// turn of the event loop meanwhile.
void BM_BulkAddWorstTurn(benchmark::State& state) {
    CDlgPaneEvent& pane = Pane();
    std::vector<fleetbase::VehicleId> ids(kFleet);
    for (int i = 0; i < kFleet; ++i) ids[size_t(i)] = fleetbase::VehicleId(i + 1);
    for (auto _ : state) {
        pane.ClearVehiRunning();
        Turn();
        pane.AddVehiRunningList(ids);
        double worst = 0;
        while (pane.BulkPending()) {
            const auto start = std::chrono::steady_clock::now();
            Turn();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.counters["worst_turn_ms"] = worst;
    }
}
BENCHMARK(BM_BulkAddWorstTurn)->Iterations(fdbench::BenchIterations(2))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string home = (std::filesystem::temp_directory_path() / "event_pane_bench_home").string();
    std::filesystem::create_directories(home);
    setenv("FLEETDESK_HOME", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    uitest::App();
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    // the map pane is shown (the monitor tab): function byte 5, every privilege
    _tagClientFunction f;
    f.cFunction[5] = 1;
    COMMONLAYOUT_SetClientFunction(&f);
    _tagUserPrivilege p;
    COMMONPRIVILEGE_SetUserPrivilege(p);
    LoadFleet();
    Pane();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Pane().DestroyWindow();
    PLATLINK_UnInitialize();
    return 0;
}
