#pragma once
// The simulated platform's fleet: users, groups, vehicles, devices, channels.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fleetsim {

struct Channel {
    std::string name;
    int freePresets = 0;
};

struct Device {
    std::string idno;
    std::vector<Channel> channels;
    std::string sim;
    bool online = false;
    int32_t lng = 0, lat = 0;  // millionths of a degree
    std::string ip;            // address the device reports from
    // Ability bits of the device relation (newer servers): -1 gives a recorder's set
    // when the device has channels (video, snapshot, listening, talkback), else none.
    int64_t ability = -1;
    int disk = 1;  // disk state in status word 1 bits 8-9: 0 not found, 1 normal, 2 fault, 3 none
    // The device's protocol and factory type (which configuration plug-in serves it:
    // 1/10 text-parameter devices, 6 JT/T 808 terminals).
    int protocol = 0, factoryType = 0;
    // The device type the platform reports (1 to 4, the constants below): a mobile
    // recorder, a mobile terminal (the kind a dispatch goes to; with protocol 2 a
    // handheld of the simple kind), a fixed recorder or another kind.
    int type = 1;
    uint32_t Ability() const {
        constexpr uint32_t kRecorder = 1u << 0 | 1u << 5 | 1u << 6 | 1u << 8;
        return ability >= 0 ? uint32_t(ability) : channels.empty() ? 0u : kRecorder;
    }
    // The disk bits of status word 1.
    uint32_t DiskBits() const { return uint32_t(disk & 3) << 8; }
    // What the client reads from this device's states: alarms from mobile recorders
    // and terminals only (a fixed recorder's or another kind's states show none), disk
    // alarms from recorders and terminals of the full kind (not protocol 2 terminals).
    bool StatesShowAlarms() const { return type == kMobileRecorder || type == kMobileTerminal; }
    bool StatesShowDiskAlarms() const { return type == kMobileRecorder || (type == kMobileTerminal && protocol != 2); }

    static constexpr int kMobileRecorder = 1, kMobileTerminal = 2, kFixedRecorder = 3, kOtherDevice = 4;
};

struct Vehicle {
    int id = 0;
    std::string idno;
    std::string name;
    int group = 0;
    std::vector<Device> devices;
    int icon = 1;  // icon type 1-10, the byte at offset 105 of the vehicle record
};

struct Group {
    int id = 0;
    std::string name;
    int parent = 0;
};

struct User {
    std::string name;
    std::string password;
    // When not 0, every login of this user is answered with this result byte.
    int loginResult = 0;
    std::string passwordDigest;  // set by a password change; replaces the password's digest
    int id = 0;
    int parent = 0;             // id of the user this one is a sub-user of
    int privilegeMode = 0;      // 0: every privilege
    std::string privileges;     // "1,2,5"
    std::string functions = "1111111111100111111111111111";  // one digit per client function
    int32_t mapType = 0, mapLng = 0, mapLat = 0, mapZoom = 0;
    // User information part 0: the server configuration word (bit 0 map markers,
    // 1 reboot and reset, 2 download-server location, 3 flow statistics).
    int32_t serverConfig = -1;
    int32_t accountKind = 0;  // user information part 4
};

struct AppInfo {
    int webPort = 8080;
    std::string webHost = "127.0.0.1";
    std::string fileHost;
    int mapTextLevel = 3;
    int clientVersion = 0;
};

struct Marker {
    int id = 0;
    int cls = 0;  // 1: a point
    int type = 0;
    std::string name;
    std::string lngs, lats;
};

struct MapLine {
    int id = 0;
    std::string name;
};

struct Alarm {
    std::string dev;
    int type = 0;
    uint32_t time = 0;
};

struct UserLog {
    int type = 0;
    std::string text;
};

struct Fleet {
    std::vector<User> users;
    std::vector<Group> groups;
    std::vector<Vehicle> vehicles;
    AppInfo app;
    std::vector<uint32_t> alarmShield;
    std::vector<Marker> markers;
    std::vector<MapLine> lines;
    std::vector<Alarm> alarms;
    std::vector<UserLog> userLogs;
    int trackPoints = 5;  // points of a device's track

    const User* FindUser(const std::string& name) const;
    // By identity through the index (IndexDevices); a fleet never indexed is searched.
    const Device* FindDevice(const std::string& idno) const;
    // The device that reports under `idno`: the device of that identity, else the first
    // online (else first) device of the vehicle of that identity (servers where vehicles
    // are their own devices ask by the vehicle's identity).
    const Device* FindReporter(const std::string& idno) const;
    // The reporters of `n` identities (fields `stride` bytes apart, each up to 32 bytes,
    // cut at a 0), as FindReporter gives them. A list of the fleet's devices, or of its
    // vehicles, in the fleet's order (the status request of a whole fleet) is resolved
    // by walking the fleet alongside, without a lookup per identity.
    std::vector<const Device*> FindReporters(const uint8_t* fields, size_t stride, size_t n) const;
    // Rebuilds the identity index; call after changing `vehicles`.
    void IndexDevices();

private:
    // identity -> (vehicle index, device index); positions stay valid in copies
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> deviceIndex_;
    std::unordered_map<std::string, uint32_t> vehicleIndex_;
    // When indexed: every device identity differs from the others (a device found by
    // walking is the one the index finds), and every vehicle identity differs from the
    // others and from all device identities.
    bool walkDevices_ = false, walkVehicles_ = false;
};

// Reads a fleet description (JSON); nullopt and a reason when it is not one.
std::optional<Fleet> ParseFleet(const std::string& json, std::string* error = nullptr);
std::optional<Fleet> LoadFleet(const std::string& path, std::string* error = nullptr);
// A large fleet for load tests: the users "admin"/"admin" and "user1".."userN".
// A stretch of land (degrees: its south-west corner and its size) where generated
// vehicles and devices without a position of their own drive: no sea, no estuary.
inline constexpr double kLandLat = 23.0, kLandLatSpan = 0.35, kLandLon = 113.2, kLandLonSpan = 1.0;
Fleet GenerateFleet(int groups, int vehicles, int devicesPerVehicle, int channels, uint32_t seed = 1);
// The mix of device types of a real fleet, by vehicle number (all devices of a vehicle
// alike): of every 20 vehicles, two (numbers ending in 5) carry mobile terminals, one
// (7) a handheld terminal of protocol 2, one (17) a fixed recorder, the rest mobile
// recorders. The simulator gives it to the fleets it generates.
void MixDeviceTypes(Fleet& fleet);
// The device type of vehicle number `vehicle` in that mix, and its protocol (-1: as it is).
std::pair<int, int> MixedDeviceType(int vehicle);

}  // namespace fleetsim
