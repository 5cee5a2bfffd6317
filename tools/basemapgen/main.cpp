// basemapgen: makes the offline base map and the administrative region files
// from the shoreline data base and the digital chart of the world (both netCDF),
// at build time, into the program folder:
//   BaseMap/world_c.fdbm, world_l.fdbm, world_i.fdbm   crude, low, intermediate
//   BaseMap/sources.txt                               what the sources declared
//   AdministrativeRegion/english, LatitudeAndLongitude
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "dcw_import.h"
#include "gshhg_import.h"
#include "outside/geomap/basemap_format.h"
#include "outside/geomap/region_files.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

int Usage() {
    std::fprintf(stderr, "usage: basemapgen --gshhg DIR --dcw DIR --out PROGRAM_DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string gshhg, dcw, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--gshhg")) gshhg = argv[i + 1];
        else if (!std::strcmp(argv[i], "--dcw")) dcw = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out")) out = argv[i + 1];
        else return Usage();
    }
    if (gshhg.empty() || dcw.empty() || out.empty()) return Usage();
    try {
        std::string sources;
        for (const char res : {'c', 'l', 'i'}) {
            basemapgen::GshhgSet files;
            files.shore = gshhg + "/binned_GSHHS_" + res + ".nc";
            files.border = gshhg + "/binned_border_" + res + ".nc";
            files.river = gshhg + "/binned_river_" + res + ".nc";
            geomap::BaseMapData map;
            basemapgen::SourceCounts counts[3];
            basemapgen::ImportGshhg(files, map, counts);
            WriteFile(fs::path(out) / "BaseMap" / (std::string("world_") + res + ".fdbm"), geomap::EncodeBaseMap(map));
            const char* names[3] = {"shore", "border", "river"};
            for (int k = 0; k < 3; ++k)
                sources += std::string(1, res) + " " + names[k] + " " + std::to_string(counts[k].segments) + " " +
                           std::to_string(counts[k].points) + "\n";
        }
        WriteFile(fs::path(out) / "BaseMap" / "sources.txt", sources);

        // Leave room below the reader's limit.
        const auto regions = basemapgen::ImportDcw(dcw, geomap::kMaxRegionCoordBytes - (1u << 20));
        const std::string list = geomap::EncodeRegionList(regions.records);
        const std::string coords = geomap::EncodeRegionCoords(regions.coords);
        if (list.size() > geomap::kMaxRegionListBytes || coords.size() > geomap::kMaxRegionCoordBytes)
            throw std::runtime_error("region files exceed their size limits");
        WriteFile(fs::path(out) / "AdministrativeRegion" / "english", list);
        WriteFile(fs::path(out) / "AdministrativeRegion" / "LatitudeAndLongitude", coords);
        std::printf("basemapgen: base map (crude, low, intermediate), %zu regions, %zu bytes of outlines\n",
                    regions.records.size(), coords.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "basemapgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
