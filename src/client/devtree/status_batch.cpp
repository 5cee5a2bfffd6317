#include "client/devtree/status_batch.h"

#include <cstring>
#include <ctime>

#include "client/alarm/alarm_record.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fddevtree {

namespace {

std::string_view Field(const char* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return std::string_view(field, nul ? static_cast<const char*>(nul) - field : width);
}

struct Hit {
    uint16_t status = 0;
    uint32_t index = 0;
};

}  // namespace

std::unique_ptr<StatusBatch> CopyStatusBatch(const void* states, const void* tail, int count) {
    if (count < 0 || (count > 0 && (!states || !tail))) return nullptr;
    auto batch = std::make_unique<StatusBatch>();
    batch->states.resize(static_cast<size_t>(count));
    batch->status.resize(static_cast<size_t>(count));
    const auto* bytes = static_cast<const uint8_t*>(states);
    const auto* flags = static_cast<const uint8_t*>(tail);
    for (int i = 0; i < count; ++i) {
        batch->states[size_t(i)].Decode(
            std::string_view(reinterpret_cast<const char*>(bytes) + kStateRecordSize * size_t(i), kStateRecordSize));
        batch->status[size_t(i)] = flags[i];
    }
    return batch;
}

void CStatusApplier::SetRequested(const std::vector<std::string>& idnos) {
    requested_.clear();
    requested_.reserve(idnos.size());
    for (const std::string& s : idnos)
        if (!s.empty()) requested_.insert(s);
}

std::vector<OnlineChange> CStatusApplier::Apply(StatusBatch& batch, bool* coveredOut) const {
    const size_t n = std::min(batch.states.size(), batch.status.size());
    std::unordered_map<std::string_view, Hit> byIdno;
    byIdno.reserve(n * 2);
    std::string idno;
    for (size_t i = 0; i < n; ++i) {
        _GPSVehicleState& s = batch.states[i];
        const std::string_view key = Field(s.szDevIDNO, sizeof s.szDevIDNO);
        if (key.empty()) continue;
        idno.assign(key);
        if (const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str())) {
            COMMONGPSCONVERT_GPSConvert(idno.c_str(), &s.Gps);
            COMMONDEV_UpdateVehiRunning(dev, &s, 1);
        }
        Hit& h = byIdno[key];
        h.status = uint16_t(h.status | batch.status[i]);
        h.index = uint32_t(i);
    }
    size_t found = 0;
    for (const auto& [key, hit] : byIdno)
        if (requested_.count(std::string(key))) ++found;
    const bool covered = found >= requested_.size();
    if (coveredOut) *coveredOut = covered;

    std::vector<OnlineChange> changes;
    FleetHandle* vehicles = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&vehicles, count, 17, 4369, 17);
    for (int i = 0; i < count; ++i) {
        const FleetHandle v = vehicles[i];
        FleetHandle* devices = nullptr;
        int devCount = 0;
        COMMONVEHICLE_GetDevList(v, &devices, devCount);
        bool any = false;
        uint16_t value = 0;
        for (int d = 0; d < devCount; ++d) {
            const char* devIdno = COMMONDEV_GetIDNOForChar(devices[d]);
            if (!devIdno || !*devIdno) continue;
            auto it = byIdno.find(std::string_view(devIdno));
            if (it == byIdno.end()) continue;
            any = true;
            value = uint16_t(value | it->second.status);
            COMMONVEHICLE_UpdateVehiRunning(v, &batch.states[it->second.index], 1);
        }
        if (devCount > 0) LIBCOMMON_Release(devices);
        if (!any && !covered) continue;  // a cut reply: nothing known of this vehicle
        const bool online = value != 0;
        if (online != (COMMONVEHICLE_GetDevInt(v, 17) != 0)) changes.push_back({v, online});
    }
    if (count > 0) LIBCOMMON_Release(vehicles);
    return changes;
}

void MakeOnlineRecord(FleetHandle vehicle, bool online, _tagGPSVehicleAlarm& record) {
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    record.Time = _tagGPSTime::Make(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, local.tm_sec);
    record.nAlarmType = online ? 17 : 67;
    std::string_view idno;
    if (const _GPSVehicleState* state = COMMONVEHICLE_GetVehiRunning(vehicle)) {
        record.Gps = state->Gps;
        idno = Field(state->szDevIDNO, sizeof state->szDevIDNO);
    }
    // a vehicle never heard of has no running state yet: its main device stands for it
    if (idno.empty()) {
        const char* main = COMMONVEHICLE_GetMainDevIDNO(vehicle);
        idno = main ? std::string_view(main) : std::string_view();
    }
    std::memcpy(record.szDevIDNO, idno.data(), std::min<size_t>(idno.size(), 31));
}

}  // namespace fddevtree
