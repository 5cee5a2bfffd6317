/*
 * Turns the binned map into bytes and back, and answers position queries on the decoded arrays.
 * Encoding writes the counts first and then bins, segments and points; decoding reads them in the
 * same order, and LoadBaseMap hands it a whole file. Decoding checks the total size before
 * allocating and each index range while reading, because the lookups index segments and points
 * unchecked. IsLand finds the bin through BinAt and tests only that bin's rings, so fill rings
 * must be complete within each bin.
 */
#include "outside/geomap/basemap_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace geomap {
namespace {

constexpr char kMagic[4] = {'F', 'D', 'B', 'M'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 4 + 6 * 4;

void PutU16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The casts come before the shifts, since a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t GetU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
std::nullopt_t Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

size_t BaseMapData::SegmentCount(BaseLayer layer) const {
    size_t n = 0;
    for (const auto& s : segments) n += s.layer == layer;
    return n;
}

size_t BaseMapData::PointCount(BaseLayer layer) const {
    size_t n = 0;
    for (const auto& s : segments)
        if (s.layer == layer) n += s.count;
    return n;
}

// With 600-minute bins, longitude -75 and latitude 45 give x = 285, column 28, and 45 degrees
// down, row 4: bin 4 * 36 + 28 = 172. nx, ny and binMinutes must not be 0.
uint32_t BaseMapData::BinAt(double lon, double lat) const {
    if (!std::isfinite(lon)) lon = 0;
    if (!std::isfinite(lat)) lat = 0;
    const double deg = BinDegrees();
    double x = std::fmod(lon, 360.0);
    if (x < 0) x += 360.0;
    // The limit catches a tiny negative longitude that rounds to 360.0 after the addition; the row
    // limit does the same for latitude -90, which would give row 18 of 18.
    const auto col = std::min<uint32_t>(nx - 1, static_cast<uint32_t>(x / deg));
    const double down = std::clamp(90.0 - lat, 0.0, 180.0);
    const auto row = std::min<uint32_t>(ny - 1, static_cast<uint32_t>(down / deg));
    return row * nx + col;
}

bool BaseMapData::IsLand(double lon, double lat) const {
    if (bins.size() != uint64_t{nx} * ny || bins.empty() || !std::isfinite(lon) || !std::isfinite(lat)) return false;
    const uint32_t b = BinAt(lon, lat);
    // The position in the bin's own 0..65535 units, as the rings hold them.
    const double scale = 65535.0 / BinDegrees();
    double dx = std::fmod(lon, 360.0);
    if (dx < 0) dx += 360.0;
    // For -75, 45 the bin's corner is at 280, 40 and the scale is 6553.5, so px and py are both
    // 32767.5, the bin's middle.
    const double px = (dx - BinWest(b)) * scale;
    const double py = (std::clamp(lat, -90.0, 90.0) - BinSouth(b)) * scale;
    bool inside = false;
    const BaseBin& bin = bins[b];
    for (uint32_t s = bin.firstSegment; s < bin.firstSegment + bin.segmentCount; ++s) {
        const BaseSegment& seg = segments[s];
        if (seg.layer != BaseLayer::LandFill || seg.count < 3) continue;
        // j starts at the last point, so a ring closes without repeating its first point.
        for (uint32_t i = 0, j = seg.count - 1; i < seg.count; j = i++) {
            const double ax = xs[seg.first + i], ay = ys[seg.first + i];
            const double bx = xs[seg.first + j], by = ys[seg.first + j];
            // An edge counts only if its ends lie on different sides of py, which also rules out a
            // zero by - ay. All rings flip the same flag: a point inside a land ring and a lake
            // ring ends as false.
            if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax) inside = !inside;
        }
    }
    return inside;
}

// Checks nothing: bins must hold nx * ny entries, as their number is not written, and ys must be
// as long as xs.
std::string EncodeBaseMap(const BaseMapData& map) {
    std::string out;
    out.reserve(kHeaderBytes + map.bins.size() * 8 + map.segments.size() * 12 + map.xs.size() * 4);
    out.append(kMagic, 4);
    PutU32(out, kVersion);
    PutU32(out, map.binMinutes);
    PutU32(out, map.nx);
    PutU32(out, map.ny);
    PutU32(out, static_cast<uint32_t>(map.segments.size()));
    PutU32(out, static_cast<uint32_t>(map.xs.size()));
    for (const auto& b : map.bins) {
        PutU32(out, b.firstSegment);
        PutU32(out, b.segmentCount);
    }
    for (const auto& s : map.segments) {
        out.push_back(static_cast<char>(s.layer));
        out.push_back(static_cast<char>(s.level));
        PutU16(out, 0);
        PutU32(out, s.first);
        PutU32(out, s.count);
    }
    for (size_t i = 0; i < map.xs.size(); ++i) {
        PutU16(out, map.xs[i]);
        PutU16(out, map.ys[i]);
    }
    return out;
}

std::optional<BaseMapData> DecodeBaseMap(std::string_view bytes, std::string* error) {
    if (bytes.size() < kHeaderBytes) return Fail(error, "too short");
    if (bytes.size() > kMaxBaseMapBytes) return Fail(error, "too large");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (std::memcmp(p, kMagic, 4) != 0) return Fail(error, "not a base map");
    if (GetU32(p + 4) != kVersion) return Fail(error, "unknown version");
    BaseMapData map;
    map.binMinutes = GetU32(p + 8);
    map.nx = GetU32(p + 12);
    map.ny = GetU32(p + 16);
    const uint64_t nsegs = GetU32(p + 20);
    const uint64_t npoints = GetU32(p + 24);
    // Whole bins covering the globe exactly, at most one bin per minute.
    if (map.binMinutes == 0 || map.binMinutes > 10800 || map.nx == 0 || map.ny == 0 ||
        uint64_t{map.nx} * map.binMinutes != 21600 || uint64_t{map.ny} * map.binMinutes != 10800)
        return Fail(error, "bad bin grid");
    const uint64_t nbins = uint64_t{map.nx} * map.ny;
    // Computed in 64 bits and compared before any resize, so false counts cannot wrap or cause a
    // huge allocation.
    const uint64_t need = kHeaderBytes + nbins * 8 + nsegs * 12 + npoints * 4;
    if (need != bytes.size()) return Fail(error, "size does not match the counts");
    p += kHeaderBytes;
    map.bins.resize(nbins);
    for (auto& b : map.bins) {
        b.firstSegment = GetU32(p);
        b.segmentCount = GetU32(p + 4);
        p += 8;
        // The 64-bit sum keeps a first index of 0xFFFFFFFF plus a count of 1 from wrapping to 0
        // and passing.
        if (uint64_t{b.firstSegment} + b.segmentCount > nsegs) return Fail(error, "bin segments out of range");
    }
    map.segments.resize(nsegs);
    for (auto& s : map.segments) {
        if (p[0] >= kBaseLayerCount) return Fail(error, "unknown layer");
        s.layer = static_cast<BaseLayer>(p[0]);
        s.level = p[1];
        s.first = GetU32(p + 4);
        s.count = GetU32(p + 8);
        p += 12;
        if (uint64_t{s.first} + s.count > npoints) return Fail(error, "segment points out of range");
    }
    map.xs.resize(npoints);
    map.ys.resize(npoints);
    for (uint64_t i = 0; i < npoints; ++i) {
        map.xs[i] = GetU16(p);
        map.ys[i] = GetU16(p + 2);
        p += 4;
    }
    return map;
}

std::optional<BaseMapData> LoadBaseMap(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot open");
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // Tested before the buffer is allocated; a failed tellg gives -1 and is refused here as well.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxBaseMapBytes) return Fail(error, "too large");
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) return Fail(error, "cannot read");
    return DecodeBaseMap(bytes, error);
}

}  // namespace geomap
