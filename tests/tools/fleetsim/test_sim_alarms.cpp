// The simulator's alarm records name the reporting identity the server generation
// uses: on the first generation a vehicle is its own device and the records name the
// vehicle; on the second they name the device. An alarm raised at the console puts its
// device in alarm until it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fleet.h"
#include "sim_alarms.h"
#include "sub_server.h"

namespace {

fleetsim::Fleet Sample() {
    std::string err;
    auto f = fleetsim::LoadFleet(std::string(FD_SOURCE_DIR) + "/tools/fleetsim/fleets/sample.json", &err);
    EXPECT_TRUE(f) << err;
    return f ? *f : fleetsim::Fleet{};
}

std::string Text(const std::vector<uint8_t>& r, size_t at, size_t width) {
    const char* p = reinterpret_cast<const char*>(r.data() + at);
    return std::string(p, strnlen(p, width));
}

TEST(SimAlarmIdentity, RecordsNameWhatTheServerGenerationKnows) {
    const fleetsim::Fleet fleet = Sample();
    // sample: BUS-101 has device 50001; VAN-201 has 50003 and 50004
    struct Case {
        uint16_t version;
        const char* asked;     // device or vehicle identity handed to the script
        const char* reported;  // what the record names ("" no record)
    } cases[] = {
        {1, "50001", "BUS-101"}, {1, "50004", "VAN-201"}, {1, "BUS-101", "BUS-101"}, {1, "nobody", ""},
        {2, "50001", "50001"},   {2, "50004", "50004"},   {2, "VAN-201", "50003"},   {2, "nobody", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.asked);
        fleetsim::AlarmScript script(fleet);
        script.SetServerVersion(c.version);
        EXPECT_EQ(script.ReportedIdentity(c.asked), c.reported);
        const auto start = script.Record(c.asked, 2, 0, 9);
        const auto end = script.Record(c.asked, fleetsim::AlarmEndType(2), 0, 9);
        if (!*c.reported) {
            EXPECT_TRUE(start.empty());
            continue;
        }
        ASSERT_EQ(start.size(), fleetsim::kAlarmSize);
        ASSERT_EQ(end.size(), fleetsim::kAlarmSize);
        EXPECT_EQ(Text(start, 0, 32), c.reported);
        EXPECT_EQ(Text(end, 0, 32), c.reported) << "the end names the same identity as the start";
        // nothing of a longer identity stays behind the name
        EXPECT_EQ(start[31], 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(start.data() + 32), 36), fleetsim::AlarmIdentity(9));
    }
}

TEST(SimAlarmIdentity, DefaultsToTheSecondGeneration) {
    const fleetsim::Fleet fleet = Sample();
    fleetsim::AlarmScript script(fleet);
    EXPECT_EQ(Text(script.Record("50002", 2, 0, 1), 0, 32), "50002");
}

// Status word 2 of the device's running state as the next push carries it.
uint32_t PushedStatus2(fleetsim::SubServer& sub, const std::string& idno) {
    uint32_t word = 0xFFFFFFFFu;
    sub.WithMotion([&](fleetsim::FleetMotion& motion) {
        const long i = motion.Find(idno);
        if (i < 0) return;
        uint8_t state[fleetsim::kStateSize];
        motion.BuildState(size_t(i), state);
        std::memcpy(&word, state + 32 + 20, 4);
    });
    return word;
}

TEST(SimAlarmState, AHeldAlarmKeepsItsDeviceInAlarmUntilItsLastAlarmEnds) {
    const fleetsim::Fleet fleet = Sample();
    fleetsim::SubOptions options;
    options.streaming = false;
    fleetsim::SubServer sub(fleet, options);
    fleetsim::AlarmScript script(fleet);
    ASSERT_EQ(PushedStatus2(sub, "50001") & 0xFFu, 0u);
    // raised by the vehicle's name: its first device reports the alarm
    const std::string first = script.Raise(sub, "BUS-101", 2);
    const std::string second = script.Raise(sub, "50001", 7);
    ASSERT_FALSE(first.empty());
    script.HoldState(sub, first, true);
    script.HoldState(sub, second, true);
    EXPECT_NE(PushedStatus2(sub, "50001") & 0xFFu, 0u);
    EXPECT_EQ(PushedStatus2(sub, "50002") & 0xFFu, 0u) << "another vehicle stays as it was";
    script.HoldState(sub, first, false);
    EXPECT_TRUE(script.End(sub, first));
    EXPECT_NE(PushedStatus2(sub, "50001") & 0xFFu, 0u) << "one alarm still runs";
    script.HoldState(sub, second, false);
    EXPECT_TRUE(script.End(sub, second));
    EXPECT_EQ(PushedStatus2(sub, "50001") & 0xFFu, 0u);
    // an ended or unknown alarm releases nothing more
    script.HoldState(sub, second, false);
    script.HoldState(sub, "no-such-alarm", true);
    EXPECT_EQ(PushedStatus2(sub, "50001") & 0xFFu, 0u);
}

}  // namespace
