/*
 * Runs a position through the common converter in degrees and rounds the answer to the nearest
 * millionth, storing it only after the range checks pass.
 */
#include "dispatch_target.h"

#include <cmath>

#include "fleetbase/common_map.h"

bool ConvertDispatchTarget(int from, int to, int32_t& lonE6, int32_t& latE6) {
    double x = 0, y = 0;
    if (COMMONGPSCONVERT_Convert(from, lonE6 / 1000000.0, latE6 / 1000000.0, to, &x, &y) != 0) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 180.0 || std::fabs(y) > 90.0) return false;
    lonE6 = int32_t(std::llround(x * 1000000.0));
    latE6 = int32_t(std::llround(y * 1000000.0));
    return true;
}
