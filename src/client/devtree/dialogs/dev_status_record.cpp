/*
 * Decodes a device's little-endian status reply into typed fields and derives display texts from
 * them. Parse checks the size once before reading, so the fixed offsets, the last of which ends at
 * byte 364, stay inside the 380-byte buffer. DiskRows then relies on the entry count Parse has
 * clamped and takes its names from DiskName.
 */
#include "dev_status_record.h"

#include <cstdio>
#include <cstring>

namespace devtree_dialogs {
namespace {

std::string Bounded(const uint8_t* p, size_t width) {
    const void* nul = std::memchr(p, 0, width);
    return std::string(reinterpret_cast<const char*>(p), nul ? size_t(static_cast<const uint8_t*>(nul) - p) : width);
}

int32_t I32(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return int32_t(v);
}

// Fixed-point to text: 12345 gives "123.45".
std::string Hundredths(int32_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(float(double(v) / 100.0)));
    return text;
}

}  // namespace

std::optional<DevStatusRecord> DevStatusRecord::Parse(const uint8_t* p, size_t size) {
    if (!p || size < kSize) return std::nullopt;
    DevStatusRecord r;
    r.firmware = Bounded(p, 64);
    r.diskNames = Bounded(p + 64, 64);
    r.machineKind = int(uint16_t(p[128] | p[129] << 8));
    // The count byte is signed: 0xFF reads as -1 and becomes 0, and 12 becomes 8, so DiskRows can
    // index the array without a check of its own.
    const int entries = int(int8_t(p[132]));
    r.diskEntries = entries < 0 ? 0 : entries > kMaxDisks ? kMaxDisks : entries;
    r.channelCount = int(int8_t(p[133]));
    r.wireless = I32(p + 172) != 0;
    r.wirelessType = I32(p + 176);
    r.wirelessAddress = Bounded(p + 184, 32);
    r.wifi = I32(p + 216) != 0;
    r.wifiAddress = Bounded(p + 256, 32);
    for (int i = 0; i < kMaxDisks; ++i) {
        const uint32_t total = uint32_t(I32(p + 288 + 8 * i));
        // The top byte is dropped and bit 23 becomes the sign: 0x01000064 gives 100, 0x00FFFFFF
        // gives -1, which DiskRows leaves out.
        r.disks[i].total = int32_t(total << 8) >> 8;  // low 24 bits, signed
        r.disks[i].free = I32(p + 292 + 8 * i);
    }
    r.recordMask = uint32_t(I32(p + 352));
    r.videoMask = uint32_t(I32(p + 356));
    r.transmissions = I32(p + 360);
    return r;
}

std::string DevStatusRecord::DiskName(int index) const {
    size_t at = 0;
    for (int i = 0; i < index; ++i) {
        const size_t bar = diskNames.find('|', at);
        if (bar == std::string::npos) return {};
        at = bar + 1;
    }
    // The last field has no bar after it and runs to the end. In "A||C", index 1 is empty and
    // index 2 is "C".
    const size_t end = diskNames.find('|', at);
    return diskNames.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<DiskRow> DiskRows(const DevStatusRecord& rec) {
    std::vector<DiskRow> rows;
    for (int i = 0; i < rec.diskEntries; ++i) {
        const auto& d = rec.disks[i];
        if (d.total <= 0) continue;
        rows.push_back({int(rows.size()) + 1, Hundredths(d.total), Hundredths(d.free), rec.DiskName(i)});
    }
    return rows;
}

const char* WirelessTypeName(int type) {
    static const char* const names[] = {"2G", "3G-EVDO", "3G-WCDMA", "TD-WCDMA", "TD-LTE", "FDD"};
    return type >= 0 && type < 6 ? names[type] : "";
}

// The range test comes before the shift, which would be undefined for a negative channel.
bool ChannelBit(uint32_t mask, int channel) { return channel >= 0 && channel < 16 && (mask >> channel) & 1u; }

}  // namespace devtree_dialogs
