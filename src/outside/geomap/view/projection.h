#pragma once
// Web-Mercator with slippy-map zoom levels: at zoom z the world is 256 * 2^z
// pixels square. Positions are kept as world fractions in 32-bit fixed point
// (0 .. 2^32 across the world), fine enough for a tenth of a pixel at zoom 18.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace geomapview {

inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 18;
inline constexpr double kMaxLat = 85.05112878;
inline constexpr double kFixed = 4294967296.0;  // 2^32
// Datum kinds of positions.
inline constexpr int kDatumWgs84 = 0, kDatumGcj02 = 1, kDatumBd09 = 2;
inline constexpr double kPi = 3.14159265358979323846;

struct WorldPt {
    uint32_t x = 0, y = 0;
};

inline double LonToFrac(double lon) {
    double f = (lon + 180.0) / 360.0;
    f -= std::floor(f);  // wraps any longitude into the world
    return f;
}
inline double LatToFrac(double lat) {
    lat = std::clamp(lat, -kMaxLat, kMaxLat);
    const double s = std::sin(lat * kPi / 180.0);
    return 0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi);
}
inline double FracToLon(double fx) { return fx * 360.0 - 180.0; }
inline double FracToLat(double fy) {
    const double n = kPi - 2.0 * kPi * fy;
    return 180.0 / kPi * std::atan(std::sinh(n));
}
inline WorldPt ToWorld(double lon, double lat) {
    const double fx = LonToFrac(lon) * kFixed, fy = LatToFrac(lat) * kFixed;
    return {static_cast<uint32_t>(std::min(fx, kFixed - 1)), static_cast<uint32_t>(std::clamp(fy, 0.0, kFixed - 1))};
}
inline double WorldSize(int zoom) { return 256.0 * std::ldexp(1.0, zoom); }
// Metres per pixel at a latitude and zoom (WGS-84 equatorial radius).
inline double MetresPerPixel(double lat, int zoom) {
    return 2 * kPi * 6378137.0 * std::cos(lat * kPi / 180.0) / WorldSize(zoom);
}
// Great-circle distance in metres.
inline double DistanceMetres(double lon1, double lat1, double lon2, double lat2) {
    const double r = 6371008.8, d2r = kPi / 180.0;
    const double dlat = (lat2 - lat1) * d2r, dlon = (lon2 - lon1) * d2r;
    const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1 * d2r) * std::cos(lat2 * d2r) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * r * std::asin(std::min(1.0, std::sqrt(a)));
}

// The transform of one view: centre in world pixels at the zoom, and the size.
struct ViewState {
    double cx = 0, cy = 0;  // centre, world pixels at `zoom`
    int zoom = 3;
    int width = 0, height = 0;

    double Scale() const { return WorldSize(zoom) / kFixed; }
    double ScreenX(uint32_t wx) const {
        // The copy of the world nearest the centre.
        const double ws = WorldSize(zoom);
        double x = wx * Scale() - cx;
        if (x > ws / 2) x -= ws;
        else if (x < -ws / 2) x += ws;
        return x + width / 2.0;
    }
    double ScreenY(uint32_t wy) const { return wy * Scale() - cy + height / 2.0; }
    double WorldPxX(double sx) const { return sx - width / 2.0 + cx; }
    double WorldPxY(double sy) const { return sy - height / 2.0 + cy; }
    double LonAt(double sx) const {
        double f = WorldPxX(sx) / WorldSize(zoom);
        f -= std::floor(f);
        return FracToLon(f);
    }
    double LatAt(double sy) const { return FracToLat(std::clamp(WorldPxY(sy) / WorldSize(zoom), 0.0, 1.0)); }
    void CentreOn(double lon, double lat) {
        cx = LonToFrac(lon) * WorldSize(zoom);
        cy = LatToFrac(lat) * WorldSize(zoom);
    }
    double CentreLon() const { return FracToLon(cx / WorldSize(zoom)); }
    double CentreLat() const { return FracToLat(cy / WorldSize(zoom)); }
    void SetZoom(int z, double anchorX, double anchorY) {
        z = std::clamp(z, kMinZoom, kMaxZoom);
        const double f = std::ldexp(1.0, z - zoom);
        const double ax = WorldPxX(anchorX), ay = WorldPxY(anchorY);
        cx = ax * f - (anchorX - width / 2.0);
        cy = ay * f - (anchorY - height / 2.0);
        zoom = z;
        ClampY();
    }
    void PanBy(double dx, double dy) {
        cx -= dx;
        cy -= dy;
        const double ws = WorldSize(zoom);
        cx = std::fmod(cx, ws);
        if (cx < 0) cx += ws;
        ClampY();
    }
    void ClampY() {
        const double ws = WorldSize(zoom);
        cy = height >= ws ? ws / 2 : std::clamp(cy, height / 2.0, ws - height / 2.0);
    }
};

}  // namespace geomapview
