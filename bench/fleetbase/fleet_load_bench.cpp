// Loads a generated fleet of 100,000 vehicles with two devices each into the
// device and vehicle managers as the fleet download does, reloads it with 10% of
// the vehicles changed, and looks vehicles and devices up by id and identity.
// Peak memory is reported beside the bytes of the records themselves. The last
// benchmark times lookups made by another thread while reloads run: the slowest
// shows how long a reload kept the managers' locks.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"

namespace {

constexpr int kVehicles = 100000;

struct ClientFleet {
    std::vector<FleetHandle> vehicles;
    std::vector<FleetHandle> devices;
    ~ClientFleet() {
        for (FleetHandle h : vehicles) COMMONFACTORYVEHI_DeleteObject(h);
        for (FleetHandle h : devices) COMMONFACTORYDEV_DeleteObject(h);
    }
};

// The client's own objects as the download makes them; `generation` changes the
// ids and names of every tenth vehicle.
void MakeFleet(ClientFleet& fleet, int generation) {
    fleet.vehicles.reserve(kVehicles);
    fleet.devices.reserve(2 * kVehicles);
    for (int i = 0; i < kVehicles; ++i) {
        const bool changed = generation > 0 && i % 10 == 0;
        const int vid = changed ? i + 10 * kVehicles : i + 1;
        char idno[32];
        std::snprintf(idno, sizeof idno, changed ? "VX%07d" : "V%07d", i);
        _tagGPSDevInfo info;
        info.nID = vid;
        std::memcpy(info.szIDNO, idno, std::strlen(idno));
        std::snprintf(info.szName, sizeof info.szName, "bus %d", i);
        info.nDevType = 1;
        info.ucChnCount = 6;
        info.nGroupID = 1 + i % 100;
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno);
        for (int k = 0; k < 2; ++k) {
            _tagGPSVehiDevRelation r;
            r.nID = 2 * vid + k;
            const std::string devIdno = std::string(idno) + "-" + std::to_string(k);
            std::memcpy(r.szDevIDNO, devIdno.c_str(), std::min(devIdno.size() + 1, sizeof r.szDevIDNO));
            std::memcpy(r.szVehiIDNO, idno, std::strlen(idno));
            std::strcpy(r.szChnList, k == 0 ? "1,2,3,4" : "1,2");
            r.nDevType = 1;
            r.ucMainDev = k == 0;
            r.nOnline = (i + k) % 2;
            const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
            COMMONDEV_SetDevRelationInfo(d, &r);
            COMMONVEHICLE_AddDevice(v, d);
            fleet.devices.push_back(d);
        }
        fleet.vehicles.push_back(v);
    }
}

void Load(const ClientFleet& fleet) {
    COMMONMGRDEV_UpdateDevInfo(fleet.devices.data(), static_cast<int>(fleet.devices.size()));
    COMMONMGRVEHI_UpdateVehiInfo(fleet.vehicles.data(), static_cast<int>(fleet.vehicles.size()), nullptr, 0);
}

double PeakRssMB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

constexpr double kRecordMB =
    (kVehicles * double(sizeof(_tagGPSDevInfo)) + 2.0 * kVehicles * sizeof(_tagGPSVehiDevRelation)) / (1024 * 1024);

void BM_LoadFleet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ClientFleet fleet;
        MakeFleet(fleet, 0);
        state.ResumeTiming();
        Load(fleet);
        state.PauseTiming();
        COMMONMGRDEV_FreeDevInfo();
        COMMONMGRVEHI_UpdateVehiInfo(nullptr, 0, nullptr, 0);
        state.ResumeTiming();
    }
    state.counters["records_MB"] = kRecordMB;
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_LoadFleet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReloadTenPercentChanged(benchmark::State& state) {
    ClientFleet first;
    MakeFleet(first, 0);
    Load(first);
    ClientFleet second;
    MakeFleet(second, 1);
    int round = 0;
    for (auto _ : state) {
        Load(++round % 2 ? second : first);
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
    COMMONMGRDEV_FreeDevInfo();
    COMMONMGRVEHI_UpdateVehiInfo(nullptr, 0, nullptr, 0);
}
BENCHMARK(BM_ReloadTenPercentChanged)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Lookups(benchmark::State& state) {
    ClientFleet fleet;
    MakeFleet(fleet, 0);
    Load(fleet);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, kVehicles - 1);
    char idno[32];
    int64_t found = 0;
    for (auto _ : state) {
        const int i = pick(rng);
        std::snprintf(idno, sizeof idno, "V%07d", i);
        found += COMMONMGRVEHI_FindDvsDeviceByIDNO(idno) != 0;
        found += COMMONMGRVEHI_FindDvsDeviceByID(i + 1) != 0;
        found += COMMONMGRDEV_FindDvsDeviceByID(2 * (i + 1)) != 0;
        std::snprintf(idno, sizeof idno, "V%07d-1", i);
        found += COMMONMGRVEHI_FindVehicleFromDev(idno) != 0;
        found += COMMONMGRDEV_FindDvsDeviceByIDNO(idno) != 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * 5);
    COMMONMGRDEV_FreeDevInfo();
    COMMONMGRVEHI_UpdateVehiInfo(nullptr, 0, nullptr, 0);
}
BENCHMARK(BM_Lookups);

void BM_LookupsDuringReload(benchmark::State& state) {
    ClientFleet first;
    MakeFleet(first, 0);
    Load(first);
    ClientFleet second;
    MakeFleet(second, 1);
    std::atomic<bool> stop{false};
    std::vector<float> micros;  // of every lookup round of the reader
    micros.reserve(1 << 23);
    std::thread reader([&] {
        using Clock = std::chrono::steady_clock;
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> pick(0, kVehicles - 1);
        char idno[32];
        int64_t found = 0;
        while (!stop.load(std::memory_order_relaxed) && micros.size() < micros.capacity()) {
            const int i = pick(rng);
            std::snprintf(idno, sizeof idno, "V%07d-1", i);
            const auto start = Clock::now();
            found += COMMONMGRVEHI_FindVehicleFromDev(idno) != 0;
            found += COMMONMGRDEV_FindDvsDeviceByID(2 * (i + 1)) != 0;
            found += COMMONMGRVEHI_FindDvsDeviceByID(i + 1) != 0;
            micros.push_back(std::chrono::duration<float, std::micro>(Clock::now() - start).count());
        }
        benchmark::DoNotOptimize(found);
    });
    int round = 0;
    for (auto _ : state) {
        Load(++round % 2 ? second : first);
    }
    stop = true;
    reader.join();
    // A busy machine preempts the reader now and then; the high percentile shows
    // waits on the managers' locks more steadily than the slowest round.
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["lookup_p999_us"] = micros[micros.size() * 999 / 1000];
        state.counters["lookup_max_us"] = micros.back();
    }
    COMMONMGRDEV_FreeDevInfo();
    COMMONMGRVEHI_UpdateVehiInfo(nullptr, 0, nullptr, 0);
}
BENCHMARK(BM_LookupsDuringReload)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
