/*
 * Converts a calibration record to and from its fixed byte layout, and its two value columns to
 * and from comma-separated texts. Columns pass through JoinOilLists before Encode, and lists from
 * Decode go through SplitOilList. The offsets in Encode and Decode must stay the same.
 */
#include "oil_resistance_record.h"

#include <algorithm>
#include <cstring>

namespace fdcfg {

namespace {

void PutI32(uint8_t* p, int32_t v) {
    // Unsigned shifts keep negative values well defined: -2 is stored as FE FF FF FF.
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

int32_t GetI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Longer text is cut at the field size. Nothing is written after shorter text, so the buffer must
// already be zeroed, as in Encode.
void PutField(uint8_t* p, size_t size, const std::string& s) { std::memcpy(p, s.data(), std::min(size, s.size())); }

std::string GetField(const uint8_t* p, size_t size) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, size));
    return std::string(reinterpret_cast<const char*>(p), end ? size_t(end - p) : size);
}

// The byte count of the first `n` values joined with ",".
size_t JoinedSize(const std::vector<std::string>& values, size_t n) {
    // Counts the commas: "10", "20", "30" need 2 + 6 = 8 bytes. The test for 0 keeps n - 1 from
    // wrapping.
    size_t total = n > 0 ? n - 1 : 0;
    for (size_t i = 0; i < n; ++i) total += values[i].size();
    return total;
}

std::string Join(const std::vector<std::string>& values, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        out += values[i];
    }
    return out;
}

}  // namespace

std::vector<uint8_t> OilResistanceRecord::Encode() const {
    std::vector<uint8_t> r(kOilResistanceSize, 0);
    PutField(r.data(), kOilIdnoSize, idno);
    PutI32(&r[32], statTime);
    PutI32(&r[36], threshold);
    // The lists start at 40 and 40 + 512 = 552, and the second ends at 1064.
    PutField(&r[40], kOilListSize, scales);
    PutField(&r[552], kOilListSize, fuels);
    return r;
}

// `data` must hold all 1064 bytes, as no length is passed.
OilResistanceRecord OilResistanceRecord::Decode(const uint8_t* data) {
    OilResistanceRecord r;
    r.idno = GetField(data, kOilIdnoSize);
    r.statTime = GetI32(data + 32);
    r.threshold = GetI32(data + 36);
    r.scales = GetField(data + 40, kOilListSize);
    r.fuels = GetField(data + 552, kOilListSize);
    return r;
}

size_t JoinOilLists(const std::vector<std::string>& scales, const std::vector<std::string>& fuels,
                    std::string& scaleList, std::string& fuelList) {
    size_t n = std::min(scales.size(), fuels.size());
    while (n > 0 && (JoinedSize(scales, n) >= kOilListSize || JoinedSize(fuels, n) >= kOilListSize)) --n;
    scaleList = Join(scales, n);
    fuelList = Join(fuels, n);
    return n;
}

bool OilListsFit(const std::vector<std::string>& scales, const std::vector<std::string>& fuels) {
    return JoinedSize(scales, scales.size()) < kOilListSize && JoinedSize(fuels, fuels.size()) < kOilListSize;
}

std::vector<std::string> SplitOilList(const std::string& list) {
    std::vector<std::string> out;
    // An empty list has no values, whereas "5," has two: "5" and an empty one.
    if (list.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace fdcfg
