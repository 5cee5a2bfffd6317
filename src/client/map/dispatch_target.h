#pragma once
// The target of a dispatch to a map position: a position kept in millionths of a
// degree goes through the datum converter in degrees and comes back in millionths.
#include <cstdint>

// Converts (lonE6, latE6) from datum `from` to datum `to`; false (and the position
// unchanged) when the converter refuses it.
bool ConvertDispatchTarget(int from, int to, int32_t& lonE6, int32_t& latE6);
