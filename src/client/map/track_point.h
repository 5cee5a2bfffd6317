#pragma once
// One point of a vehicle's track (the record of the point list, the point pool and
// the track cache files), and the rules every point goes through: the plausibility
// of the jump from the point before and the mileage from the start of the track.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fleetbase/fleet/gps_records.h"

#pragma pack(push, 1)
struct _VehicleTrack_S {
    char szVehiIDNO[32];      // 0: vehicle identity, NUL-padded
    char szDevIDNO[32];       // 32: device identity (second-generation servers)
    _tagGPSVehicleGps Gps;    // 64
    int32_t nUnValid;         // 136: 1 when the jump from the previous point is implausible
    int32_t nLiCheng;         // 140: metres from the start of the track
    uint8_t reserved[16];     // 144
};
#pragma pack(pop)
static_assert(sizeof(_VehicleTrack_S) == 160);
static_assert(offsetof(_VehicleTrack_S, Gps) == 64);
static_assert(offsetof(_VehicleTrack_S, nUnValid) == 136);
static_assert(offsetof(_VehicleTrack_S, nLiCheng) == 140);

namespace track {

// The great-circle distance in metres between two GPS records' positions.
double Distance(const _tagGPSVehicleGps& a, const _tagGPSVehicleGps& b);
// True when the jump from `before` (null: none) to `now` is plausible (speed under
// 60 m/s, or no distance or no time between them).
bool Plausible(const _tagGPSVehicleGps* before, const _tagGPSVehicleGps& now);

// The running state of the rules over one track, point by point.
struct Rules {
    int distanceMode = 0;       // 1: mileage by distance (the first odometer was 0)
    int firstPlausible = -1;    // index of the first plausible valid point
    int lastPlausible = -1;
    enum Source { kQuery, kOlderFile };
    // Runs the plausibility test (against the point just before) and the mileage
    // rule for `points[index]`, which the caller has appended. In a query, points
    // without a valid position get neither, and a first point with a valid position
    // and odometer 0 turns distance mode on. A cached file of the older kind runs
    // both for every point, and turns distance mode on when its first two points
    // both have odometer 0.
    void Apply(std::vector<_VehicleTrack_S*>& points, size_t index, Source source);
};

}  // namespace track
