// Loads a generated fleet of 100,000 vehicles with two devices each into the
// device and vehicle managers as the program does after its fleet download: the
// records lie in one kept reply, the objects are made in a bulk arena and read
// their records in place there, and the managers adopt them as they are. Reloads
// it with 10% of the vehicles changed, and looks vehicles and devices up by id and
// identity. Peak memory is reported beside the bytes of the records themselves
// (the reply included). The last benchmark times lookups made by another thread
// while reloads run: the slowest shows how long a reload kept the managers' locks.
// FD_BENCH_VEHICLES makes the fleet smaller (the smoke run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_size.h"
#include "fleetbase/fleet/bulk_arena.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/reply_body.h"

namespace {

const int kVehicles = fdbench::BenchVehicles(100000);

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Resets the peak resident size to the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The download's reply: the vehicle records, then the relations, in one block held
// as the platform client holds a reply body (a mapping of its own, in huge pages
// where the kernel allows).
struct Reply {
    std::shared_ptr<platlink::ReplyBody> bytes;
    size_t size = 0;
    _tagGPSDevInfo* vehicles = nullptr;
    _tagGPSVehiDevRelation* relations = nullptr;
};

constexpr size_t kRecordBytes = sizeof(_tagGPSDevInfo) + 2 * sizeof(_tagGPSVehiDevRelation);

// `generation` changes the ids and identities of every tenth vehicle.
Reply MakeReply(int generation, int vehicles = kVehicles) {
    Reply r;
    r.size = size_t(vehicles) * kRecordBytes;
    r.bytes = std::make_shared<platlink::ReplyBody>();
    if (!r.bytes->Reserve(r.size)) std::abort();
    std::memset(r.bytes->End(), 0, r.size);
    r.bytes->Grow(r.size);
    r.vehicles = reinterpret_cast<_tagGPSDevInfo*>(r.bytes->data());
    r.relations = reinterpret_cast<_tagGPSVehiDevRelation*>(r.bytes->data() + size_t(vehicles) * sizeof(_tagGPSDevInfo));
    for (int i = 0; i < vehicles; ++i) {
        const bool changed = generation > 0 && i % 10 == 0;
        const int vid = changed ? i + 10 * vehicles : i + 1;
        char idno[32];
        std::snprintf(idno, sizeof idno, changed ? "VX%07d" : "V%07d", i);
        _tagGPSDevInfo& info = r.vehicles[i];
        info.nID = vid;
        std::memcpy(info.szIDNO, idno, std::strlen(idno));
        std::snprintf(info.szName, sizeof info.szName, "bus %d", i);
        info.nDevType = 1;
        info.ucChnCount = 6;
        info.nGroupID = 1 + i % 100;
        for (int k = 0; k < 2; ++k) {
            _tagGPSVehiDevRelation& rel = r.relations[2 * i + k];
            rel.nID = 2 * vid + k;
            const std::string devIdno = std::string(idno) + "-" + std::to_string(k);
            std::memcpy(rel.szDevIDNO, devIdno.c_str(), std::min(devIdno.size() + 1, sizeof rel.szDevIDNO));
            std::memcpy(rel.szVehiIDNO, idno, std::strlen(idno));
            std::strcpy(rel.szChnList, k == 0 ? "1,2,3,4" : "1,2");
            rel.nDevType = 1;
            rel.ucMainDev = k == 0;
            rel.nOnline = (i + k) % 2;
        }
    }
    return r;
}

// The objects of one reply, made as the loader makes them and adopted by the
// managers, which own them from then on.
void Load(const Reply& reply) {
    const int count = int(reply.size / kRecordBytes);
    std::vector<FleetHandle> vehicles, devices;
    vehicles.reserve(size_t(count));
    devices.reserve(2 * size_t(count));
    {
        fleetbase::fleet::CBulkArena arena;
        arena.Keep(std::shared_ptr<const void>(reply.bytes, reply.bytes->data()), reply.bytes->data(), reply.size);
        const fleetbase::fleet::CBulkArena::Scope scope(arena);
        for (int i = 0; i < count; ++i) {
            const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
            COMMONVEHICLE_SetDevInfo(v, &reply.vehicles[i]);
            COMMONVEHICLE_SetVehiIDNO(v, reply.vehicles[i].szIDNO);
            for (int k = 0; k < 2; ++k) {
                const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
                COMMONDEV_SetDevRelationInfo(d, &reply.relations[2 * i + k]);
                COMMONDEV_SetDevVehicleHandle(d, v);
                COMMONVEHICLE_AddDevice(v, d);
                devices.push_back(d);
            }
            vehicles.push_back(v);
        }
    }
    COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), int(vehicles.size()), nullptr, 0);
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
}

void Unload() {
    COMMONMGRDEV_FreeDevInfo();
    COMMONMGRVEHI_UpdateVehiInfo(nullptr, 0, nullptr, 0);
}

void BM_LoadFleet(benchmark::State& state) {
    double peakMb = 0, worstMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long before = StatusKb("VmRSS:");
        ResetPeak();
        Reply reply = MakeReply(0);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Load(reply);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        worstMs = std::max(worstMs, took.count());
        state.PauseTiming();
        peakMb = std::max(peakMb, (StatusKb("VmHWM:") - before) / 1024.0);
        reply = {};
        Unload();
        state.ResumeTiming();
    }
    const double recordMb = double(kVehicles) * kRecordBytes / (1024 * 1024);
    state.counters["records_MB"] = recordMb;
    state.counters["peak_MB"] = peakMb;
    state.counters["peak_x_records"] = peakMb / recordMb;
    state.counters["worst_load_ms"] = worstMs;  // the goal holds for every load, not the mean
}
BENCHMARK(BM_LoadFleet)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every other round loads the changed fleet: the managers keep the vehicles and
// devices they have and adopt the new ones. Peak memory while both replies live.
void BM_ReloadTenPercentChanged(benchmark::State& state) {
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const Reply first = MakeReply(0);
    const Reply second = MakeReply(1);
    Load(first);
    int round = 0;
    for (auto _ : state) {
        Load(++round % 2 ? second : first);
    }
    state.counters["peak_MB"] = (StatusKb("VmHWM:") - before) / 1024.0;
    Unload();
}
BENCHMARK(BM_ReloadTenPercentChanged)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Lookups(benchmark::State& state) {
    const Reply reply = MakeReply(0);
    Load(reply);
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
    Unload();
}
BENCHMARK(BM_Lookups);

// What one change of a vehicle's tree item reads of the fleet (its id, whether a
// device is online, its icon type and state, its running state and main device), on
// a random vehicle of 1,000 and of the whole fleet: the lookups cost the same at any
// size; what grows is the wait for the objects' memory.
void BM_VehicleItemReads(benchmark::State& state) {
    const int count = std::min(kVehicles, int(state.range(0)));
    const Reply reply = MakeReply(0, count);
    Load(reply);
    std::vector<FleetHandle> all;
    for (int i = 0; i < count; ++i) all.push_back(COMMONMGRVEHI_FindDvsDeviceByID(i + 1));
    uint32_t k = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        k = k * 1664525u + 1013904223u;
        const FleetHandle v = all[k % all.size()];
        sum += COMMONVEHICLE_GetDevInt(v, 1);   // id
        sum += COMMONVEHICLE_GetDevInt(v, 5);   // icon type
        sum += COMMONVEHICLE_GetDevInt(v, 17);  // a device online
        sum += COMMONVEHICLE_GetDevInt(v, 39);  // input alarm
        if (const _GPSVehicleState* running = COMMONVEHICLE_GetVehiRunning(v)) sum += running->Gps.uiStatus1;
        sum += COMMONVEHICLE_GetDevInfo(v, 1) != 0;  // main device
    }
    benchmark::DoNotOptimize(sum);
    Unload();
}
BENCHMARK(BM_VehicleItemReads)->Arg(1000)->Arg(100000)->ArgName("vehicles")->Unit(benchmark::kNanosecond);

void BM_LookupsDuringReload(benchmark::State& state) {
    const Reply first = MakeReply(0);
    const Reply second = MakeReply(1);
    Load(first);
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
    Unload();
}
BENCHMARK(BM_LookupsDuringReload)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
