// The snapshot schedule: pictures at their intervals, one at a time, entries in turn.
#include <gtest/gtest.h>

#include "client/alarm/capture_schedule.h"

namespace {

// The test's calendar: it moves when the test says so.
struct TestClock final : ICaptureClock {
    explicit TestClock(int64_t start) : now(start) {}
    int64_t now;
    int64_t Now() override { return now; }
};

struct Take {
    int64_t at;       // clock
    int vehicleId;    // expected vehicle of the picture taken, 0 = none due
};

// Each case gets a fresh schedule whose entries are all added while the clock reads 100, then the
// takes move the clock forward. With count 3 and interval 5, pictures come at 100, 105 and 110; at
// 101, 104 and 109 the interval is still running, and at 200 the count is used up.
TEST(CaptureSchedule, PicturesFollowTheirIntervalsAndEntriesAlternate) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int>> adds;  // device, count, interval (added at t=100)
        std::vector<Take> takes;
    } cases[] = {
        {"three every five seconds", {{7, 3, 5}}, {{100, 7}, {101, 0}, {104, 0}, {105, 7}, {109, 0}, {110, 7}, {200, 0}}},
        {"parked manual snapshot", {{8, 1, 0}}, {{100, 8}, {100, 0}}},
        {"a count of zero still gives one", {{9, 0, 3}}, {{100, 9}, {200, 0}}},
        {"two entries alternate", {{1, 2, 0}, {2, 2, 0}}, {{100, 1}, {100, 2}, {100, 1}, {100, 2}, {100, 0}}},
    };
    for (const Case& c : cases) {
        CCaptureSchedule s;
        TestClock clock(100);
        // A reference into the clock the schedule holds, so assigning now is enough to move its
        // time.
        int64_t& now = clock.now;
        s.SetClock(&clock);
        for (auto [dev, count, interval] : c.adds) s.AddCapture(fleetbase::VehicleId(dev), 0, count, interval);
        for (const Take& t : c.takes) {
            now = t.at;
            CCaptureSchedule::Entry e;
            // The ask without output has to come first: it must report the same answer as the take
            // that follows, and the take uses the picture up.
            const int due = s.PopDue(nullptr);
            EXPECT_EQ(due, t.vehicleId ? 1 : 0) << c.name << " at " << t.at;
            EXPECT_EQ(s.PopDue(&e), t.vehicleId ? 1 : 0) << c.name << " at " << t.at;
            if (t.vehicleId) {
                EXPECT_EQ(e.vehicle, fleetbase::VehicleId(t.vehicleId)) << c.name << " at " << t.at;
            }
        }
        // An entry leaves the schedule with its last picture, so nothing may be left over after
        // the takes.
        EXPECT_EQ(s.Size(), 0u) << c.name;
    }
}

TEST(CaptureSchedule, OnlyTheHeadIsLookedAt) {
    CCaptureSchedule s;
    TestClock clock(100);
    int64_t& now = clock.now;
    s.SetClock(&clock);
    s.AddCapture(fleetbase::VehicleId(1), 0, 2, 10);
    CCaptureSchedule::Entry e;
    ASSERT_EQ(s.PopDue(&e), 1);  // vehicle 1 again at 110
    now = 101;
    // Vehicle 2 has no interval to wait for, yet at 105 the answer is 0 because vehicle 1 heads
    // the queue until 110. Once vehicle 1 has been taken at 110, vehicle 2 follows at the same
    // clock reading.
    s.AddCapture(fleetbase::VehicleId(2), 0, 1, 0);    // due now, but behind vehicle 1
    now = 105;
    EXPECT_EQ(s.PopDue(&e), 0);
    now = 110;
    ASSERT_EQ(s.PopDue(&e), 1);
    EXPECT_EQ(e.vehicle, fleetbase::VehicleId(1));
    ASSERT_EQ(s.PopDue(&e), 1);
    EXPECT_EQ(e.vehicle, fleetbase::VehicleId(2));
}

TEST(CaptureSchedule, AnAskWithoutOutputTakesNothing) {
    CCaptureSchedule s;
    TestClock clock(50);
    s.SetClock(&clock);
    // The arguments after the vehicle are channel 2, count 1 and interval 0. The two asks without
    // output leave that single picture in place, and the entry handed out shows the count after
    // the take, which is 0.
    s.AddCapture(fleetbase::VehicleId(3), 2, 1, 0);
    EXPECT_EQ(s.PopDue(nullptr), 1);
    EXPECT_EQ(s.PopDue(nullptr), 1);
    CCaptureSchedule::Entry e;
    ASSERT_EQ(s.PopDue(&e), 1);
    EXPECT_EQ(e.nChannel, 2);
    EXPECT_EQ(e.nRemaining, 0);
    EXPECT_EQ(s.PopDue(nullptr), 0);
}

}  // namespace
