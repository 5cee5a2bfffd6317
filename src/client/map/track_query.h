#pragma once
// Folder map/: the map model without Qt (fences, tracks, regions, areas); ui/ the map pane and tracks; fences/ the fence dialogs.
//
// One vehicle's track query and the track it delivers.
//
// CTrackSearch wraps a track query of the platform client. Its callbacks run on the
// platform client's threads: they take pool records and fill them. Points are queued
// and the receiving window is told with one message while none is pending (it takes
// the whole queue), so a track of any length never floods the window's queue. Every
// record and message carries the generation of the query that made it; a stop
// empties the queue and starts a new generation, and the window drops whatever is
// not of the current one, so nothing of a stopped query lands in the next track.
//
// CTrackData is the receiving side (GUI thread): the point list in arrival order,
// the announced total, the rules' running state (plausible indices, distance mode),
// the side list of device records and the device choice of second-generation
// servers.
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "track_point.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "track_records.h"
#include "client/shell/obj_pool.h"
#include "foundation/helpers.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"


using TrackPool = CObjPool<_VehicleTrack_S>;


// The messages a query posts (lParam: the record, adopted by the handler).
struct TrackMsgRecord {
    uint32_t generation;
    int code;  // 1 failed, 3 finished
    int value;
};
struct TrackPointRecord {
    uint32_t generation = 0;
    _VehicleTrack_S* point = nullptr;  // a pool record, owned until taken
    TrackDevRecord dev{};
    std::shared_ptr<TrackPool> pool;
    TrackPointRecord() = default;
    TrackPointRecord(const TrackPointRecord&) = delete;
    TrackPointRecord& operator=(const TrackPointRecord&) = delete;
    ~TrackPointRecord() {
        if (point && pool) pool->Free(point);
    }
    _VehicleTrack_S* Take() {
        _VehicleTrack_S* p = point;
        point = nullptr;
        return p;
    }
};
struct TrackCountRecord {
    uint32_t generation;
    int total;
};

class CTrackSearch {
public:
    static constexpr port::UINT WM_TRACK_MSG = 0x1626, WM_TRACK_POINT = 0x1627, WM_TRACK_COUNT = 0x1628;
    static constexpr int kMaxTotal = trackwire::kMaxTotal;

    explicit CTrackSearch(std::shared_ptr<TrackPool> pool) : pool_(std::move(pool)) {}
    virtual ~CTrackSearch();
    CTrackSearch(const CTrackSearch&) = delete;
    CTrackSearch& operator=(const CTrackSearch&) = delete;

    void SetNotify(port::HWND window) { notify_ = window; }
    // The device text is the wire's narrow text (UTF-8 on second-generation servers,
    // else the ANSI code page), cut to the field.
    void SetParam(const std::string& devText, const SYSTEMTIME& begin, const SYSTEMTIME& end, int distance, int park,
                  int kind);
    int Open();
    // Starts the query with a new generation; 0 on success.
    int Start();
    void Stop();
    void Close();
    bool IsSearching() const { return searching_; }
    uint32_t Generation() const;
    // Second-generation servers: the per-device counts of the running query.
    std::map<std::string, int> DevCounts() const;
    // The window's side of the point notice: every queued point, oldest first.
    std::vector<std::unique_ptr<TrackPointRecord>> TakePoints();
    size_t QueuedPoints() const;

    // The callbacks' bodies (platform client threads; tests call them directly).
    void OnMsg(int code, int value);
    void OnData(const void* record);
    void OnCount(const void* record);
    void OnDevCount(const void* record);

private:
    static void MsgCB(int code, int value, void* user);
    static void DataCB(void* record, void* user);
    static void CountCB(intptr_t record, void* user);
    static void DevCountCB(intptr_t record, void* user);

    std::shared_ptr<TrackPool> pool_;
    port::HWND notify_ = 0;
    PLATLINK_HANDLE handle_ = 0;
    bool searching_ = false;
    std::string devText_;
    SYSTEMTIME begin_{}, end_{};
    int distance_ = 0, park_ = 0, kind_ = 1;
    mutable std::mutex lock_;
    uint32_t generation_ = 0;
    std::deque<std::unique_ptr<TrackPointRecord>> queued_;
    bool noticePending_ = false;
    std::map<std::string, int> devCounts_;
    bool v7_ = false;
};


// Turns a valid point's position into the map's datum.
class ITrackConverter {
public:
    virtual ~ITrackConverter() = default;
    // `v7`: a second-generation server (the point names its vehicle, not a device).
    virtual void Convert(_VehicleTrack_S& point, bool v7) const = 0;
};
// The common library's conversion keyed by the point's device (on a second-generation
// server the vehicle's main device).
const ITrackConverter& CommonTrackConverter();

class CTrackData {
public:
    // `converter` outlives the data.
    explicit CTrackData(const ITrackConverter& converter = CommonTrackConverter())
        : pool_(std::make_shared<TrackPool>(1024, 1 << 20)), converter_(converter) {}
    ~CTrackData() { Clear(); }

    TrackPool& Pool() { return *pool_; }
    const std::shared_ptr<TrackPool>& SharedPool() const { return pool_; }
    const std::vector<_VehicleTrack_S*>& Points() const { return points_; }
    std::vector<_VehicleTrack_S*>& Points() { return points_; }
    const std::vector<TrackDevRecord>& Side() const { return side_; }
    size_t Count() const { return points_.size(); }
    track::Rules& Rules() { return rules_; }
    const track::Rules& Rules() const { return rules_; }

    int total = 0;
    bool totalKnown = false;
    fleetbase::VehicleId vehicleId;  // the vehicle the track is of
    std::string cacheName;
    bool stoppedByUser = false;
    bool v7 = false;

    // A new query: the rules start again (distance mode included), nothing held.
    void BeginQuery();
    // Appends a received point and runs the rules on it.
    void AddPoint(_VehicleTrack_S* point, const TrackDevRecord& dev);
    // Every record back to the pool, indices -1, side list empty, device choice reset.
    void Clear();
    // Points held x 100 / total, or -1 without a known nonzero total.
    int Progress() const;
    bool Drawn(size_t index) { return !v7 || side_.empty() || choice_.Taken(side_, index); }
    TrackDeviceChoice& Choice() { return choice_; }
    // The count record's total and the device counts' sum (second generation).
    static int TotalOfCount(const void* record);

private:
    std::shared_ptr<TrackPool> pool_;
    const ITrackConverter& converter_;
    std::vector<_VehicleTrack_S*> points_;
    std::vector<TrackDevRecord> side_;
    track::Rules rules_;
    TrackDeviceChoice choice_;
};

// The cache file name of a span: "<vehicle> Y-MM-DD hh-mm-ss~Y-MM-DD hh-mm-ss.gps".
std::string TrackCacheName(const std::string& vehicle, const SYSTEMTIME& begin, const SYSTEMTIME& end);
// The distance interval of drop-list item `text` in whole metres for unit setting `unit`.
int TrackDistanceInterval(const std::string& text, int unit);
