#pragma once
// Country and state outlines of the digital chart of the world, turned into the
// administrative region files: countries are the top level (ids above 100000),
// states (or, for a country without states, the whole country) the regions
// under them that the map outlines.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outside/geomap/region_files.h"

namespace basemapgen {

struct RegionSet {
    std::vector<geomap::RegionRecord> records;
    std::map<int32_t, geomap::RegionCoords> coords;
    size_t sourcePolygons = 0;  // rings read
};

// `dir` holds dcw-gmt.nc, dcw-countries.txt and dcw-states.txt. Outlines are
// simplified (Douglas-Peucker) just enough for the coordinates file to stay under
// `maxCoordBytes`. Throws when the files cannot be read.
RegionSet ImportDcw(const std::string& dir, size_t maxCoordBytes);

}  // namespace basemapgen
