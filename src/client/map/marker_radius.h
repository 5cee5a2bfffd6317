#pragma once
// The radius of a circle marker: metres 0..65535, kept in the record's 16-bit field
// (offset 638). Every reader and writer goes through these two, so the search, the map
// and the editors agree across 32,767/32,768.
#include <algorithm>
#include <cstdint>

#include "fleetbase/map/map_records.h"

inline constexpr int kMaxMarkerRadius = 65535;

inline int MarkerRadius(const _tagGPSMapMarker& m) { return uint16_t(m.sRadius); }
// Metres outside 0..65535 are brought to the nearest end.
inline void SetMarkerRadius(_tagGPSMapMarker& m, int metres) {
    m.sRadius = int16_t(uint16_t(std::clamp(metres, 0, kMaxMarkerRadius)));
}
