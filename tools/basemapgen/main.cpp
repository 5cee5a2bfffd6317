// basemapgen: makes the offline base map and the administrative region files
// from the shoreline data base and the digital chart of the world (both netCDF),
// at build time, into the program folder:
//   BaseMap/world_c.fdbm, world_l.fdbm, world_i.fdbm, world_h.fdbm
//                                                     crude, low, intermediate, high
//   BaseMap/sources.txt                               what the sources declared
//   AdministrativeRegion/english, LatitudeAndLongitude
// With --cache DIR the converted files are kept in DIR under a key made of the
// input files' bytes and the converter's version, and later runs (also from other
// build folders) copy them from there instead of converting again.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "dcw_import.h"
#include "gshhg_import.h"
#include "outside/geomap/basemap_format.h"
#include "outside/geomap/region_files.h"

namespace fs = std::filesystem;

namespace {

// Raise whenever the conversion gives different files for the same input.
constexpr const char* kConverterVersion = "basemapgen 2 (c l i h)";
constexpr char kResolutions[] = {'c', 'l', 'i', 'h'};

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

// The files the program folder gets, relative to it.
std::vector<fs::path> Outputs() {
    std::vector<fs::path> out;
    for (const char res : kResolutions) out.push_back(fs::path("BaseMap") / (std::string("world_") + res + ".fdbm"));
    out.push_back(fs::path("BaseMap") / "sources.txt");
    out.push_back(fs::path("AdministrativeRegion") / "english");
    out.push_back(fs::path("AdministrativeRegion") / "LatitudeAndLongitude");
    return out;
}

std::vector<fs::path> Inputs(const std::string& gshhg, const std::string& dcw) {
    std::vector<fs::path> in;
    for (const char res : kResolutions)
        for (const char* layer : {"GSHHS", "border", "river"})
            in.push_back(fs::path(gshhg) / (std::string("binned_") + layer + "_" + res + ".nc"));
    for (const char* name : {"dcw-gmt.nc", "dcw-countries.txt", "dcw-states.txt"}) in.push_back(fs::path(dcw) / name);
    return in;
}

// FNV-1a over the converter's version and every input's name and bytes.
std::string CacheKey(const std::vector<fs::path>& inputs) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    };
    mix(kConverterVersion, std::strlen(kConverterVersion) + 1);
    std::vector<char> buf(1 << 20);
    for (const auto& path : inputs) {
        const std::string name = path.filename().string();
        mix(name.c_str(), name.size() + 1);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path.string());
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
            mix(buf.data(), static_cast<size_t>(in.gcount()));
    }
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(h));
    return key;
}

bool CacheHas(const fs::path& entry) {
    std::error_code ec;
    for (const auto& rel : Outputs())
        if (!fs::is_regular_file(entry / rel, ec)) return false;
    return true;
}

// Copies one folder's outputs into another (through temporary names, so a reader
// never sees half a file).
void CopyOutputs(const fs::path& from, const fs::path& to) {
    for (const auto& rel : Outputs()) {
        fs::create_directories((to / rel).parent_path());
        const fs::path tmp = (to / rel).string() + ".tmp";
        fs::copy_file(from / rel, tmp, fs::copy_options::overwrite_existing);
        fs::rename(tmp, to / rel);
    }
}

// Keeps a finished conversion in the cache. Several builds may finish the same key
// at once: each fills its own folder and the first rename wins.
void StoreInCache(const fs::path& out, const fs::path& entry) {
    std::error_code ec;
    const fs::path tmp = entry.string() + ".tmp" + std::to_string(::getpid());
    fs::remove_all(tmp, ec);
    CopyOutputs(out, tmp);
    // An entry that lost files is replaced.
    if (fs::exists(entry, ec) && !CacheHas(entry)) fs::remove_all(entry, ec);
    fs::rename(tmp, entry, ec);
    if (ec) fs::remove_all(tmp, ec);
}

void Convert(const std::string& gshhg, const std::string& dcw, const fs::path& out) {
    std::string sources;
    for (const char res : kResolutions) {
        basemapgen::GshhgSet files;
        files.shore = gshhg + "/binned_GSHHS_" + res + ".nc";
        files.border = gshhg + "/binned_border_" + res + ".nc";
        files.river = gshhg + "/binned_river_" + res + ".nc";
        geomap::BaseMapData map;
        basemapgen::SourceCounts counts[3];
        basemapgen::ImportGshhg(files, map, counts);
        WriteFile(out / "BaseMap" / (std::string("world_") + res + ".fdbm"), geomap::EncodeBaseMap(map));
        const char* names[3] = {"shore", "border", "river"};
        for (int k = 0; k < 3; ++k)
            sources += std::string(1, res) + " " + names[k] + " " + std::to_string(counts[k].segments) + " " +
                       std::to_string(counts[k].points) + "\n";
    }
    WriteFile(out / "BaseMap" / "sources.txt", sources);

    // Leave room below the reader's limit.
    const auto regions = basemapgen::ImportDcw(dcw, geomap::kMaxRegionCoordBytes - (1u << 20));
    const std::string list = geomap::EncodeRegionList(regions.records);
    const std::string coords = geomap::EncodeRegionCoords(regions.coords);
    if (list.size() > geomap::kMaxRegionListBytes || coords.size() > geomap::kMaxRegionCoordBytes)
        throw std::runtime_error("region files exceed their size limits");
    WriteFile(out / "AdministrativeRegion" / "english", list);
    WriteFile(out / "AdministrativeRegion" / "LatitudeAndLongitude", coords);
    std::printf("basemapgen: base map (crude, low, intermediate, high), %zu regions, %zu bytes of outlines\n",
                regions.records.size(), coords.size());
}

int Usage() {
    std::fprintf(stderr, "usage: basemapgen --gshhg DIR --dcw DIR --out PROGRAM_DIR [--cache DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string gshhg, dcw, out, cache;
    if (argc % 2 == 0) return Usage();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--gshhg")) gshhg = argv[i + 1];
        else if (!std::strcmp(argv[i], "--dcw")) dcw = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out")) out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--cache")) cache = argv[i + 1];
        else return Usage();
    }
    if (gshhg.empty() || dcw.empty() || out.empty()) return Usage();
    try {
        fs::path entry;
        if (!cache.empty()) {
            entry = fs::path(cache) / CacheKey(Inputs(gshhg, dcw));
            if (CacheHas(entry)) {
                try {
                    CopyOutputs(entry, out);
                    std::printf("basemapgen: base map and region files from the cache %s\n", entry.c_str());
                    return 0;
                } catch (const std::exception& e) {
                    // An unreadable entry: convert as if there were none.
                    std::fprintf(stderr, "basemapgen: cache not usable: %s\n", e.what());
                }
            }
        }
        Convert(gshhg, dcw, out);
        if (!entry.empty()) {
            // A cache that cannot be written costs only time.
            try {
                fs::create_directories(cache);
                StoreInCache(out, entry);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "basemapgen: not cached: %s\n", e.what());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "basemapgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
