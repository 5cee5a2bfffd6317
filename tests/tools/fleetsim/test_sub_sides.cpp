// The subscription side belongs to the server whose datagram socket it was started
// for: a server stopped takes its side with it, and a server started later on the
// same socket number gets a side of its own fleet.
#include <gtest/gtest.h>

#include <string>

#include "fleet.h"
#include "server.h"
#include "sub_motion.h"
#include "sub_server.h"

namespace {

fleetsim::Fleet OneVehicle(const std::string& idno) {
    fleetsim::Fleet f;
    fleetsim::Device d;
    d.idno = idno;
    d.online = true;
    f.vehicles.push_back({1, "V" + idno, idno, 1, {d}});
    f.IndexDevices();
    return f;
}

bool SideDrives(fleetsim::SubServer& side, const std::string& idno) {
    long at = -1;
    side.WithMotion([&](fleetsim::FleetMotion& m) { at = m.Find(idno); });
    return at >= 0;
}

TEST(SubscriptionSides, AStoppedServerTakesItsSideAndTheNextServerDrivesItsOwnFleet) {
    fleetsim::Server first(OneVehicle("A100"));
    ASSERT_TRUE(first.Start());
    const int sock = first.udpSocket();
    fleetsim::SubServer* side = fleetsim::EnsureSubSide(first.fleet(), sock, "127.0.0.1");
    ASSERT_NE(side, nullptr);
    EXPECT_TRUE(SideDrives(*side, "A100"));
    first.Stop();
    EXPECT_EQ(fleetsim::SubSideOf(sock), nullptr) << "the side went with its server";

    // the next server (here on the socket number the first one had, when the system
    // hands it out again) drives its own fleet, not the one of the server before
    fleetsim::Server second(OneVehicle("B200"));
    ASSERT_TRUE(second.Start());
    fleetsim::SubServer* next = fleetsim::EnsureSubSide(second.fleet(), second.udpSocket(), "127.0.0.1");
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(SideDrives(*next, "B200"));
    EXPECT_FALSE(SideDrives(*next, "A100"));
    second.Stop();
}

}  // namespace
