/*
 * Decodes the byte records of a track query into points, totals and device counts, and decides
 * which points of a multi-device vehicle are drawn. The decoding functions keep no state.
 * TrackDeviceChoice does: it walks the side list once in order, follows one device, and lets a
 * valid record of another take over only after failures have been counted.
 */
#include "track_records.h"

#include <algorithm>
#include <cstring>

#include "fleetbase/fleet/texts/common_texts.h"

namespace {

int32_t ReadI32(const uint8_t* p) {
    // Built byte by byte in little-endian order, so the address needs no alignment.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void CopyText(char* to, size_t toSize, const uint8_t* from, size_t fromSize) {
    std::memset(to, 0, toSize);
    // One byte is kept for the terminator: a 32-character text is cut to 31 in a 32-byte field but
    // is kept whole in a 33-byte buffer.
    const size_t n = std::min(toSize - 1, strnlen(reinterpret_cast<const char*>(from), fromSize));
    std::memcpy(to, from, n);
}

}  // namespace

namespace trackwire {

std::string PointDevice(const uint8_t* record) {
    // The buffer has the same size as in ReadDevCounts, so a text that fills its 32 bytes gives
    // the same map key in both.
    char dev[33];
    CopyText(dev, sizeof dev, record + 36, 32);
    return dev;
}

void ReadPoint(const uint8_t* p, _VehicleTrack_S& point, TrackDevRecord& dev) {
    CopyText(point.szVehiIDNO, sizeof point.szVehiIDNO, p + 4, 32);
    CopyText(point.szDevIDNO, sizeof point.szDevIDNO, p + 36, 32);
    std::memcpy(&point.Gps, p + 72, sizeof point.Gps);
    dev = TrackDevRecord{};
    std::memcpy(dev.szDevIDNO, point.szDevIDNO, sizeof point.szDevIDNO);
    dev.Gps = point.Gps;
    dev.nTime = ReadI32(p + 144);
}

int CountTotal(const uint8_t* record) { return std::clamp(ReadI32(record), 0, kMaxTotal); }

bool ReadDevCounts(const uint8_t* p, std::map<std::string, int>& counts, int& total) {
    const int n = ReadI32(p);
    if (n < 0 || n > kMaxDevCountEntries) return false;
    counts.clear();
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = p + 4 + size_t(i) * kDevCountEntry;
        if (ReadI32(e + 32) == 0) continue;
        const int c = std::max(0, ReadI32(e + 36));
        char id[33];
        CopyText(id, sizeof id, e, 32);
        counts[id] = c;
        sum += c;
    }
    // With no entry flagged, the first one stands for the answer. A record of zero entries still
    // succeeds, with an empty map and a total of 0.
    if (counts.empty() && n > 0) {
        char id[33];
        CopyText(id, sizeof id, p + 4, 32);
        const int c = std::max(0, ReadI32(p + 4 + 36));
        counts[id] = c;
        sum = c;
    }
    total = int(std::min<int64_t>(sum, kMaxTotal));
    return true;
}

}  // namespace trackwire

// ---- device choice ----

uint32_t TrackTimeOfDay(int32_t packed) {
    _tagGPSTime t;
    t.uiTime = uint32_t(packed);
    // 08:30:15 gives 28800 + 1800 + 15 = 30615.
    return uint32_t(t.Hour() * 3600 + t.Minute() * 60 + t.Second());
}

bool TrackDeviceChoice::Taken(const std::vector<TrackDevRecord>& side, size_t index) {
    // Catches up from the last examined record, storing each answer, so repeated or backward
    // queries only read taken_. The side list may only grow between calls; a new list needs Reset
    // first. An index past its end gives false.
    while (taken_.size() <= index && taken_.size() < side.size()) {
        const TrackDevRecord& r = side[taken_.size()];
        const std::string dev(r.szDevIDNO, strnlen(r.szDevIDNO, sizeof r.szDevIDNO));
        const bool valid = IsValidGPS(r.Gps) != 0;
        const uint32_t tod = TrackTimeOfDay(r.nTime);
        bool take = false;
        if (taken_.empty()) {
            current_ = dev;
            take = true;
            if (!valid) {
                failStart_ = tod;
                failures_ = 1;
            }
        } else if (dev == current_) {
            // Records of the followed device are drawn even without a valid position; such a
            // record only counts as a failure, and a valid one clears the count.
            take = true;
            if (valid) {
                failures_ = 0;
                failStart_ = 0;
            } else {
                if (failures_ == 0) failStart_ = tod;
                ++failures_;
            }
        } else if (valid) {
            if (failures_ != 0 && tod - failStart_ > 30000u) {
                take = true;
                current_ = dev;
                failures_ = 0;
                failStart_ = 0;
            }
        } else {
            ++failures_;
        }
        taken_.push_back(take);
    }
    return index < taken_.size() && taken_[index];
}

void TrackDeviceChoice::Reset() {
    current_.clear();
    failures_ = 0;
    failStart_ = 0;
    taken_.clear();
}

