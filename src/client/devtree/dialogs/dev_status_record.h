#pragma once
// The 380-byte status record a device returns when asked for its state (firmware,
// machine kind, disks, wireless and WIFI modules, channel masks), read field by
// field with every text bounded to its width (a full field has no terminator) and
// the number of disk entries kept within the eight entries the record holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devtree_dialogs {

struct DevStatusRecord {
    static constexpr size_t kSize = 380;
    static constexpr int kMaxDisks = 8;

    struct Disk {
        int32_t total = 0;  // hundredths; the low 24 bits of the field, signed
        int32_t free = 0;   // hundredths
    };

    std::string firmware;     // narrow, as the device sent it
    std::string diskNames;    // fields separated by "|"
    int machineKind = 0;      // 1 or 2
    int diskEntries = 0;      // 0..8
    int channelCount = 0;
    bool wireless = false;
    int wirelessType = 0;
    std::string wirelessAddress;
    bool wifi = false;
    std::string wifiAddress;
    Disk disks[kMaxDisks];
    uint32_t recordMask = 0;  // offset 352: the channel list's third column
    uint32_t videoMask = 0;   // offset 356: the channel list's second column
    int32_t transmissions = 0;

    // nullopt when fewer than kSize bytes are given.
    static std::optional<DevStatusRecord> Parse(const uint8_t* data, size_t size);

    // The (index)-th "|"-separated field of the disk names; empty when missing.
    std::string DiskName(int index) const;
};

// One row of the disk list: the shown number, total and free ("%.2f") and the name.
struct DiskRow {
    int number = 0;
    std::string total, free, name;
};
// The disk rows of a record: entries with a positive total, numbered from 1; each
// keeps the name field of its own entry index.
std::vector<DiskRow> DiskRows(const DevStatusRecord& rec);

// The wireless module's type name: "2G", "3G-EVDO", "3G-WCDMA", "TD-WCDMA", "TD-LTE",
// "FDD"; empty for other values.
const char* WirelessTypeName(int type);

// Whether channel `channel` is set in the low 16 bits of `mask` (channels from 16 on: no).
bool ChannelBit(uint32_t mask, int channel);

}  // namespace devtree_dialogs
