#pragma once
// Device-tree switches of the simulator: devices taken online or offline at run time
// (the status poll 2/13 answers the new state and an online/offline alarm, type 17
// or 67, goes to the alarm subscribers), fleet changes (a vehicle added, removed,
// renamed or given another channel count) followed by the change push 1/13, a
// settable rate of random online changes, and a known mix of online devices.
// Fleet changes are made while the client is not downloading (the download readers
// take no lock).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet.h"

namespace fleetsim {

class Server;
struct StateCounts;
struct StateMix;

// Device k of the fleet (vehicles in order, their devices in order) is online when
// k % 100 < percent: exactly that share of every hundred devices.
void ApplyOnlineMix(Fleet& fleet, int percent);

class DevTreeSim {
public:
    explicit DevTreeSim(Server& server);
    ~DevTreeSim();
    DevTreeSim(const DevTreeSim&) = delete;
    DevTreeSim& operator=(const DevTreeSim&) = delete;

    // The device's new state; false for an unknown identity. The alarm goes out
    // only when the state changed.
    bool SetOnline(const std::string& deviceIdno, bool online);
    // A new vehicle (id: the highest plus one) with one online device of `channels`
    // channels in `group`; its id.
    int AddVehicle(const std::string& name, int group, int channels);
    bool RemoveVehicle(int id);
    bool RenameVehicle(int id, const std::string& name);
    bool SetChannels(int id, int channels);
    // While held, fleet changes send no change push; releasing sends one when any
    // change was made meanwhile.
    void HoldPush(bool hold);
    // Random online changes per second (0 stops them).
    void SetStatusRate(int perSecond);
    uint64_t changes() const { return changes_; }
    // The counts the client's header shows now: a vehicle is online while one of its
    // devices is (as the online and offline commands, the status rate and the mix
    // left them). An online vehicle is in alarm when its main device is of a kind whose
    // states show alarms (VehicleShowsAlarms) and the state mix `mix` puts it in alarm,
    // one of its online devices reports an alarm (one raised at the console, say), or
    // its recorder reports a missing or faulty disk and the fleet does not shield that
    // alarm; else without a valid position, with the engine off or parked as the mix
    // says.
    StateCounts CountStates(const StateMix& mix);
    // A command line of the simulator's console: "online IDNO", "offline IDNO",
    // "vehicle add NAME GROUP CHANNELS", "vehicle remove ID", "vehicle rename ID NAME",
    // "vehicle channels ID N", "status rate N". False when it is none of these.
    bool HandleCommand(const std::string& line);
    // The same; `answer` tells the console what was done or why nothing was (an
    // unknown identity or vehicle, a missing value).
    bool HandleCommand(const std::string& line, std::string& answer);

private:
    void FleetChanged();
    void RateLoop();
    Device* Find(const std::string& idno);
    Vehicle* FindVehicle(int id);

    Server& server_;
    std::mutex lock_;
    std::atomic<int> rate_{0};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> changes_{0};
    std::thread rateThread_;
    uint64_t next_ = 0;
    bool hold_ = false;
    bool held_ = false;
};

}  // namespace fleetsim
