/*
 * Moves texts in and out of the fixed-size marker and line records, and converts colours between
 * hex text and packed values. The setters write text through PutField, which clears the field and
 * cuts the text to fit. A line's head is edited as a marker: copied out, changed and copied back,
 * after which the two lists behind it are filled. No state is kept between calls.
 */
#include "map_object_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

uint32_t ColorRefFromText(const char* text) {
    // Parsing stops at the first character that is not a hex digit; null or unreadable text gives
    // 0. "FF8000" yields red 0xFF, green 0x80 and blue 0, packed as 0x0080FF.
    const unsigned long v = text ? std::strtoul(text, nullptr, 16) : 0;
    const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    return r | g << 8 | b << 16;
}

std::string ColorTextOf(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%02X%02X%02X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF),
                  unsigned((c >> 16) & 0xFF));
    return b;
}

char* LineLongitudes(_tagGPSMapLine& line) { return reinterpret_cast<char*>(&line) + kLineListOffset; }
char* LineLatitudes(_tagGPSMapLine& line) {
    return reinterpret_cast<char*>(&line) + kLineListOffset + kLineListBytes;
}
const char* LineLongitudes(const _tagGPSMapLine& line) {
    return reinterpret_cast<const char*>(&line) + kLineListOffset;
}
const char* LineLatitudes(const _tagGPSMapLine& line) {
    return reinterpret_cast<const char*>(&line) + kLineListOffset + kLineListBytes;
}
static_assert(kLineListOffset + 2 * kLineListBytes == sizeof(_tagGPSMapLine));

_tagGPSMapMarker LineHead(const _tagGPSMapLine& line) {
    _tagGPSMapMarker m;
    std::memcpy(static_cast<void*>(&m), static_cast<const void*>(&line), sizeof m);
    return m;
}

void SetLineHead(_tagGPSMapLine& line, const _tagGPSMapMarker& head) {
    std::memcpy(static_cast<void*>(&line), static_cast<const void*>(&head), sizeof head);
}

void PutField(char* field, size_t size, const std::string& text, size_t max) {
    std::memset(field, 0, size);
    // Stopping at size - 1 leaves a zero from the memset as terminator, so size must be at least
    // 1. The cut counts bytes and can fall inside a number of a list.
    std::memcpy(field, text.data(), std::min({text.size(), max, size - 1}));
}

void SetNewMarker(_tagGPSMapMarker& m, int type, const std::string& lons, const std::string& lats,
                  const std::string& extra) {
    m.cEditFlag = 0;
    m.nClass = type;
    PutField(m.szLongitude, sizeof m.szLongitude, lons, 255);
    PutField(m.szLatitude, sizeof m.szLatitude, lats, 255);
    PutField(m.szColor, sizeof m.szColor, extra, 9);
    // Read from the whole extra text, not from the 9 bytes kept in the colour field: "70000" is
    // stored as 65535, and text without a leading number as 0.
    if (type == 10) SetMarkerRadius(m, std::clamp(std::atoi(extra.c_str()), 0, kMaxMarkerRadius));
}

void SetNewLine(_tagGPSMapLine& line, int type, const std::string& lons, const std::string& lats,
                const std::string& colour) {
    // Starting from the present head keeps its other fields unchanged.
    _tagGPSMapMarker head = LineHead(line);
    head.cEditFlag = 0;
    head.nClass = type;
    PutField(head.szColor, sizeof head.szColor, colour, 9);
    SetLineHead(line, head);
    PutField(LineLongitudes(line), kLineListBytes, lons, kLineListBytes - 1);
    PutField(LineLatitudes(line), kLineListBytes, lats, kLineListBytes - 1);
}

int MarkerTitleTextId(int kind, int type) {
    if (kind == 2) return 69414;
    switch (type) {
    case 1: return 69401;
    case 2: return 69410;
    case 3: return 69411;
    case 10: return 69416;
    default: return 0;
    }
}

namespace {
std::vector<std::string> Pieces(const std::string& list) {
    std::vector<std::string> out;
    size_t at = 0;
    // A comma at the very end adds no empty piece, but one in the middle does: "1,,2," gives "1",
    // "" and "2".
    while (at < list.size()) {
        size_t c = list.find(',', at);
        if (c == std::string::npos) c = list.size();
        out.push_back(list.substr(at, c - at));
        at = c + 1;
    }
    return out;
}
}  // namespace

std::pair<std::string, std::string> CoordinateTexts(int kind, int type, const std::string& lons,
                                                    const std::string& lats) {
    if (kind == 1 && (type == 1 || type == 10)) return {lons, lats};
    const auto x = Pieces(lons), y = Pieces(lats);
    if (x.empty() || y.empty()) return {};
    // Longitudes "1,2,3" with latitudes "7,8,9" give "1,7" and "3,9"; a single point appears in
    // both texts.
    return {x.front() + "," + y.front(), x.back() + "," + y.back()};
}

std::string TrimBlanks(const std::string& t) {
    const size_t a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = t.find_last_not_of(" \t\r\n");
    return t.substr(a, b - a + 1);
}
