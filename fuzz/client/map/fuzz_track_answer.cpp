// The records of a track query's answer as the data callbacks read them: point
// records (160 bytes), the count record, device-count records (a count and that
// many 48-byte entries), and the device choice over the points received.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/map/track_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4) {
        (void)trackwire::CountTotal(data);
        int32_t n;
        std::memcpy(&n, data, 4);
        // the platform client hands complete records: as many entries as the count says
        if (n >= 0 && size_t(n) <= (size - 4) / trackwire::kDevCountEntry) {
            std::map<std::string, int> counts;
            int total = 0;
            if (trackwire::ReadDevCounts(data, counts, total) && (total < 0 || total > trackwire::kMaxTotal))
                __builtin_trap();
        }
    }
    std::vector<TrackDevRecord> side;
    for (size_t at = 0; at + trackwire::kRecordSize <= size; at += trackwire::kRecordSize) {
        _VehicleTrack_S point{};
        TrackDevRecord dev{};
        trackwire::ReadPoint(data + at, point, dev);
        if (point.szVehiIDNO[31] != 0 || point.szDevIDNO[31] != 0) __builtin_trap();
        side.push_back(dev);
    }
    TrackDeviceChoice choice;
    for (size_t i = 0; i < side.size(); ++i) choice.Taken(side, i);
    return 0;
}
