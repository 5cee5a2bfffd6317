#pragma once
// The administrative region files beside the program ("AdministrativeRegion/"):
// the region list (UTF-16LE, records "#id,name,parent,full name" ended by a
// carriage return) and "LatitudeAndLongitude" (single-byte, "#id|longitudes|
// latitudes" ended by a carriage return). Written by tools/basemapgen; read back
// by its checks and the tests. The limits are those the client's reader keeps.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace geomap {

inline constexpr size_t kMaxRegionListBytes = 16'777'215;
inline constexpr size_t kMaxRegionCoordBytes = 20'971'519;

struct RegionRecord {
    int32_t id = 0;
    int32_t parent = 0;
    std::u16string name;      // at most 31 characters when read
    std::u16string fullName;  // at most 127
};

std::string EncodeRegionList(const std::vector<RegionRecord>& records);  // with a byte-order mark
// Records in file order; nullopt outside the size limits. Records without their
// three commas or their carriage return are skipped, as the client does.
std::optional<std::vector<RegionRecord>> ParseRegionList(std::string_view bytes);

struct RegionCoords {
    std::string lons, lats;
};
std::string EncodeRegionCoords(const std::map<int32_t, RegionCoords>& coords);
// id -> lists; the first record of an id stays. nullopt outside the size limits.
std::optional<std::map<int32_t, RegionCoords>> ParseRegionCoords(std::string_view bytes);

}  // namespace geomap
