#pragma once
// The vehicle-status poll's batches: copied on the library's thread, read against
// the fleet in one pass with a hash from identity to record (on a worker), and their
// running states stored on the GUI thread, where the windows read the records.
#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fleetbase/fleet/gps_records.h"
#include "port/ui/portui.h"

struct _tagGPSVehicleAlarm;

namespace fddevtree {

using FleetHandle = uint32_t;

inline constexpr size_t kStateRecordSize = 104;

struct StatusBatch {
    std::vector<_GPSVehicleState> states;
    std::vector<uint16_t> status;  // one per state, widened from the reply's bytes
};

// The records and status bytes of one poll reply; null for a negative count or
// missing data. Any thread; the storage of the last applied batch is reused.
std::unique_ptr<StatusBatch> CopyStatusBatch(const void* states, const void* tail, int count);
// Hands an applied batch's storage back for the next copy (one is kept).
void RecycleStatusBatch(std::unique_ptr<StatusBatch> batch);

// A vehicle whose online value differs from what the fleet knows.
struct OnlineChange {
    FleetHandle vehicle = 0;
    bool online = false;
};

// A running state to store in a device and its vehicle (either may be 0).
struct StateWrite {
    FleetHandle device = 0;
    FleetHandle vehicle = 0;
    _GPSVehicleState state;
};

// What one batch does to the fleet: the states to store, then the online changes.
struct CollectedBatch {
    std::vector<StateWrite> writes;
    std::vector<OnlineChange> changes;
};

class CStatusApplier {
public:
    // The identities the status channel was asked about; also forgets what the
    // previous fleet's identities stood for.
    void SetRequested(const std::vector<std::string>& idnos);
    // The same in two steps: the table of a fleet's identities made on any thread,
    // then taken on the applier's.
    struct Prepared;
    static std::unique_ptr<Prepared> Prepare(const std::vector<std::string>& idnos);
    void Adopt(std::unique_ptr<Prepared> prepared);
    size_t requested() const { return requested_; }
    // The fleet changed: every identity is looked up again.
    void Forget();

    // Stores every record as its device's and vehicle's running state (positions
    // converted to the map datum) and returns the vehicles whose online value
    // changed. A vehicle without a record is taken as offline only when the batch
    // answered for every requested identity (a cut reply says nothing of the rest).
    std::vector<OnlineChange> Apply(StatusBatch& batch, bool* covered = nullptr);
    // The same in two steps. Collect only reads the fleet (the applier's thread,
    // a worker while the GUI thread reads the records): the states converted, each
    // with its objects, and the online changes.
    CollectedBatch Collect(StatusBatch& batch, bool* covered = nullptr);
    // Stores writes from `from` on until `until` has passed (checked every few
    // writes, at least one stored); the position reached. The GUI thread: the
    // windows read the records there. An object gone meanwhile is looked up again.
    static size_t StoreWrites(std::vector<StateWrite>& writes, size_t from,
                              std::chrono::steady_clock::time_point until);

private:
    // What an identity stands for in the fleet, looked up on first sight and kept
    // until the fleet changes; a handle that went stale is looked up again.
    struct Ident {
        FleetHandle device = 0;
        FleetHandle vehicle = 0;
        bool resolved = false;
        bool requested = false;
        uint32_t seen = 0;  // the batch that last named it
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using IdentMap = std::unordered_map<std::string, Ident, TextHash, std::equal_to<>>;
    // A vehicle in the current batch, by handle slot: the OR of its status values,
    // and whether the fleet has it online now.
    struct Hit {
        FleetHandle vehicle = 0;
        uint32_t batch = 0;
        uint16_t status = 0;
        bool named = false;     // a record of the batch named it
        bool onlineNow = false;
    };
    static void Resolve(std::string_view idno, Ident& ident);
    // The identity's objects still are the ones of that identity (reads only).
    static bool Current(std::string_view idno, const Ident& ident);
    Hit& HitOf(FleetHandle vehicle);
    const Hit* Find(FleetHandle vehicle) const;
    IdentMap::value_type& Lookup(std::string_view key, size_t position);

    IdentMap idents_;
    // The identities of the last batch by position: a poll answers in the order it
    // was asked, so most records find theirs without hashing.
    std::vector<IdentMap::value_type*> order_;
    size_t requested_ = 0;
    uint32_t batch_ = 0;
    std::vector<Hit> hits_;
    std::vector<FleetHandle> named_;  // the vehicles the batch named, in record order
};

struct CStatusApplier::Prepared {
    IdentMap idents;
    size_t requested = 0;
};

// The record an online change is announced with (type 17 online, 67 offline), time
// now, the vehicle's last position and its identity.
void MakeOnlineRecord(FleetHandle vehicle, bool online, _tagGPSVehicleAlarm& record);

}  // namespace fddevtree
