#pragma once
// Reading the binned shore, border and river files of the shoreline data base
// into our base-map layout, and closing the shore pieces of each bin into land
// fill rings.
#include <string>

#include "outside/geomap/basemap_format.h"

namespace basemapgen {

struct SourceCounts {
    size_t segments = 0;
    size_t points = 0;
};

struct GshhgSet {
    std::string shore, border, river;  // the three files of one resolution
};

// Appends the three files to `out` (which must be empty); the counts are what the
// files declare per layer. Throws on an unreadable or inconsistent file.
void ImportGshhg(const GshhgSet& files, geomap::BaseMapData& out, SourceCounts counts[3]);

}  // namespace basemapgen
