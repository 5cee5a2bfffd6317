/*
 * Computes which vehicles are in a fence and keeps map markers, device bindings and forced
 * failures. A fence arrives as two comma-separated lists that are parsed into corner points; the
 * track query samples each requested vehicle's circular route against it, while the query for the
 * present tests fixed device positions. Requests and records are raw bytes read and written at
 * fixed offsets, so lengths are checked before access. Markers and faults are guarded by lock_,
 * but the binding store belongs to the caller, who must guard it.
 */
#include "fences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sim_util.h"

namespace fleetsim {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Blank pieces are dropped and text that is no number reads as 0: "1, ,2," gives 1 and 2.
std::vector<double> Numbers(const std::string& list) {
    std::vector<double> out;
    size_t at = 0;
    while (at < list.size()) {
        size_t c = list.find(',', at);
        if (c == std::string::npos) c = list.size();
        const std::string piece = list.substr(at, c - at);
        if (piece.find_first_not_of(' ') != std::string::npos) out.push_back(std::strtod(piece.c_str(), nullptr));
        at = c + 1;
    }
    return out;
}

const Vehicle* FindVehicle(const Fleet& fleet, int id) {
    for (const auto& v : fleet.vehicles)
        if (v.id == id) return &v;
    return nullptr;
}

// SYSTEMTIME fields (little-endian uint16) as calendar seconds, the time zone left out.
int64_t Seconds(const uint8_t* st) {
    tm t{};
    t.tm_year = GetU16(st) - 1900;
    t.tm_mon = GetU16(st + 2) - 1;
    // Bytes 4 and 5 of a SYSTEMTIME are the weekday, which is skipped because timegm does not need
    // it.
    t.tm_mday = GetU16(st + 6);
    t.tm_hour = GetU16(st + 8);
    t.tm_min = GetU16(st + 10);
    t.tm_sec = GetU16(st + 12);
    return int64_t(timegm(&t));
}

// Fields from the lowest bit up are year since 2000 (6 bits), month (4), day (5), hour (5), minute
// (6) and second (6). Hour 6, for example, adds 6 * 32768 = 196608. Seconds are in the top bits,
// so packed times cannot be ordered by comparing the numbers.
uint32_t Pack(int64_t seconds) {
    const time_t s = time_t(seconds);
    tm t{};
    gmtime_r(&s, &t);
    return (uint32_t(t.tm_year + 1900 - 2000) & 0x3F) | uint32_t(t.tm_mon + 1) << 6 | uint32_t(t.tm_mday) << 10 |
           uint32_t(t.tm_hour) << 15 | uint32_t(t.tm_min) << 20 | uint32_t(t.tm_sec) << 26;
}

}  // namespace

RoutePoint RoutePosition(const Vehicle& v, int secondOfDay) {
    if (v.devices.empty()) return {};
    const double lon0 = v.devices[0].lng / 1e6, lat0 = v.devices[0].lat / 1e6;
    // The double remainder folds negative seconds into the hour as well: -1 becomes 3599. At 900 s
    // the angle is a quarter turn, which puts the vehicle one radius north of its start and at its
    // easternmost point.
    const double a = 2 * kPi * double(((secondOfDay % 3600) + 3600) % 3600) / 3600.0;
    // A degree of longitude shrinks with latitude, so the east-west swing is widened: at 60
    // degrees the cosine is 0.5 and the swing 0.04. The floor of 0.01 keeps the division bounded
    // near the poles.
    const double c = std::max(0.01, std::cos(lat0 * kPi / 180));
    return {lon0 + kRouteRadius * std::sin(a) / c, lat0 + kRouteRadius - kRouteRadius * std::cos(a)};
}

bool SimPointInFence(const std::string& lons, const std::string& lats, double lon, double lat) {
    const auto xs = Numbers(lons), ys = Numbers(lats);
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 2)
        return lon >= std::min(xs[0], xs[1]) && lon <= std::max(xs[0], xs[1]) && lat >= std::min(ys[0], ys[1]) &&
               lat <= std::max(ys[0], ys[1]);
    if (n < 3) return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        // Counts edges crossing the point's latitude to its east. Comparing both ends with the
        // same strict test counts a shared corner once and skips level edges, which would divide
        // by zero. In the square 0,4,4,0 / 0,0,4,4 the point (2, 1) has only the edge at 4 to its
        // east: one crossing, inside.
        if ((ys[i] > lat) != (ys[j] > lat) && lon < xs[i] + (xs[j] - xs[i]) * (lat - ys[i]) / (ys[j] - ys[i]))
            inside = !inside;
    }
    return inside;
}

void SimMap3::SetFaults(const Map3Faults& f) {
    std::lock_guard g(lock_);
    faults_ = f;
}

Map3Faults SimMap3::faults() const {
    std::lock_guard g(lock_);
    return faults_;
}

std::vector<std::vector<uint8_t>> SimMap3::TrackInFence(const std::vector<uint8_t>& req) const {
    std::vector<std::vector<uint8_t>> out;
    if (req.size() < 592) return out;
    // A count larger than the body is harmless: the loop stops at the last id that is fully
    // present.
    const uint64_t count = GetU32(req.data());
    const int64_t begin = Seconds(&req[4]), end = Seconds(&req[20]);
    const std::string lons = Text(&req[48], 256), lats = Text(&req[304], 256);
    // A visit that fits between two samples 30 s apart is not seen. The cap ends a vehicle's
    // search after 200000 * 30 = 6000000 s, about 69 days.
    constexpr int64_t kStep = 30, kMaxSamples = 200000;
    for (uint64_t i = 0; i < count && 592 + 4 * (i + 1) <= req.size(); ++i) {
        const int id = int(GetU32(&req[592 + 4 * i]));
        const Vehicle* v = FindVehicle(fleet_, id);
        if (!v || v->devices.empty() || end <= begin) continue;
        bool in = false;
        std::vector<uint8_t> hit;
        int64_t samples = 0;
        for (int64_t t = begin; t <= end && samples < kMaxSamples; t += kStep, ++samples) {
            const RoutePoint p = RoutePosition(*v, int(t % 86400));
            const bool now = SimPointInFence(lons, lats, p.lon, p.lat);
            if (now && !in) {
                // Exit time and position stay zero until a sample falls outside again. A vehicle
                // already inside at the first sample gets the query's begin as its entry.
                hit.assign(kFenceHitRec, 0);
                PutU32(hit.data(), uint32_t(id));
                PutU32(&hit[4], Pack(t));
                PutU32(&hit[12], uint32_t(int32_t(std::lround(p.lon * 1e6))));
                PutU32(&hit[16], uint32_t(int32_t(std::lround(p.lat * 1e6))));
            } else if (!now && in) {
                PutU32(&hit[8], Pack(t));
                PutU32(&hit[20], uint32_t(int32_t(std::lround(p.lon * 1e6))));
                PutU32(&hit[24], uint32_t(int32_t(std::lround(p.lat * 1e6))));
                out.push_back(hit);
            }
            in = now;
        }
        if (in) out.push_back(hit);  // still inside at the end: no exit
    }
    return out;
}

std::vector<int> SimMap3::InsideNow(const std::string& lons, const std::string& lats) const {
    std::vector<int> ids;
    for (const auto& v : fleet_.vehicles)
        if (!v.devices.empty() && SimPointInFence(lons, lats, v.devices[0].lng / 1e6, v.devices[0].lat / 1e6))
            ids.push_back(v.id);
    return ids;
}

std::pair<uint8_t, int> SimMap3::SaveMarker(const uint8_t* record, size_t length) {
    // an object without a name is refused
    if (!record || length < 672 || record[20] == 0) return {1, 0};
    std::vector<uint8_t> r(record, record + 672);
    // The edit flag belongs to the request, so it is cleared in the stored copy.
    r[642] = 0;
    const int id = int(GetU32(record));
    std::lock_guard g(lock_);
    // A change stores the record even when its id is not yet known here; a change with id 0 or
    // below is treated as an add.
    if (record[642] != 0 && id > 0) {  // a change keeps the object's id
        markers_[id] = std::move(r);
        return {0, id};
    }
    // Incremented before use, so the first new marker gets 7001.
    const int newId = ++nextMarkerId_;
    PutU32(r.data(), uint32_t(newId));
    markers_[newId] = std::move(r);
    return {0, newId};
}

uint8_t SimMap3::DeleteMarker(int id) {
    std::lock_guard g(lock_);
    markers_.erase(id);  // deleting twice is no error
    return 0;
}

std::vector<std::vector<uint8_t>> SimMap3::Markers() const {
    std::lock_guard g(lock_);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& [id, r] : markers_) out.push_back(r);
    return out;
}

int SimMap3::FetchCode(const std::string& idno, int code) const {
    std::lock_guard g(lock_);
    auto it = faults_.fetchErrors.find(idno);
    return it != faults_.fetchErrors.end() ? it->second : code;
}

// The body is one 604-byte record, a device count, then 32-byte identities. A body too short for
// the count is ignored, repeated identities count once, and an empty list falls back to the device
// named in the record itself.
void SimMap3::SaveBinding(const std::vector<uint8_t>& req, std::vector<std::vector<uint8_t>>& store,
                          int& nextId) const {
    constexpr size_t kRec = 604;
    if (req.size() < kRec + 4) return;
    const uint64_t n = GetU32(&req[kRec]);
    std::vector<std::string> devs;
    for (uint64_t i = 0; i < n && kRec + 4 + 32 * (i + 1) <= req.size(); ++i) {
        const std::string dev = Text(&req[kRec + 4 + 32 * i], 32);
        if (std::find(devs.begin(), devs.end(), dev) == devs.end()) devs.push_back(dev);
    }
    const std::string own = Text(&req[4], 32);
    if (devs.empty() && !own.empty()) devs.push_back(own);
    const uint32_t id = GetU32(req.data());
    for (const auto& dev : devs) {
        std::vector<uint8_t> r(req.begin(), req.begin() + kRec);
        std::memset(&r[4], 0, 32);
        std::memcpy(&r[4], dev.data(), std::min<size_t>(dev.size(), 31));
        // Only id and device together make a match. If id 12 is saved for A and B but only A holds
        // it, A's record is replaced under 12 and B gets a new id; a request with id 0 adds a
        // record for each device.
        auto same = std::find_if(store.begin(), store.end(), [&](const auto& s) {
            return id != 0 && GetU32(s.data()) == id && Text(&s[4], 32) == dev;
        });
        if (same != store.end()) {
            *same = std::move(r);
            continue;
        }
        PutU32(r.data(), uint32_t(++nextId));
        store.push_back(std::move(r));
    }
}

}  // namespace fleetsim
