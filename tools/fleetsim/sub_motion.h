#pragma once
// The moving fleet of the subscription side: every device drives round its own
// route, changes its status now and then and raises alarms. Records are built in
// the client's layouts: the 104-byte running state and the 748-byte alarm.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fleet.h"

namespace fleetsim {

inline constexpr size_t kStateSize = 104;
inline constexpr size_t kAlarmSize = 748;

struct MovingDevice {
    std::string idno;
    double centreLat = 0, centreLon = 0;  // degrees
    double radius = 0;                    // degrees
    double angle = 0;                     // radians along the route
    double speed = 0;                     // km/h
    uint32_t mileage = 0;                 // metres
    uint32_t status1 = 1;                 // bit 0: position valid
    uint32_t status2 = 0;
    uint32_t io = 0;
    bool online = true;  // as the fleet lists the device: an offline one drives and reports nothing
    uint32_t parking = 0;  // seconds parked (GPS offset 52)
    bool pinned = false;   // the status stays as set (no random changes)
    uint32_t raisedAlarms = 0;  // alarms raised at the console and not ended: the state reports an alarm
};

class FleetMotion {
public:
    explicit FleetMotion(const Fleet& fleet, uint32_t seed = 7);

    size_t size() const { return devices_.size(); }
    const MovingDevice& device(size_t i) const { return devices_[i]; }
    MovingDevice& mutable_device(size_t i) { return devices_[i]; }
    // Index of a device identity, or -1.
    long Find(const std::string& idno) const;

    // Moves every online device by `seconds` of driving; now and then the ignition of
    // one changes (whether a device is online is the fleet's to say: SetOnline).
    void Advance(double seconds);
    // A random device raises an alarm: its index, or -1 for an empty fleet.
    long PickAlarmDevice();
    // Whether index `i` reports (a device: it is online; an alias: any device of its
    // vehicle is online).
    bool Reports(size_t i) const;

    void BuildState(size_t i, uint8_t* out) const;                         // 104 bytes
    void BuildAlarm(size_t i, uint16_t type, uint32_t seq, uint8_t* out) const;  // 748 bytes

    // Servers where vehicles are their own devices name a vehicle's reports by the
    // vehicle's identity: alias k (index size() + k) is the vehicle's first device
    // under the vehicle's name. Every index above may be an alias.
    size_t aliases() const { return aliases_.size(); }
    const std::string& Name(size_t i) const;

private:
    struct Alias {
        std::string name;
        size_t device = 0;  // the vehicle's first device
        size_t count = 0;   // and how many it has
    };
    size_t Resolve(size_t i) const { return i < devices_.size() ? i : aliases_[i - devices_.size()].device; }

    std::vector<MovingDevice> devices_;
    std::vector<Alias> aliases_;
    std::mt19937 rng_;
};

// The packed local date and time of the records.
uint32_t PackGpsTime();

}  // namespace fleetsim
