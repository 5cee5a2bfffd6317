/*
 * Runs one vehicle's track query and builds the track from its answers. The platform client's
 * callbacks copy raw records into owned ones stamped with a generation; points go through a locked
 * queue with a single notice, while messages and counts are posted directly. CTrackData::AddPoint
 * is the receiving end, where a position is converted and the track rules are applied. SetParam
 * has to come before Start, and lock_ guards the queue, the generation and the device counts.
 */
#include "track_query.h"

#include <cstdio>
#include <cstring>

#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/bytes.h"

// ---- CTrackSearch ----

CTrackSearch::~CTrackSearch() { Close(); }

void CTrackSearch::SetParam(const std::string& devText, const SYSTEMTIME& begin, const SYSTEMTIME& end, int distance,
                            int park, int kind) {
    devText_ = devText.substr(0, 259);
    begin_ = begin;
    end_ = end;
    distance_ = distance;
    park_ = park;
    kind_ = kind;
}

int CTrackSearch::Open() {
    if (handle_) return 0;
    if (PLATLINK_VTOpenVehiTrack(&handle_) != 0) {
        handle_ = 0;
        return 1;
    }
    PLATLINK_VTSetVTrackMsgCB(handle_, this, &CTrackSearch::MsgCB);
    PLATLINK_VTSetVTrackDataCB(handle_, this, &CTrackSearch::DataCB);
    PLATLINK_VTSetVTrackCountCB(handle_, this, &CTrackSearch::CountCB);
    if (COMMONSVRVER_IsSvrVerV7()) PLATLINK_VTSetVTrackDevCountCB(handle_, this, &CTrackSearch::DevCountCB);
    return 0;
}

int CTrackSearch::Start() {
    // A query that ended by itself still holds its worker: stop it before the next.
    if (handle_) PLATLINK_VTStopVehiTrack(handle_);
    {
        // The generation changes after the old query is stopped and before the new one starts, so
        // what the new query delivers carries the new number. v7_ is written under the lock
        // because OnData reads it from a callback.
        std::lock_guard g(lock_);
        ++generation_;
        devCounts_.clear();
        v7_ = COMMONSVRVER_IsSvrVerV7() != 0;
    }
    if (Open() != 0) return 1;
    searching_ = true;
    PLATLINK_QueryTime b, e;
    static_assert(sizeof b == sizeof begin_);
    // The two time types are separate declarations with the same layout; the copy depends on their
    // fields staying in the same order.
    std::memcpy(&b, &begin_, sizeof b);
    std::memcpy(&e, &end_, sizeof e);
    return PLATLINK_VTStartVehiTrack(handle_, devText_.c_str(), &b, &e, unsigned(kind_), unsigned(distance_),
                                     unsigned(park_));
}

void CTrackSearch::Stop() {
    if (handle_) PLATLINK_VTStopVehiTrack(handle_);
    searching_ = false;
    // Declared before the guard, so it is destroyed after the lock is released and the records
    // return to the pool without holding up a callback. noticePending_ is left alone: a notice
    // already posted still arrives, and TakePoints clears the flag then.
    std::deque<std::unique_ptr<TrackPointRecord>> drop;
    std::lock_guard g(lock_);
    ++generation_;  // whatever the stopped query still posts is stale
    drop.swap(queued_);
}

std::vector<std::unique_ptr<TrackPointRecord>> CTrackSearch::TakePoints() {
    std::lock_guard g(lock_);
    // Cleared under the same lock that empties the queue. A point queued right afterwards finds no
    // notice pending and posts a new one, so it is not left waiting.
    noticePending_ = false;
    std::vector<std::unique_ptr<TrackPointRecord>> out;
    out.reserve(queued_.size());
    for (auto& r : queued_) out.push_back(std::move(r));
    queued_.clear();
    return out;
}

size_t CTrackSearch::QueuedPoints() const {
    std::lock_guard g(lock_);
    return queued_.size();
}

void CTrackSearch::Close() {
    if (handle_) PLATLINK_VTCloseVehiTrack(handle_);
    handle_ = 0;
    searching_ = false;
}

uint32_t CTrackSearch::Generation() const {
    std::lock_guard g(lock_);
    return generation_;
}

std::map<std::string, int> CTrackSearch::DevCounts() const {
    std::lock_guard g(lock_);
    return devCounts_;
}

void CTrackSearch::MsgCB(int code, int value, void* user) {
    if (auto* self = static_cast<CTrackSearch*>(user)) self->OnMsg(code, value);
}
void CTrackSearch::DataCB(void* record, void* user) {
    if (auto* self = static_cast<CTrackSearch*>(user)) self->OnData(record);
}
void CTrackSearch::CountCB(intptr_t record, void* user) {
    if (auto* self = static_cast<CTrackSearch*>(user)) self->OnCount(reinterpret_cast<const void*>(record));
}
void CTrackSearch::DevCountCB(intptr_t record, void* user) {
    if (auto* self = static_cast<CTrackSearch*>(user)) self->OnDevCount(reinterpret_cast<const void*>(record));
}

void CTrackSearch::OnMsg(int code, int value) {
    port::PostRecord(notify_, WM_TRACK_MSG, port::WPARAM(code),
                     std::make_unique<TrackMsgRecord>(TrackMsgRecord{Generation(), code, value}));
}

void CTrackSearch::OnCount(const void* record) {
    if (!record) return;
    const int total = CTrackData::TotalOfCount(record);
    port::PostRecord(notify_, WM_TRACK_COUNT, port::WPARAM(total),
                     std::make_unique<TrackCountRecord>(TrackCountRecord{Generation(), total}));
}

void CTrackSearch::OnDevCount(const void* record) {
    if (!record) return;
    std::map<std::string, int> counts;
    int total = 0;
    // Parsed into a local map without the lock. A record with an entry count out of range leaves
    // the previous counts in place and posts nothing.
    if (!trackwire::ReadDevCounts(static_cast<const uint8_t*>(record), counts, total)) return;
    uint32_t gen;
    {
        std::lock_guard g(lock_);
        devCounts_ = std::move(counts);
        gen = generation_;
    }
    port::PostRecord(notify_, WM_TRACK_COUNT, port::WPARAM(total),
                     std::make_unique<TrackCountRecord>(TrackCountRecord{gen, total}));
}

void CTrackSearch::OnData(const void* record) {
    if (!record) return;
    const auto* p = static_cast<const uint8_t*>(record);
    {
        std::lock_guard g(lock_);
        // On a second-generation server, points of devices missing from the counts are dropped
        // before a pool record is taken. While no counts are held, every device passes.
        if (v7_ && !devCounts_.empty() && !devCounts_.count(trackwire::PointDevice(p))) return;
    }
    auto rec = std::make_unique<TrackPointRecord>();
    rec->pool = pool_;
    _VehicleTrack_S* point = pool_->Alloc();
    *point = _VehicleTrack_S{};
    rec->point = point;
    trackwire::ReadPoint(p, *point, rec->dev);
    bool notify = false;
    {
        std::lock_guard g(lock_);
        rec->generation = generation_;
        queued_.push_back(std::move(rec));
        if (!noticePending_) notify = noticePending_ = true;
    }
    // Posted outside the lock. When the post fails, the flag goes back so that the next point
    // tries again; the points already queued stay.
    if (notify && !port::PostMessage(notify_, WM_TRACK_POINT, 0, 0)) {
        std::lock_guard g(lock_);
        noticePending_ = false;
    }
}

// ---- CTrackData ----

int CTrackData::TotalOfCount(const void* record) {
    return trackwire::CountTotal(static_cast<const uint8_t*>(record));
}

namespace {
class CommonConverter final : public ITrackConverter {
public:
    void Convert(_VehicleTrack_S& point, bool v7) const override {
        // The point's own vehicle text is the key unless both lookups below succeed. devKey is
        // declared outside the branch because key points into its buffer until the conversion is
        // done.
        const char* key = point.szVehiIDNO;
        std::string devKey;
        if (v7) {
            if (FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(point.szVehiIDNO)) {
                if (const char* d = COMMONDEV_GetDevIDNOForChar(COMMONVEHICLE_GetDevInfo(vehicle, 6))) {
                    devKey = d;
                    key = devKey.c_str();
                }
            }
        }
        COMMONGPSCONVERT_GPSConvert(key, &point.Gps);
    }
};
}  // namespace

const ITrackConverter& CommonTrackConverter() {
    static const CommonConverter converter;
    return converter;
}

void CTrackData::BeginQuery() {
    Clear();
    // Clear resets only the plausible indices, so without this line distanceMode would carry over
    // from the previous track.
    rules_ = track::Rules{};
    total = 0;
    totalKnown = false;
    stoppedByUser = false;
}

void CTrackData::AddPoint(_VehicleTrack_S* point, const TrackDevRecord& dev) {
    // Both lists grow together, so one index names the same record in each. The position is
    // converted before the rules run, which means distance mode measures between converted
    // positions. The list owns the point from here until Clear frees it.
    side_.push_back(dev);
    points_.push_back(point);
    if (IsValidGPS(point->Gps)) converter_.Convert(*point, v7);
    rules_.Apply(points_, points_.size() - 1, track::Rules::kQuery);
}

void CTrackData::Clear() {
    for (_VehicleTrack_S* p : points_) pool_->Free(p);
    points_.clear();
    side_.clear();
    rules_.firstPlausible = -1;
    rules_.lastPlausible = -1;
    choice_.Reset();
}

int CTrackData::Progress() const {
    if (!totalKnown || total <= 0) return -1;
    // 250 points of 1000 give 25; more points than announced give more than 100.
    return int(int64_t(points_.size()) * 100 / total);
}

// ---- names and intervals ----

std::string TrackCacheName(const std::string& vehicle, const SYSTEMTIME& b, const SYSTEMTIME& e) {
    char buf[160];
    std::snprintf(buf, sizeof buf, " %d-%02d-%02d %02d-%02d-%02d~%d-%02d-%02d %02d-%02d-%02d.gps", b.wYear, b.wMonth,
                  b.wDay, b.wHour, b.wMinute, b.wSecond, e.wYear, e.wMonth, e.wDay, e.wHour, e.wMinute, e.wSecond);
    return vehicle + buf;
}

int TrackDistanceInterval(const std::string& text, int unit) {
    const double factor = unit == 1 ? 1.6093 : unit == 2 ? 1.852 : 1.0;
    // The factor leads to kilometres and the 1000 to metres, and the cast drops the fraction:
    // "0.5" gives 500 for unit 0 and 804 (from 804.65) for unit 1. A text without a number gives
    // 0.
    return int(std::strtod(text.c_str(), nullptr) * factor * 1000.0);
}
