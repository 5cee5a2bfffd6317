#pragma once
// The offline base map: a compact binned file of our own, made at build time by
// tools/basemapgen and drawn by the map view. The world is cut into square bins of
// `binMinutes` (row 0 is the northernmost); each bin lists its segments, and each
// segment its points as 16-bit offsets from the bin's south-west corner (65535 is
// the whole bin). Layers: shore lines (level 1 land, 2 lake, 3 island in a lake,
// 4 pond), borders, rivers, and the land fill rings (even-odd inside their bin).
//
// File (little-endian): "FDBM", u32 version (1), u32 bin minutes, u32 nx, u32 ny,
// u32 segments, u32 points; nx*ny bins {u32 first segment, u32 count}; segments
// {u8 layer, u8 level, u16 0, u32 first point, u32 count}; points {u16 x, u16 y}.
// Files come from disk: every count and range is checked before use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace geomap {

enum class BaseLayer : uint8_t { Shore = 0, Border = 1, River = 2, LandFill = 3 };
inline constexpr int kBaseLayerCount = 4;

struct BaseSegment {
    BaseLayer layer = BaseLayer::Shore;
    uint8_t level = 0;
    uint32_t first = 0;  // index of the first point
    uint32_t count = 0;
};

struct BaseBin {
    uint32_t firstSegment = 0;
    uint32_t segmentCount = 0;
};

struct BaseMapData {
    uint32_t binMinutes = 600;
    uint32_t nx = 36;
    uint32_t ny = 18;
    std::vector<BaseBin> bins;  // nx * ny, row-major from the north
    std::vector<BaseSegment> segments;
    std::vector<uint16_t> xs, ys;

    double BinDegrees() const { return binMinutes / 60.0; }
    double BinWest(uint32_t bin) const { return (bin % nx) * BinDegrees(); }
    double BinSouth(uint32_t bin) const { return 90.0 - (bin / nx + 1) * BinDegrees(); }
    double Lon(uint32_t bin, uint32_t point) const { return BinWest(bin) + xs[point] * BinDegrees() / 65535.0; }
    double Lat(uint32_t bin, uint32_t point) const { return BinSouth(bin) + ys[point] * BinDegrees() / 65535.0; }
    // Segments and points of one layer (what the sources held, for that layer).
    size_t SegmentCount(BaseLayer layer) const;
    size_t PointCount(BaseLayer layer) const;
    // The bin holding a position (longitude wraps, latitude is clamped; a position
    // that is not a number counts as 0).
    uint32_t BinAt(double lon, double lat) const;
    // Whether a position is land: the even-odd test against the land fill rings of
    // its bin (lakes are holes, islands in lakes land again). False for a position
    // that is not a number.
    bool IsLand(double lon, double lat) const;
};

inline constexpr size_t kMaxBaseMapBytes = 256u << 20;

std::string EncodeBaseMap(const BaseMapData& map);
// nullopt for anything but a well-formed file (see above); `error` says why.
std::optional<BaseMapData> DecodeBaseMap(std::string_view bytes, std::string* error = nullptr);
std::optional<BaseMapData> LoadBaseMap(const std::string& path, std::string* error = nullptr);

}  // namespace geomap
