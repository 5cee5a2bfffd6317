/*
 * Checks MAP_ConvertGps, which takes a longitude and latitude in one datum and gives them in
 * another; kind 0 is WGS-84, 1 is GCJ-02 and 2 is BD-09. A table of cities is run through every
 * pair of kinds, and one point in Beijing is held to full precision. Points outside China must
 * come back unchanged. A call returns 0 on success; a refused one returns 1 and must not write its
 * results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "outside/geomap/geomap.h"

namespace {

// Each pair is longitude, then latitude, in degrees: the order in which MAP_ConvertGps takes and
// returns them.
struct City {
    const char* name;
    double wgs[2];
    double gcj[2];
    double bd[2];
};

// Published reference positions (seven decimals) of the same places in the
// three datums.
const City kCities[] = {
    {"Zhengzhou", {113.6192856, 34.7478004}, {113.6253334, 34.7466173}, {113.6317519, 34.7528605}},
    {"Shenyang", {123.4253306, 41.8032629}, {123.4314787, 41.8057023}, {123.438095, 41.8114013}},
    {"Quanzhou", {118.6711365, 24.8770487}, {118.6756787, 24.8741363}, {118.6821251, 24.8804872}},
    {"Jiuquan", {98.4937175, 39.7319946}, {98.4943595, 39.7328234}, {98.5008441, 39.7388949}},
    {"Nagqu", {92.0499619, 31.4784436}, {92.0512438, 31.4762063}, {92.0576832, 31.4824421}},
    {"Xilinhot", {116.0414035, 43.9312805}, {116.0482308, 43.9334573}, {116.0546232, 43.9397782}},
    {"Qinzhou", {108.6503952, 21.9828281}, {108.6541485, 21.9799392}, {108.6607283, 21.9856319}},
    {"Jiaxing", {121.0917077, 30.6107779}, {121.09626935575027, 30.608604331756705},
     {121.10271732371203, 30.61484572185035}},
};

// The references are rounded to 1e-7 degrees. The GCJ-02 offset formula
// matches the reference positions within about a metre (1e-5 degrees); the
// step between GCJ-02 and BD-09 is exact but for rounding.
double Tolerance(int from, int to) { return from == 0 || to == 0 ? 1e-5 : 2e-6; }

// A kind other than 0 or 1 falls through to BD-09, so callers keep to 0..2.
const double* Of(const City& c, int kind) { return kind == 0 ? c.wgs : kind == 1 ? c.gcj : c.bd; }

TEST(GeomapDatum, CitiesInEveryDirection) {
    for (const City& c : kCities) {
        for (int from = 0; from <= 2; ++from) {
            // Equal kinds are tried too: 2->2 has to give the input back within 2e-6.
            for (int to = 0; to <= 2; ++to) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(from) + "->" + std::to_string(to));
                double x = 0, y = 0;
                ASSERT_EQ(MAP_ConvertGps(from, Of(c, from)[0], Of(c, from)[1], to, &x, &y), 0);
                EXPECT_NEAR(x, Of(c, to)[0], Tolerance(from, to));
                EXPECT_NEAR(y, Of(c, to)[1], Tolerance(from, to));
            }
        }
    }
}

TEST(GeomapDatum, ExactReferenceValues) {
    // Full-precision published results for one point in Beijing.
    double x = 0, y = 0;
    ASSERT_EQ(MAP_ConvertGps(0, 116.404, 39.915, 1, &x, &y), 0);
    EXPECT_NEAR(x, 116.41024449916938, 1e-9);
    EXPECT_NEAR(y, 39.91640428150164, 1e-9);
    // The same numbers are now read as GCJ-02, so this is a reference of its own and does not
    // continue the step above.
    ASSERT_EQ(MAP_ConvertGps(1, 116.404, 39.915, 2, &x, &y), 0);
    EXPECT_NEAR(x, 116.41036949371029, 1e-9);
    EXPECT_NEAR(y, 39.92133699351021, 1e-9);
    ASSERT_EQ(MAP_ConvertGps(2, 116.404, 39.915, 1, &x, &y), 0);
    EXPECT_NEAR(x, 116.39762729119315, 1e-9);
    EXPECT_NEAR(y, 39.90865673957631, 1e-9);
    // The inverse lands back on the start within a millimetre or so.
    ASSERT_EQ(MAP_ConvertGps(1, 116.41024449916938, 39.91640428150164, 0, &x, &y), 0);
    // 1e-8 degrees of latitude is about 1.1 mm on the ground.
    EXPECT_NEAR(x, 116.404, 1e-8);
    EXPECT_NEAR(y, 39.915, 1e-8);
}

TEST(GeomapDatum, OutsideChinaIsNotOffset) {
    // The last point shares its longitude with eastern China but lies near the equator, so a test
    // of longitude alone would wrongly shift it.
    const double points[][2] = {{2.3522, 48.8566}, {-74.006, 40.7128}, {139.6917, 35.6895}, {116.4, 0.5}};
    for (const auto& p : points) {
        for (int from = 0; from <= 2; ++from) {
            for (int to = 0; to <= 2; ++to) {
                double x = 0, y = 0;
                ASSERT_EQ(MAP_ConvertGps(from, p[0], p[1], to, &x, &y), 0);
                // Compared exactly: shifting the point there and back would leave rounding errors.
                EXPECT_EQ(x, p[0]);
                EXPECT_EQ(y, p[1]);
            }
        }
    }
}

TEST(GeomapDatum, RefusalsLeaveResultsUntouched) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int from;
        double x, y;
        int to;
    };
    // 9 to 9 shows that equal kinds do not bypass the check of the kind.
    const Case cases[] = {
        {0, 116.4, 39.9, 3},   // a kind this control does not know
        {3, 116.4, 39.9, 1},
        {-1, 116.4, 39.9, 0},
        {9, 116.4, 39.9, 9},
        {0, nan, 39.9, 1},
        {0, 116.4, std::numeric_limits<double>::infinity(), 1},
    };
    for (const Case& c : cases) {
        // Two different start values, neither of them 0, reveal a cleared or swapped result.
        double x = -1, y = -2;
        EXPECT_EQ(MAP_ConvertGps(c.from, c.x, c.y, c.to, &x, &y), 1);
        EXPECT_EQ(x, -1);
        EXPECT_EQ(y, -2);
    }
    double x = 0;
    // One missing result pointer refuses the whole call, whichever of the two it is.
    EXPECT_EQ(MAP_ConvertGps(0, 116.4, 39.9, 1, &x, nullptr), 1);
    EXPECT_EQ(MAP_ConvertGps(0, 116.4, 39.9, 1, nullptr, &x), 1);
}

}  // namespace
