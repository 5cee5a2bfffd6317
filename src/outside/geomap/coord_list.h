#pragma once
// Coordinate lists of map objects and administrative regions as the callers hand
// them over: a longitude text and a latitude text of decimal degrees separated by
// commas; a ';' in both lists starts a new ring (a region of several parts). The
// lists come from users, the platform and files: bounded and checked here.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "outside/geomap/datum.h"

namespace geomap {

inline constexpr size_t kMaxListPoints = 4'000'000;

// Rings of points; empty when the lists do not pair up (different counts or ring
// breaks), hold a value that is not a number, a latitude outside ±90 or a
// longitude outside ±540, or more than kMaxListPoints points. Empty items (",,",
// a trailing comma) are skipped.
std::vector<std::vector<LonLat>> ParseCoordLists(std::string_view lons, std::string_view lats);

}  // namespace geomap
