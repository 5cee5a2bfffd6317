/*
 * Lets a test stand in for the client around an alarm plug-in. The test fills FakeFleet's public
 * maps, the constructor registers that object as the plug-ins' fleet services, and their queries
 * are answered from the maps, while values the plug-ins write back land in FakeVehicle for the
 * test to read. AlarmRecord builds the raw bytes of an alarm, and W turns returned UTF-16 into
 * strings that can be compared. Handles are the map keys, and 0 means nothing was found, so a test
 * must not use 0 as a handle.
 */
#pragma once
// A fleet, settings and map made up by a test, and a language file whose text
// N reads "tN", for driving the alarm plug-ins without the common library.
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "client/plugin/alarm/shared/fleet_services.h"
#include "client/plugin/alarm/shared/plugin_module.h"
#include "foundation/language.h"
#include "temp_dir.h"

namespace alerttest {

using alertplug::FleetHandle;

// ints and strs are keyed by attribute number, strs with an index as well; attribute 1 of ints is
// the id the lookups compare. The five strings at the end hold what the Set calls wrote.
struct FakeVehicle {
    std::map<int, int> ints;
    std::map<std::pair<int, int>, std::wstring> strs;
    FleetHandle mainDevice = 0;
    std::wstring driverName, orgName, driverId, license, declaration;
};

struct FakeDevice {
    std::map<int, int> ints;
    std::map<std::pair<int, int>, std::wstring> strs;
    std::string idno;
    FleetHandle vehicle = 0;
};

class FakeFleet : public alertplug::IFleetServices {
public:
    std::map<FleetHandle, FakeVehicle> vehicles;
    std::map<FleetHandle, FakeDevice> devices;
    std::map<int, int> settings;
    std::map<std::pair<int, int>, std::wstring> settingTexts;
    std::set<int> editions, shields, regions;
    std::map<int, std::wstring> markers;
    bool v7 = false;

    FakeFleet() { alertplug::SetFleetServices(this); }
    // Unregisters so that no stale pointer stays behind. This clears the registration even if
    // another fake has registered since, so keep one alive at a time.
    ~FakeFleet() override { alertplug::SetFleetServices(nullptr); }

    // A vehicle with id `vehiId` and a main device with id `devId` and IDNO.
    FleetHandle AddVehicle(FleetHandle vehicle, int vehiId, FleetHandle device, int devId, const std::string& idno) {
        vehicles[vehicle].ints[1] = vehiId;
        vehicles[vehicle].mainDevice = device;
        devices[device].ints[1] = devId;
        devices[device].idno = idno;
        devices[device].vehicle = vehicle;
        return vehicle;
    }

    int ReadIniInt(int item) override { return Get(settings, item); }
    std::wstring ReadIniStrEx(int item, int index) override { return Get(settingTexts, {item, index}); }
    bool IsVersions(int bit) override { return editions.count(bit) != 0; }
    bool IsSvrVerV7() override { return v7; }
    bool IsShielded(int key) override { return shields.count(key) != 0; }
    std::wstring GetMarkerName(int id) override { return Get(markers, id); }
    bool FindAdministrativeRegion(int id) override { return regions.count(id) != 0; }
    FleetHandle FindVehicleFromDevID(fleetbase::DeviceId device) override {
        // operator[] adds a 0 id to a device that has none, so such a device matches a search for
        // id 0; with duplicate ids the lowest handle wins.
        for (auto& [h, d] : devices)
            if (d.ints[1] == device.value) return d.vehicle;
        return 0;
    }
    FleetHandle FindVehicleFromDev(const fleetbase::DeviceIdno& device) override {
        for (auto& [h, d] : devices)
            if (d.idno == device.text) return d.vehicle;
        return 0;
    }
    FleetHandle FindVehicleByID(fleetbase::VehicleId vehicle) override {
        for (auto& [h, v] : vehicles)
            if (v.ints[1] == vehicle.value) return h;
        return 0;
    }
    FleetHandle FindDeviceByIDNO(const fleetbase::DeviceIdno& device) override {
        for (auto& [h, d] : devices)
            if (d.idno == device.text) return h;
        return 0;
    }
    FleetHandle FindDeviceByID(fleetbase::DeviceId device) override {
        for (auto& [h, d] : devices)
            if (d.ints[1] == device.value) return h;
        return 0;
    }
    // The count test comes first because operator[] would create the vehicle; a query on an
    // unknown handle must give 0 and leave the fleet as it was.
    int VehicleInt(FleetHandle v, int a) override { return vehicles.count(v) ? Get(vehicles[v].ints, a) : 0; }
    std::wstring VehicleStr(FleetHandle v, int a, int i) override {
        return vehicles.count(v) ? Get(vehicles[v].strs, {a, i}) : L"";
    }
    FleetHandle VehicleMainDevice(FleetHandle v) override { return vehicles.count(v) ? vehicles[v].mainDevice : 0; }
    // Unlike the queries, the Set calls do not test the handle: writing to an unknown one creates
    // a vehicle with that handle.
    void SetDriverName(FleetHandle v, const std::wstring& t) override { vehicles[v].driverName = t; }
    void SetOrgName(FleetHandle v, const std::wstring& t) override { vehicles[v].orgName = t; }
    void SetDriverID(FleetHandle v, const std::wstring& t) override { vehicles[v].driverId = t; }
    void SetLicense(FleetHandle v, const std::wstring& t) override { vehicles[v].license = t; }
    void SetEleDeclaration(FleetHandle v, const std::wstring& t) override { vehicles[v].declaration = t; }
    int DeviceInt(FleetHandle d, int a) override { return devices.count(d) ? Get(devices[d].ints, a) : 0; }
    std::wstring DeviceStr(FleetHandle d, int a, int i) override {
        return devices.count(d) ? Get(devices[d].strs, {a, i}) : L"";
    }
    fleetbase::DeviceIdno DeviceIDNO(FleetHandle d) override {
        return devices.count(d) ? fleetbase::DeviceIdno(devices[d].idno) : fleetbase::DeviceIdno{};
    }
    std::wstring FuelText(int value) override {
        // Hundredths shown to two decimals: 1234 gives 12.34 L. The value passes through unsigned,
        // so -1 becomes some 42.9 million and not a negative amount.
        return alertplug::WFormat(L"%0.2f L", static_cast<double>(static_cast<float>(static_cast<unsigned>(value)) / 100.0f));
    }
    std::wstring RecTypeText(int type) override { return type == 1 ? L"alarm-rec" : L"normal-rec"; }
    std::wstring FileSizeText(int bytes) override {
        return alertplug::WFormat(L"%.3fMB", static_cast<double>(bytes) / 1024 / 1024);
    }
    std::wstring RunDirText(int flag) override { return flag == 0 ? L"up" : L"down"; }
    std::wstring AutoStationText(int flag) override { return flag == 0 ? L"auto" : L"manual"; }

private:
    template <typename M>
    static typename M::mapped_type Get(const M& m, const typename M::key_type& k) {
        // Uses find and not operator[], so asking does not add keys; a missing key gives 0 or an
        // empty string.
        auto it = m.find(k);
        return it == m.end() ? typename M::mapped_type{} : it->second;
    }
};

// Writes a language file where text N is "tN" for the numbers the plug-ins use
// (numbers in `missing` are left out) and makes it the module's language.
inline void UseNumberedLanguage(const fdtest::TempDir& dir, const std::set<int>& missing = {}) {
    std::string body = "[STRING]\n";
    // Both ends of a range count, so 1000=t1000 and 1200=t1200 are both written.
    const std::pair<int, int> ranges[] = {{1000, 1200},   {10000, 10100}, {20000, 20100}, {27000, 27100},
                                          {30000, 32300}, {35200, 35300}, {39600, 39900}, {63000, 63100},
                                          {64000, 64100}, {69200, 69300}, {84100, 84300}};
    for (auto [lo, hi] : ranges)
        for (int n = lo; n <= hi; ++n)
            if (!missing.count(n)) body += std::to_string(n) + "=t" + std::to_string(n) + "\n";
    static int serial = 0;
    const std::string path = dir.write("lang" + std::to_string(++serial), body);
    CLanguage::GetInstance()->SetLangFile(path);
}

// A whole 748-byte alarm record.
struct AlarmRecord {
    // Zeroed, so fields a test does not set read as 0 or as empty text. Of the 748 bytes the first
    // 32 hold the IDNO, and text B ends exactly at the end: 32 + 396 + 320.
    uint8_t bytes[kAlarmRecordBytes] = {};

    AlarmRecord(const std::string& idno, int type, int subType = 0) {
        std::memcpy(bytes, idno.data(), std::min<size_t>(idno.size(), 32));
        Set16(112, type);
        Set16(114, subType);
    }
    // Offsets below are from byte 32.
    void Set16(size_t off, int v) {
        const int16_t x = static_cast<int16_t>(v);
        std::memcpy(bytes + 32 + off, &x, 2);
    }
    void Set32(size_t off, int32_t v) { std::memcpy(bytes + 32 + off, &v, 4); }
    AlarmRecord& Param(int n, int32_t v) {
        // n runs from 1 to 4, at offsets 116 to 128. A 0 would hit the type at 112, and a 5 the
        // start of text A at 132.
        Set32(116 + 4 * static_cast<size_t>(n - 1), v);
        return *this;
    }
    AlarmRecord& Speed10(uint32_t word) {
        std::memcpy(bytes + 32 + 40, &word, 4);
        return *this;
    }
    AlarmRecord& TextA(const std::string& s) {
        // Copies without a terminator and without clearing: a 256-byte text fills the field, and a
        // shorter text set later leaves the end of the earlier one.
        std::memcpy(bytes + 32 + 132, s.data(), std::min<size_t>(s.size(), 256));
        return *this;
    }
    AlarmRecord& TextB(const std::string& s) {
        std::memcpy(bytes + 32 + 396, s.data(), std::min<size_t>(s.size(), 320));
        return *this;
    }
    // Points into this object; on a temporary it holds until the end of the full expression, which
    // covers a call made with it.
    const void* view() const { return bytes + 32; }
    const void* whole() const { return bytes; }
};

inline std::wstring W(const char16_t* s) {
    std::wstring out;
    for (; *s; ++s) out += static_cast<wchar_t>(*s);
    return out;
}

}  // namespace alerttest
