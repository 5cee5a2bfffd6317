#pragma once
// Datum conversion between WGS-84, GCJ-02 and BD-09 (degrees).
#include <optional>
#include <utility>

namespace geomap {

struct LonLat {
    double lon = 0;
    double lat = 0;
};

// True outside the box in which the Chinese datums carry an offset.
bool OutOfChina(double lon, double lat);

LonLat Wgs84ToGcj02(LonLat p);
// Inverse by fixed-point iteration (the forward offset has no closed inverse);
// converges to well under a millimetre.
LonLat Gcj02ToWgs84(LonLat p);
LonLat Gcj02ToBd09(LonLat p);
LonLat Bd09ToGcj02(LonLat p);

// Between any two of the kinds 0 (WGS-84), 1 (GCJ-02) and 2 (BD-09); nullopt for
// another kind or a position that is not finite.
std::optional<LonLat> ConvertDatum(int srcKind, int dstKind, LonLat p);

}  // namespace geomap
