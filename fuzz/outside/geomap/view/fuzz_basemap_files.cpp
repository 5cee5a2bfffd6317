// The readers of the offline base map, the administrative region files and the
// coordinate lists of map objects. The first byte picks the reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outside/geomap/basemap_format.h"
#include "outside/geomap/coord_list.h"
#include "outside/geomap/region_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        if (const auto map = geomap::DecodeBaseMap(bytes)) {
            // Every range the reader accepted must be usable.
            size_t points = 0;
            for (const auto& bin : map->bins)
                for (uint32_t s = bin.firstSegment; s < bin.firstSegment + bin.segmentCount; ++s)
                    points += map->segments[s].count;
            for (uint32_t b = 0; b < map->bins.size(); ++b)
                for (uint32_t s = map->bins[b].firstSegment; s < map->bins[b].firstSegment + map->bins[b].segmentCount; ++s)
                    for (uint32_t p = map->segments[s].first; p < map->segments[s].first + map->segments[s].count; ++p)
                        (void)map->Lon(b, p);
            (void)points;
            // The land test reads the rings of any bin, at any position.
            for (const double lon : {-180.0, -0.5, 0.0, 113.3, 179.99, 360.0, 1e9, std::nan("")})
                for (const double lat : {-90.0, -45.0, 0.0, 23.1, 89.9, 90.0, -1e9}) (void)map->IsLand(lon, lat);
        }
        break;
    case 1:
        geomap::ParseRegionList(bytes);
        break;
    case 2:
        geomap::ParseRegionCoords(bytes);
        break;
    default: {
        const size_t bar = bytes.find('|');
        if (bar != std::string_view::npos) geomap::ParseCoordLists(bytes.substr(0, bar), bytes.substr(bar + 1));
        break;
    }
    }
    return 0;
}
