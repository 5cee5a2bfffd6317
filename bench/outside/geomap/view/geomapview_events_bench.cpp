// The GUI thread's share of two periodic jobs on a 100,000-vehicle fleet (60% online):
// - the main map pane's vehicle round: every vehicle reported again, 5% of them moved,
//   with the view over one city (what the running-state refresh hands the map each
//   period); time of the round plus the repaint it causes, updates that reached the
//   map, redraws asked for;
// - the bottom strip's count refresh: the longest gap of the GUI event loop (2 ms
//   heartbeat) from the refresh until the counts are shown, and the worker's count time.
// FD_BENCH_VEHICLES makes the fleet smaller and the fixed iteration counts 1 (the
// smoke run).
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_size.h"
#include "client/app/app_templates.h"
#include "client/app/dlg_real_bottom.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/geomapview.h"
#include "outside/geomap/view/map_widget.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"

namespace {

// Vehicle i has id 1 + i and device number "D" plus i in seven digits, so setup and benchmarks can
// find a vehicle again from its index alone.
const int kVehicles = fdbench::BenchSize(100000);

// Vehicle i sits on a grid around Beijing (116.0-117.0 E, 39.5-40.5 N).
std::wstring Coord(double v) {
    wchar_t b[32];
    std::swprintf(b, 32, L"%.6f", v);
    return b;
}
// The grid has 316 columns, filled row by row: vehicle 1000 is in column 52 of row 3, near
// 116.1646 E, 39.5095 N. Each unit of shift moves it 0.0005 degrees east.
double Lon(int i, int shift) { return 116.0 + (i % 316) / 316.0 + shift * 0.0005; }
double Lat(int i) { return 39.5 + (i / 316) / 316.0; }

// Both benchmarks call this first; the static flag keeps the second call from building the fleet
// again, so they share one set of vehicles and online states.
void Prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    uitest::App();
    port::SetAppDirOverride(FD_BIN_DIR);
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    fdapp::RegisterAppTemplates();
    COMMONSVRVER_SetSvrVer(1);
    std::vector<FleetHandle> vehicles, devices;
    _tagGPSDEVGroup gr;
    gr.nID = 1;
    std::snprintf(gr.szName, sizeof gr.szName, "Depot");
    const FleetHandle group = COMMONFACTORYGROUP_CreateObject();
    COMMONGROUP_SetGroupInfo(group, &gr);
    for (int i = 0; i < kVehicles; ++i) {
        char idno[32], dev[32];
        std::snprintf(idno, sizeof idno, "V%06d", i);
        std::snprintf(dev, sizeof dev, "D%07d", i);
        _tagGPSDevInfo info;
        info.nID = 1 + i;
        std::memcpy(info.szIDNO, idno, std::strlen(idno));
        std::snprintf(info.szName, sizeof info.szName, "bus %d", i);
        info.nDevType = 1;
        info.nGroupID = 1;
        info.ucChnCount = 4;
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno);
        // The relation ties the device to its vehicle by the same two number strings used for the
        // vehicle, and marks it as the main device.
        _tagGPSVehiDevRelation r;
        r.nID = (1 + i) * 10;
        std::memcpy(r.szDevIDNO, dev, std::strlen(dev));
        std::memcpy(r.szVehiIDNO, idno, std::strlen(idno));
        std::strcpy(r.szChnList, "1,2,3,4");
        r.nDevType = 1;
        r.ucMainDev = 1;
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        devices.push_back(d);
        vehicles.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), kVehicles, &group, 1);
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
    // Only the group object is deleted here, once both adoption calls are done; the vehicle and
    // device handles are left alone.
    COMMONFACTORYGROUP_DeleteObject(group);
    // Remainders 0, 1 and 2 of every five go online: 60,000 of 100,000. The device is looked up by
    // its number, so the format must match the one used when it was created.
    for (int i = 0; i < kVehicles; ++i)
        if (i % 5 < 3) {
            char dev[32];
            std::snprintf(dev, sizeof dev, "D%07d", i);
            COMMONDEV_SetOnline(COMMONVEHICLE_GetDevice(COMMONMGRVEHI_FindDvsDeviceByID(1 + i), dev), 1);
        }
}

// Measures the longest gap between turns of the GUI event loop.
class Heartbeat {
public:
    // A blocked event loop delays the tick, so the blockage shows up as a long gap: ticks at 2, 4
    // and 31 ms give a worst gap of 27 ms. The callback holds this object's address.
    Heartbeat() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
    }
    // The clock starts with the timer, so the first gap counts from here. The worst gap is not
    // cleared, so each measurement needs a fresh object.
    void Start() {
        clock_.start();
        timer_.start();
    }
    double WorstMs() const { return worst_ / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
};

void BM_MapVehicleRound(benchmark::State& state) {
    Prepare();
    for (int item : {104, 105}) COMMONINI_WriteIniInt(item, 1);
    COMMONMAPCFG_SetUserMapConfig(0, nullptr);
    // The base map must be loaded before any round, or its loading would mix with the vehicle work
    // being measured.
    if (MAP_Initialize() != 0 ||
        !uitest::RunUntil([] { return geomapview::BaseMapStore::Instance().IsLoaded(); }, 60000)) {
        state.SkipWithError("no base map");
        return;
    }
    portui::CWnd host;
    host.Create(nullptr, QRect(0, 0, 1200, 800), 0, portui::WS_VISIBLE);
    CDlgPaneMapManager box;
    box.CreatePane(&host, 310, true);
    box.MoveWindow(QRect(0, 0, 1200, 800));
    CDlgPaneMap* pane = box.GetMapPane();
    // The timers are fired by hand so that setup need not wait for their periods; whether the map
    // loaded is checked right after.
    pane->SetTimer(5, 1000);
    uitest::FireTimer(*pane, 5);
    uitest::FireTimer(*pane, 1);
    geomapview::MapWidget* w = geomapview::MapWidgetOf(pane->GetMapHandle());
    if (!pane->IsMapLoaded() || !w) {
        state.SkipWithError("map not loaded");
        return;
    }
    w->SetCentre(116.4, 39.9, 13);
    // Sized up front because AddVehicle is given the address of each slot. Index i means the same
    // vehicle in entries, shift, lons and lats.
    std::vector<CDlgPaneMap::EntryHandle> entries(kVehicles);
    for (int i = 0; i < kVehicles; ++i) pane->AddVehicle(&entries[size_t(i)], COMMONMGRVEHI_FindDvsDeviceByID(1 + i), 0);
    std::vector<int> shift(kVehicles, 0);
    std::vector<std::wstring> lons(kVehicles), lats(kVehicles);
    for (int i = 0; i < kVehicles; ++i) lons[size_t(i)] = Coord(Lon(i, 0)), lats[size_t(i)] = Coord(Lat(i));
    const std::wstring speed = L"30 km/h", time = L"2026-12-14 08:00:00", status = L"ACC on";
    auto round = [&] {
        for (int i = 0; i < kVehicles; ++i)
            pane->UpdateVehicle(entries[size_t(i)], L"", lons[size_t(i)], lats[size_t(i)], speed, time, 90, status, 1);
    };
    // This unmeasured round gives every vehicle its first position, so the measured rounds differ
    // from the one before only in the vehicles that moved.
    round();
    uitest::RunPosted(50);
    int turn = 0;
    uint64_t updated = 0, redraws = 0;
    double worst = 0;
    for (auto _ : state) {
        ++turn;
        // Each turn moves another twentieth of the fleet: turn 1 takes vehicles 1, 21, 41 and so
        // on, 5,000 of 100,000. Over ten turns no vehicle moves twice. The growing shift makes
        // each new longitude differ from the last.
        for (int i = turn % 20; i < kVehicles; i += 20) lons[size_t(i)] = Coord(Lon(i, ++shift[size_t(i)]));  // 5% move
        const auto before = pane->vehicleStats();
        const uint64_t r0 = w->vehicleRedraws();
        QElapsedTimer t;
        // Started after the coordinate strings are rebuilt, so worst_round_ms leaves that out,
        // while the benchmark's own time per iteration includes it.
        t.start();
        round();
        uitest::RunPosted(0);  // the repaint it asked for
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
        // Differences of running totals, overwritten each turn: the counters report the last
        // round, whereas the worst time covers all rounds.
        updated = pane->vehicleStats().updated - before.updated;
        redraws = w->vehicleRedraws() - r0;
    }
    state.counters["worst_round_ms"] = worst;
    state.counters["updates_to_map"] = double(updated);
    state.counters["redraws_asked"] = double(redraws);
    box.DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_MapVehicleRound)->Iterations(fdbench::BenchIterations(10))->Unit(benchmark::kMillisecond);

// TimedCount sets this before it returns its counts; the benchmark reads it after waiting for them
// to arrive.
double g_countMs = 0;
// Takes the place of the strip's count source and times both fleet queries together, including the
// release of the array.
fdapp::FleetCounts TimedCount() {
    QElapsedTimer t;
    t.start();
    fdapp::FleetCounts c;
    COMMONMGRVEHI_GetStaticsInfo(c.total, c.online, c.lost, c.diskAlarm);
    FleetHandle* array = nullptr;
    int count = 0;
    // Only the number of entries is used; the array itself is handed to the caller, who must
    // release it when it is not null.
    COMMONMGRVEHI_GetAllDevMap(&array, count, 0x11, 0x111, 0x100);
    c.kind = count;
    if (array) LIBCOMMON_Release(array);
    g_countMs = t.nsecsElapsed() / 1e6;
    return c;
}

void BM_StripRefreshStall(benchmark::State& state) {
    Prepare();
    portui::CWnd host;
    host.Create(nullptr, QRect(0, 0, 1200, 40), 0, portui::WS_VISIBLE);
    fdapp::CDlgRealBottom strip;
    strip.Create(fdapp::IDD_REAL_BOTTOM, &host);
    strip.MoveWindow(QRect(0, 0, 1200, 30));
    strip.ShowWindow(portui::SW_SHOW);
    // The source belongs to the class, not to this strip, so it is reset after the loop.
    fdapp::CDlgRealBottom::SetCountSource(&TimedCount);
    double worst = 0, count = 0;
    for (auto _ : state) {
        Heartbeat beat;
        beat.Start();
        // Read before the refresh is asked for, so that an arrival can be told from earlier ones.
        const int before = strip.countsReceived();
        strip.RefreshCounts();
        uitest::RunUntil([&] { return strip.countsReceived() > before; }, 30000);
        // A gap is recorded only when the next tick ends it, so the loop runs on a little to catch
        // a stall caused by showing the counts.
        uitest::RunPosted(20);
        worst = std::max(worst, beat.WorstMs());
        count = std::max(count, g_countMs);
    }
    fdapp::CDlgRealBottom::SetCountSource(nullptr);
    state.counters["worst_gui_stall_ms"] = worst;
    state.counters["worker_count_ms"] = count;
    state.counters["online"] = strip.counts().online;
    strip.DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_StripRefreshStall)->Iterations(fdbench::BenchIterations(5))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
