#pragma once
// The vehicle-status poll's batches: copied on the library's thread, applied on the
// GUI thread in one pass over the fleet with a hash from identity to record.
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
// missing data.
std::unique_ptr<StatusBatch> CopyStatusBatch(const void* states, const void* tail, int count);

// A vehicle whose online value differs from what the fleet knows.
struct OnlineChange {
    FleetHandle vehicle = 0;
    bool online = false;
};

class CStatusApplier {
public:
    // The identities the status channel was asked about.
    void SetRequested(const std::vector<std::string>& idnos);
    size_t requested() const { return requested_.size(); }

    // Stores every record as its device's and vehicle's running state (positions
    // converted to the map datum) and returns the vehicles whose online value
    // changed. A vehicle without a record is taken as offline only when the batch
    // answered for every requested identity (a cut reply says nothing of the rest).
    std::vector<OnlineChange> Apply(StatusBatch& batch, bool* covered = nullptr) const;

private:
    std::unordered_set<std::string> requested_;
};

// The record an online change is announced with (type 17 online, 67 offline), time
// now, the vehicle's last position and its identity.
void MakeOnlineRecord(FleetHandle vehicle, bool online, _tagGPSVehicleAlarm& record);

}  // namespace fddevtree
