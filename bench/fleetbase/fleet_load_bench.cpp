// Loads a generated fleet of 100,000 vehicles with two devices each into the
// device and vehicle managers as the fleet download does, reloads it with 10% of
// the vehicles changed, and looks vehicles and devices up by id and identity.
// Peak memory is reported beside the bytes of the records themselves.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <random>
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
            std::snprintf(r.szDevIDNO, sizeof r.szDevIDNO, "%s-%d", idno, k);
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

}  // namespace

BENCHMARK_MAIN();
