#pragma once
// The records of a track query's answer as the data callbacks read them, and the
// device choice of second-generation servers over the points received. No
// platform calls here.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "track_point.h"

#pragma pack(push, 1)
// One received point's device, position and packed time (the side list).
struct TrackDevRecord {
    char szDevIDNO[40];
    _tagGPSVehicleGps Gps;
    int32_t nTime;
};
#pragma pack(pop)
static_assert(sizeof(TrackDevRecord) == 116);

// Layout of a query's answer records.
namespace trackwire {
inline constexpr size_t kRecordSize = 160;    // point: vehicle text 4, device text 36, GPS 72, time 144
inline constexpr size_t kDevCountEntry = 48;  // device text 0 (32), flag 32, count 36
inline constexpr int kMaxDevCountEntries = 4096;
inline constexpr int kMaxTotal = 10000000;    // a bigger announced count is taken as this

// The device text of a point record (at most 31 characters).
std::string PointDevice(const uint8_t* record);
// Fills a zeroed point and its side record from a point record.
void ReadPoint(const uint8_t* record, _VehicleTrack_S& point, TrackDevRecord& dev);
// The total of a count record.
int CountTotal(const uint8_t* record);
// The per-device counts of a device-count record (the record holds `n` entries):
// the flagged entries, or the first alone when none is flagged; false for a count
// out of range. `total` is their sum, capped.
bool ReadDevCounts(const uint8_t* record, std::map<std::string, int>& counts, int& total);
}  // namespace trackwire

// The device choice of second-generation servers: which side records draw.
class TrackDeviceChoice {
public:
    // True when the record at `index` is drawn; records are examined in order up to it.
    bool Taken(const std::vector<TrackDevRecord>& side, size_t index);
    void Reset();
    size_t Examined() const { return taken_.size(); }

private:
    std::string current_;
    int failures_ = 0;
    uint32_t failStart_ = 0;
    std::vector<bool> taken_;
};

// Seconds of the day of a packed time.
uint32_t TrackTimeOfDay(int32_t packed);
