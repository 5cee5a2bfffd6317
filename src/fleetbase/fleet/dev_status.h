#pragma once
// The status block of a device or vehicle: its running state with the fee state
// of the vehicle's service period.
#include <cstdint>

#include "fleetbase/fleet/gps_records.h"

namespace fleetbase::fleet {

class CDevStatus {
public:
    static constexpr int kFeeNormal = 1;
    static constexpr int kFeeEnding = 16;    // the period ends within a week
    static constexpr int kFeeArrears = 256;  // the period is over

    CDevStatus() = default;

    // Stores the state and sets the updated flag. Unless `force` is set, a state
    // whose GPS time is older than the stored one is refused (0); else 1.
    int Update(const _GPSVehicleState& state, int force);
    // The stored state (zeroed at first); valid for the life of the block.
    const _GPSVehicleState* Get() const { return &state_; }
    // 1 when everything after the GPS time in the GPS record is zero.
    int IsEmpty() const;
    // 1 when not empty and the GPS time has a year and a month.
    int HasDatedState() const;
    int IsUpdated() const { return updated_; }
    void ClearUpdated(int /*value*/) { updated_ = 0; }

    // Works out the fee state from a vehicle information record at local time `now`.
    void UpdateFee(const _tagGPSDevInfo& record, const SYSTEMTIME& now);
    void UpdateFee(const _tagGPSDevInfo& record);
    void GetFee(int& feeState, int& days) const {
        feeState = feeState_;
        days = days_;
    }
    int GetFeeState() const { return feeState_; }
    int IsArrears() const { return feeState_ == kFeeArrears ? 1 : 0; }

private:
    _GPSVehicleState state_{};
    int32_t feeState_ = kFeeNormal;
    int32_t days_ = 0;
    int32_t updated_ = 1;
};

}  // namespace fleetbase::fleet
