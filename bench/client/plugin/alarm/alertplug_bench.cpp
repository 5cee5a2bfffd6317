// Alarms of mixed types for a fleet of 10,000 vehicles, each taken through what
// the client asks of the common plug-in per alarm: claim, handle kind, texts and
// the vehicle's action. The fleet answers from arrays, as a loaded fleet would.
// FD_BENCH_VEHICLES makes the fleet and the alarms fewer (the smoke run).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_size.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "client/plugin/alarm/shared/fleet_services.h"
#include "client/plugin/alarm/shared/plugin_module.h"
#include "foundation/language.h"
#include "port/paths.h"

namespace {

using alertplug::FleetHandle;
// Both sizes are fixed before main runs, and the handle ranges, the id checks and the alarm
// generator below all rest on them.
const int kVehicles = fdbench::BenchSize(10000);
const int kAlarms = fdbench::BenchSize(100000);

// Vehicle handle v (1..N) has id v, main device handle N + v with id 100000 + v.
class ArrayFleet final : public alertplug::IFleetServices {
public:
    std::vector<std::wstring> inputNames{L"Door", L"Panic", L"", L"Hood"};
    std::vector<std::wstring> channels{L"CH1", L"CH2", L"CH3", L"CH4"};

    // Handle 0 falls outside both ranges and stands for "not found". With 10,000 vehicles, handles
    // 1 to 10000 are vehicles and 10001 to 20000 their main devices, so the two kinds never
    // overlap.
    static bool IsVehicle(FleetHandle h) { return h >= 1 && h <= FleetHandle(kVehicles); }
    static bool IsDevice(FleetHandle h) { return h > FleetHandle(kVehicles) && h <= FleetHandle(2 * kVehicles); }
    // Turns a device number back into a device handle: "D7" gives 10007 in a fleet of 10,000. A
    // missing D, no digits after it or a number outside 1..kVehicles gives 0.
    static FleetHandle FromIdno(const std::string& idno) {
        if (idno.size() < 2 || idno[0] != 'D') return 0;
        const int n = std::atoi(idno.c_str() + 1);
        return n >= 1 && n <= kVehicles ? static_cast<FleetHandle>(kVehicles + n) : 0;
    }

    int ReadIniInt(int item) override { return item == 77 ? 1 : 0; }
    std::wstring ReadIniStrEx(int, int) override { return {}; }
    bool IsVersions(int) override { return false; }
    bool IsSvrVerV7() override { return true; }
    bool IsShielded(int) override { return false; }
    std::wstring GetMarkerName(int id) override { return id % 2 ? L"Depot" : L""; }
    bool FindAdministrativeRegion(int) override { return false; }
    FleetHandle FindVehicleFromDevID(fleetbase::DeviceId device) override {
        // Device id 100007 gives vehicle 7. The range check turns ids of no vehicle into 0 instead
        // of a handle that would land among the devices.
        const int v = device.value - 100000;
        return v >= 1 && v <= kVehicles ? static_cast<FleetHandle>(v) : 0;
    }
    FleetHandle FindVehicleFromDev(const fleetbase::DeviceIdno& device) override {
        const FleetHandle d = FromIdno(device.text);
        // The zero test comes first because subtracting kVehicles from "not found" would make a
        // meaningless handle.
        return d ? d - kVehicles : 0;
    }
    FleetHandle FindVehicleByID(fleetbase::VehicleId vehicle) override {
        return vehicle.value >= 1 && vehicle.value <= kVehicles ? static_cast<FleetHandle>(vehicle.value) : 0;
    }
    FleetHandle FindDeviceByIDNO(const fleetbase::DeviceIdno& device) override { return FromIdno(device.text); }
    FleetHandle FindDeviceByID(fleetbase::DeviceId device) override {
        const FleetHandle v = FindVehicleFromDevID(device);
        return v ? v + kVehicles : 0;
    }
    int VehicleInt(FleetHandle v, int a) override {
        if (!IsVehicle(v)) return 0;
        switch (a) {
            case 1: return static_cast<int>(v);
            case 52: return 1;
            // Yields 1 for the same vehicles, 10, 20 and so on, to which Setup gives their own
            // actions.
            case 53: return v % 10 == 0 ? 1 : 0;
            case 57: return v % 3 == 0 ? 1 : 0;
            default: return 0;
        }
    }
    std::wstring VehicleStr(FleetHandle v, int a, int i) override {
        return IsVehicle(v) && a == 6 && i < 4 ? inputNames[static_cast<size_t>(i)] : std::wstring();
    }
    FleetHandle VehicleMainDevice(FleetHandle v) override { return IsVehicle(v) ? v + kVehicles : 0; }
    void SetDriverName(FleetHandle, const std::wstring&) override {}
    void SetOrgName(FleetHandle, const std::wstring&) override {}
    void SetDriverID(FleetHandle, const std::wstring&) override {}
    void SetLicense(FleetHandle, const std::wstring&) override {}
    void SetEleDeclaration(FleetHandle, const std::wstring&) override {}
    int DeviceInt(FleetHandle d, int a) override {
        if (!IsDevice(d)) return 0;
        switch (a) {
            // The inverse of FindVehicleFromDevID: handle 10007 gives id 100007, which leads back
            // to vehicle 7. Change the 100000 offset in both places and in the benchmark loop.
            case 1: return 100000 + static_cast<int>(d - kVehicles);
            case 2: return 4;
            case 5: return 4;
            case 48: return 1;
            default: return 0;
        }
    }
    std::wstring DeviceStr(FleetHandle d, int a, int i) override {
        // Both text lists hold four entries, so this one check guards the two lookups below.
        if (!IsDevice(d) || i < 0 || i >= 4) return {};
        return a == 3 ? channels[static_cast<size_t>(i)] : (a == 16 ? inputNames[static_cast<size_t>(i)] : L"");
    }
    fleetbase::DeviceIdno DeviceIDNO(FleetHandle d) override {
        // Must stay in step with FromIdno: handle 10007 becomes "D7", and "D7" becomes 10007
        // again.
        return IsDevice(d) ? fleetbase::DeviceIdno("D" + std::to_string(d - kVehicles)) : fleetbase::DeviceIdno{};
    }
    std::wstring FuelText(int v) override { return std::to_wstring(v) + L" L"; }
    std::wstring RecTypeText(int) override { return L"normal"; }
    std::wstring FileSizeText(int) override { return L"1.000MB"; }
    std::wstring RunDirText(int) override { return L"up"; }
    std::wstring AutoStationText(int) override { return L"auto"; }
};

// Holds the fleet, the prepared records and the plug-in's settings. The plug-in is handed a
// pointer to the fleet member, so this object has to stay in place while the plug-in is in use;
// Shared keeps it in a static.
struct Setup {
    ArrayFleet fleet;
    std::vector<std::vector<uint8_t>> alarms;
    std::vector<int> vehiIds;
    std::string folder;

    Setup() {
        // The fleet, the action folder and the language file are all put in place before
        // PA_Initialize is called.
        alertplug::SetFleetServices(&fleet);
        folder = port::MakePrivateTempDir("alertplug-bench");
        // Widens the path one char at a time, which is right for ASCII paths only.
        alertplug::CPluginModule::Instance().SetActionFolder(std::u16string(folder.begin(), folder.end()));
        // Builds a small language file with lines such as "31001=text 31001", so each listed text
        // number has a text that can be told from the others.
        std::string lang = "[STRING]\n";
        for (int n : {31001, 31003, 31004, 31006, 31019, 31020, 31023, 31029, 31052, 31110, 31111, 31112, 31148,
                      32100, 32101, 63005, 63006, 84100, 84120, 84121, 84124})
            lang += std::to_string(n) + "=text " + std::to_string(n) + "\n";
        const std::string langPath = folder + "english";
        FILE* f = std::fopen(langPath.c_str(), "w");
        std::fputs(lang.c_str(), f);
        std::fclose(f);
        CLanguage::GetInstance()->SetLangFile(langPath);
        PA_Initialize();
        // Every tenth vehicle has its own actions.
        std::vector<_tagAlarmActionParam> own;
        for (int v = 10; v <= kVehicles; v += 10) {
            // The other fields stay zero. Only type 2 is registered, so a vehicle's own action can
            // match just the alarms that draw type 2 from the list below.
            _tagAlarmActionParam p{};
            p.nVehiID = v;
            p.nAlarmType = 2;
            own.push_back(p);
        }
        PA_SetDevAction(static_cast<int>(own.size()), own.data());

        const int types[] = {2, 52, 4, 19, 70, 14, 29, 79, 1, 51, 11, 200, 300, 162, 17, 500, 35};
        // The fixed seed gives the same alarms in each run of the same size, which keeps timings
        // comparable. Adding, removing or reordering a draw changes all the records after it.
        std::mt19937 rng(7);
        for (int i = 0; i < kAlarms; ++i) {
            // Zero filling ends the device number with a NUL; the longest at full size, "D10000",
            // takes six bytes. The alarm part starts at byte 32.
            std::vector<uint8_t> r(kAlarmRecordBytes, 0);
            const int v = 1 + static_cast<int>(rng() % kVehicles);
            const std::string idno = "D" + std::to_string(v);
            std::memcpy(r.data(), idno.data(), idno.size());
            const int16_t type = static_cast<int16_t>(types[rng() % std::size(types)]);
            const int16_t sub = static_cast<int16_t>(rng() % 4);
            // Offsets count from the start of the alarm part: the type at 112, the subtype at 114
            // and the two parameters at 116 and 120. memcpy writes them without any demand on
            // alignment.
            std::memcpy(r.data() + 32 + 112, &type, 2);
            std::memcpy(r.data() + 32 + 114, &sub, 2);
            const int32_t p1 = static_cast<int32_t>(rng() % 5), p2 = static_cast<int32_t>(rng() % 4000);
            std::memcpy(r.data() + 32 + 116, &p1, 4);
            std::memcpy(r.data() + 32 + 120, &p2, 4);
            alarms.push_back(std::move(r));
            // Pushed in step with alarms, so index i names the same alarm in both vectors.
            vehiIds.push_back(v);
        }
    }
};

Setup& Shared() {
    // Built on the first call. The benchmark asks for it ahead of its timed loop, so making the
    // records is not measured.
    static Setup setup;
    return setup;
}

void BM_AlarmPath(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        int handled = 0;
        for (size_t i = 0; i < s.alarms.size(); ++i) {
            const uint8_t* whole = s.alarms[i].data();
            // The show check and the formatting take the alarm part at byte 32, while
            // PA_GetAlarmHandle takes the whole record, device number included. An alarm that is
            // not shown ends here.
            if (PA_IsShowAlarm(whole + 32) != 1) continue;
            const int kind = PA_GetAlarmHandle(whole);
            _tagAlarmTypeText tt{};
            char16_t desc[260] = {};
            // The second argument is the device id, made from the vehicle id with the fleet's own
            // offset, so a lookup in ArrayFleet finds the vehicle again.
            PA_FormatAlarmString(whole + 32, 100000 + s.vehiIds[i], &tt, desc, 260);
            if (kind == kHandleSupported) {
                _tagAlarmActionParam p{};
                p.nVehiID = s.vehiIds[i];
                // Two bytes go into a zeroed field, which on a little-endian machine is its low
                // half. The cast on the next line then restores the sign: a stored -1 would
                // otherwise read as 65535 in a wider field.
                std::memcpy(&p.nAlarmType, whole + 32 + 112, 2);
                p.nAlarmType = static_cast<int16_t>(p.nAlarmType);
                handled += PA_GetDevAction(&p) == 0;
            }
            benchmark::DoNotOptimize(tt);
        }
        benchmark::DoNotOptimize(handled);
    }
    // Counts every prepared alarm, also those the show check dropped, so the rate is per alarm
    // received and not per alarm formatted.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.alarms.size()));
}
// two seconds of alarms; a small run (FD_BENCH_VEHICLES set) takes as few as it can
BENCHMARK(BM_AlarmPath)->Unit(benchmark::kMillisecond)->MinTime(fdbench::BenchSmallRun() ? 0.001 : 2.0);

}  // namespace

BENCHMARK_MAIN();
