#pragma once
// Alarms as the client's event pane sees them: numbered alarms with 36-character
// identity texts from chosen devices, a weighted mix of types at a set rate, the end
// record of an alarm (its type + 50, the same identity) after a set time, the custom
// (113) and picture (130) kinds, the device message and event alarm pushes (types 132
// and 113/15), and a known mix of vehicle states with the counts the client's header
// should show for it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fleet.h"
#include "sub_motion.h"

namespace fleetsim {

class SubServer;

// The identity text of alarm number `seq` of a source ('s' scripts, 'm' the moving
// fleet's own alarms): 36 characters, filling its field.
std::string AlarmIdentity(uint32_t seq, char source = 's');

// The end type of a start type (the alarm plug-ins close type t with t + 50).
inline uint16_t AlarmEndType(uint16_t type) { return uint16_t(type + 50); }

struct AlarmKind {
    uint16_t type = 0;
    uint16_t subType = 0;
    int weight = 1;
};

struct AlarmScriptOptions {
    std::vector<AlarmKind> mix;        // types chosen by weight
    int perSecond = 0;                 // the rate of the running script
    uint32_t endAfterMs = 0;           // > 0: every alarm's end record follows after this long
    std::vector<std::string> devices;  // reporting devices (empty: every device of the fleet)
    uint32_t seed = 11;
};

class AlarmScript {
public:
    explicit AlarmScript(const Fleet& fleet);
    ~AlarmScript();
    AlarmScript(const AlarmScript&) = delete;
    AlarmScript& operator=(const AlarmScript&) = delete;

    // The server generation the records are for (the login's server version: 2 the
    // second generation, where vehicles have devices; any other the first, where a
    // vehicle is its own device and records name the vehicle). Default 2.
    void SetServerVersion(uint16_t version) { version_ = version; }
    // The identity a record of the device (or of the vehicle, for its first device)
    // names on this generation: the device's on the second, its vehicle's on the
    // first; empty when the fleet has neither.
    std::string ReportedIdentity(const std::string& idno) const;

    // The 748-byte record of alarm `seq` of a device (its position and time, the
    // identity text, the type and sub-type; type 38 names two pictures of the web
    // port, type 130 a picture file on the device's channel 0). Empty for an unknown
    // device.
    std::vector<uint8_t> Record(const std::string& idno, uint16_t type, uint16_t subType, uint32_t seq) const;

    // One alarm to every alarm subscriber of `sub`; its identity text (empty when
    // the device is unknown).
    std::string Raise(SubServer& sub, const std::string& idno, uint16_t type, uint16_t subType = 0);
    // The end record of a raised alarm; false for an identity this script did not raise.
    bool End(SubServer& sub, const std::string& identity);
    // While a raised alarm holds its device's state (on), the device's running state
    // reports it in alarm; off releases it (before End). Unknown identities change nothing.
    void HoldState(SubServer& sub, const std::string& identity, bool on);

    // Runs the options' mix at their rate (and their ends) on a thread until Stop.
    void Start(SubServer& sub, AlarmScriptOptions options);
    void Stop();

    // Alarms raised (start records) by type, and end records sent.
    std::map<int, uint64_t> RaisedByType() const;
    uint64_t raised() const;
    uint64_t ended() const { return ended_; }

private:
    struct Raised {
        std::string idno;
        uint16_t type = 0, subType = 0;
        uint32_t seq = 0;
    };
    struct Due {
        std::chrono::steady_clock::time_point at;
        std::string identity;
    };
    void Loop(SubServer* sub, AlarmScriptOptions options);

    // The device identity of a device or vehicle identity (the first device of a vehicle).
    std::string DeviceOf(const std::string& idno) const;

    FleetMotion motion_;
    std::unordered_map<std::string, std::string> vehicleOfDevice_, firstDeviceOf_;
    std::atomic<uint16_t> version_{2};
    mutable std::mutex lock_;
    uint32_t seq_ = 0;
    std::map<std::string, Raised> raised_;  // by identity
    std::map<int, uint64_t> byType_;
    std::atomic<uint64_t> ended_{0};
    std::thread thread_;
    std::atomic<bool> stop_{true};
};

// A pushed device message (type 132, 1180 bytes: identity, time, content text at 156).
std::vector<uint8_t> DeviceMessageRecord(const std::string& idno, const std::string& text);
// An event alarm of the custom kind (type 113 with `subType`, 748 bytes).
std::vector<uint8_t> EventAlarmRecord(const std::string& idno, uint16_t subType, uint32_t seq);

// A known mix of vehicle states: of every 100 vehicles (in fleet order), the first
// `offline` are offline, then `alarm` online in alarm, `invalid` online without a
// valid position, `engineOff` online parked with the engine off, `parked` online
// parked with the engine on for more than 180 s; the rest are online and driving.
struct StateMix {
    int offline = 0, alarm = 0, invalid = 0, engineOff = 0, parked = 0;
};
// What the client's monitor header counts for every vehicle of the fleet under a mix.
struct StateCounts {
    int total = 0, online = 0, offline = 0, alarm = 0, parked = 0, engineOff = 0, invalid = 0;
};
// The category of vehicle number `k` (0 driving, 1 offline, 2 alarm, 3 invalid,
// 4 engine off, 5 parked).
int StateOfVehicle(const StateMix& mix, size_t k);
// Whether the client shows the vehicle in alarm when its states say so: it reads alarms
// through the vehicle's main device, and a fixed recorder's or another kind's show none
// (such a vehicle in the mix's alarm share counts as driving).
bool VehicleShowsAlarms(const Vehicle& v);
// Sets every device's online flag by the mix (before the server starts, or under
// the server's own changes).
void ApplyStateMix(Fleet& fleet, const StateMix& mix);
// Sets the running states the subscription side pushes by the mix; they stay until
// changed again.
void ApplyStateMix(SubServer& sub, const Fleet& fleet, const StateMix& mix);
StateCounts CountStates(const Fleet& fleet, const StateMix& mix);

// Capture answers of the media server: while on, a snapshot of a device channel
// answers with a real JPEG picture (else the server's picture-like bytes); every
// snapshot request is logged with its time (the newest 4096 at most).
struct SnapshotRequest {
    std::string device;
    int channel = 0;
    std::chrono::steady_clock::time_point at;
};
void SetRealSnapshots(bool on);
std::vector<SnapshotRequest> SnapshotRequests();
void ClearSnapshotRequests();
// The picture a snapshot answers with (logged); used by the media server.
std::vector<uint8_t> SnapshotAnswer(const std::string& device, int channel);
// A JPEG picture of `width` x `height` whose colours depend on the device channel.
std::vector<uint8_t> SnapshotJpeg(const std::string& device, int channel, int width = 160, int height = 120);

}  // namespace fleetsim

namespace fleetsim {

class Server;
class DevTreeSim;

// The alarm lines of the simulator's console:
//   "alarms raise IDNO TYPE [SUBTYPE]"        one alarm, its identity printed
//   "alarms end IDENTITY"                     the end record of a raised alarm
//   "alarms script RATE ENDMS TYPE[:SUB][*WEIGHT],..."  a mix at RATE per second (ENDMS 0: no ends)
//   "alarms stop"                             stops the script
//   "alarms message IDNO TEXT"                a device message push (type 132)
//   "alarms event IDNO SUBTYPE"               an event alarm push (type 113)
//   "states OFFLINE ALARM INVALID ENGINEOFF PARKED"   a state mix (shares of every 100 vehicles)
//   "states count"                            the header counts of the current mix
class AlarmConsole {
public:
    AlarmConsole(Server& server, DevTreeSim& devices);
    ~AlarmConsole();
    // False when the line is none of these; answers go to `out`.
    bool HandleCommand(const std::string& line, std::string& out);

private:
    SubServer* Sub();

    Server& server_;
    DevTreeSim& devices_;
    std::unique_ptr<AlarmScript> script_;
    StateMix mix_;
    uint32_t eventSeq_ = 0;
};

}  // namespace fleetsim
