#pragma once
// Fields of the user's map objects: the colour text of a marker (six hex digits), the
// radius of a circle (metres), and the two coordinate lists of a line (110000 narrow
// bytes each after the 672-byte head). Every read stops at the field's end, also when
// a text has no terminator.
#include <cstdint>
#include <cstring>
#include <string>

#include "fleetbase/map/map_records.h"
#include "marker_radius.h"
#include "port/codepage.h"

inline constexpr size_t kLineListOffset = 672, kLineListSize = 110000;
static_assert(kLineListOffset + 2 * kLineListSize == sizeof(_tagGPSMapLine));

inline std::wstring MarkerColour(const _tagGPSMapMarker& m) {
    return port::AnsiToWide(std::string(m.szColor, strnlen(m.szColor, sizeof m.szColor)));
}
inline void SetMarkerColour(_tagGPSMapMarker& m, const std::string& colour) {
    std::memset(m.szColor, 0, sizeof m.szColor);
    std::memcpy(m.szColor, colour.data(), std::min(colour.size(), sizeof m.szColor - 1));
}

inline const char* LineList(const _tagGPSMapLine& l, int which) {
    return reinterpret_cast<const char*>(&l) + kLineListOffset + (which ? kLineListSize : 0);
}
inline std::wstring LineLongitudes(const _tagGPSMapLine& l) {
    const char* p = LineList(l, 0);
    return port::AnsiToWide(std::string(p, strnlen(p, kLineListSize)));
}
inline std::wstring LineLatitudes(const _tagGPSMapLine& l) {
    const char* p = LineList(l, 1);
    return port::AnsiToWide(std::string(p, strnlen(p, kLineListSize)));
}
// Writes both lists (cut to the field, always terminated).
inline void SetLineLists(_tagGPSMapLine& l, const std::string& lons, const std::string& lats) {
    char* base = reinterpret_cast<char*>(&l) + kLineListOffset;
    std::memset(base, 0, 2 * kLineListSize);
    std::memcpy(base, lons.data(), std::min(lons.size(), kLineListSize - 1));
    std::memcpy(base + kLineListSize, lats.data(), std::min(lats.size(), kLineListSize - 1));
}
