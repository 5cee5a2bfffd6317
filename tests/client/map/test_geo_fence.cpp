// The geo-fence model: zones, the three shapes' inside tests, the segment
// distance and the pools.
#include <gtest/gtest.h>

#include <cmath>

#include "client/map/geo_fence.h"
#include "foundation/helpers.h"

namespace {

constexpr double kPi = 3.1415927410125732;

// A point `metres` north of (lon, lat) on the haversine sphere.
FencePoint North(double lon, double lat, double metres) { return {lon, lat + metres / 6378137.0 * 180.0 / kPi}; }

TEST(GeoFence, ZonesAreTruncatedTowardZero) {
    struct { double lon; int zone; } cases[] = {{113.9, 38}, {1.4, 1}, {-100, -32}, {115.49, 38}, {115.51, 39}};
    for (auto c : cases) EXPECT_EQ(CFence::ZoneOf(c.lon), c.zone) << c.lon;
    // the central meridian projects to easting zone * 1e6 + 500 km
    FencePoint geo{114.0, 30.0}, out;
    CFence::GaussKruegerProject(&geo, 0, &out);
    EXPECT_NEAR(out.y, 38 * 1e6 + 500000, 1e-6);
    EXPECT_NEAR(out.x, 3320000, 5000);  // about 3,320 km from the equator at 30 degrees
}

TEST(GeoFence, CircleEdgeIsStrict) {
    CFenceCircle c;
    c.SetCircle(114.0, 22.5, 100.0);
    FencePoint in = North(114.0, 22.5, 99.4), out = North(114.0, 22.5, 99.6);
    EXPECT_EQ(c.IsInside(&in), 1);
    EXPECT_NEAR(c.LastDistance(), 99.9, 0.01);
    EXPECT_EQ(c.IsInside(&out), 0);
    EXPECT_NEAR(c.LastDistance(), 100.1, 0.01);
}

// Signed distance (in degrees) of p from the line through a and b.
double Side(FencePoint a, FencePoint b, FencePoint p) {
    return ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / std::hypot(b.x - a.x, b.y - a.y);
}

TEST(GeoFence, PolygonsAcrossAZoneBoundaryStayWhole) {
    // a triangle across the zone boundary at 115.5 E
    const FencePoint a{114.6, 30.0}, b{116.4, 30.4}, c{115.2, 32.0};
    CFencePolygon poly;
    poly.SetPoints({a, b, c});
    int wrong = 0, tested = 0;
    for (double lon = 114.0; lon <= 117.0; lon += 0.02) {
        for (double lat = 29.5; lat <= 32.5; lat += 0.02) {
            const FencePoint p{lon, lat};
            const double s1 = Side(a, b, p), s2 = Side(b, c, p), s3 = Side(c, a, p);
            // leave out a margin where the straight edges of the plane and of the
            // lon/lat grid part
            if (std::fabs(s1) < 0.03 || std::fabs(s2) < 0.03 || std::fabs(s3) < 0.03) continue;
            const bool expected = s1 > 0 && s2 > 0 && s3 > 0;
            ++tested;
            if ((poly.IsInside(&p) == 1) != expected) ++wrong;
        }
    }
    EXPECT_GT(tested, 15000);
    EXPECT_EQ(wrong, 0);
}

TEST(GeoFence, SmallPolygonsAndLinesContainNothing) {
    CFencePolygon two;
    two.SetPoints({{114, 22}, {114.1, 22.1}});
    FencePoint p{114.05, 22.05};
    EXPECT_EQ(two.IsInside(&p), 0);
    CFencePolygon empty;
    EXPECT_EQ(empty.IsInside(&p), 0);
    CFenceLine one;
    one.SetPoints({{114, 22}});
    FencePoint at{114, 22};
    EXPECT_EQ(one.IsInside(&at), 0);
}

TEST(GeoFence, RouteLinesKeepTheirWidth) {
    CFenceLine line;
    line.SetPoints({{114.0, 22.5}, {114.0, 22.6}, {114.1, 22.6}});
    struct { FencePoint p; int inside; } cases[] = {
        {{114.0, 22.5}, 1},                          // on a vertex: distance 0
        {North(114.0, 22.55, 0), 1},                 // on the first segment
        {{114.0 + 40.0 / 102000.0, 22.55}, 1},       // about 40 m east of it
        {{114.0 + 60.0 / 102000.0, 22.55}, 0},       // about 60 m east
        {{114.05, 22.6}, 1},                         // on the second segment
        {{114.05, 22.7}, 0},
    };
    for (auto& c : cases) EXPECT_EQ(line.IsInside(&c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(GeoFence, PointSegmentDistanceCases) {
    struct { FencePoint a, b, p; double d; } cases[] = {
        {{0, 0}, {10, 0}, {5, 3}, 3},        // over the segment
        {{0, 0}, {10, 0}, {-4, 3}, 5},       // beyond A
        {{0, 0}, {10, 0}, {13, 4}, 5},       // beyond B
        {{2, 2}, {2, 2}, {5, 6}, 5},         // zero-length: to the end point
        {{0, 0}, {10, 0}, {10, 0.000001}, 0},// at B within the tolerance
    };
    for (auto& c : cases) EXPECT_NEAR(PointSegmentDistance(c.a, c.b, c.p), c.d, 1e-9);
}

TEST(GeoFence, FactoryPoolsHandOutTheLastReleasedFirst) {
    CFenceFactory factory;
    EXPECT_EQ(factory.CreateFence(3), nullptr);
    EXPECT_EQ(factory.Polygons().Created() + factory.Circles().Created() + factory.Lines().Created(), 0u);
    factory.ReleaseFence(nullptr);
    CFence* f[3];
    for (auto& x : f) x = factory.CreateFence(CFence::kCircle);
    EXPECT_EQ(f[0]->GetType(), CFence::kCircle);
    for (auto* x : f) factory.ReleaseFence(x);
    EXPECT_EQ(factory.CreateFence(CFence::kCircle), f[2]);
    EXPECT_EQ(factory.Circles().Created(), 3u);
    CFence* poly = factory.CreateFence(CFence::kPolygon);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->GetType(), CFence::kPolygon);
    std::vector<FencePoint> in = {{114.05, 22.05}, {120, 40}}, out = {{1, 1}};
    static_cast<CFencePolygon*>(poly)->SetPoints({{114, 22}, {114.1, 22}, {114.1, 22.1}, {114, 22.1}});
    EXPECT_EQ(poly->FilterPoints(in, out, 0), 2);  // appended to what was there
    factory.ReleaseFence(poly);
}

TEST(GeoFence, PackedTimesAreLocalCalendarSeconds) {
    _tagGPSTime t;
    t.uiTime = uint32_t(26 | (3 << 6) | (9 << 10) | (8 << 15) | (30 << 20) | (15u << 26));
    SYSTEMTIME st{};
    st.wYear = 2026, st.wMonth = 3, st.wDay = 9, st.wHour = 8, st.wMinute = 30, st.wSecond = 15;
    EXPECT_EQ(GPSTimeToTime(&t), int(SystemTimeToTime64(st)));
    EXPECT_EQ(GPSTimeToTime(nullptr), 0);
}

}  // namespace
