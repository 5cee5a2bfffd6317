#pragma once
// The fleet's counts, made in one place from the vehicle states: every window that
// shows how many vehicles are online, lost or in alarm takes them from here, so two
// windows cannot disagree on what they count. The board beside it says when the
// states changed since a window last counted, and whether the platform's session is
// away (the states then are the last known ones, not the vehicles' present ones).
#include <atomic>
#include <cstdint>
#include <ctime>

#include "fleetbase/fleetbase_export.h"

namespace fleetbase::status {

struct FleetTally {
    int total = 0;      // vehicles of the fleet
    int online = 0;     // a device of the vehicle is online
    int lost = 0;       // no device online, a device offline for longer than the lost setting
    int alarm = 0;      // online and its running state carries an alarm
    int diskAlarm = 0;  // online with a disk alarm
    bool operator==(const FleetTally&) const = default;
};

// Counts the fleet from the vehicle manager, each vehicle once (a vehicle with one
// device online and another lost is online). Only reads: callable off the GUI thread.
FLEETBASE_API FleetTally TallyFleet();

class FLEETBASE_API CFleetCountBoard {
public:
    static CFleetCountBoard& Instance();

    // A vehicle's online or alarm state changed: the windows count again.
    void MarkChanged() { changes_.fetch_add(1, std::memory_order_relaxed); }
    uint64_t Changes() const { return changes_.load(std::memory_order_relaxed); }

    // The platform's session is away (its states are unknown from `since` on) or back.
    // Either way the windows count again.
    void SetServerLost(bool lost, std::time_t since = 0);
    bool ServerLost() const { return lostSince_.load() != 0; }
    // When the session went away; 0 while it is here.
    std::time_t LostSince() const { return lostSince_.load(); }

private:
    std::atomic<uint64_t> changes_{0};
    std::atomic<std::time_t> lostSince_{0};
};

}  // namespace fleetbase::status
