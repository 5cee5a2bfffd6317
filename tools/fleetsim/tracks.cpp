/*
 * Turns a track query into a list of (kind, bytes) records: the request's text selects a device,
 * its two times bound the track, and the points are generated by formula from the current
 * TrackShape. The sender is then expected to pass each record's kind to BeforeSend with the
 * returned plan, which applies the pause and the planned break. Map configurations are kept per
 * user in memory; one mutex guards both them and the shape.
 */
#include "tracks.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "sim_util.h"

namespace fleetsim::map2 {

namespace {

std::mutex g_lock;
TrackShape g_shape;
std::map<std::string, std::vector<uint8_t>> g_configs;

// A 16-byte query time (year, month, day of week, day, hour, minute, second, ms).
time_t QueryTime(const uint8_t* p) {
    std::tm t{};
    // tm counts years from 1900 and months from 0. Day of week (offset 4) and milliseconds (offset
    // 14) are skipped. timegm reads the fields as UTC, matching gmtime_r in Packed, so clock times
    // come back unshifted.
    t.tm_year = GetU16(p) - 1900;
    t.tm_mon = GetU16(p + 2) - 1;
    t.tm_mday = GetU16(p + 6);
    t.tm_hour = GetU16(p + 8);
    t.tm_min = GetU16(p + 10);
    t.tm_sec = GetU16(p + 12);
    return timegm(&t);
}

uint32_t Packed(time_t when) {
    std::tm t{};
    gmtime_r(&when, &t);
    // From bit 0 up: year since 2000 (6 bits), month (4), day (5), hour (5), minute (6), second
    // (6). 2024-03-05 01:02:03 packs to 203461848.
    return (uint32_t(t.tm_year + 1900 - 2000) & 0x3F) | (uint32_t(t.tm_mon + 1) & 0x0F) << 6 |
           (uint32_t(t.tm_mday) & 0x1F) << 10 | (uint32_t(t.tm_hour) & 0x1F) << 15 | (uint32_t(t.tm_min) & 0x3F) << 20 |
           (uint32_t(t.tm_sec) & 0x3F) << 26;
}

}  // namespace

void SetTrackShape(const TrackShape& shape) {
    std::lock_guard g(g_lock);
    g_shape = shape;
}

TrackShape GetTrackShape() {
    std::lock_guard g(g_lock);
    return g_shape;
}

TrackPlan BuildTrackAnswer(const Fleet& fleet, const std::vector<uint8_t>& req, bool secondGeneration,
                           std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& out) {
    // One copy for the whole answer, so a SetTrackShape call meanwhile cannot mix two shapes in
    // one track.
    const TrackShape shape = GetTrackShape();
    const std::string text = req.size() >= 32 ? Text(req.data(), 32) : std::string();
    // The request names a device, or (second generation) a vehicle by its name or identity.
    const Device* dev = fleet.FindDevice(text);
    std::string vehicleText = text;
    // A named device is traced to its vehicle for the identity in the points. A matched vehicle
    // supplies its first device; one without devices is never matched.
    for (const auto& v : fleet.vehicles) {
        if (dev) {
            for (const auto& d : v.devices)
                if (&d == dev || d.idno == dev->idno) vehicleText = v.idno;
        } else if (!v.devices.empty() && (v.name == text || v.idno == text)) {
            dev = &v.devices.front();
            vehicleText = v.idno;
        }
    }
    int points = dev ? (shape.points >= 0 ? shape.points : fleet.trackPoints) : 0;
    time_t begin = req.size() >= 64 ? QueryTime(&req[32]) : 0, end = req.size() >= 64 ? QueryTime(&req[48]) : 0;
    // Also covers a request under 64 bytes, where both times are 0.
    if (end <= begin) points = 0;
    if (secondGeneration) {
        // A 4-byte entry count, then one 48-byte entry if the device was found: identity at 4, the
        // value 1 at 36, points at 40.
        std::vector<uint8_t> r(4 + (dev ? 48 : 0), 0);
        PutU32(r.data(), dev ? 1 : 0);
        if (dev) {
            PutText(&r[4], 31, dev->idno);
            PutU32(&r[4 + 32], 1);
            PutU32(&r[4 + 36], uint32_t(points));
        }
        out.push_back({28, std::move(r)});
    }
    std::vector<uint8_t> count(12, 0);
    PutU32(count.data(), uint32_t(points));
    out.push_back({19, std::move(count)});
    // An unknown device still gets its zero counts; the default plan neither fails nor pauses.
    if (!dev) return {};
    const bool zeroOdo = shape.firstOdometerZero >= 0 ? shape.firstOdometerZero == 1
                                                      : (!dev->idno.empty() && (dev->idno.back() - '0') % 2 == 1);
    // Divides by the gaps, not the points, so the last point falls on the end time: 5 points over
    // 3600 s are 900 s apart.
    const double step = points > 1 ? double(end - begin) / double(points - 1) : 0.0;
    int32_t lng = dev->lng, lat = dev->lat;
    uint32_t odometer = zeroOdo ? 0 : 100000;
    for (int i = 0; i < points; ++i) {
        std::vector<uint8_t> r(160, 0);
        PutU32(r.data(), uint32_t(i));
        PutText(&r[4], 31, vehicleText);
        PutText(&r[36], 31, dev->idno);
        uint8_t* gps = &r[72];
        const uint32_t packed = Packed(begin + time_t(step * i));
        // about 35 m a point, north and back in legs of 250 points (10 km), with a
        // little east-west sway: a day's track stays round the device's own place
        const int32_t step = 300 + (i % 7) * 20;
        lat += (i / 250) % 2 ? -step : step;
        lng += (i / 500) % 2 ? 40 : -40;
        if (!zeroOdo) odometer += 30;
        // With invalidEvery 10, points 7, 8, 9, 17, 18, 19 and so on are invalid.
        const bool invalid = shape.invalidEvery > 0 && i % shape.invalidEvery >= shape.invalidEvery - 3;
        // One point in the middle of each group: parkingEvery 100 parks points 50, 150, 250.
        const bool parked = shape.parkingEvery > 0 && i % shape.parkingEvery == shape.parkingEvery / 2;
        const bool jump = i == shape.jumpAt;
        uint32_t speed = parked ? 0 : 300 + uint32_t(i % 50) * 10;  // 0.1 km/h
        // Speed peaks at 790 and so fits the low 14 bits; the level above it falls from 5000 to
        // 1001, then starts over.
        if (shape.fuel) speed |= uint32_t(5000 - (i % 4000)) << 14;
        PutU32(gps, packed);
        PutU32(gps + 4, speed);
        PutU32(gps + 8, odometer);
        PutU32(gps + 12, uint32_t(90 + i % 180));
        PutU32(gps + 16, (invalid ? 0u : 1u) | (parked ? 1u << 13 : 0u));
        // The offset goes into this record only; lng is unchanged, so the next point is back on
        // the route.
        PutU32(gps + 40, uint32_t(lng + (jump ? 50000 : 0)));
        PutU32(gps + 44, uint32_t(lat));
        if (parked) PutU32(gps + 52, 600);
        PutU32(&r[144], packed);
        out.push_back({6, std::move(r)});
    }
    return TrackPlan{shape.failAfter, shape.pacingUs, 0};
}

bool BeforeSend(TrackPlan& plan, uint32_t kind) {
    if (kind != 6) return true;
    // Only points count: failAfter 3 lets three through and stops at the fourth.
    if (plan.failAfter >= 0 && plan.sent >= plan.failAfter) return false;
    ++plan.sent;
    if (plan.pacingUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(plan.pacingUs));
    return true;
}

void SaveMapConfig(const std::string& user, const uint8_t* config) {
    std::lock_guard g(g_lock);
    // The caller must supply 144 readable bytes; a later save replaces the earlier one.
    g_configs[user].assign(config, config + 144);
}

bool LoadMapConfig(const std::string& user, uint8_t* config) {
    std::lock_guard g(g_lock);
    auto it = g_configs.find(user);
    // config is left untouched when the user has nothing saved.
    if (it == g_configs.end()) return false;
    std::memcpy(config, it->second.data(), 144);
    return true;
}

void ClearMapConfigs() {
    std::lock_guard g(g_lock);
    g_configs.clear();
}

}  // namespace fleetsim::map2
