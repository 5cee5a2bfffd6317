// The full status text of every shown vehicle is formatted on each GPS update:
// this formats the status of 10,000 vehicles (one recorder each, in the vehicle
// manager) with varied status words, in English. Goal: under 20 us per vehicle.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "port/paths.h"

namespace {

using namespace fleetbase::fleet;

// Builds one fleet on first use and times only the formatting of it. Setup fills two parallel
// vectors, GPS records and device handles, and both runs of FormatFleet read them by the same
// index. The run's argument picks the server generation before the timed loop starts, so the two
// runs format identical data.
constexpr int kVehicles = 10000;

// Entry i of both vectors belongs to the vehicle with ID i + 1, so they must stay equally long and
// in the same order.
struct Fleet {
    std::vector<FleetHandle> devices;
    std::vector<_tagGPSVehicleGps> records;
};

Fleet& Setup() {
    static Fleet fleet = [] {
        Fleet f;
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char home[] = "/tmp/fleettexts-bench-XXXXXX";
        if (mkdtemp(home) == nullptr) std::abort();
        ::setenv("FLEETDESK_HOME", home, 1);
        const std::string program = std::string(home) + "/program/";
        std::filesystem::create_directories(program);
        port::SetAppDirOverride(program);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONINI_WriteIniInt(91, 1);  // traffic fragments on
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");

        // The fixed seed gives the same status words in every process, which keeps timings
        // comparable. Adding or reordering rng() calls below changes the data.
        std::mt19937 rng(7);
        std::vector<VehiclePtr> vehicles;
        for (int i = 0; i < kVehicles; ++i) {
            auto device = CFactoryDevice::Instance().CreateObject(1);
            _tagGPSVehiDevRelation r;
            r.nID = i + 1;
            r.nDevType = 1;
            // Disk type cycles through 1 to 3 and the temperature count through 0 to 2: vehicle i
            // = 4 gets 2 and 1.
            r.ucDiskType = static_cast<uint8_t>(1 + i % 3);
            r.PerDev[perdev::kMdvrTempCount] = static_cast<uint8_t>(i % 3);
            std::snprintf(r.szDevIDNO, sizeof r.szDevIDNO, "dev%05d", i);
            std::snprintf(r.szChnList, sizeof r.szChnList, "1,2,3,4");
            device->SetDevRelationInfo(r);
            device->SetOnline(1);
            auto vehicle = CFactoryVehicle::Instance().CreateObject(0);
            _tagGPSDevInfo info;
            info.nID = i + 1;
            info.nDevType = 1;
            info.ucChnCount = 4;
            info.NameTables[0] = 8;  // IO inputs listed
            std::snprintf(info.szName, sizeof info.szName, "vehicle %d", i);
            vehicle->SetDevInfo(info);
            char idno[32];
            std::snprintf(idno, sizeof idno, "veh%05d", i);
            vehicle->SetVehiIDNO(idno);
            vehicle->AddDevice(*device);
            vehicles.push_back(vehicle);

            _tagGPSVehicleGps g;
            // Bit 0 is forced on here and bit 18 off in the next word; the remaining bits stay
            // random.
            g.uiStatus1 = rng() | 1u;
            g.uiStatus2 = rng() & ~(1u << 18);
            g.uiIOStatus = rng();
            g.uiAlarm = rng();
            g.nLongitude = 113000000 + i;
            g.nLatitude = 22000000 + i;
            g.nParkTime = static_cast<int>(rng() % 4000);
            g.sTemperature[0] = 215;
            g.sTemperature[1] = -40;
            f.records.push_back(g);
        }
        CVehicleBaseMgr::Instance().UpdateVehiInfo(vehicles, {});
        for (int i = 0; i < kVehicles; ++i) {
            const VehiclePtr v = CVehicleBaseMgr::Instance().FindVechicleFromDevID(i + 1);
            // IDs start at 1, hence i + 1. A vehicle that is not found still adds a handle, 0, so
            // later handles keep matching their records.
            f.devices.push_back(v ? v->GetDevList().front()->Handle() : 0);
        }
        return f;
    }();
    return fleet;
}

void FormatFleet(benchmark::State& state) {
    Fleet& fleet = Setup();
    COMMONSVRVER_SetSvrVer(static_cast<int>(state.range(0)));
    size_t chars = 0;
    for (auto _ : state) {
        for (int i = 0; i < kVehicles; ++i) {
            // Fresh strings for each vehicle start empty, and their allocation counts in the
            // measured time.
            std::wstring status, alarm, other;
            COMMON_FormatStatus2String(fleet.records[i], fleet.devices[i], status, alarm, other, 1);
            chars += status.size() + alarm.size() + other.size();
        }
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * kVehicles);
    // The rate is vehicles per second and kInvert turns it into seconds per vehicle: 100,000 per
    // second becomes 0.00001, which the console shows with a micro suffix as about 10u.
    state.counters["us_per_vehicle"] = benchmark::Counter(static_cast<double>(state.iterations()) * kVehicles,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::kIs1000);
}

// Older server generation (fees, no alarm word) and newer (circuits, alarm word).
BENCHMARK(FormatFleet)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
