/*
 * Turns a raw block of vehicle states into fleet updates and a list of vehicles that went online
 * or offline. CopyStatusBatch decodes the block into a reusable batch, Collect matches each record
 * to a device and vehicle through a cached identity map, and StoreWrites puts the collected states
 * into the fleet. Collect works out the changes against the online values the fleet holds at that
 * moment, so it has to run before the writes of the same batch. MakeOnlineRecord fills an alarm
 * record for one such change.
 */
#include "status_batch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "client/alarm/alarm_record.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fddevtree {

namespace {

// The slot part of a fleet handle (the rest is its generation).
constexpr FleetHandle kHandleSlotMask = (1u << 22) - 1;

// A field filled to its full width has no terminator, so the search is bounded: "ABC" in 32 bytes
// gives 3 characters, and 32 bytes without a zero give all 32. The view points into the field and
// must not outlive it.
std::string_view Field(const char* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return std::string_view(field, nul ? static_cast<const char*>(nul) - field : width);
}

}  // namespace

std::atomic<StatusBatch*>& SpareBatch() {
    static std::atomic<StatusBatch*> spare{nullptr};
    return spare;
}

std::unique_ptr<StatusBatch> CopyStatusBatch(const void* states, const void* tail, int count) {
    // A count of 0 is valid even with null pointers and gives an empty batch; a negative count or
    // a missing block gives nullptr.
    if (count < 0 || (count > 0 && (!states || !tail))) return nullptr;
    // The exchange empties the slot as it takes the spare, so two callers cannot get the same
    // batch. A reused batch brings the memory its vectors already had.
    std::unique_ptr<StatusBatch> batch(SpareBatch().exchange(nullptr));
    if (!batch) batch = std::make_unique<StatusBatch>();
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

void RecycleStatusBatch(std::unique_ptr<StatusBatch> batch) {
    // What is deleted is the spare that was in the slot before, not the batch handed in, so at
    // most one is kept.
    if (batch) delete SpareBatch().exchange(batch.release());
}

void CStatusApplier::SetRequested(const std::vector<std::string>& idnos) { Adopt(Prepare(idnos)); }

// Builds a new map beside the live one, which changes only in Adopt. Empty identities are skipped
// and repeated ones counted once: "A", "", "A" gives requested 1.
std::unique_ptr<CStatusApplier::Prepared> CStatusApplier::Prepare(const std::vector<std::string>& idnos) {
    auto p = std::make_unique<Prepared>();
    p->idents.reserve(idnos.size());
    for (const std::string& s : idnos) {
        if (s.empty()) continue;
        Ident& ident = p->idents[s];
        if (!ident.requested) ++p->requested;
        ident.requested = true;
    }
    return p;
}

void CStatusApplier::Adopt(std::unique_ptr<Prepared> prepared) {
    if (!prepared) return;
    // order_ points at entries of the old map, which goes away with prepared, so it is emptied
    // before the swap.
    order_.clear();
    idents_.swap(prepared->idents);
    requested_ = prepared->requested;
}

void CStatusApplier::Forget() {
    // Only the resolved mark is dropped: the entries stay where order_ points, keep their
    // requested mark, and are looked up again when a batch next names them.
    for (auto& [idno, ident] : idents_) ident.resolved = false;
}

void CStatusApplier::Resolve(std::string_view idno, Ident& ident) {
    const std::string text(idno);
    ident.device = COMMONMGRDEV_FindDvsDeviceByIDNO(text.c_str());
    ident.vehicle = COMMONMGRVEHI_FindVehicleFromDev(text.c_str());
    // Set even when both lookups found nothing, so an identity unknown to the fleet is not
    // searched for again until Forget or Adopt.
    ident.resolved = true;
}

// Tells whether cached handles still belong to this identity, ignoring case. A handle of 0 is not
// checked, so an identity with neither handle counts as current.
bool CStatusApplier::Current(std::string_view idno, const Ident& ident) {
    auto same = [&](const char* other) {
        const std::string_view o = Field(other ? other : "", 32);
        return o.size() == idno.size() && strncasecmp(o.data(), idno.data(), idno.size()) == 0;
    };
    if (ident.device && !same(COMMONDEV_GetIDNOForChar(ident.device))) return false;
    // a vehicle that no longer holds a device of this identity is stale too
    char text[33] = {};
    std::memcpy(text, idno.data(), std::min<size_t>(idno.size(), 32));
    if (ident.vehicle && !COMMONVEHICLE_GetDevice(ident.vehicle, text)) return false;
    return true;
}

namespace {

// A handle of 0 counts as stored. When the device refuses the state, the vehicle is not tried, and
// StoreWrites looks both up again.
bool Store(const StateWrite& w) {
    if (w.device && !COMMONDEV_UpdateVehiRunning(w.device, &w.state, 1)) return false;
    return !w.vehicle || COMMONVEHICLE_UpdateVehiRunning(w.vehicle, &w.state, 1) != 0;
}

}  // namespace

size_t CStatusApplier::StoreWrites(std::vector<StateWrite>& writes, size_t from,
                                   std::chrono::steady_clock::time_point until) {
    size_t i = from;
    for (; i < writes.size(); ++i) {
        // The test on from ensures progress even when the time is over: starting at 0, records 0
        // to 63 are written and 64 is returned, which the caller passes as the next from.
        if (i > from && (i & 63) == 0 && std::chrono::steady_clock::now() >= until) break;
        StateWrite& w = writes[i];
        if (Store(w)) continue;
        // the fleet changed under this identity since the batch was read
        const std::string idno(Field(w.state.szDevIDNO, sizeof w.state.szDevIDNO));
        w.device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str());
        w.vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
        Store(w);
    }
    return i;
}

std::vector<OnlineChange> CStatusApplier::Apply(StatusBatch& batch, bool* covered) {
    CollectedBatch collected = Collect(batch, covered);
    StoreWrites(collected.writes, 0, std::chrono::steady_clock::time_point::max());
    return std::move(collected.changes);
}

CStatusApplier::Hit& CStatusApplier::HitOf(FleetHandle vehicle) {
    const size_t slot = vehicle & kHandleSlotMask;
    if (slot >= hits_.size()) hits_.resize(slot + 1);
    Hit& h = hits_[slot];
    // An entry counts only if both the full handle and the batch number match, so nothing is
    // cleared between batches: an older entry, or one of another generation in the same slot, is
    // reset here. The reference holds until the next HitOf, which may grow the vector.
    if (h.vehicle != vehicle || h.batch != batch_) h = Hit{vehicle, batch_, 0, false, false};
    return h;
}

const CStatusApplier::Hit* CStatusApplier::Find(FleetHandle vehicle) const {
    const size_t slot = vehicle & kHandleSlotMask;
    if (slot >= hits_.size()) return nullptr;
    const Hit& h = hits_[slot];
    return h.vehicle == vehicle && h.batch == batch_ ? &h : nullptr;
}

CStatusApplier::IdentMap::value_type& CStatusApplier::Lookup(std::string_view key, size_t position) {
    // When batches list the devices in the same order, the entry remembered for this position fits
    // and the map is not searched.
    if (position < order_.size() && order_[position] && order_[position]->first == key) return *order_[position];
    auto it = idents_.find(key);
    // An identity nobody requested gets an entry too, but without the requested mark it does not
    // count towards coverage.
    if (it == idents_.end()) it = idents_.emplace(std::string(key), Ident{}).first;
    if (position >= order_.size()) order_.resize(position + 1, nullptr);
    order_[position] = &*it;
    return *it;
}

CollectedBatch CStatusApplier::Collect(StatusBatch& batch, bool* coveredOut) {
    const size_t n = std::min(batch.states.size(), batch.status.size());
    // The new number makes all hits and seen marks of earlier batches stale at once.
    ++batch_;
    named_.clear();
    CollectedBatch out;
    out.writes.reserve(n);
    size_t found = 0;
    for (size_t i = 0; i < n; ++i) {
        _GPSVehicleState& s = batch.states[i];
        const std::string_view key = Field(s.szDevIDNO, sizeof s.szDevIDNO);
        if (key.empty()) continue;
        Ident& ident = Lookup(key, i).second;
        if (ident.seen != batch_) {
            ident.seen = batch_;
            if (ident.requested) ++found;
        }
        if (!ident.resolved || !Current(key, ident)) Resolve(key, ident);  // new, or the fleet changed
        if (ident.device || ident.vehicle) {
            StateWrite& w = out.writes.emplace_back();
            w.device = ident.device;
            w.vehicle = ident.vehicle;
            w.state = s;
            // The conversion is done on the copy, so the batch keeps the position as it was
            // received.
            if (ident.device) COMMONGPSCONVERT_GPSConvert(0, &w.state.Gps);  // the device exists: converted
        }
        if (!ident.vehicle) continue;
        Hit& h = HitOf(ident.vehicle);
        if (!h.named) named_.push_back(ident.vehicle);
        h.named = true;
        // A vehicle may be named by several devices, and their states are joined: 0 from one and 1
        // from another give 1, so one online device is enough.
        h.status = uint16_t(h.status | batch.status[i]);
    }
    // Covered means that each requested identity appeared in the batch; with none requested, 0 >=
    // 0 holds as well. Only then may a vehicle's absence be read as offline.
    const bool covered = found >= requested_;
    if (coveredOut) *coveredOut = covered;

    // the vehicles of the fleet (all online states and device types, fee states 1 and
    // 16) whose online value the batch changes
    std::vector<OnlineChange>& changes = out.changes;
    if (covered) {
        // a vehicle online now that the batch does not report online goes offline
        FleetHandle* online = nullptr;
        int count = 0;
        COMMONMGRVEHI_GetAllDevMap(&online, count, 1, 4369, 17);
        for (int i = 0; i < count; ++i) {
            Hit& h = HitOf(online[i]);
            h.onlineNow = true;
            if (!h.named || h.status == 0) changes.push_back({online[i], false});
        }
        if (count > 0) LIBCOMMON_Release(online);
    }
    for (FleetHandle v : named_) {
        const Hit* h = Find(v);
        // For a covered batch the list above has already marked who is online; otherwise each
        // vehicle is asked.
        const bool now = covered ? h->onlineNow : COMMONVEHICLE_GetDevInt(v, 17) != 0;
        const bool next = h->status != 0;
        if (now == next || !COMMONMGRVEHI_IsMatchDev(v, 17, 4369, 17)) continue;
        if (covered && !next) continue;  // counted with the online ones above
        changes.push_back({v, next});
    }
    // in the fleet's order (by vehicle identity), as a walk over the fleet finds them
    auto idno = [](FleetHandle v) {
        // A vehicle without an identity sorts as an empty text, ahead of the others.
        const char* s = COMMONVEHICLE_GetVehicleIDNOForChar(v);
        return std::string_view(s ? s : "");
    };
    std::sort(changes.begin(), changes.end(),
              [&](const OnlineChange& a, const OnlineChange& b) { return idno(a.vehicle) < idno(b.vehicle); });
    return out;
}

void MakeOnlineRecord(FleetHandle vehicle, bool online, _tagGPSVehicleAlarm& record) {
    // Clearing the whole record first leaves the fields not set below at zero and ends the shorter
    // identity copied in last.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // localtime_r counts years from 1900 and months from 0, so 100 and 0 become 2000 and 1.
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
    if (!idno.empty()) std::memcpy(record.szDevIDNO, idno.data(), std::min<size_t>(idno.size(), 31));
}

}  // namespace fddevtree
