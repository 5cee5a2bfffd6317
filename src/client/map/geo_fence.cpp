/*
 * Decides whether a position lies inside a polygon, a circle or a band along a line, and supplies
 * the distance and time helpers for this. Polygons and lines are projected to plane metres once in
 * SetPoints, and each tested point is then projected in the same zone before it is compared.
 * Circles work directly on longitude and latitude. The factory hands out fences from one pool per
 * shape and takes them back by their stored type.
 */
#include "geo_fence.h"

#include <algorithm>
#include <cmath>

#include "foundation/helpers.h"

namespace {

// The single-precision value of pi the fence arithmetic has always used.
constexpr double kPi = 3.1415927410125732;
constexpr double Rad(double deg) { return deg * kPi / 180.0; }

}  // namespace

int CFence::PointInFence(const FencePoint* geo, int) { return geo ? IsInside(geo) : 0; }

// Adds to out without clearing it, so the returned count includes points that were already there.
int CFence::FilterPoints(const std::vector<FencePoint>& in, std::vector<FencePoint>& out, int) {
    for (const FencePoint& p : in)
        if (IsInside(&p)) out.push_back(p);
    return int(out.size());
}

// Zones are 3 degrees wide and centred on multiples of 3. Longitude 116.4 gives 114.9 / 3 = 38.3,
// cut to 38, so zone 39 with its middle at 117.
int CFence::ZoneOf(double longitude) { return 1 + int(std::trunc((longitude - 1.5) / 3.0)); }

// Input x is longitude and y latitude in degrees, but result x is the northing and y the easting,
// both in metres. On the middle meridian of zone 39, y is 39500000. Since y contains the zone
// number, only points projected in the same zone can be compared.
void CFence::GaussKruegerProject(const FencePoint* geo, int datum, FencePoint* result, int zone) {
    double a, e2, ep2;
    if (datum == 1) {
        a = 6378245, e2 = 0.006693421622966, ep2 = 0.006738525414683;
    } else if (datum == 2) {
        a = 6378140, e2 = 0.006694384999588, ep2 = 0.006739501819473;
    } else {
        a = 6378137, e2 = 0.0066943799013, ep2 = 0.00673949674227;
    }
    const double lon = geo->x, lat = geo->y;
    if (zone == 0) zone = ZoneOf(lon);
    const double B = Rad(lat);
    const double t = std::tan(B);
    const double cosB = std::cos(B), sinB = std::sin(B);
    const double eta2 = ep2 * cosB * cosB;
    const double N = a / std::sqrt(1 - e2 * sinB * sinB);
    const double m = Rad(lon - 3.0 * zone) * cosB;

    // Series terms for the length of the meridian from the equator to latitude B, which is X
    // below.
    const double m0 = a * (1 - e2);
    const double m2 = 1.5 * e2 * m0;
    const double m4 = 1.25 * e2 * m2;
    const double m6 = 7.0 / 6.0 * e2 * m4;
    const double m8 = 9.0 / 8.0 * e2 * m6;
    const double a0 = m0 + m2 / 2 + 3.0 / 8 * m4 + 5.0 / 16 * m6 + 35.0 / 128 * m8;
    const double a2 = m2 / 2 + m4 / 2 + 15.0 / 32 * m6 + 7.0 / 16 * m8;
    const double a4 = m4 / 8 + 3.0 / 16 * m6 + 7.0 / 32 * m8;
    const double a6 = m6 / 32 + m8 / 16;
    const double a8 = m8 / 128;
    const double X = a0 * B - a2 / 2 * std::sin(2 * B) + a4 / 4 * std::sin(4 * B) - a6 / 6 * std::sin(6 * B) +
                     a8 / 8 * std::sin(8 * B);
    const double t2 = t * t, t4 = t2 * t2, m2s = m * m;
    result->x = X + N * t * (m2s / 2 + (5 - t2 + 9 * eta2 + 4 * eta2 * eta2) * m2s * m2s / 24 +
                             (61 - 58 * t2 + t4) * m2s * m2s * m2s / 720);
    result->y = N * (m + (1 - t2 + eta2) * m2s * m / 6 +
                     (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2) * m2s * m2s * m / 120) +
                zone * 1000000.0 + 500000.0;
}

// The result is cleared before geo is read, so the two must be different vectors. Zone 0 would let
// each point choose its own zone.
void CFence::ProjectPoints(const std::vector<FencePoint>& geo, int datum, std::vector<FencePoint>& result, int zone) {
    result.clear();
    result.reserve(geo.size());
    for (const FencePoint& p : geo) {
        FencePoint q;
        GaussKruegerProject(&p, datum, &q, zone);
        result.push_back(q);
    }
}

void CFenceVertices::SetPoints(const std::vector<FencePoint>& geo) {
    vertices_.clear();
    if (geo.empty()) return;
    // the zone of the fence's middle longitude; every vertex and every tested
    // point is projected in it
    double lo = geo[0].x, hi = geo[0].x;
    for (const FencePoint& p : geo) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    zone_ = ZoneOf((lo + hi) / 2);
    ProjectPoints(geo, 0, vertices_, zone_);
    minX_ = maxX_ = vertices_[0].x;
    minY_ = maxY_ = vertices_[0].y;
    for (const FencePoint& v : vertices_) {
        minX_ = std::min(minX_, v.x), maxX_ = std::max(maxX_, v.x);
        minY_ = std::min(minY_, v.y), maxY_ = std::max(maxY_, v.y);
    }
}

// Counts the edges crossed by a ray from the point towards larger x; an odd count means inside. In
// the square (0,0), (10,0), (10,10), (0,10), the point (5,5) has only the edge at x = 10 ahead, so
// it is inside.
int CFencePolygon::IsInside(const FencePoint* geo) {
    const size_t n = vertices_.size();
    if (n == 0 || !geo) return 0;
    FencePoint p;
    GaussKruegerProject(geo, 0, &p, zone_);
    if (p.x > maxX_ || p.y < minY_ || p.y >= maxY_) return 0;  // no edge can count
    const double px = p.x, py = p.y;
    bool inside = false;
    for (size_t i = 0; i < n; ++i) {
        const FencePoint& a = vertices_[i];
        const FencePoint& b = vertices_[i + 1 == n ? 0 : i + 1];
        if (a.y == b.y) continue;
        // Each edge includes its lower end but not its upper one, so a ray through a vertex where
        // two edges meet going up counts once, not twice.
        if (!((a.y <= py && py < b.y) || (b.y <= py && py < a.y))) continue;
        if (px < a.x + (b.x - a.x) * (py - a.y) / (b.y - a.y)) inside = !inside;
    }
    return inside ? 1 : 0;
}

void CFenceCircle::SetCircle(double longitude, double latitude, double radius) {
    lon_ = longitude;
    lat_ = latitude;
    radius_ = radius;
}

int CFenceCircle::IsInside(const FencePoint* geo) {
    if (!geo) return 0;
    lastDistance_ = GetGpsDistance(geo->y, geo->x, lat_, lon_);
    // A point exactly at the radius is outside.
    return lastDistance_ < radius_ ? 1 : 0;
}

int CFenceLine::IsInside(const FencePoint* geo) {
    if (vertices_.size() < 2 || !geo) return 0;
    FencePoint p;
    GaussKruegerProject(geo, 0, &p, zone_);
    // The box is widened by width_ because the band reaches that far to either side of the line.
    if (p.x < minX_ - width_ || p.x > maxX_ + width_ || p.y < minY_ - width_ || p.y > maxY_ + width_) return 0;
    for (size_t i = 0; i + 1 < vertices_.size(); ++i) {
        const double d = PointSegmentDistance(vertices_[i], vertices_[i + 1], p);
        if (d >= 0 && d < width_) return 1;
    }
    return 0;
}

CFenceFactory& CFenceFactory::Instance() {
    static CFenceFactory factory;
    return factory;
}

CFence* CFenceFactory::CreateFence(int type) {
    CFence* f = nullptr;
    switch (type) {
    case CFence::kPolygon: f = polygons_.Alloc(); break;
    case CFence::kCircle: f = circles_.Alloc(); break;
    case CFence::kLine: f = lines_.Alloc(); break;
    default: return nullptr;
    }
    if (f) f->SetType(type);
    return f;
}

// The stored type selects both the cast and the pool, so it must still be the one CreateFence set.
void CFenceFactory::ReleaseFence(CFence* fence) {
    if (!fence) return;
    switch (fence->GetType()) {
    case CFence::kPolygon: polygons_.Free(static_cast<CFencePolygon*>(fence)); break;
    case CFence::kCircle: circles_.Free(static_cast<CFenceCircle*>(fence)); break;
    case CFence::kLine: lines_.Free(static_cast<CFenceLine*>(fence)); break;
    default: break;
    }
}

double GetGpsDistance(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = Rad(lat1), p2 = Rad(lat2), l1 = Rad(lon1), l2 = Rad(lon2);
    const double s1 = std::sin((p1 - p2) / 2), s2 = std::sin((l1 - l2) / 2);
    // Rounding can push the sum just above 1, where asin would give no number.
    const double h = std::min(1.0, s1 * s1 + std::cos(p1) * std::cos(p2) * s2 * s2);
    // The added half metre means that two equal positions measure 0.5, not 0.
    return 2 * std::asin(std::sqrt(h)) * 6378137.0 + 0.5;
}

// With a = (0,0) and b = (10,0), the point (13,4) lies beyond b: 185 > 25 + 100, so the result is
// the distance to b, 5. For (5,4) the triangle's area is 20, and 2 * 20 / 10 gives the height 4.
double PointSegmentDistance(const FencePoint& a, const FencePoint& b, const FencePoint& p) {
    constexpr double kTol = 0.00001;
    auto dist = [](const FencePoint& u, const FencePoint& v) { return std::hypot(u.x - v.x, u.y - v.y); };
    const double dB = dist(p, b);
    if (dB <= kTol) return 0;
    const double dA = dist(p, a);
    if (dA <= kTol) return 0;
    const double dAB = dist(a, b);
    if (dAB <= kTol) return dB;
    if (dA * dA + dAB * dAB < dB * dB) return dA;
    if (dA * dA > dB * dB + dAB * dAB) return dB;
    const double s = (dA + dB + dAB) / 2;
    // Points almost on the segment can make the product slightly negative, hence the floor of 0
    // before the root.
    const double area = std::sqrt(std::max(0.0, s * (s - dA) * (s - dB) * (s - dAB)));
    return 2 * area / dAB;
}

// Unpacks 32 bits from the lowest up: year since 2000 (6), month (4), day (5), hour (5), minute
// (6), second (6). A year field of 24 means 2024. Null gives 0.
int GPSTimeToTime(const _tagGPSTime* time) {
    if (!time) return 0;
    const uint32_t v = time->uiTime;
    SYSTEMTIME st{};
    st.wYear = uint16_t((v & 0x3F) + 2000);
    st.wMonth = uint16_t((v >> 6) & 0xF);
    st.wDay = uint16_t((v >> 10) & 0x1F);
    st.wHour = uint16_t((v >> 15) & 0x1F);
    st.wMinute = uint16_t((v >> 20) & 0x3F);
    st.wSecond = uint16_t(v >> 26);
    return int(SystemTimeToTime64(st));
}
