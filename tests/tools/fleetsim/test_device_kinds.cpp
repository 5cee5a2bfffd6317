// The kinds of devices the simulator serves: the sample fleet carries mobile recorders
// and mobile terminals (the kind a dispatch lists), the generated fleets also handheld
// terminals and fixed recorders, in the device list as the client reads it; a fleet
// file with a type the platform does not know is refused. Listening and talkback
// sessions, of a channel or of the whole device (channel 98), go to devices that can
// listen or talk and are refused for the others.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device_commands.h"
#include "fleet.h"
#include "fleetsim_support.h"
#include "media_server.h"
#include "server.h"
#include "sim_records.h"
#include "sim_util.h"

namespace {

using fleetsim::GetU32;
using fleetsim::kHead;

int Connect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The whole device list 2/76 (groups, vehicles, relations) of the server on `port`.
std::vector<uint8_t> DeviceList(uint16_t port) {
    std::vector<uint8_t> reply;
    const int fd = Connect(port);
    if (fd < 0) return reply;
    auto m = fleetsim::Message(2, 76, 0, 0, "", 4);
    std::atomic<bool> stop{false};
    reply.resize(kHead);
    if (fleetsim::SendAll(fd, m.data(), m.size()) && fleetsim::RecvExact(fd, reply.data(), kHead, stop)) {
        reply.resize(GetU32(reply.data() + 8));
        if (!fleetsim::RecvExact(fd, reply.data() + kHead, reply.size() - kHead, stop)) reply.clear();
    } else {
        reply.clear();
    }
    close(fd);
    return reply;
}

// A vehicle as the client's filters see it in the device list: its own record's
// device type and online flag, and its devices' relations.
struct ListedDevice {
    std::string idno;
    int type = 0, protocol = 0;
    bool main = false, online = false, video = false;
};
struct ListedVehicle {
    std::string idno;
    int type = 0;
    bool online = false;
    std::vector<ListedDevice> devices;
};

std::map<std::string, ListedVehicle> Vehicles(const std::vector<uint8_t>& reply) {
    std::map<std::string, ListedVehicle> out;
    if (reply.size() < kHead + 12) return out;
    const uint8_t* p = reply.data() + kHead;
    const uint32_t groups = GetU32(p), vehicles = GetU32(p + 4), relations = GetU32(p + 8);
    const uint8_t* v = p + 12 + size_t(groups) * fleetsim::kGroupRec;
    for (uint32_t i = 0; i < vehicles; ++i, v += fleetsim::kVehicleRec) {
        ListedVehicle x;
        x.idno = fleetsim::Text(v + 4, 32);
        x.type = int(GetU32(v + 84));
        x.online = GetU32(v + 96) != 0;
        out[x.idno] = x;
    }
    const uint8_t* r = v;
    for (uint32_t i = 0; i < relations; ++i, r += fleetsim::kRelationRec) {
        ListedDevice d;
        d.idno = fleetsim::Text(r + 36, 32);
        d.type = int(GetU32(r + 248));
        d.main = r[256] == 1;
        d.protocol = r[257];
        d.online = GetU32(r + 264) != 0;
        d.video = (GetU32(r + 244) & 1u) != 0;
        out[fleetsim::Text(r + 4, 32)].devices.push_back(d);
    }
    return out;
}

// What the client's windows that choose vehicles by device type find in a list.
struct Finds {
    // online, the device that stands for the vehicle a mobile terminal: its first device,
    // or of two devices the second when the first has video
    std::set<std::string> dispatch;
    std::set<std::string> handhelds;  // online, with a handheld terminal (resource search)
    std::set<int> types;              // device types of the relations
    bool vehicleIsMainType = true;    // every vehicle record carries its main device's type
};

Finds Find(const std::map<std::string, ListedVehicle>& vehicles) {
    Finds f;
    for (const auto& [idno, v] : vehicles) {
        if (!v.devices.empty()) {
            const ListedDevice& d = v.devices.size() == 2 && v.devices[0].video ? v.devices[1] : v.devices[0];
            if (d.online && d.type == 2) f.dispatch.insert(idno);
        }
        for (const ListedDevice& d : v.devices) {
            f.types.insert(d.type);
            if (v.online && d.type == 2 && d.protocol == 2) f.handhelds.insert(idno);
            if (d.main && d.type != v.type) f.vehicleIsMainType = false;
        }
    }
    return f;
}

// The van's terminal (its first device, with video) and its second terminal (without
// video, the one that stands for the van) are mobile terminals: the dispatch lists the
// van while the second is online ("online 50004" at the console).
TEST(DeviceKinds, TheSampleFleetListsTheVanForTheDispatchWithItsSecondTerminalOnline) {
    fleetsim::Fleet fleet = fdtest::SampleFleet();
    {
        fleetsim::Server server(fleet);
        ASSERT_TRUE(server.Start());
        const Finds f = Find(Vehicles(DeviceList(server.port())));
        EXPECT_TRUE(f.dispatch.empty()) << "the second terminal is offline";
    }
    fleet.vehicles[2].devices[1].online = true;
    fleetsim::Server server(fleet);
    ASSERT_TRUE(server.Start());
    const auto vehicles = Vehicles(DeviceList(server.port()));
    ASSERT_EQ(vehicles.size(), 3u);
    const Finds f = Find(vehicles);
    EXPECT_EQ(f.dispatch, (std::set<std::string>{"VAN-201"}));
    // no handheld of the simple kind: the van's video opens as a whole from the tree
    EXPECT_TRUE(f.handhelds.empty());
    EXPECT_EQ(f.types, (std::set<int>{1, 2}));
    EXPECT_TRUE(f.vehicleIsMainType);
    EXPECT_EQ(vehicles.at("BUS-101").type, 1) << "the bus carries a mobile recorder";
    EXPECT_EQ(vehicles.at("VAN-201").type, 2);
}

// The simulator program's generated fleet: of every 20 vehicles two carry mobile
// terminals, one a handheld terminal and one a fixed recorder; some of each are online.
TEST(DeviceKinds, TheGeneratedFleetHasEveryKindOnline) {
    fdtest::FleetsimProcess sim;
    ASSERT_TRUE(sim.Start({"--generate", "200", "--devices", "2", "--version", "2"}));
    const auto vehicles = Vehicles(DeviceList(sim.port()));
    ASSERT_EQ(vehicles.size(), 200u);
    const Finds f = Find(vehicles);
    EXPECT_EQ(f.types, (std::set<int>{1, 2, 3}));
    EXPECT_TRUE(f.vehicleIsMainType);
    EXPECT_GT(f.dispatch.size(), 2u);
    EXPECT_GT(f.handhelds.size(), 2u);
    std::map<int, int> byType;
    int fixedOnline = 0;
    for (const auto& [idno, v] : vehicles) {
        ++byType[v.type];
        fixedOnline += v.type == 3 && v.online;
    }
    EXPECT_EQ(byType[1], 160);
    EXPECT_EQ(byType[2], 30);
    EXPECT_EQ(byType[3], 10);
    EXPECT_GT(fixedOnline, 0);
    // the mix keeps the fleet's protocols, but for the handhelds'
    for (const auto& [idno, v] : vehicles)
        for (const ListedDevice& d : v.devices) EXPECT_EQ(d.protocol, d.type == 2 && v.idno.back() == '7' ? 2 : 0) << d.idno;
}

TEST(DeviceKinds, AFleetFileWithATypeThePlatformDoesNotKnowIsRefused) {
    struct Case {
        const char* type;
        bool ok;
    } cases[] = {{"1", true}, {"4", true}, {"0", false}, {"5", false}, {"\"2\"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string error;
        const auto fleet = fleetsim::ParseFleet(
            std::string(R"({"vehicles": [{"id": 1, "idno": "V1", "devices": [{"idno": "D1", "type": )") + c.type + "}]}]}",
            &error);
        EXPECT_EQ(fleet.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find("D1"), std::string::npos) << error;
        }
    }
    // without a type a device is a mobile recorder
    const auto plain = fleetsim::ParseFleet(R"({"vehicles": [{"id": 1, "idno": "V1", "devices": [{"idno": "D1"}]}]})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->vehicles[0].devices[0].type, 1);
}

// The first reply's result byte to an audio session (command 3) of body kind `kind`
// for `device` and `channel`: 0 accepted, 3 unknown device, 5 refused.
int AudioSession(uint16_t port, uint32_t kind, const std::string& device, uint32_t channel) {
    const int fd = Connect(port);
    if (fd < 0) return -1;
    auto m = fleetsim::Message(3, 3, 0, 1, "", 48);
    fleetsim::PutU32(m.data() + kHead, kind);
    fleetsim::PutText(m.data() + kHead + 4, 31, device);
    fleetsim::PutU32(m.data() + kHead + 36, channel);
    std::atomic<bool> stop{false};
    uint8_t reply[kHead];
    const int result = fleetsim::SendAll(fd, m.data(), m.size()) && fleetsim::RecvExact(fd, reply, kHead, stop) ? reply[4] : -1;
    close(fd);
    return result;
}

TEST(DeviceKinds, TalkAndListeningOfTheWholeDeviceGoToDevicesThatCan) {
    fleetsim::Fleet fleet = fdtest::SampleFleet();
    fleetsim::GiveTextAbility(fleet);  // as the program does: the recorders keep their audio abilities
    fleetsim::MediaServer media(fleet);
    ASSERT_TRUE(media.Start());
    struct Case {
        uint32_t kind;
        const char* device;
        uint32_t channel;
        int result;
    } cases[] = {
        {3, "50001", 98, 0},  // the bus's recorder talks
        {3, "50003", 98, 0},  // the van's terminal talks
        {3, "VAN-201", 98, 0},  // a vehicle's own identity: its first online device
        {3, "50004", 98, 5},  // the second terminal reports no talkback
        {3, "50001", 0, 0},   // one channel
        {3, "50004", 0, 5},
        {2, "50001", 98, 0},  // listening to the whole device
        {2, "50004", 98, 5},
        {3, "nobody", 98, 3},
        {4, "50004", 0, 0},  // broadcast: the list names the devices later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " kind " + std::to_string(c.kind) + " channel " + std::to_string(c.channel));
        EXPECT_EQ(AudioSession(media.port(), c.kind, c.device, c.channel), c.result);
    }
    media.Stop();
}

}  // namespace
