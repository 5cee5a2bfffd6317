#pragma once
// The bookkeeping of the vehicles-in-fence searches, free of windows: the hit
// record of a track-in-fence query, a fence entry of the several-fences search,
// the fence a map object stands for, "inside now" over the fleet's last positions,
// and the rows of a search that walks several fences in turn.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "geo_fence.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/map/map_records.h"
#include "foundation/helpers.h"

// One hit of a track-in-fence query, as the platform client delivers it (60 bytes).
struct FenceHitRecord {
    int32_t nVehiID = 0;       // 0
    _tagGPSTime tmEntry;       // 4
    _tagGPSTime tmExit;        // 8: no exit when its year, month or day is 0
    int32_t nEntryLng = 0;     // 12: degrees x 1,000,000
    int32_t nEntryLat = 0;     // 16
    int32_t nExitLng = 0;      // 20
    int32_t nExitLat = 0;      // 24
    uint8_t reserved28[32] = {};  // 28
};
static_assert(sizeof(FenceHitRecord) == 60);
inline constexpr size_t kFenceHitSize = sizeof(FenceHitRecord);

// False when the exit time's year, month or day field is 0.
bool FenceHitHasExit(const FenceHitRecord& hit);
// Reads a record from the query's bytes (at least 28 are read; the rest is zero).
FenceHitRecord DecodeFenceHit(const void* data, size_t length);

// A fence of the several-fences search with its time window (704 bytes).
struct FenceTimeEntry {
    _tagGPSMapMarker marker;  // 0
    SYSTEMTIME begin;         // 672: a year of 0 means no window
    SYSTEMTIME end;           // 688
};
static_assert(sizeof(FenceTimeEntry) == 704);
inline bool HasTimeWindow(const FenceTimeEntry& e) { return e.begin.wYear != 0; }

// The numbers of a ","-separated coordinate list (empty pieces are left out).
std::vector<double> ParseCoordinateList(const char* list, size_t maxBytes);

// The fence a map object stands for, taken from the fence factory and given back
// when this goes. A circle (class 10) is its first point with the radius of the
// record; any other object is the polygon of its points (two points span their
// rectangle, three or more are used in order, fewer make an empty polygon).
class MarkerFence {
public:
    explicit MarkerFence(const _tagGPSMapMarker& marker);
    explicit MarkerFence(const std::vector<FencePoint>& polygon);
    ~MarkerFence();
    MarkerFence(const MarkerFence&) = delete;
    MarkerFence& operator=(const MarkerFence&) = delete;

    CFence* get() const { return fence_; }
    // Positions in degrees, in double precision.
    bool Contains(double lon, double lat) const;
    // The prefilter box in degrees (empty polygons: nothing passes).
    bool InBox(double lon, double lat) const {
        return lon >= minLon_ && lon <= maxLon_ && lat >= minLat_ && lat <= maxLat_;
    }

private:
    void SetPolygon(const std::vector<FencePoint>& pts);

    CFence* fence_ = nullptr;
    double minLon_ = 1, maxLon_ = -1, minLat_ = 1, maxLat_ = -1;
};

// The polygon's points of a map object by the two-point rectangle rule.
std::vector<FencePoint> MarkerPolygonPoints(const _tagGPSMapMarker& marker);

struct VehiclePosition {
    uint32_t key = 0;  // the caller's (a vehicle handle)
    double lon = 0, lat = 0;
};
// The keys of the positions inside the object's fence, in input order.
std::vector<uint32_t> VehiclesInsideFence(const _tagGPSMapMarker& fence, const std::vector<VehiclePosition>& positions);
// The same for a polygon of geographic points (the "inside now" path of every fence
// that is not a circle).
std::vector<uint32_t> VehiclesInsidePolygon(const std::vector<FencePoint>& polygon,
                                            const std::vector<VehiclePosition>& positions);

// The rows of a search over several fences in turn: a vehicle's rows stay together;
// after the last fence only the vehicles found by it keep their rows.
class CFenceMultiSearch {
public:
    struct Row {
        fleetbase::VehicleId vehicleId;
        int fenceRow = 0;  // the fence list row the hit belongs to
        FenceHitRecord hit;
    };
    enum class Step { kNextFence, kFinished };

    // Starts over with the fence rows to search, in order.
    void Begin(std::vector<int> order);
    bool Running() const { return running_; }
    // The fence row being searched, -1 when none.
    int CurrentFence() const;
    size_t Position() const { return pos_; }
    const std::vector<int>& Order() const { return order_; }

    // A hit of the fence being searched: the vehicle joins the hit set and the row
    // goes right after the vehicle's last row (or at the end). The row's index.
    size_t AddHit(const FenceHitRecord& hit);
    // The query of the current fence finished. With a fence left and vehicles found,
    // `next` gets the vehicles of the hit set (which is emptied) and the answer is
    // kNextFence. After the last fence, or when the fence found nobody (nobody can
    // pass the fences still to come), the search finishes: the rows of vehicles not
    // in the hit set go, and the answer is kFinished.
    Step OnQueryFinished(std::vector<fleetbase::VehicleId>* next);
    // Stopped early (by the operator, a failure or a fence without a window): every
    // row stays.
    void Stop() { running_ = false; }

    const std::vector<Row>& Rows() const { return rows_; }
    const std::set<fleetbase::VehicleId>& HitSet() const { return hits_; }
    void Clear();

private:
    void Finish();

    std::vector<int> order_;
    size_t pos_ = 0;
    std::set<fleetbase::VehicleId> hits_;
    std::vector<Row> rows_;
    bool running_ = false;
};
