// The device tree over 100,000 vehicles in 2,000 groups (half online), and the same
// vehicles in one group (a flat fleet):
// - the pane's tree filled, sorted, counted and painted (goal: 2 s, 150 MB), with the
//   longest GUI stall of its sliced fill;
// - a status batch of 100,000 records applied, 1,000 vehicles changing (goal: 200 ms),
//   with the longest GUI stall (the records go in on a worker);
// - 1,000 online changes, each handled alone as its alarm arrives, then the re-sort
//   timer (counters move with each change) (goal: 1,000 a second with no handler over 50 ms; the
//   longest change and the longest timer tick are reported);
// - in the one-group fleet: the fill, one online change at a time followed by the
//   re-sort timer and a turn of the event loop, and a status batch that takes every
//   online vehicle offline at once (goal: no GUI stall over 50 ms; the longest tick,
//   turn and stall are reported);
// - one change of a vehicle's item at 1,000 and at 100,000 vehicles (goal: the same
//   cost), the same 1,000 vehicles changing in the 100,000 fleet, and a walk over
//   every item of the pane's tree (goal: 50 ms).
// FD_BENCH_VEHICLES makes the fleet (its groups one for 50 vehicles, as many as 2,000),
// the changes and the fixed iteration counts smaller (the smoke run).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_size.h"
#include "client/alarm/alarm_record.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/bulk_arena.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/platlink.h"
#include "platlink/reply_body.h"
#include "port/ui/portui.h"

namespace {

using namespace portui;
using fddevtree::CDlgPaneDev;

using fdbench::BenchIterations;
using fdbench::BenchSize;

const int kVehicles = BenchSize(100000), kGroups = std::min(2000, std::max(1, kVehicles / 50));
// the online changes of a round
const int kChanges = BenchSize(1000);

std::string DevIdno(int i) {
    char idno[32];
    std::snprintf(idno, sizeof idno, "D%07d", i);
    return idno;
}

long RssKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// The fleet of `vehicleCount` vehicles in `groups` groups (2,000: a tree of depots;
// 1: every vehicle in one), loaded as the program's loader does: the records lie in
// one reply body that the objects keep and read in place, the objects are made in a
// bulk arena.
void LoadFleet(int groupCount = kGroups, int vehicleCount = kVehicles) {
    static std::pair<int, int> loaded;
    if (loaded == std::make_pair(groupCount, vehicleCount)) return;
    loaded = {groupCount, vehicleCount};
    COMMONSVRVER_SetSvrVer(1);
    std::vector<FleetHandle> groups, vehicles, devices;
    for (int g = 1; g <= groupCount; ++g) {
        _tagGPSDEVGroup r;
        r.nID = g;
        r.nParentID = g <= 20 ? 0 : 1 + (g % 20);
        std::snprintf(r.szName, sizeof r.szName, "Depot %d", g);
        const FleetHandle h = COMMONFACTORYGROUP_CreateObject();
        COMMONGROUP_SetGroupInfo(h, &r);
        groups.push_back(h);
    }
    const size_t bytes = size_t(vehicleCount) * (sizeof(_tagGPSDevInfo) + sizeof(_tagGPSVehiDevRelation));
    auto reply = std::make_shared<platlink::ReplyBody>();
    if (!reply->Reserve(bytes)) std::abort();
    std::memset(reply->End(), 0, bytes);
    reply->Grow(bytes);
    auto* infos = reinterpret_cast<_tagGPSDevInfo*>(reply->data());
    auto* relations =
        reinterpret_cast<_tagGPSVehiDevRelation*>(reply->data() + size_t(vehicleCount) * sizeof(_tagGPSDevInfo));
    vehicles.reserve(size_t(vehicleCount));
    devices.reserve(size_t(vehicleCount));
    {
        fleetbase::fleet::CBulkArena arena;
        arena.Keep(std::shared_ptr<const void>(reply, reply->data()), reply->data(), bytes);
        const fleetbase::fleet::CBulkArena::Scope scope(arena);
        for (int i = 0; i < vehicleCount; ++i) {
            const int vid = 1 + i;
            char idno[32];
            std::snprintf(idno, sizeof idno, "V%06d", i);
            _tagGPSDevInfo& info = infos[i];
            info.nID = vid;
            std::memcpy(info.szIDNO, idno, std::strlen(idno));
            std::snprintf(info.szName, sizeof info.szName, "bus %d", i);
            info.nDevType = 1;
            info.nGroupID = 1 + i % groupCount;
            info.ucChnCount = 4;
            const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
            COMMONVEHICLE_SetDevInfo(v, &info);
            COMMONVEHICLE_SetVehiIDNO(v, idno);
            _tagGPSVehiDevRelation& r = relations[i];
            r.nID = vid * 10;
            const std::string dev = DevIdno(i);
            std::memcpy(r.szDevIDNO, dev.data(), dev.size());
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
    }
    COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), vehicleCount, groups.data(), groupCount);
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
    for (FleetHandle g : groups) COMMONFACTORYGROUP_DeleteObject(g);
    for (int i = 0; i < vehicleCount; i += 2) {
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(1 + i);
        COMMONDEV_SetOnline(COMMONVEHICLE_GetDevice(v, DevIdno(i).c_str()), 1);
    }
}

struct World {
    CWnd host;
    std::unique_ptr<CDlgPaneDev> pane;
    World() {
        host.Create(nullptr, QRect(0, 0, 320, 900), 0, WS_POPUP);
        pane = std::make_unique<CDlgPaneDev>();
        pane->CreatePane(&host, 167, true);
        pane->MoveWindow(0, 0, 320, 900);
        host.widget()->show();
    }
    ~World() {
        pane->DestroyWindow();
        pane.reset();
    }
};

// Runs `start`, then turns the event loop until `done`; the longest time the loop
// did not turn meanwhile (a 1 ms heartbeat measures the gaps).
double WorstStall(const std::function<void()>& start, const std::function<bool()>& done) {
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    clock.start();
    beat.start();
    start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    beat.stop();
    const qint64 now = clock.nsecsElapsed();
    return std::max(worst, now - last) / 1e6;
}

// Refills the pane until the tree is full; the worst GUI stall meanwhile.
double Fill(World& w) {
    return WorstStall([&] { w.pane->LoadDevInfo(); }, [&] { return w.pane->IsFilled(); });
}

void BM_FillSortCountPaint(benchmark::State& state) {
    LoadFleet();
    World w;
    long peak = 0;
    double stall = 0;
    const long before = RssKb();
    for (auto _ : state) {
        stall = std::max(stall, Fill(w));
        w.pane->Tree().widget()->grab();  // painted
        peak = std::max(peak, RssKb() - before);
    }
    state.counters["tree_mb"] = double(peak) / 1024.0;
    state.counters["items"] = w.pane->Tree().GetCount();
    state.counters["worst_gui_stall_ms"] = stall;
}

// The same fill in one call (what other trees and dialogs use), for comparison.
void BM_FillOneCall(benchmark::State& state) {
    LoadFleet();
    World w;
    for (auto _ : state)
        fddevtree::CDevCtrlMgr::Instance().FillDeviceInfoEx(&w.pane->Tree(), QStringLiteral("Fleet"), 1, 1, 0, 1);
    state.counters["items"] = w.pane->Tree().GetCount();
}
BENCHMARK(BM_FillOneCall)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_FillSortCountPaint)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_StatusBatch100k(benchmark::State& state) {
    LoadFleet();
    World w;
    Fill(w);
    std::vector<uint8_t> states(fddevtree::kStateRecordSize * kVehicles, 0), tail(kVehicles);
    for (int i = 0; i < kVehicles; ++i) {
        _GPSVehicleState s;
        const std::string dev = DevIdno(i);
        std::memcpy(s.szDevIDNO, dev.data(), dev.size());
        s.Encode(states.data() + size_t(i) * fddevtree::kStateRecordSize);
    }
    int round = 0;
    double stall = 0;
    for (auto _ : state) {
        // every vehicle keeps its state except 1,000 that flip
        for (int i = 0; i < kVehicles; ++i) {
            const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(1 + i);
            const bool on = COMMONVEHICLE_GetDevInt(v, 17) != 0;
            tail[size_t(i)] = uint8_t(i % 100 == round % 100 ? !on : on);
        }
        ++round;
        const auto t0 = std::chrono::steady_clock::now();
        // the records go in on a worker, the changes come back in slices
        stall = std::max(stall, WorstStall(
                                    [&] {
                                        CDlgPaneDev::StatusCB(states.data(), tail.data(), kVehicles, w.pane.get());
                                        QCoreApplication::sendPostedEvents();
                                    },
                                    [&] { return !w.pane->IsApplyingStatus(); }));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["worst_gui_stall_ms"] = stall;
}
BENCHMARK(BM_StatusBatch100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchIterations(5));

// The same batch without changes, through the applier alone (where the time goes).
void BM_StatusApplyOnly100k(benchmark::State& state) {
    LoadFleet();
    std::vector<uint8_t> states(fddevtree::kStateRecordSize * kVehicles, 0), tail(kVehicles);
    std::vector<std::string> idnos;
    for (int i = 0; i < kVehicles; ++i) {
        _GPSVehicleState s;
        const std::string dev = DevIdno(i);
        std::memcpy(s.szDevIDNO, dev.data(), dev.size());
        s.Encode(states.data() + size_t(i) * fddevtree::kStateRecordSize);
        tail[size_t(i)] = uint8_t(COMMONVEHICLE_GetDevInt(COMMONMGRVEHI_FindDvsDeviceByID(1 + i), 17));
        idnos.push_back(dev);
    }
    fddevtree::CStatusApplier applier;
    applier.SetRequested(idnos);
    for (auto _ : state) {
        auto batch = fddevtree::CopyStatusBatch(states.data(), tail.data(), kVehicles);
        benchmark::DoNotOptimize(applier.Apply(*batch));
        fddevtree::RecycleStatusBatch(std::move(batch));  // as the pane does
    }
}
BENCHMARK(BM_StatusApplyOnly100k)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

void BM_OnlineChanges1000(benchmark::State& state) {
    LoadFleet();
    World w;
    Fill(w);
    double maxStep = 0, maxTimer = 0;
    int flip = 0;
    for (auto _ : state) {
        for (int k = 0; k < kChanges; ++k) {
            const int i = (k * 97 + flip * 13) % kVehicles;
            const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(1 + i);
            const bool on = COMMONVEHICLE_GetDevInt(v, 17) != 0;
            _tagGPSVehicleAlarm r;
            fddevtree::MakeOnlineRecord(v, !on, r);
            const auto t0 = std::chrono::steady_clock::now();
            w.pane->OnDeviceOnline(r);
            maxStep = std::max(maxStep, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        ++flip;
        do {  // the re-sort timer until its queue is empty
            const auto t0 = std::chrono::steady_clock::now();
            w.pane->OnTimer(fddevtree::kTimerResort);
            maxTimer = std::max(maxTimer, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        } while (w.pane->ResortQueueSize() > 0);
    }
    state.counters["max_change_ms"] = maxStep;
    state.counters["max_timer_ms"] = maxTimer;
}
BENCHMARK(BM_OnlineChanges1000)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

// One group of 100,000 vehicles: the sliced fill's worst stall, then one online change
// at a time, each followed by the re-sort timer's ticks and a turn of the event loop
// (the view's layout and paint); the longest tick and the longest turn.
void BM_OneGroupOnlineChange(benchmark::State& state) {
    LoadFleet(1);
    World w;
    const double fillStall = Fill(w);
    // the group open, as an operator of a flat fleet has it
    fdui::CDGTreeCtrl& tree = w.pane->Tree();
    const HTREEITEM group = tree.GetChildItem(fddevtree::CDevCtrlMgr::GetLastRootItem(&tree));
    tree.Expand(group, TVE_EXPAND);
    QCoreApplication::processEvents();
    double maxStep = 0, maxTimer = 0, maxTurn = 0;
    auto ms = [](auto since) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
    };
    int k = 0;
    for (auto _ : state) {
        const int i = (k++ * 7919) % kVehicles;
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(1 + i);
        const bool on = COMMONVEHICLE_GetDevInt(v, 17) != 0;
        _tagGPSVehicleAlarm r;
        fddevtree::MakeOnlineRecord(v, !on, r);
        auto t0 = std::chrono::steady_clock::now();
        w.pane->OnDeviceOnline(r);
        maxStep = std::max(maxStep, ms(t0));
        do {
            t0 = std::chrono::steady_clock::now();
            w.pane->OnTimer(fddevtree::kTimerResort);
            maxTimer = std::max(maxTimer, ms(t0));
        } while (w.pane->ResortQueueSize() > 0);
        t0 = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        maxTurn = std::max(maxTurn, ms(t0));
    }
    state.counters["fill_worst_gui_stall_ms"] = fillStall;
    state.counters["max_change_ms"] = maxStep;
    state.counters["max_timer_ms"] = maxTimer;
    state.counters["max_turn_ms"] = maxTurn;
    LoadFleet(kGroups);  // the other benchmarks' fleet
}
BENCHMARK(BM_OneGroupOnlineChange)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));

// The same group when one status batch takes every online vehicle offline (50,000
// changes): the records applied on a worker, the changes handed to the pane in
// slices, the re-sort of the whole group (worked out on a worker) and its swap into
// the tree, each re-sort tick run as its timer would; the longest GUI stall from the
// batch until the group is in order.
void BM_OneGroupAllOffline(benchmark::State& state) {
    LoadFleet(1);
    World w;
    fdui::CDGTreeCtrl& tree = w.pane->Tree();
    std::vector<uint8_t> states(fddevtree::kStateRecordSize * kVehicles, 0), offline(kVehicles, 0);
    for (int i = 0; i < kVehicles; ++i) {
        _GPSVehicleState s;
        const std::string dev = DevIdno(i);
        std::memcpy(s.szDevIDNO, dev.data(), dev.size());
        s.Encode(states.data() + size_t(i) * fddevtree::kStateRecordSize);
    }
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kVehicles; i += 2)
            COMMONDEV_SetOnline(COMMONVEHICLE_GetDevice(COMMONMGRVEHI_FindDvsDeviceByID(1 + i), DevIdno(i).c_str()), 1);
        Fill(w);
        const HTREEITEM group = tree.GetChildItem(fddevtree::CDevCtrlMgr::GetLastRootItem(&tree));
        tree.Expand(group, TVE_EXPAND);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        auto allOffline = [&] {
            const auto* e = w.pane->Counters().Find(group);
            return e && e->online == 0;
        };
        worst = std::max(worst, WorstStall(
                                    [&] {
                                        CDlgPaneDev::StatusCB(states.data(), offline.data(), kVehicles, w.pane.get());
                                        QCoreApplication::sendPostedEvents();
                                    },
                                    [&] {
                                        if (w.pane->IsApplyingStatus() || !allOffline()) return false;
                                        if (w.pane->ResortQueueSize() > 0) w.pane->OnTimer(fddevtree::kTimerResort);
                                        return w.pane->ResortQueueSize() == 0 && !w.pane->IsSortingOnWorker();
                                    }));
        // in order: every offline vehicle after every online one, names ascending
        state.PauseTiming();
        int n = 0;
        for (HTREEITEM c = tree.GetChildItem(group), prev = nullptr; c; prev = c, c = tree.GetNextSiblingItem(c), ++n)
            if (prev && fddevtree::CDevCtrlMgr::SortTreeProc(LPARAM(tree.GetItemData(prev)), LPARAM(tree.GetItemData(c)), 0) > 0) {
                state.SkipWithError("the group is out of order");
                break;
            }
        if (n != kVehicles) state.SkipWithError("vehicles missing from the group");
        state.ResumeTiming();
    }
    state.counters["worst_gui_stall_ms"] = worst;
    LoadFleet(kGroups);
}
BENCHMARK(BM_OneGroupAllOffline)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// One change of a vehicle's item as the pane makes it (icon, name and check state
// from the vehicle, the group's re-sort queued; the re-sort itself is measured
// above) at 1,000 and at 100,000 vehicles of 50 a group: the cost of one change
// should not grow with the fleet. Each change picks a random vehicle of `changing`
// spread evenly over the fleet: the whole fleet, or the same 1,000 in a fleet of
// 100,000 (the working set of the 1,000 fleet, so what still grows there grows in
// the code, not in the machine's caches).
void PaneChanges(benchmark::State& state, int vehicles, int changing) {
    LoadFleet(std::max(1, vehicles / 50), vehicles);
    World w;
    Fill(w);
    std::vector<FleetHandle> all;
    const int step = vehicles / changing;
    for (int i = 0; i < changing; ++i) all.push_back(COMMONMGRVEHI_FindDvsDeviceByID(1 + i * step));
    uint32_t k = 0;
    for (auto _ : state) {
        k = k * 1664525u + 1013904223u;
        w.pane->UpdateDevice(all[k % all.size()]);
        if ((k & 1023) == 0) {  // the re-sort queue kept short, outside the measure
            state.PauseTiming();
            while (w.pane->ResortQueueSize() > 0) w.pane->OnTimer(fddevtree::kTimerResort);
            state.ResumeTiming();
        }
    }
    state.counters["items"] = w.pane->Tree().GetCount();
    LoadFleet();  // the other benchmarks' fleet
}

void BM_PaneOneChange(benchmark::State& state) {
    PaneChanges(state, int(state.range(0)), int(state.range(0)));
}
BENCHMARK(BM_PaneOneChange)->Arg(BenchSize(1000))->Arg(kVehicles)->ArgName("vehicles")->Unit(benchmark::kNanosecond);

void BM_PaneOneChangeSame1000(benchmark::State& state) { PaneChanges(state, int(state.range(0)), kChanges); }
BENCHMARK(BM_PaneOneChangeSame1000)->Arg(kVehicles)->ArgName("vehicles")->Unit(benchmark::kNanosecond);

// Every item of the pane's tree (the fleet with its channels, 2,000 groups) visited
// with the tree's own steps, as the pane's walks do (goal: 50 ms).
void BM_PaneTreeWalk(benchmark::State& state) {
    LoadFleet();
    World w;
    Fill(w);
    fdui::CDGTreeCtrl& tree = w.pane->Tree();
    for (auto _ : state) {
        int n = 0;
        std::vector<HTREEITEM> stack{tree.GetRootItem()};
        while (!stack.empty()) {
            HTREEITEM h = stack.back();
            stack.pop_back();
            for (; h; h = tree.GetNextSiblingItem(h)) {
                ++n;
                benchmark::DoNotOptimize(tree.GetItemData(h));
                if (HTREEITEM c = tree.GetChildItem(h)) stack.push_back(c);
            }
        }
        if (n != int(tree.GetCount())) state.SkipWithError("the walk missed items");
        state.counters["items"] = n;
    }
}
BENCHMARK(BM_PaneTreeWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char name[] = "devtree_bench";
    static char* qtArgv[] = {name, nullptr};
    CWinApp app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PLATLINK_UnInitialize();
    return 0;
}
