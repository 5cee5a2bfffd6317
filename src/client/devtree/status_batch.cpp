/*
 * Turns the raw bytes of a status poll into running states in the fleet and a list of vehicles
 * whose online value changed. CopyStatusBatch decodes a reply into a batch of its own, Apply
 * stores that batch and compares the result with the value the fleet holds, and MakeOnlineRecord
 * builds the record for one such change. SetRequested belongs before Apply: with nothing
 * requested, any batch counts as complete, and vehicles it does not name are taken as offline.
 */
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

// A field filled to its full width has no terminator, so the length is bounded by width: "ab" and
// two zeros in width 4 gives 2 characters, "abcd" gives 4. The view points into the record and
// must not outlive it.
std::string_view Field(const char* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return std::string_view(field, nul ? static_cast<const char*>(nul) - field : width);
}

}  // namespace

std::unique_ptr<StatusBatch> CopyStatusBatch(const void* states, const void* tail, int count) {
    // A count of 0 gives an empty batch, even with null pointers.
    if (count < 0 || (count > 0 && (!states || !tail))) return nullptr;
    auto batch = std::make_unique<StatusBatch>();
    batch->states.resize(static_cast<size_t>(count));
    batch->status.resize(static_cast<size_t>(count));
    const auto* bytes = static_cast<const uint8_t*>(states);
    const auto* flags = static_cast<const uint8_t*>(tail);
    for (int i = 0; i < count; ++i) {
        // Record i starts at byte 104 * i, so record 2 starts at 208; the caller must supply count
        // whole records.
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
    // one look-up per record: identity -> its vehicle, the OR of the vehicle's values
    struct VehicleHit {
        uint16_t status = 0;
        uint32_t index = 0;
    };
    std::unordered_map<FleetHandle, VehicleHit> byVehicle;
    byVehicle.reserve(n);
    std::unordered_set<std::string_view> seen;
    seen.reserve(n);
    std::string idno;
    size_t found = 0;
    for (size_t i = 0; i < n; ++i) {
        _GPSVehicleState& s = batch.states[i];
        const std::string_view key = Field(s.szDevIDNO, sizeof s.szDevIDNO);
        if (key.empty()) continue;
        idno.assign(key);
        if (const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str())) {
            COMMONGPSCONVERT_GPSConvert(idno.c_str(), &s.Gps);
            COMMONDEV_UpdateVehiRunning(dev, &s, 1);
        }
        // An identity repeated in the batch counts once: with A, B and C requested, the records A,
        // A, B give 2 of 3, and the batch is not complete.
        if (seen.insert(key).second && requested_.count(idno)) ++found;
        const FleetHandle v = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
        if (!v) continue;
        VehicleHit& h = byVehicle[v];
        // A vehicle may have several devices; one nonzero status among them makes it online.
        h.status = uint16_t(h.status | batch.status[i]);
        h.index = uint32_t(i);
        COMMONVEHICLE_UpdateVehiRunning(v, &s, 1);
    }
    const bool covered = found >= requested_.size();
    if (coveredOut) *coveredOut = covered;

    std::vector<OnlineChange> changes;
    FleetHandle* vehicles = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&vehicles, count, 17, 4369, 17);
    for (int i = 0; i < count; ++i) {
        const FleetHandle v = vehicles[i];
        auto it = byVehicle.find(v);
        if (it == byVehicle.end() && !covered) continue;  // a cut reply: nothing known of this vehicle
        const bool online = it != byVehicle.end() && it->second.status != 0;
        if (online != (COMMONVEHICLE_GetDevInt(v, 17) != 0)) changes.push_back({v, online});
    }
    if (count > 0) LIBCOMMON_Release(vehicles);
    return changes;
}

void MakeOnlineRecord(FleetHandle vehicle, bool online, _tagGPSVehicleAlarm& record) {
    // Without a running state the position stays zero.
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
    // A longer identity is cut to 31 characters; the zeroed record supplies the terminator.
    std::memcpy(record.szDevIDNO, idno.data(), std::min<size_t>(idno.size(), 31));
}

}  // namespace fddevtree
