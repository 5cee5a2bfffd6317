// Where the simulated fleet drives: every device round its own place (the fleet
// file's positions are on land), generated vehicles and devices without a place on
// a stretch of land, and a day's track of the sample fleet that is a day of driving
// round the device's place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fleet.h"
#include "sub_motion.h"
#include "tracks.h"

namespace {

int32_t I32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
    return int32_t(v);
}

fleetsim::Fleet Sample() {
    std::string error;
    auto fleet = fleetsim::LoadFleet(FD_SOURCE_DIR "/tools/fleetsim/fleets/sample.json", &error);
    if (!fleet) ADD_FAILURE() << error;
    return fleet ? std::move(*fleet) : fleetsim::Fleet{};
}

bool OnTheLandStretch(double lat, double lon, double margin) {
    return lat >= fleetsim::kLandLat - margin && lat <= fleetsim::kLandLat + fleetsim::kLandLatSpan + margin &&
           lon >= fleetsim::kLandLon - margin && lon <= fleetsim::kLandLon + fleetsim::kLandLonSpan + margin;
}

TEST(FleetsimMotion, DevicesDriveRoundTheirOwnPlace) {
    fleetsim::Fleet sample = Sample();
    fleetsim::Fleet generated = fleetsim::GenerateFleet(3, 50, 2, 1);
    for (const fleetsim::Fleet* fleet : {&sample, &generated}) {
        fleetsim::FleetMotion motion(*fleet);
        std::vector<const fleetsim::Device*> devices;
        for (const auto& v : fleet->vehicles)
            for (const auto& d : v.devices) devices.push_back(&d);
        ASSERT_EQ(motion.size(), devices.size());
        for (int step = 0; step < 360; ++step) {  // an hour
            motion.Advance(10);
            for (size_t i = 0; i < devices.size(); ++i) {
                uint8_t state[fleetsim::kStateSize];
                motion.BuildState(i, state);
                const double lon = I32(state + 32 + 40) / 1e6, lat = I32(state + 32 + 44) / 1e6;
                const fleetsim::Device& d = *devices[i];
                if (d.lat == 0 && d.lng == 0) {
                    ASSERT_TRUE(OnTheLandStretch(lat, lon, 0.03)) << d.idno << " at " << lat << "," << lon;
                } else {
                    ASSERT_LT(std::hypot(lat - d.lat / 1e6, lon - d.lng / 1e6), 0.025)
                        << d.idno << " at " << lat << "," << lon << ", its place " << d.lat << "," << d.lng;
                }
            }
        }
    }
    // the generated fleet's places are on the stretch of land
    for (const auto& v : generated.vehicles)
        for (const auto& d : v.devices) EXPECT_TRUE(OnTheLandStretch(d.lat / 1e6, d.lng / 1e6, 0)) << d.idno;
}

// A track query of one day (the 16-byte query times of the request).
std::vector<uint8_t> DayQuery(const std::string& device) {
    std::vector<uint8_t> req(64, 0);
    std::memcpy(req.data(), device.data(), device.size());
    auto put = [&](size_t at, std::vector<uint16_t> fields) {
        for (uint16_t f : fields) {
            req[at] = uint8_t(f);
            req[at + 1] = uint8_t(f >> 8);
            at += 2;
        }
    };
    put(32, {2026, 3, 2, 10, 0, 0, 0, 0});
    put(48, {2026, 3, 2, 10, 23, 59, 59, 0});
    return req;
}

TEST(FleetsimMotion, TheSampleFleetsTrackIsADayOfDrivingRoundItsPlace) {
    const fleetsim::Fleet fleet = Sample();
    fleetsim::map2::SetTrackShape({});
    for (const char* device : {"50001", "50003"}) {
        const fleetsim::Device* d = fleet.FindDevice(device);
        ASSERT_NE(d, nullptr);
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
        fleetsim::map2::BuildTrackAnswer(fleet, DayQuery(device), true, out);
        std::vector<std::pair<double, double>> points;
        for (const auto& [kind, record] : out)
            if (kind == 6) points.emplace_back(I32(&record[72 + 44]) / 1e6, I32(&record[72 + 40]) / 1e6);
        // a point at least every minute of the day
        ASSERT_GE(points.size(), 24u * 60u) << device;
        double furthest = 0;
        for (const auto& [lat, lon] : points) furthest = std::max(furthest, std::hypot(lat - d->lat / 1e6, lon - d->lng / 1e6));
        EXPECT_LT(furthest, 0.12) << device << " leaves its place";
        EXPECT_GT(furthest, 0.02) << device << " does not drive";
    }
}

}  // namespace
