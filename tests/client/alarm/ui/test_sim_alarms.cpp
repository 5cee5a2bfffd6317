// The simulator's alarm records, its state mix and its capture pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "fleet.h"
#include "sim_alarms.h"

namespace {

// Checks the simulator's records as raw bytes at fixed offsets, so a field that moves is noticed.
// Sample loads the fleet for the record and state tests, and U32, U16 and Text each read one field
// of a record. The capture test needs no fleet; it works on a switch and a request log that
// outlast a single call, so it sets both back when done.
fleetsim::Fleet Sample() {
    std::string err;
    auto f = fleetsim::LoadFleet(std::string(FD_SOURCE_DIR) + "/tools/fleetsim/fleets/sample.json", &err);
    EXPECT_TRUE(f) << err;
    return f ? *f : fleetsim::Fleet{};
}

uint32_t U32(const std::vector<uint8_t>& r, size_t at) {
    uint32_t v;
    // Copied rather than cast, as a field in the byte vector need not be aligned. The record must
    // hold at least at + 4 bytes.
    std::memcpy(&v, r.data() + at, 4);
    return v;
}
uint16_t U16(const std::vector<uint8_t>& r, size_t at) {
    uint16_t v;
    std::memcpy(&v, r.data() + at, 2);
    return v;
}
std::string Text(const std::vector<uint8_t>& r, size_t at, size_t width) {
    const char* p = reinterpret_cast<const char*>(r.data() + at);
    // A text that fills its field has no terminator, so the search stops at width.
    return std::string(p, strnlen(p, width));
}

TEST(SimAlarms, IdentityTextsFillTheirFieldAndDifferBySource) {
    std::set<std::string> seen;
    // Sequences on both sides of the 24-bit limit and the largest 32-bit one; with two sources
    // that makes ten texts, which must all differ.
    for (uint32_t seq : {1u, 2u, 0xFFFFFFu, 0x1000000u, 0xFFFFFFFFu})
        for (char source : {'s', 'm'}) {
            const std::string id = fleetsim::AlarmIdentity(seq, source);
            EXPECT_EQ(id.size(), 36u) << id;
            EXPECT_EQ(id.find('\0'), std::string::npos);
            EXPECT_TRUE(seen.insert(id).second) << id;
        }
}

TEST(SimAlarms, RecordsCarryTheirKindInTheClientsLayout) {
    const fleetsim::Fleet fleet = Sample();
    fleetsim::AlarmScript script(fleet);
    EXPECT_TRUE(script.Record("nobody", 2, 0, 1).empty());
    struct Case {
        uint16_t type, subType;
    } cases[] = {{2, 0}, {52, 0}, {38, 0}, {113, 5}, {130, 0}};
    for (const Case& c : cases) {
        const auto r = script.Record("50002", c.type, c.subType, 7);
        ASSERT_EQ(r.size(), fleetsim::kAlarmSize);
        EXPECT_EQ(Text(r, 0, 32), "50002");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 32), 36), fleetsim::AlarmIdentity(7));
        EXPECT_EQ(U16(r, 144), c.type);
        EXPECT_EQ(U16(r, 146), c.subType);
        EXPECT_NE(U32(r, 108), 0u) << "a position";
        if (c.type == 38) {
            EXPECT_EQ(Text(r, 428, 320), "alarmpic/alarm_a.png;alarmpic/alarm_b.png");
        }
        if (c.type == 130) {
            EXPECT_EQ(U32(r, 156), 1u) << "stored on the device";
            EXPECT_EQ(U16(r, 420), 1u);
            EXPECT_EQ(Text(r, 428, 320), "/mnt/sd/picture/50002_7.jpg");
        }
    }
    const auto message = fleetsim::DeviceMessageRecord("50001", "hello");
    // The 1024-byte text starts at 156, so the record ends at 156 + 1024 = 1180.
    ASSERT_EQ(message.size(), 1180u);
    EXPECT_EQ(U16(message, 144), 132);
    EXPECT_EQ(Text(message, 156, 1024), "hello");
    const auto event = fleetsim::EventAlarmRecord("50001", 15, 3);
    EXPECT_EQ(U16(event, 144), 113);
    EXPECT_EQ(U16(event, 146), 15);
}

TEST(SimAlarms, TheStateMixSharesEveryHundredVehicles) {
    const fleetsim::StateMix mix{10, 5, 3, 2, 1};
    int seen[6] = {};
    for (size_t k = 0; k < 300; ++k) ++seen[fleetsim::StateOfVehicle(mix, k)];
    EXPECT_EQ(seen[1], 30);
    EXPECT_EQ(seen[2], 15);
    EXPECT_EQ(seen[3], 9);
    EXPECT_EQ(seen[4], 6);
    EXPECT_EQ(seen[5], 3);
    // The mix gives 10 + 5 + 3 + 2 + 1 = 21 vehicles in a hundred another state, 63 in 300; the
    // other 237 stay in state 0.
    EXPECT_EQ(seen[0], 300 - 63);
    fleetsim::Fleet fleet = Sample();
    const fleetsim::StateMix small{1, 1, 0, 1, 0};
    fleetsim::ApplyStateMix(fleet, small);
    EXPECT_FALSE(fleet.vehicles[0].devices[0].online);
    for (const auto& d : fleet.vehicles[2].devices) EXPECT_TRUE(d.online);
    const fleetsim::StateCounts c = fleetsim::CountStates(fleet, small);
    // The three vehicles get one state each: offline, alarm and engine off. The last two still
    // count as online, so 2 + 1 = 3.
    EXPECT_EQ(c.total, 3);
    EXPECT_EQ(c.online, 2);
    EXPECT_EQ(c.offline, 1);
    EXPECT_EQ(c.alarm, 1);
    EXPECT_EQ(c.engineOff, 1);
    EXPECT_EQ(c.parked + c.invalid, 0);
}

TEST(SimAlarms, CaptureAnswersAreJpegPicturesAndAreLogged) {
    fleetsim::ClearSnapshotRequests();
    const auto fake = fleetsim::SnapshotAnswer("50001", 1);
    fleetsim::SetRealSnapshots(true);
    const auto jpeg = fleetsim::SnapshotAnswer("50001", 1);
    fleetsim::SetRealSnapshots(false);
    ASSERT_GT(jpeg.size(), 200u);
    // A JPEG begins with the marker FF D8 and ends with FF D9.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    EXPECT_NE(jpeg, fake);
    EXPECT_NE(fleetsim::SnapshotJpeg("50001", 2), jpeg) << "every channel has its own picture";
    const auto log = fleetsim::SnapshotRequests();
    // One entry for each SnapshotAnswer call; the SnapshotJpeg call above makes a picture without
    // adding one.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].device, "50001");
    EXPECT_EQ(log[1].channel, 1);
    EXPECT_LE(log[0].at, log[1].at);
    fleetsim::ClearSnapshotRequests();
}

}  // namespace
