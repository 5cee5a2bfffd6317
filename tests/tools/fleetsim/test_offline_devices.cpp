// Devices the fleet lists as offline: the subscription side pushes no running state
// and raises no alarm for them until they come online, and the status poll's record
// of one is its last known state: position and disk (a record without disk bits
// reads as a missing disk, an alarm the device never raised).
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fleet.h"
#include "fleet_changes.h"
#include "server.h"
#include "sim_records.h"
#include "sim_util.h"
#include "sub_fixture.h"
#include "sub_motion.h"
#include "sub_server.h"
#include "sublink/sublink.h"

namespace {

fleetsim::Device Dev(const std::string& idno, bool online, int disk = 1) {
    fleetsim::Device d;
    d.idno = idno;
    d.online = online;
    d.disk = disk;
    return d;
}

// V1: one device online, one offline; V2: both offline. The vehicles are not their
// own devices, so each also reports under its vehicle's name (an alias).
fleetsim::Fleet TwoVehicles() {
    fleetsim::Fleet f;
    f.vehicles.push_back({1, "V1", "one", 1, {Dev("D10", false), Dev("D11", true)}});
    f.vehicles.push_back({2, "V2", "two", 1, {Dev("D20", false), Dev("D21", false)}});
    f.IndexDevices();
    return f;
}

TEST(OfflineDevices, TheMovingFleetReportsAndDrivesOnlyWhatTheFleetListsOnline) {
    fleetsim::FleetMotion motion(TwoVehicles());
    ASSERT_EQ(motion.size(), 4u);
    ASSERT_EQ(motion.aliases(), 2u);
    const struct {
        const char* name;
        bool reports;
    } expected[] = {{"D10", false}, {"D11", true}, {"D20", false}, {"D21", false}, {"V1", true}, {"V2", false}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(motion.Name(i), expected[i].name);
        EXPECT_EQ(motion.Reports(i), expected[i].reports) << expected[i].name;
    }
    // an hour of driving with its random status changes takes nobody online
    for (int step = 0; step < 36; ++step) motion.Advance(100);
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(motion.Reports(i), expected[i].reports) << expected[i].name;
    EXPECT_EQ(motion.device(0).mileage, 0u) << "an offline device does not move";
    EXPECT_GT(motion.device(1).mileage, 0u);
}

TEST(OfflineDevices, APollRecordOfAnOfflineDeviceIsItsLastKnownState) {
    const struct {
        const char* name;
        fleetsim::Device device;
        uint32_t status1;
    } cases[] = {
        {"online, disk normal", Dev("A", true, 1), 0x101},
        {"offline, disk normal", Dev("B", false, 1), 0x101},
        {"offline, disk fault", Dev("C", false, 2), 0x201},
        {"online, no disk", Dev("D", true, 3), 0x301},
    };
    for (const auto& c : cases) {
        const auto rec = fleetsim::EncodeState(c.device.idno, &c.device);
        EXPECT_EQ(fleetsim::GetU32(rec.data() + 32 + 16), c.status1) << c.name;
    }
    const auto unknown = fleetsim::EncodeState("X", nullptr);
    EXPECT_EQ(fleetsim::GetU32(unknown.data() + 32 + 16), 0u) << "an unknown identity reports nothing";
}

// The identities of the running states a subscriber received.
struct Received {
    std::mutex mu;
    std::set<std::string> ids;
    static void CB(const void* p, const void*, int len, int, void* usr) {
        auto* r = static_cast<Received*>(usr);
        if (len < 32) return;
        std::lock_guard g(r->mu);
        r->ids.insert(std::string(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), 32)));
    }
    std::set<std::string> Take() {
        std::lock_guard g(mu);
        return std::exchange(ids, {});
    }
};

TEST(OfflineDevices, AnOfflineDevicePushesNothingUntilTheConsoleTakesItOnline) {
    fdtest::ShortSubTimings();
    fleetsim::Fleet fleet = TwoVehicles();
    fleetsim::Server server(fleet);
    ASSERT_TRUE(server.Start());
    fleetsim::SubServer* sub = fleetsim::EnsureSubSide(server.fleet(), server.udpSocket(), "127.0.0.1");
    ASSERT_NE(sub, nullptr);
    fleetsim::DevTreeSim devtree(server);
    ASSERT_EQ(SUBLINK_Initialize(1), 0);
    SUBLINK_SetSession("");
    Received got;
    SUBLINK_HANDLE h = 0;
    ASSERT_EQ(SUBLINK_OpenSubscribe(&h, 2), 0);
    SUBLINK_SetSubsServer(h, "127.0.0.1", sub->port());
    SUBLINK_SetSubsDataCB(h, &got, &Received::CB);
    const std::vector<std::string> ids = {"D10", "D11", "D20", "D21"};
    _tagSubsDevInfo* devs = nullptr;
    SUBLINK_CreateDevInfo(0, &devs, int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) std::strncpy(devs[i].szDevIDNO, ids[i].c_str(), 31);
    SUBLINK_SetSubsDevice(h, devs, int(ids.size()));
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return sub->DeviceSet(2).size() == ids.size(); }));

    // a few rounds of every subscribed device's state: the online one only
    ASSERT_TRUE(fdtest::WaitFor([&] { return sub->stats().pushes >= 3; }));
    got.Take();
    const uint64_t before = sub->stats().pushes;
    ASSERT_TRUE(fdtest::WaitFor([&] { return sub->stats().pushes >= before + 3; }));
    EXPECT_EQ(got.Take(), (std::set<std::string>{"D11"}));

    // taken online at the console, its states come; taken offline, they stop
    std::string answer;
    ASSERT_TRUE(devtree.HandleCommand("online D20", answer)) << answer;
    ASSERT_TRUE(devtree.HandleCommand("offline D11", answer)) << answer;
    got.Take();
    ASSERT_TRUE(fdtest::WaitFor([&] { return got.Take().count("D20") != 0; }));
    got.Take();
    const uint64_t later = sub->stats().pushes;
    ASSERT_TRUE(fdtest::WaitFor([&] { return sub->stats().pushes >= later + 3; }));
    const std::set<std::string> last = got.Take();
    EXPECT_EQ(last.count("D11"), 0u);
    EXPECT_EQ(last.count("D10"), 0u);
    SUBLINK_CloseSubscribe(h);
    SUBLINK_UnInitialize();
}

}  // namespace
