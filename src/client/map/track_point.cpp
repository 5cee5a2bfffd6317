/*
 * Judges each track point as it is appended: whether the jump from the point before it is
 * believable, and how many metres the vehicle has covered so far. Rules::Apply must run in list
 * order, since a point's distance builds on the nLiCheng stored in an earlier one, and distance
 * mode, once on, holds for the rest of the track.
 */
#include "track_point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geo_fence.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace track {

double Distance(const _tagGPSVehicleGps& a, const _tagGPSVehicleGps& b) {
    return GetGpsDistance(a.nLatitude / 1000000.0, a.nLongitude / 1000000.0, b.nLatitude / 1000000.0,
                          b.nLongitude / 1000000.0);
}

bool Plausible(const _tagGPSVehicleGps* before, const _tagGPSVehicleGps& now) {
    if (!before) return true;
    const double d = std::fabs(Distance(*before, now));
    // The absolute gap lets records that are out of time order be tested like the others.
    const long t = std::labs(long(GPSTimeToTime(&before->Time)) - long(GPSTimeToTime(&now.Time)));
    return IsValidDistance(d, t) != 0;
}

void Rules::Apply(std::vector<_VehicleTrack_S*>& points, size_t index, Source source) {
    _VehicleTrack_S& p = *points[index];
    const bool valid = IsValidGPS(p.Gps) != 0;
    if (source == kQuery && !valid) return;
    const _tagGPSVehicleGps* before = index > 0 ? &points[index - 1]->Gps : nullptr;
    const bool ok = Plausible(before, p.Gps);
    p.nUnValid = ok ? 0 : 1;
    if (ok) {
        if (firstPlausible < 0) firstPlausible = int(index);
        lastPlausible = int(index);
    }
    // mileage
    if (index == 0) {
        if (source == kQuery && valid && p.Gps.uiMileage == 0) distanceMode = 1;
        p.nLiCheng = 0;
        return;
    }
    if (source == kOlderFile && index == 1 && points[0]->Gps.uiMileage == 0 && p.Gps.uiMileage == 0)
        distanceMode = 1;
    const _VehicleTrack_S* ref = nullptr;
    // The nearest earlier point with a valid position is the base, so invalid points in between
    // are bridged. With 200 m so far at odometer 1000, a reading of 1350 gives 550; a reading
    // below 1000 adds nothing and leaves 200.
    for (size_t i = index; i-- > 0;)
        if (IsValidGPS(points[i]->Gps)) {
            ref = points[i];
            break;
        }
    if (!ref) return;
    // Summed in 64 bits and held at the field's largest value: an odometer that jumps
    // (a replaced device, a bad reading) never turns the distance negative.
    int64_t step = 0;
    if (distanceMode) step = int64_t(std::min(std::fabs(Distance(ref->Gps, p.Gps)), double(INT32_MAX)));
    else if (p.Gps.uiMileage >= ref->Gps.uiMileage) step = int64_t(p.Gps.uiMileage) - int64_t(ref->Gps.uiMileage);
    p.nLiCheng = int32_t(std::clamp<int64_t>(int64_t(ref->nLiCheng) + step, 0, INT32_MAX));
}

}  // namespace track
