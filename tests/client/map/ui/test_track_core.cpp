// The track query's parts without windows: the device choice of second-generation
// servers, the per-query reset of the rules, the per-device count record, cache
// names and distance intervals, and the address cache that never blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/map/dispatch_target.h"
#include "client/map/track_address_cache.h"
#include "fleetbase/common_map.h"
#include "client/map/track_query.h"
#include "platlink/platlink.h"

namespace {

// Keeps the positions as they arrived.
class AsReceived final : public ITrackConverter {
public:
    void Convert(_VehicleTrack_S&, bool) const override {}
};
const AsReceived kAsReceived;

// Positions are in millionths of a degree, so 116000000 is 116 degrees east. Validity is bit 0 of
// uiStatus1 and the other status bits stay clear.
_tagGPSVehicleGps Gps(bool valid, int lonE6, int latE6, uint32_t mileage, int h, int m, int s) {
    _tagGPSVehicleGps g;
    g.uiStatus1 = valid ? 1 : 0;
    g.nLongitude = lonE6;
    g.nLatitude = latE6;
    g.uiMileage = mileage;
    g.Time = _tagGPSTime::Make(2026, 12, 1, h, m, s);
    return g;
}

// Seconds count from midnight and are split into clock time: 30300 becomes 08:25:00. Values must
// stay below 86400, since nothing carries into the day. nTime repeats the position's own time, so
// the two agree.
TrackDevRecord Dev(const char* id, bool valid, int seconds) {
    TrackDevRecord r{};
    std::strncpy(r.szDevIDNO, id, sizeof r.szDevIDNO - 1);
    r.Gps = Gps(valid, 116000000, 39000000, 0, seconds / 3600, seconds / 60 % 60, seconds % 60);
    r.nTime = int32_t(r.Gps.Time.uiTime);
    return r;
}

// In the fourth case the failure starts at 200 and B's valid record comes at 30300, 30100 s later,
// so B is taken over; A's valid record at 30400 is then refused because B is now the device
// followed. In the third case only 100 s have passed and B is refused.
TEST(TrackDeviceChoice, FollowsOneDeviceAndSwitchesOnlyAfterALongFailure) {
    struct Case {
        const char* name;
        std::vector<TrackDevRecord> side;
        std::vector<bool> taken;
    };
    const std::vector<Case> cases = {
        {"same device throughout", {Dev("A", true, 100), Dev("A", false, 200), Dev("A", true, 300)}, {true, true, true}},
        {"other device while the current is fine", {Dev("A", true, 100), Dev("B", true, 200), Dev("A", true, 300)},
         {true, false, true}},
        {"other device after a short failure", {Dev("A", true, 100), Dev("A", false, 200), Dev("B", true, 300)},
         {true, true, false}},
        {"other device after a failure of over 30000 s",
         {Dev("A", true, 100), Dev("A", false, 200), Dev("B", true, 30300), Dev("A", true, 30400)},
         {true, true, true, false}},
        {"invalid records of another device are skipped and count as failures",
         {Dev("A", false, 100), Dev("B", false, 200), Dev("B", true, 40000)}, {true, false, true}},
    };
    // The choice carries state from one record to the next, so each case gets its own object and
    // asks for the indices in rising order.
    for (const Case& c : cases) {
        TrackDeviceChoice choice;
        for (size_t i = 0; i < c.side.size(); ++i) EXPECT_EQ(choice.Taken(c.side, i), c.taken[i]) << c.name << " #" << i;
        choice.Reset();
        EXPECT_EQ(choice.Examined(), 0u);
    }
}

TEST(TrackData, EveryQueryDecidesItsOwnDistanceModeAndIndices) {
    CTrackData data(kAsReceived);
    // The record is zeroed before its position is set, so the result does not depend on what the
    // pool's record held before.
    auto add = [&](const _tagGPSVehicleGps& g) {
        _VehicleTrack_S* p = data.Pool().Alloc();
        *p = _VehicleTrack_S{};
        p->Gps = g;
        data.AddPoint(p, TrackDevRecord{});
    };
    data.BeginQuery();
    // A first odometer reading of 0 is what puts this query into distance mode 1.
    add(Gps(true, 116000000, 39000000, 0, 8, 0, 0));
    add(Gps(true, 116001000, 39000000, 0, 8, 0, 10));
    EXPECT_EQ(data.Rules().distanceMode, 1);
    EXPECT_GT(data.Points()[1]->nLiCheng, 80);  // about 86 m east, measured by distance
    // the next query has an odometer: it is measured by it, not by distance
    data.BeginQuery();
    EXPECT_EQ(data.Count(), 0u);
    EXPECT_EQ(data.Rules().firstPlausible, -1);
    add(Gps(true, 116000000, 39000000, 5000, 9, 0, 0));
    // The positions are again about 86 m apart but the odometer moves by 5040 - 5000 = 40, so a
    // result of 40 can only come from the odometer.
    add(Gps(true, 116001000, 39000000, 5040, 9, 0, 10));
    EXPECT_EQ(data.Rules().distanceMode, 0);
    EXPECT_EQ(data.Points()[1]->nLiCheng, 40);
    // progress needs a known total
    EXPECT_EQ(data.Progress(), -1);
    // Two points held out of an announced four give 50 percent.
    data.total = 4;
    data.totalKnown = true;
    EXPECT_EQ(data.Progress(), 50);
    data.Clear();
    // Clearing hands each point back to the pool: idle records equal all records again.
    EXPECT_EQ(data.Pool().IdleCount(), data.Pool().TotalCount());
}

TEST(TrackSearch, DeviceCountsAddUpFlaggedEntriesOrTakeTheFirstAlone) {
    auto pool = std::make_shared<TrackPool>(16, 16);
    CTrackSearch search(pool);
    // Builds the raw record: a 4-byte entry count, then 48 bytes per entry with the id at offset
    // 0, the flag at 32 and the point count at 36. The second entry thus starts at byte 52 and has
    // its flag at 84. The buffer is zeroed and at most 31 characters are copied, so the id stays
    // terminated.
    auto record = [](std::vector<std::tuple<const char*, int, int>> entries) {
        std::vector<uint8_t> r(4 + 48 * entries.size(), 0);
        const int32_t n = int32_t(entries.size());
        std::memcpy(r.data(), &n, 4);
        for (size_t i = 0; i < entries.size(); ++i) {
            std::strncpy(reinterpret_cast<char*>(&r[4 + 48 * i]), std::get<0>(entries[i]), 31);
            std::memcpy(&r[4 + 48 * i + 32], &std::get<1>(entries[i]), 4);
            std::memcpy(&r[4 + 48 * i + 36], &std::get<2>(entries[i]), 4);
        }
        return r;
    };
    auto r1 = record({{"D1", 1, 30}, {"D2", 0, 99}, {"D3", 1, 12}});
    search.OnDevCount(r1.data());
    auto counts = search.DevCounts();
    // The size is checked before the lookups, because operator[] on a map adds a missing key.
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts["D1"], 30);
    EXPECT_EQ(counts["D3"], 12);
    // With no entry flagged only D7 counts and D8 is left out. D1 and D3 are gone too: a new
    // record replaces the earlier counts.
    auto r2 = record({{"D7", 0, 5}, {"D8", 0, 6}});
    search.OnDevCount(r2.data());
    counts = search.DevCounts();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts["D7"], 5);
    // an impossible count is refused, the counts stay
    const int32_t bad = -3;
    search.OnDevCount(&bad);
    EXPECT_EQ(search.DevCounts().size(), 1u);
    // a stop makes whatever the query still posts stale
    const uint32_t before = search.Generation();
    search.Stop();
    EXPECT_NE(search.Generation(), before);
}

TEST(TrackNames, CacheNamesAndDistanceIntervals) {
    SYSTEMTIME b{}, e{};
    b.wYear = 2026, b.wMonth = 12, b.wDay = 1, b.wHour = 0, b.wMinute = 0, b.wSecond = 0;
    e.wYear = 2026, e.wMonth = 12, e.wDay = 1, e.wHour = 23, e.wMinute = 59, e.wSecond = 59;
    EXPECT_EQ(TrackCacheName("Van 1", b, e), "Van 1 2026-12-01 00-00-00~2026-12-01 23-59-59.gps");
    struct {
        const char* item;
        int unit;
        int metres;
    } cases[] = {{"0", 0, 0}, {"0.5", 1, 804}, {"0.5", 0, 500}, {"1", 2, 1852}, {"0.01", 0, 10}, {"50", 1, 80465}};
    for (auto& c : cases) EXPECT_EQ(TrackDistanceInterval(c.item, c.unit), c.metres) << c.item << " " << c.unit;
}

// At namespace scope, so the queue hook's lambda can reach it without a capture.
std::vector<std::pair<int, int>> g_queued;

TEST(TrackAddressCache, AnswersFromTheCacheAndQueuesEachPositionOnce) {
    g_queued.clear();
    CTrackAddressCache::SetQueueForTesting([](CTrackAddressCache*, int lon, int lat) {
        g_queued.emplace_back(lon, lat);
        return true;
    });
    CTrackAddressCache cache;
    std::wstring address;
    EXPECT_FALSE(cache.Lookup(1, 2, address));
    // The position is still pending from the first lookup, so this one misses without queueing it
    // again.
    EXPECT_FALSE(cache.Lookup(1, 2, address));
    EXPECT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(cache.PendingCount(), 1u);
    cache.OnAnswer(1, L"Main Street", 1, 2);
    EXPECT_TRUE(cache.Lookup(1, 2, address));
    EXPECT_EQ(address, L"Main Street");
    // a failed answer may be asked again
    EXPECT_FALSE(cache.Lookup(3, 4, address));
    // A first argument of 0 reports failure. It ends the pending state without storing an address,
    // so the next lookup queues the position again: (1,2), (3,4) and (3,4) make three.
    cache.OnAnswer(0, L"", 3, 4);
    EXPECT_FALSE(cache.Lookup(3, 4, address));
    EXPECT_EQ(g_queued.size(), 3u);
    // The hook is static and outlives this cache, so it is removed here for the tests that follow.
    // The checks above are all EXPECT, which lets a failing run still reach this line.
    CTrackAddressCache::SetQueueForTesting(nullptr);
}

TEST(DispatchTarget, MillionthsGoThroughTheConverterInDegrees) {
    int32_t lon = 116397000, lat = 39908000;
    // Both coordinates are converted in place, so the originals are written out again below.
    ASSERT_TRUE(ConvertDispatchTarget(1, 2, lon, lat));
    double x = 0, y = 0;
    ASSERT_EQ(COMMONGPSCONVERT_Convert(1, 116.397, 39.908, 2, &x, &y), 0);
    EXPECT_EQ(lon, int32_t(std::llround(x * 1000000.0)));
    EXPECT_EQ(lat, int32_t(std::llround(y * 1000000.0)));
    // a shift of a datum, not a different place
    EXPECT_LT(std::abs(lon - 116397000), 20000);
    EXPECT_LT(std::abs(lat - 39908000), 20000);
}

}  // namespace
