#pragma once
// The map's side of the simulated platform: track query answers in the client's
// record layout (times, odometer, invalid stretches, implausible jumps, parking and
// fuel bits, the count record, the per-device count of second-generation servers,
// failures and pacing) and the user's saved map view (the 144-byte map
// configuration, kept per user and handed back at the next login).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fleet.h"

namespace fleetsim::map2 {

struct TrackShape {
    int points = -1;             // -1: the fleet's trackPoints
    int firstOdometerZero = -1;  // -1: devices whose identity ends in an odd digit; 0 or 1 for all
    int invalidEvery = 0;        // > 0: the last 3 points of every `invalidEvery` have no valid position
    int jumpAt = -1;             // >= 0: that point lies about 4 km off the route
    int parkingEvery = 0;        // > 0: every such point carries the parking bit and a parking time
    bool fuel = true;            // oil level in the speed word
    int failAfter = -1;          // >= 0: the stream breaks off after that many points
    int pacingUs = 0;            // pause before each point
};
void SetTrackShape(const TrackShape& shape);
TrackShape GetTrackShape();

// The answer's planned breaks: failure and pacing.
struct TrackPlan {
    int failAfter = -1;
    int pacingUs = 0;
    int sent = 0;
};

// Builds the records of a track request (kind 28 device counts on second-generation
// requests, kind 19 count, kind 6 points); returns how they are to be sent.
TrackPlan BuildTrackAnswer(const Fleet& fleet, const std::vector<uint8_t>& req, bool secondGeneration,
                           std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& out);
// Before each record is sent: false when the stream is to break off here (then the
// connection closes without the end packet); sleeps the pacing before points.
bool BeforeSend(TrackPlan& plan, uint32_t kind);

// The user's saved map configuration (144 bytes).
void SaveMapConfig(const std::string& user, const uint8_t* config);
bool LoadMapConfig(const std::string& user, uint8_t* config);
void ClearMapConfigs();

}  // namespace fleetsim::map2
