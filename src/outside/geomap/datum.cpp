/*
 * Shifts positions between three map datums by formula. The way from WGS-84 to GCJ-02 adds an
 * offset computed in metres and turned into degrees; the way back searches for the point that the
 * forward step maps onto the input. BD-09 is reached from GCJ-02 by a small polar distortion and a
 * fixed shift. ConvertDatum checks its input and chains these steps through GCJ-02, and each step
 * returns points outside the box unchanged.
 */
#include "outside/geomap/datum.h"

#include <cmath>
#include <numbers>

namespace geomap {
namespace {

constexpr double kPi = std::numbers::pi;
// Krasovsky 1940 ellipsoid, on which the GCJ-02 offset is defined.
constexpr double kSemiMajor = 6378245.0;
constexpr double kEccSquared = 0.00669342162296594323;
// Makes the BD-09 waves repeat every 0.12 degrees (360 / 3000).
constexpr double kXPi = kPi * 3000.0 / 180.0;

double OffsetLat(double x, double y) {
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double OffsetLon(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

// Returns an offset in degrees, not a position. At (105, 35) both sums see x = y = 0 and give -100
// m north and 300 m east, which become about -0.00090 and +0.00329 degrees.
LonLat GcjOffset(LonLat p) {
    double dLat = OffsetLat(p.lon - 105.0, p.lat - 35.0);
    double dLon = OffsetLon(p.lon - 105.0, p.lat - 35.0);
    const double radLat = p.lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEccSquared * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // The divisors are the ellipsoid's radii along the meridian and the parallel; the caller's box
    // check keeps cos(radLat) well above 0.
    dLat = (dLat * 180.0) / ((kSemiMajor * (1 - kEccSquared)) / (magic * sqrtMagic) * kPi);
    dLon = (dLon * 180.0) / (kSemiMajor / sqrtMagic * std::cos(radLat) * kPi);
    return {dLon, dLat};
}

}  // namespace

// The edges count as inside. NaN would too, since it fails each comparison, so ConvertDatum must
// test for finite values first.
bool OutOfChina(double lon, double lat) {
    return lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

LonLat Wgs84ToGcj02(LonLat p) {
    if (OutOfChina(p.lon, p.lat)) return p;
    const LonLat d = GcjOffset(p);
    return {p.lon + d.lon, p.lat + d.lat};
}

LonLat Gcj02ToWgs84(LonLat p) {
    if (OutOfChina(p.lon, p.lat)) return p;
    LonLat w{p.lon, p.lat};
    // Each pass subtracts the error that the forward step shows for w, so the first estimate is p
    // minus the offset at p. It stops below 1e-10 degrees, about 0.01 mm, or after 30 passes.
    for (int i = 0; i < 30; ++i) {
        const LonLat g = Wgs84ToGcj02(w);
        const double eLon = g.lon - p.lon;
        const double eLat = g.lat - p.lat;
        w.lon -= eLon;
        w.lat -= eLat;
        if (std::fabs(eLon) < 1e-10 && std::fabs(eLat) < 1e-10) break;
    }
    return w;
}

LonLat Gcj02ToBd09(LonLat p) {
    if (OutOfChina(p.lon, p.lat)) return p;
    const double x = p.lon, y = p.lat;
    // Treats degrees as plane polar coordinates: (105, 35) becomes about (105.00638, 35.00631).
    const double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(y * kXPi);
    const double theta = std::atan2(y, x) + 0.000003 * std::cos(x * kXPi);
    return {z * std::cos(theta) + 0.0065, z * std::sin(theta) + 0.006};
}

LonLat Bd09ToGcj02(LonLat p) {
    if (OutOfChina(p.lon, p.lat)) return p;
    // Undoes the shift first, then takes the waves at the shifted point in a single step, so a
    // round trip is close but not bit-exact.
    const double x = p.lon - 0.0065, y = p.lat - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kXPi);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kXPi);
    return {z * std::cos(theta), z * std::sin(theta)};
}

std::optional<LonLat> ConvertDatum(int srcKind, int dstKind, LonLat p) {
    auto known = [](int kind) { return kind >= 0 && kind <= 2; };
    if (!known(srcKind) || !known(dstKind)) return std::nullopt;
    if (!std::isfinite(p.lon) || !std::isfinite(p.lat)) return std::nullopt;
    // Through GCJ-02, the datum both others are defined against.
    LonLat g = p;
    if (srcKind == 0) g = Wgs84ToGcj02(p);
    else if (srcKind == 2) g = Bd09ToGcj02(p);
    // The same kind gives the input back bit for bit, without a round trip.
    if (srcKind == dstKind) return p;
    if (dstKind == 0) return Gcj02ToWgs84(g);
    if (dstKind == 2) return Gcj02ToBd09(g);
    return g;
}

}  // namespace geomap
