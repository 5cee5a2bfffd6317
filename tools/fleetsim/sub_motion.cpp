/*
 * Drives each device of a fleet round a small circle and encodes its current state and alarms as
 * fixed-layout records. The constructor lays out the circles, Advance moves them on, and
 * BuildState computes the position from the angle reached. An index counts the devices first and
 * then the aliases, which are vehicle identities that no device of the vehicle bears. BuildAlarm
 * starts from a state record, so both kinds of record place a device alike.
 */
#include "sub_motion.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "sim_alarms.h"
#include "sim_util.h"

namespace fleetsim {

// Local time in one word, from the low bits up: year since 2000 (6 bits), month (4), day (5), hour
// (5), minute (6), second (6). 2024-05-01 08:30:00 gives 24 + 320 + 1024 + 262144 + 31457280 =
// 31720792.
uint32_t PackGpsTime() {
    const time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    const uint32_t year = uint32_t(t.tm_year + 1900 - 2000) & 0x3F;
    return year | uint32_t(t.tm_mon + 1) << 6 | uint32_t(t.tm_mday) << 10 | uint32_t(t.tm_hour) << 15 |
           uint32_t(t.tm_min) << 20 | uint32_t(t.tm_sec) << 26;
}

FleetMotion::FleetMotion(const Fleet& fleet, uint32_t seed) : rng_(seed) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    size_t n = 0;
    for (const auto& v : fleet.vehicles) n += v.devices.size();
    devices_.reserve(n);
    for (const auto& v : fleet.vehicles) {
        for (const auto& d : v.devices) {
            MovingDevice m;
            m.idno = d.idno;
            // a small loop through the device's own position, so that the vehicle drives
            // where the fleet put it (on land); one without a position gets one on land
            m.radius = 0.003 + u(rng_) * 0.007;
            m.angle = u(rng_) * 6.283185307;
            double lat = d.lat / 1e6, lon = d.lng / 1e6;
            if (d.lat == 0 && d.lng == 0) {
                lat = kLandLat + u(rng_) * kLandLatSpan;
                lon = kLandLon + u(rng_) * kLandLonSpan;
            }
            // The centre is worked back from the starting angle, so the first state built reports
            // the device's own position; BuildState applies the same formula the other way round.
            m.centreLat = lat - m.radius * std::sin(m.angle);
            m.centreLon = lon - m.radius * std::cos(m.angle);
            m.speed = 20 + u(rng_) * 80;
            m.status1 = 1u | (1u << 1) | d.DiskBits();  // valid, ignition on, the disk's state
            m.online = d.online;
            devices_.push_back(std::move(m));
        }
        // Starts true for a vehicle without devices, so an alias always has at least one device
        // behind it.
        bool named = v.devices.empty();
        for (const auto& d : v.devices) named = named || d.idno == v.idno;
        // The vehicle's devices were just appended, so its first index is the size less their
        // count: two devices added after five give 7 - 2 = 5.
        if (!named) aliases_.push_back({v.idno, devices_.size() - v.devices.size(), v.devices.size()});
    }
}

const std::string& FleetMotion::Name(size_t i) const {
    return i < devices_.size() ? devices_[i].idno : aliases_[i - devices_.size()].name;
}

// Searches the devices alone; an alias name yields -1.
long FleetMotion::Find(const std::string& idno) const {
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].idno == idno) return long(i);
    return -1;
}

void FleetMotion::Advance(double seconds) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (auto& d : devices_) {
        if (d.online) {
            // km/h to metres: 72 km/h over 1 second is 20 m. The radius is in degrees, taken as
            // 111000 m each, so a radius of 0.005 makes a loop of about 3487 m and those 20 m turn
            // the angle by about 0.036.
            const double metres = d.speed / 3.6 * seconds;
            const double circumference = 2 * 3.14159265 * d.radius * 111000.0;
            d.angle = std::fmod(d.angle + 6.283185307 * metres / circumference, 6.283185307);
            d.mileage += uint32_t(metres);
        }
        // Roughly one status change per device every ten minutes.
        if (!d.pinned && u(rng_) < seconds / 600.0) {
            d.status1 ^= 1u << 1;  // ignition
            // With the ignition off the speed is 0, so the device stands still at its angle until
            // a later flip draws a new speed from 20 to 100.
            d.speed = d.status1 & 2u ? 20 + u(rng_) * 80 : 0;
        }
    }
}

long FleetMotion::PickAlarmDevice() {
    if (devices_.empty()) return -1;
    return long(std::uniform_int_distribution<size_t>(0, devices_.size() - 1)(rng_));
}

// An alias reports while at least one of its vehicle's devices is online; an index past the
// aliases gives false.
bool FleetMotion::Reports(size_t i) const {
    if (i < devices_.size()) return devices_[i].online;
    if (i - devices_.size() >= aliases_.size()) return false;
    const Alias& a = aliases_[i - devices_.size()];
    for (size_t k = 0; k < a.count; ++k)
        if (devices_[a.device + k].online) return true;
    return false;
}

// The name comes from the index itself and the readings from the device it resolves to, so an
// alias's state goes out under the vehicle's identity.
void FleetMotion::BuildState(size_t i, uint8_t* out) const {
    const MovingDevice& d = devices_[Resolve(i)];
    const std::string& name = Name(i);
    std::memset(out, 0, kStateSize);
    std::memcpy(out, name.data(), std::min<size_t>(name.size(), 31));
    uint8_t* g = out + 32;
    PutU32(g + 0, PackGpsTime());
    // Tenths of km/h in 14 bits: 55.5 is sent as 555.
    PutU32(g + 4, uint32_t(d.speed * 10) & 0x3FFF);
    PutU32(g + 8, d.mileage);
    const double heading = std::fmod(d.angle * 180 / 3.14159265 + 90, 360);
    PutU32(g + 12, uint32_t(heading) % 360);
    PutU32(g + 16, d.status1);
    PutU32(g + 20, d.status2 | (d.raisedAlarms ? 1u : 0u));  // status word 2, low byte: in alarm
    PutU32(g + 24, d.io);
    const double lat = d.centreLat + d.radius * std::sin(d.angle);
    const double lon = d.centreLon + d.radius * std::cos(d.angle);
    // Millionths of a degree. The step through int32_t keeps western and southern values as two's
    // complement; converting a negative double straight to unsigned is undefined.
    PutU32(g + 40, uint32_t(int32_t(lon * 1e6)));
    PutU32(g + 44, uint32_t(int32_t(lat * 1e6)));
    PutU32(g + 52, d.parking);
}

void FleetMotion::BuildAlarm(size_t i, uint16_t type, uint32_t seq, uint8_t* out) const {
    std::memset(out, 0, kAlarmSize);
    uint8_t state[kStateSize];
    BuildState(i, state);
    std::memcpy(out, state, 32);           // identity
    const std::string identity = AlarmIdentity(seq, 'm');  // alarm part: the identity text
    std::memcpy(out + 32, identity.data(), 36);
    std::memcpy(out + 68, state + 32, 72); // GPS record
    PutU32(out + 140, PackGpsTime());
    PutU16(out + 144, type);
    const std::string text = "fleetsim alarm " + std::to_string(seq);
    // Copied without a terminator; the zeroed record supplies it. The text has at most 15 + 10 =
    // 25 bytes, well short of the picture names at 428.
    std::memcpy(out + 164, text.data(), text.size());
    if (type == 38) {
        // alarms with pictures name two files the web port serves
        const std::string pictures = "alarmpic/alarm_a.png;alarmpic/alarm_b.png";
        std::memcpy(out + 428, pictures.data(), pictures.size());
    }
}

}  // namespace fleetsim
