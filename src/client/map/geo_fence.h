#pragma once
// Geo-fences: does a geographic point lie inside a polygon, a circle or a route
// line? Polygons and lines are compared in plane metres (Gauss-Krueger, 3-degree
// zones): the fence and every point tested against it are projected in the one
// zone of the fence, so fences that straddle a zone boundary stay whole. Fence
// objects come from pools through one factory; a released object is handed out
// again by the next request of its kind.
#include <cstdint>
#include <mutex>
#include <set>
#include <deque>
#include <vector>

#include "fleetbase/fleet/gps_records.h"

// A geographic point (longitude, latitude in degrees) or a projected one
// (northing, easting in metres, the easting with its zone prefix).
struct FencePoint {
    double x = 0;
    double y = 0;
};

class CObjBase {
public:
    virtual ~CObjBase() = default;
    virtual int OnAcquire() { return 1; }
    virtual int OnRelease() { return 1; }
};

class CFence : public CObjBase {
public:
    enum { kPolygon = 0, kCircle = 1, kLine = 2 };

    virtual void SetType(int type) { m_nType = type; }
    virtual int GetType() const { return m_nType; }
    // 1 when the geographic point is inside; the datum is not used.
    virtual int PointInFence(const FencePoint* geo, int datum);
    // Appends the points inside to `out` (not emptied first); the size of `out`.
    virtual int FilterPoints(const std::vector<FencePoint>& in, std::vector<FencePoint>& out, int datum);
    virtual int IsInside(const FencePoint* geo) = 0;

    // The 3-degree zone of a longitude (truncated toward zero, as the projection
    // has always numbered them).
    static int ZoneOf(double longitude);
    // Projects in the point's own zone (zone 0) or in the given one.
    static void GaussKruegerProject(const FencePoint* geo, int datum, FencePoint* result, int zone = 0);
    static void ProjectPoints(const std::vector<FencePoint>& geo, int datum, std::vector<FencePoint>& result,
                              int zone = 0);

protected:
    int m_nType = -1;
};

// Shared by polygons and route lines: the vertices projected in one zone.
class CFenceVertices : public CFence {
public:
    // Replaces the vertices (geographic, in order).
    void SetPoints(const std::vector<FencePoint>& geo);
    int Zone() const { return zone_; }
    const std::vector<FencePoint>& Vertices() const { return vertices_; }

protected:
    std::vector<FencePoint> vertices_;  // projected
    int zone_ = 0;
    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;  // bounds of the projected vertices
};

class CFencePolygon : public CFenceVertices {
public:
    int IsInside(const FencePoint* geo) override;
};

class CFenceCircle : public CFence {
public:
    void SetCircle(double longitude, double latitude, double radius);
    int IsInside(const FencePoint* geo) override;
    double LastDistance() const { return lastDistance_; }

private:
    double lon_ = 0, lat_ = 0, radius_ = 0, lastDistance_ = 0;
};

class CFenceLine : public CFenceVertices {
public:
    int IsInside(const FencePoint* geo) override;
    void SetWidth(double metres) { width_ = metres; }
    double Width() const { return width_; }

private:
    double width_ = 50.0;
};

// A pool of fence objects: it owns every object it made until it is destroyed.
template <typename T>
class CObjPoolEx {
public:
    CObjPoolEx() = default;
    ~CObjPoolEx() {
        std::lock_guard g(mu_);
        for (T* o : all_) delete o;
        all_.clear();
        free_.clear();
    }
    CObjPoolEx(const CObjPoolEx&) = delete;
    CObjPoolEx& operator=(const CObjPoolEx&) = delete;

    void Grow(unsigned n) {
        std::lock_guard g(mu_);
        GrowLocked(n);
    }
    T* Alloc() {
        T* o;
        {
            std::lock_guard g(mu_);
            if (free_.empty()) GrowLocked(1);
            o = free_.front();
            free_.pop_front();
        }
        if (o->OnAcquire()) return o;
        Free(o);
        return nullptr;
    }
    void Free(T* o) {
        if (!o) return;
        std::lock_guard g(mu_);
        if (!all_.count(o)) return;  // not one of ours
        free_.push_front(o);
        o->OnRelease();
    }
    size_t Created() const {
        std::lock_guard g(mu_);
        return count_;
    }

private:
    void GrowLocked(unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            T* o = new T();
            all_.insert(o);
            free_.push_back(o);
            ++count_;
        }
    }
    mutable std::mutex mu_;
    std::set<T*> all_;
    std::deque<T*> free_;
    size_t count_ = 0;
};

class CFenceFactory {
public:
    static CFenceFactory& Instance();
    // Type 0 polygon, 1 circle, 2 route line; null for any other.
    CFence* CreateFence(int type);
    void ReleaseFence(CFence* fence);

    CObjPoolEx<CFencePolygon>& Polygons() { return polygons_; }
    CObjPoolEx<CFenceCircle>& Circles() { return circles_; }
    CObjPoolEx<CFenceLine>& Lines() { return lines_; }

private:
    CObjPoolEx<CFencePolygon> polygons_;
    CObjPoolEx<CFenceCircle> circles_;
    CObjPoolEx<CFenceLine> lines_;
};

// The great-circle distance in metres (haversine on a 6378.137 km sphere, + 0.5 m).
double GetGpsDistance(double lat1, double lon1, double lat2, double lon2);
// The distance of point P from segment AB in the plane (tolerance 0.00001 m).
double PointSegmentDistance(const FencePoint& a, const FencePoint& b, const FencePoint& p);
// Seconds since 1970 of a packed local GPS time.
int GPSTimeToTime(const _tagGPSTime* time);
