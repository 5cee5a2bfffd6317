// The fence searches' bookkeeping without windows: which map objects contain which
// positions, "inside now" against the simulator's own answer, the rows of a search
// over several fences, binding validation and the simulator's fence query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "client/map/dev_fence.h"
#include "client/map/fence_search.h"
#include "client/map/map_object_edit.h"
#include "fleet.h"
#include "fences.h"
#include "sim_util.h"

namespace {

// Builds map objects, hits, bindings and raw request bytes by hand, passes them to the client's
// fence code or to a simulator object, and compares what comes back with fixed expectations. No
// window, session or network is involved, and each test creates its own objects, so the tests can
// run in any order. Where both sides are compared, client and simulator get the same ring and the
// same rounded positions, so a difference can only come from their containment tests. The small
// helpers at file level keep the cases to one line each.
_tagGPSMapMarker Marker(int cls, const char* lons, const char* lats, int radius = 0) {
    _tagGPSMapMarker m;
    m.nClass = cls;
    std::strncpy(m.szLongitude, lons, 255);
    std::strncpy(m.szLatitude, lats, 255);
    // Radii above 32767 turn negative here: 32768 is stored as -32768 and 65535 as -1. The large
    // circle cases therefore pass only if the containment code reads the field as unsigned.
    m.sRadius = int16_t(uint16_t(radius));  // the record's 16 bits
    return m;
}

// A point `metres` north of (lon, lat).
double North(double lat, double metres) { return lat + metres / 6378137.0 * 180 / M_PI; }

TEST(FenceCore, MarkerFencesContainWhatTheirShapeContains) {
    // Must equal the "30.0" that the circle cases pass as text, because North measures its metres
    // from here.
    const double lat0 = 30.0;
    struct Case {
        const char* what;
        _tagGPSMapMarker fence;
        double lon, lat;
        bool inside;
    } cases[] = {
        // a triangle straddling the zone boundary at 115.5 E: a point 6 km inside it,
        // east of the boundary, belongs to the fence's zone, not its own
        {"straddling, 6 km inside", Marker(2, "115.0,116.2,115.6", "30.0,30.0,30.6"), 115.6, 30.06, true},
        {"straddling, west part", Marker(2, "115.0,116.2,115.6", "30.0,30.0,30.6"), 115.2, 30.05, true},
        {"straddling, outside", Marker(2, "115.0,116.2,115.6", "30.0,30.0,30.6"), 116.1, 30.5, false},
        // circles use their radius (a one-point polygon contained nothing)
        {"circle 99.4 m", Marker(10, "114.0", "30.0", 100), 114.0, North(lat0, 99.4), true},
        {"circle 99.6 m", Marker(10, "114.0", "30.0", 100), 114.0, North(lat0, 99.6), false},
        {"circle centre", Marker(10, "114.0", "30.0", 100), 114.0, 30.0, true},
        {"circle without radius", Marker(10, "114.0", "30.0", 0), 114.0, 30.0, false},
        // the radius is 0..65535 m in its 16-bit field, read the same on either side of 32,767
        {"circle 32767 m, just inside", Marker(10, "114.0", "30.0", 32767), 114.0, North(lat0, 32766.4), true},
        {"circle 32767 m, just outside", Marker(10, "114.0", "30.0", 32767), 114.0, North(lat0, 32766.6), false},
        {"circle 32768 m, just inside", Marker(10, "114.0", "30.0", 32768), 114.0, North(lat0, 32767.4), true},
        {"circle 32768 m, centre", Marker(10, "114.0", "30.0", 32768), 114.0, 30.0, true},
        {"circle 32768 m, just outside", Marker(10, "114.0", "30.0", 32768), 114.0, North(lat0, 32767.6), false},
        {"circle 65535 m, just inside", Marker(10, "114.0", "30.0", 65535), 114.0, North(lat0, 65534.4), true},
        {"circle 65535 m, just outside", Marker(10, "114.0", "30.0", 65535), 114.0, North(lat0, 65534.6), false},
        // two points span their rectangle
        {"rectangle inside", Marker(3, "113.0,113.2", "22.2,22.0"), 113.1, 22.1, true},
        {"rectangle outside", Marker(3, "113.0,113.2", "22.2,22.0"), 113.3, 22.1, false},
        {"one point", Marker(1, "113.0", "22.0"), 113.0, 22.0, false},
    };
    for (const auto& c : cases) {
        MarkerFence f(c.fence);
        EXPECT_EQ(f.Contains(c.lon, c.lat), c.inside) << c.what;
    }
}

// Distance in degrees from (x, y) to the segment a-b (a plain planar measure).
double EdgeDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    // The clamp keeps the foot of the perpendicular on the segment, so a point beyond b is
    // measured to b itself. An edge whose ends coincide would divide by zero; the ring used below
    // has none.
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

TEST(FenceCore, InsideNowEqualsTheSimulatorsInsideSet) {
    // The client tests in the fence's plane, the simulator in degrees: a straight edge
    // of some 50 km differs by metres between the two, so positions closer than about
    // 100 m to an edge are left out of the comparison.
    const double xs[] = {113.5, 113.9, 114.0, 113.7, 113.45}, ys[] = {22.5, 22.45, 22.8, 22.9, 22.7};
    fleetsim::Fleet fleet = fleetsim::GenerateFleet(5, 3000, 1, 1, 11);
    // A fixed seed makes a failing position come up again on the next run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> lon(113.3, 114.1), lat(22.3, 23.0);
    std::vector<VehiclePosition> positions;
    std::vector<fleetsim::Vehicle> kept;
    for (auto& v : fleet.vehicles) {
        const double x = lon(rng), y = lat(rng);
        // One degree is only a starting cap. Just values under 0.001 matter below, so a larger
        // true distance need not be known.
        double nearest = 1;
        // The modulo closes the ring: for i = 4 the edge runs from the last corner back to the
        // first.
        for (int i = 0; i < 5; ++i) nearest = std::min(nearest, EdgeDistance(x, y, xs[i], ys[i], xs[(i + 1) % 5], ys[(i + 1) % 5]));
        if (nearest < 0.001) continue;
        v.devices[0].lng = int32_t(std::lround(x * 1e6));
        v.devices[0].lat = int32_t(std::lround(y * 1e6));
        // The client's position is read back from the rounded micro-degrees, not from x and y, so
        // both sides test exactly the same coordinates.
        positions.push_back({uint32_t(v.id), v.devices[0].lng / 1e6, v.devices[0].lat / 1e6});
        kept.push_back(v);
    }
    // Skipped vehicles still have their generated positions, which the client list lacks. Left in
    // the fleet, they could appear in the simulator's answer alone.
    fleet.vehicles = kept;
    fleetsim::SimMap3 sim(fleet);
    // These texts repeat xs and ys and must change with them, otherwise the margin is kept around
    // a different ring.
    const char* lons = "113.5,113.9,114.0,113.7,113.45";
    const char* lats = "22.5,22.45,22.8,22.9,22.7";
    const auto client = VehiclesInsideFence(Marker(2, lons, lats), positions);
    const auto server = sim.InsideNow(lons, lats);
    // Rules out a match of two empty or tiny sets. The ring covers about 0.17 of the 0.56 square
    // degrees drawn from, so roughly three in ten positions fall inside.
    ASSERT_GT(server.size(), 200u);
    // Comparing vectors also compares order, so both sides must list the vehicles in the same
    // sequence.
    EXPECT_EQ(std::vector<int>(client.begin(), client.end()), server);
}

// The exit time is left as the record's default, which FenceHitHasExit is expected to read as "no
// exit".
FenceHitRecord Hit(int vehicle, int entrySecond) {
    FenceHitRecord h;
    h.nVehiID = vehicle;
    h.tmEntry = _tagGPSTime::Make(2026, 12, 14, 8, 0, entrySecond);
    return h;
}

// Keeps row order and repeats, so the expectations check grouping as well as membership.
std::vector<int> RowVehicles(const CFenceMultiSearch& s) {
    std::vector<int> v;
    for (const auto& r : s.Rows()) v.push_back(r.vehicleId.value);
    return v;
}

TEST(FenceCore, SeveralFencesKeepOnlyVehiclesFoundInEvery) {
    CFenceMultiSearch s;
    s.Begin({0, 2});
    EXPECT_EQ(s.CurrentFence(), 0);
    for (int v : {1, 2, 3}) s.AddHit(Hit(v, 1));
    s.AddHit(Hit(1, 2));  // a vehicle's rows stay together
    EXPECT_EQ(RowVehicles(s), (std::vector<int>{1, 1, 2, 3}));
    std::vector<fleetbase::VehicleId> next;
    ASSERT_EQ(s.OnQueryFinished(&next), CFenceMultiSearch::Step::kNextFence);
    // Vehicle 1 has two rows but is handed to the next query once.
    EXPECT_EQ(next, (std::vector<fleetbase::VehicleId>{fleetbase::VehicleId(1), fleetbase::VehicleId(2), fleetbase::VehicleId(3)}));
    EXPECT_EQ(s.CurrentFence(), 2);
    s.AddHit(Hit(3, 5));
    s.AddHit(Hit(1, 6));
    // Vehicle 2 stays visible while the second fence is still being searched; rows are dropped
    // only when its query finishes.
    EXPECT_EQ(RowVehicles(s), (std::vector<int>{1, 1, 1, 2, 3, 3}));
    EXPECT_EQ(s.OnQueryFinished(&next), CFenceMultiSearch::Step::kFinished);
    // Vehicle 2 had no hit in the second fence and loses its row. The others keep their rows from
    // both fences.
    EXPECT_EQ(RowVehicles(s), (std::vector<int>{1, 1, 1, 3, 3}));
    EXPECT_FALSE(s.Running());
}

TEST(FenceCore, AFenceWithoutHitsEndsTheSearchAndClearsTheRows) {
    CFenceMultiSearch s;
    s.Begin({0, 1, 2});
    s.AddHit(Hit(4, 1));
    std::vector<fleetbase::VehicleId> next;
    ASSERT_EQ(s.OnQueryFinished(&next), CFenceMultiSearch::Step::kNextFence);
    // the second fence finds nobody: nobody can pass the third
    EXPECT_EQ(s.OnQueryFinished(&next), CFenceMultiSearch::Step::kFinished);
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_FALSE(s.Running());
    // stopping early keeps every row
    s.Begin({0, 1});
    s.AddHit(Hit(5, 1));
    // Stopping skips the filtering done when a query finishes, so vehicle 5 stays although fence 1
    // was never answered.
    s.Stop();
    EXPECT_EQ(RowVehicles(s), std::vector<int>{5});
}

TEST(FenceCore, HitsWithoutExitAreRecognised) {
    FenceHitRecord h = Hit(1, 0);
    EXPECT_FALSE(FenceHitHasExit(h));
    h.tmExit = _tagGPSTime::Make(2026, 12, 14, 9, 0, 0);
    EXPECT_TRUE(FenceHitHasExit(h));
    uint8_t bytes[60] = {};
    std::memcpy(bytes, &h, sizeof h);
    // Only 28 of the 60 bytes are offered, so the entry time has to be decodable from a shortened
    // record.
    EXPECT_EQ(DecodeFenceHit(bytes, 28).tmEntry.uiTime, h.tmEntry.uiTime);
}

// A highest speed of 0 means no limit, so the lowest speed is compared with it only when it is
// set. The park delay must be 60 to 9999, and a window may be empty but may not end before it
// begins.
TEST(FenceCore, BindingValidation) {
    struct Case {
        const char* what;
        int maxSpeed, minSpeed, parkDelay, begin, end, fence;
        bool ok;
    } cases[] = {
        {"plain", 80, 10, 60, 0, 86399, 7, true},
        {"no highest speed, lowest 10", 0, 10, 60, 0, 86399, 7, true},
        {"lowest above highest", 50, 60, 60, 0, 86399, 7, false},
        {"no fence", 80, 10, 60, 0, 86399, -1, false},
        {"park delay 59", 80, 10, 59, 0, 86399, 7, false},
        {"park delay 10000", 80, 10, 10000, 0, 86399, 7, false},
        {"park delay 9999", 80, 10, 9999, 0, 86399, 7, true},
        {"equal window", 80, 10, 60, 28800, 28800, 7, true},
        {"window ends before", 80, 10, 60, 28801, 28800, 7, false},
    };
    for (const auto& c : cases) {
        DevFenceForm f;
        f.maxSpeed = c.maxSpeed, f.minSpeed = c.minSpeed, f.parkDelay = c.parkDelay;
        f.beginSecond = c.begin, f.endSecond = c.end, f.fenceId = c.fence;
        EXPECT_EQ(ValidateDevFence(f), c.ok) << c.what;
    }
}

TEST(FenceCore, BindingFormKeepsPromptsAndUnnamedBytes) {
    _tagDevFence r;
    // A recognisable fill shows whether applying the form overwrites bytes it has no field for;
    // the last one is checked below.
    std::memset(r.reserved476, 0x5A, sizeof r.reserved476);
    r.nParkDelay = 0;
    // A stored delay of 0 would fail validation, so the form starts from the lowest accepted value
    // instead.
    EXPECT_EQ(DevFenceFormOf(r).parkDelay, 60);
    DevFenceForm f = DevFenceFormOf(r);
    f.fenceId = 9;
    f.overTts = u"Slow down";
    f.preTts = std::u16string(80, u'x');
    f.preSpeed = 70;
    ApplyDevFenceForm(r, f);
    EXPECT_EQ(GetTts(r.szOverTts), u"Slow down");
    // A prompt of 80 characters is cut to 63 when written, not refused.
    EXPECT_EQ(GetTts(r.szPreTts).size(), 63u);
    EXPECT_EQ(r.nPreSpeed, 70);
    EXPECT_EQ(r.reserved476[127], 0x5A);
    EXPECT_EQ(DaySecondsText(3661), "01:01:01");
    EXPECT_EQ(DevFenceModeTextId(2), 70204);
    EXPECT_EQ(DevFenceModeTextId(5), 0);
}

TEST(FenceCore, ColoursAndNewObjects) {
    EXPECT_EQ(ColorRefFromText("0000FF"), 0xFF0000u);  // blue in the high byte
    EXPECT_EQ(ColorTextOf(0x0000FF), "FF0000");
    _tagGPSMapMarker m;
    SetNewMarker(m, 10, "114.1", "22.5", "350");
    EXPECT_EQ(m.nClass, 10);
    EXPECT_EQ(m.sRadius, 350);
    // a new circle keeps radii past 32,767 m; out-of-range ones stop at the ends
    for (const auto& [text, want] : {std::pair{"32768", 32768}, {"65535", 65535}, {"70000", 65535}, {"-5", 0}}) {
        _tagGPSMapMarker c;
        SetNewMarker(c, 10, "114.1", "22.5", text);
        // The limit has to be applied before narrowing to 16 bits: 70000 cut to its low bits would
        // read as 4464.
        EXPECT_EQ(MarkerRadius(c), want) << text;
    }
    // The last argument is copied into the colour text too, even for a circle, where it carries
    // the radius.
    EXPECT_STREQ(m.szColor, "350");
    auto line = std::make_unique<_tagGPSMapLine>();
    SetNewLine(*line, 9, "1,2,3", "4,5,6", "FF0000");
    EXPECT_STREQ(LineLongitudes(*line), "1,2,3");
    EXPECT_STREQ(LineLatitudes(*line), "4,5,6");
    EXPECT_STREQ(LineHead(*line).szColor, "FF0000");
    // A shape with several points yields its first and last point as "longitude,latitude" pairs,
    // while a circle yields its longitude and latitude separately.
    EXPECT_EQ(CoordinateTexts(1, 2, "1,2,3", "4,5,6"), std::make_pair(std::string("1,4"), std::string("3,6")));
    EXPECT_EQ(CoordinateTexts(1, 10, "1", "4"), std::make_pair(std::string("1"), std::string("4")));
    EXPECT_EQ(MarkerTitleTextId(1, 10), 69416);
    EXPECT_EQ(MarkerTitleTextId(2, 1), 69414);
}

TEST(FenceCore, SimulatorHitsFollowTheRoutes) {
    fleetsim::Fleet fleet;
    fleetsim::Vehicle v;
    v.id = 3;
    fleetsim::Device d;
    d.lng = 114000000, d.lat = 22000000;
    v.devices.push_back(d);
    fleet.vehicles.push_back(v);
    fleetsim::SimMap3 sim(fleet);
    // the top of the route: entered at minute 21 of each lap, left at minute 39
    std::vector<uint8_t> req(596, 0);
    platlink::PutU32(req.data(), 1);
    auto st = [&](size_t at, int h, int mi) {
        // Eight 16-bit values in SYSTEMTIME order, where the weekday (1, Monday) comes before the
        // day of the month.
        const uint16_t f[] = {2026, 12, 1, 14, uint16_t(h), uint16_t(mi), 0, 0};
        for (int i = 0; i < 8; ++i) platlink::PutU16(&req[at + 2 * i], f[i]);
    };
    st(4, 8, 0);
    // The span holds two laps, hence two hits, each entered and left nine minutes either side of
    // the half hour.
    st(20, 9, 59);
    fleetsim::PutText(&req[48], 255, "113.9,114.1");
    fleetsim::PutText(&req[304], 255, "22.031,22.1");
    platlink::PutU32(&req[592], 3);
    const auto hits = sim.TrackInFence(req);
    ASSERT_EQ(hits.size(), 2u);
    for (const auto& h : hits) {
        // The length is asserted before decoding, so a short row stops the test here.
        ASSERT_EQ(h.size(), 60u);
        const FenceHitRecord r = DecodeFenceHit(h.data(), h.size());
        EXPECT_EQ(r.nVehiID, 3);
        EXPECT_EQ(r.tmEntry.Minute(), 21);
        EXPECT_TRUE(FenceHitHasExit(r));
        EXPECT_EQ(r.tmExit.Minute(), 39);
    }
}

}  // namespace
