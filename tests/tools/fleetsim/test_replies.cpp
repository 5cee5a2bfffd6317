// The simulator's large replies as a client receives them: the device list made
// before the first request is the one made on demand and gives way to fleet changes
// and inflated counts; the device states keep their order, status bytes and faults;
// the drive states follow the devices' current state.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "fleet.h"
#include "server.h"
#include "fleet_changes.h"
#include "sim_records.h"
#include "sim_util.h"

namespace {

using fleetsim::GetU32;
using fleetsim::kHead;

// One request on its own connection: the whole reply (header and body), or what
// arrived before the server closed.
std::vector<uint8_t> Ask(uint16_t port, uint8_t mainType, uint16_t command, const std::vector<uint8_t>& body = {}) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    std::vector<uint8_t> reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        auto m = fleetsim::Message(mainType, command, 0, 0, "", body.size());
        // An empty vector's data() may be null, which memcpy must not be given even for a length
        // of zero.
        if (!body.empty()) std::memcpy(m.data() + kHead, body.data(), body.size());
        std::atomic<bool> stop{false};
        reply.resize(kHead);
        if (fleetsim::SendAll(fd, m.data(), m.size()) && fleetsim::RecvExact(fd, reply.data(), kHead, stop)) {
            // Bytes 8 to 11 of the header announce the length of the whole reply, header included,
            // so the body still to come is that length less kHead. The pointer below is taken
            // after this resize because growing the vector may move its storage.
            reply.resize(GetU32(reply.data() + 8));
            uint8_t* rest = reply.data() + kHead;
            size_t got = 0;
            // recv may hand over a large body in pieces, so this goes on until the announced
            // length is reached or the connection ends or fails.
            while (got < reply.size() - kHead) {
                const ssize_t k = recv(fd, rest + got, reply.size() - kHead - got, 0);
                if (k <= 0) break;
                got += size_t(k);
            }
            // Cut to what really arrived: a caller can compare the size with the announced length
            // at byte 8 to tell a reply that ended early from a whole one.
            reply.resize(kHead + got);
        } else {
            // Without a whole header there is nothing to interpret, so the caller gets an empty
            // vector, the same as after a failed connect. Callers therefore check the size before
            // they index into a reply.
            reply.clear();
        }
    }
    close(fd);
    return reply;
}

// A status request: count, reserved word, the identities.
std::vector<uint8_t> StatusRequest(const std::vector<std::string>& ids) {
    // Filled with zeros, so the reserved word at byte 4 needs no write of its own. Identity i
    // starts at 8 + 32 * i: the second one at byte 40.
    std::vector<uint8_t> req(8 + 32 * ids.size(), 0);
    fleetsim::PutU32(req.data(), uint32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) fleetsim::PutText(&req[8 + 32 * i], 32, ids[i]);
    return req;
}

// The argument counts is the size in bytes of the count words ahead of the groups, not how many
// there are: 12 for command 76, which has three. The group and vehicle arguments are a number of
// groups to skip and a position from zero. The caller must have made sure that the reply reaches
// that far.
std::string VehicleName(const std::vector<uint8_t>& reply, size_t groups, size_t vehicle, size_t counts) {
    const size_t at = kHead + counts + groups * fleetsim::kGroupRec + vehicle * fleetsim::kVehicleRec;
    return fleetsim::Text(&reply[at + 36], 31);
}

// A vehicle's record names its first device's channels as the fleet file does (the
// client shows them instead of numbered channels).
TEST(SimVehicleRecord, NamesTheFirstDevicesChannels) {
    fleetsim::Vehicle v;
    v.id = 1;
    v.idno = "V1";
    fleetsim::Device d;
    d.idno = "D1";
    // One channel more than the table has names for: twelve fields of 16 bytes from 236 end at 236
    // + 16 * 12 = 428.
    d.channels.resize(13);
    d.channels[0].name = "Front";
    d.channels[1].name = "Cabin with a long name past sixteen";
    d.channels[12].name = "Thirteenth";
    v.devices.push_back(d);
    const auto r = fleetsim::EncodeVehicle(v);
    auto field = [&](size_t i) { return std::string(reinterpret_cast<const char*>(&r[236 + 16 * i]), 16); };
    // The channel count still says 13, although the names stop at the twelfth.
    EXPECT_EQ(r[104], 13);
    EXPECT_EQ(field(0), std::string("Front") + std::string(11, '\0'));
    // The name keeps 15 characters, and the sixteenth byte of the field is its terminator.
    EXPECT_EQ(field(1), "Cabin with a lo" + std::string(1, '\0')) << "cut to the field, ended";
    EXPECT_EQ(field(2), std::string(16, '\0'));
    EXPECT_EQ(field(11), std::string(16, '\0'));
    // a thirteenth channel has no field: the table's end at 428 stays untouched
    EXPECT_EQ(r[428], 0);
}

TEST(SimDeviceList, MadeBeforeTheFirstRequestAsOnDemandForEveryCommand) {
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(3, 40, 2, 4);
    // Both servers get the same fleet and differ just in the preparation, so a difference between
    // their replies can come from nothing else in the set-up.
    fleetsim::Server ahead(fleet), onDemand(fleet);
    ahead.data().PrepareDevLists({32, 60, 76});
    ASSERT_TRUE(ahead.Start());
    ASSERT_TRUE(onDemand.Start());
    for (uint16_t command : {32, 60, 76}) {
        SCOPED_TRACE(command);
        const auto a = Ask(ahead.port(), 2, command, std::vector<uint8_t>(4, 0));
        const auto b = Ask(onDemand.port(), 2, command, std::vector<uint8_t>(4, 0));
        ASSERT_GT(a.size(), kHead + 8);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a[5], 2);
        // A reply carries the request's command plus one: 32 is answered by 33, 76 by 77.
        EXPECT_EQ(fleetsim::GetU16(&a[6]), command + 1);
        EXPECT_EQ(GetU32(&a[kHead]), 3u);
        EXPECT_EQ(GetU32(&a[kHead + 4]), 40u);
        // For this command the test also reads a third count, the devices: 40 vehicles with 2 each
        // make 80.
        if (command == 76) {
            EXPECT_EQ(GetU32(&a[kHead + 8]), 80u);
        }
    }
}

TEST(SimDeviceList, AFleetChangeReplacesTheListMadeAhead) {
    fleetsim::Server server(fleetsim::GenerateFleet(2, 5, 1, 2));
    server.data().PrepareDevLists({76});
    ASSERT_TRUE(server.Start());
    fleetsim::DevTreeSim devtree(server);
    const auto before = Ask(server.port(), 2, 76, std::vector<uint8_t>(4, 0));
    ASSERT_GT(before.size(), kHead + 12);
    // Position 2, counted from zero, is the third vehicle. The rename below addresses the same
    // vehicle by its id, 3, not by its position.
    EXPECT_EQ(VehicleName(before, 2, 2, 12), "Vehicle 3");

    ASSERT_TRUE(devtree.RenameVehicle(3, "Renamed"));
    const int added = devtree.AddVehicle("Added", 1, 2);
    const auto after = Ask(server.port(), 2, 76, std::vector<uint8_t>(4, 0));
    ASSERT_GT(after.size(), kHead + 12);
    EXPECT_EQ(GetU32(&after[kHead + 4]), 6u);
    EXPECT_EQ(GetU32(&after[kHead + 8]), 6u);
    EXPECT_EQ(VehicleName(after, 2, 2, 12), "Renamed");
    EXPECT_EQ(VehicleName(after, 2, 5, 12), "Added");
    // A vehicle's record begins with its id. The added vehicle follows the five generated ones, so
    // its record starts after the three counts, 2 group records and 5 vehicle records, and must
    // hold the id that AddVehicle returned.
    EXPECT_EQ(GetU32(&after[kHead + 12 + 2 * fleetsim::kGroupRec + 5 * fleetsim::kVehicleRec]), uint32_t(added));
    EXPECT_EQ(after.size(), GetU32(&after[8]));
}

TEST(SimDeviceList, FaultsApplyToTheListMadeAhead) {
    fleetsim::Server server(fleetsim::GenerateFleet(2, 6, 2, 2));
    server.data().PrepareDevLists({76});
    ASSERT_TRUE(server.Start());
    const auto normal = Ask(server.port(), 2, 76, std::vector<uint8_t>(4, 0));
    ASSERT_GT(normal.size(), kHead + 12);

    fleetsim::DataFaults f;
    f.inflateCounts = true;  // two groups more than the body holds
    server.data().SetFaults(f);
    auto reply = Ask(server.port(), 2, 76, std::vector<uint8_t>(4, 0));
    // Just the group count is raised, from 2 to 4. The length and everything from the vehicle
    // count on stay as in the normal reply, so the counts promise more than the body holds.
    ASSERT_EQ(reply.size(), normal.size());
    EXPECT_EQ(GetU32(&reply[kHead]), 4u);
    EXPECT_TRUE(std::equal(reply.begin() + kHead + 4, reply.end(), normal.begin() + kHead + 4));

    // Starting again from the defaults keeps the faults apart; otherwise the inflated count would
    // still be in force here.
    f = {};
    f.closeMidReply = true;  // the announced length, half the body, then the end
    server.data().SetFaults(f);
    reply = Ask(server.port(), 2, 76, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(GetU32(&reply[8]), normal.size());
    // The server closes after half the body, and Ask returns what came: of a body of 1000 bytes,
    // 500 behind the header.
    EXPECT_EQ(reply.size(), kHead + (normal.size() - kHead) / 2);

    f = {};
    f.downResult = 6;
    server.data().SetFaults(f);
    reply = Ask(server.port(), 2, 76, std::vector<uint8_t>(4, 0));
    // A failing result is answered with the bare header, which carries the result in byte 4.
    ASSERT_EQ(reply.size(), kHead);
    EXPECT_EQ(reply[4], 6);

    server.data().SetFaults({});
    // The faults must have worked on what was sent, not on the stored list: once they are cleared
    // the reply equals the first one byte for byte.
    EXPECT_EQ(Ask(server.port(), 2, 76, std::vector<uint8_t>(4, 0)), normal);
}

TEST(SimDeviceStates, OrderStatusBytesAndFaultsForMixedRequests) {
    fleetsim::Fleet fleet = fleetsim::GenerateFleet(2, 4, 2, 2);
    // Vehicle 1 has just its second device online and vehicle 3 has none, so a look-up by vehicle
    // has to go past an offline first device in one case and fall back on an offline one in the
    // other.
    fleet.vehicles[1].devices[0].online = false;
    fleet.vehicles[1].devices[1].online = true;
    fleet.vehicles[2].devices[0].online = true;
    fleet.vehicles[3].devices[0].online = false;
    fleet.vehicles[3].devices[1].online = false;
    fleetsim::Server server(fleet);
    // the first answer writes into the buffer made for a poll of every device, the
    // next ones into the buffer of the answer before
    server.data().PrepareReplyBuffers(false, false);
    ASSERT_TRUE(server.Start());
    const auto& f = server.fleet();
    std::vector<std::string> all;
    for (const auto& v : f.vehicles)
        for (const auto& d : v.devices) all.push_back(d.idno);
    // Eight identities, as many as in the whole fleet of 4 vehicles with 2 devices each, so
    // records left in a reused buffer would show up as wrong bytes. all[5] is the second device of
    // vehicle 2, all[1] is asked twice and must be answered twice, and the last identity is longer
    // than its field.
    const std::vector<std::string> mixed = {f.vehicles[1].idno, all[0], "unknown", all[5], f.vehicles[3].idno,
                                            all[1], all[1], std::string(40, 'x')};
    const struct {
        const char* name;
        std::vector<std::string> ids;
        bool reversed, inflated;
    } cases[] = {
        {"whole fleet", all, false, false},
        {"mixed", mixed, false, false},
        {"whole fleet again", all, false, false},
        {"mixed, reversed", mixed, true, false},
        {"mixed, inflated", mixed, false, true},
        {"whole fleet, reversed and inflated", all, true, true},
        {"nothing", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // what the client must receive: each identity's state and status byte, in turn
        std::vector<uint8_t> states, bytes;
        for (const auto& id : c.ids) {
            // The request has room for 32 bytes per identity, so the 40 letters x are looked up
            // and echoed as 32.
            const std::string field = id.substr(0, 32);
            const fleetsim::Device* d = f.FindReporter(field);
            const auto rec = fleetsim::EncodeState(field, d);
            // Inserting at the front turns round the order of the records but not the bytes within
            // one. The status bytes below are turned the same way, so that byte n still belongs to
            // record n.
            states.insert(c.reversed ? states.begin() : states.end(), rec.begin(), rec.end());
            bytes.insert(c.reversed ? bytes.begin() : bytes.end(), d && d->online ? 1 : 0);
        }
        std::vector<uint8_t> expected = states;
        // The inflated answer holds the first half of the state bytes and no status bytes: 4
        // records for 8 identities. With the order reversed as well, these are the last four asked
        // for, the last one first.
        if (c.inflated) expected.resize(states.size() / 2);
        else expected.insert(expected.end(), bytes.begin(), bytes.end());

        fleetsim::DataFaults faults;
        faults.reverseStatus = c.reversed;
        faults.inflateCounts = c.inflated;
        server.data().SetFaults(faults);
        const auto reply = Ask(server.port(), 2, 13, StatusRequest(c.ids));
        ASSERT_GE(reply.size(), kHead);
        EXPECT_EQ(fleetsim::GetU16(&reply[6]), 14);
        // Even the inflated answer announces its true length; it is short against the number of
        // identities asked for, not against its header.
        EXPECT_EQ(GetU32(&reply[8]), reply.size());
        EXPECT_EQ(std::vector<uint8_t>(reply.begin() + kHead, reply.end()), expected);
    }
}

TEST(SimDeviceStates, APollLargeEnoughToBeAnsweredInPartsKeepsItsOrder) {
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(10, 30000, 2, 1);
    std::vector<std::string> ids;
    for (const auto& v : fleet.vehicles)
        for (const auto& d : v.devices) ids.push_back(d.idno);
    std::swap(ids[10], ids[59990]);       // out of step in two parts
    ids[40000] = fleet.vehicles[7].idno;  // a vehicle among the devices
    ids[50000] = "unknown";               // at a part's first identity
    const auto req = StatusRequest(ids);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        fleetsim::Bytes reply;
        // Called directly, without a server or socket, for 30000 * 2 = 60000 identities.
        fleetsim::DevStatesReply(reply, false, fleet, req, reversed, false);
        ASSERT_EQ(reply.size(), kHead + ids.size() * (fleetsim::kStateRec + 1));
        const uint8_t* states = reply.data() + kHead;
        const uint8_t* bytes = states + ids.size() * fleetsim::kStateRec;
        // Mismatches are counted, so a shifted order fails with one number rather than with a
        // message for up to 60000 identities. An identity adds at most one, even when both its
        // record and its status byte are wrong.
        size_t wrong = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            // In the reversed answer identity 0 stands at 59999 and identity 59999 at 0.
            const size_t at = reversed ? ids.size() - 1 - i : i;
            const fleetsim::Device* d = fleet.FindReporter(ids[i]);
            const auto rec = fleetsim::EncodeState(ids[i], d);
            wrong += std::memcmp(states + at * fleetsim::kStateRec, rec.data(), rec.size()) != 0 ||
                     bytes[at] != (d && d->online ? 1 : 0);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(SimDeviceStates, ACountBeyondTheIdentitiesAnswersTheIdentitiesThere) {
    fleetsim::Server server(fleetsim::GenerateFleet(1, 3, 1, 1));
    ASSERT_TRUE(server.Start());
    auto req = StatusRequest({"10000010", "10000020"});
    // The answer follows the smaller of the count and the identities present: a count of 9 with
    // two identities gives two records, and the count of 1 below gives one although two were sent.
    fleetsim::PutU32(req.data(), 9);
    auto reply = Ask(server.port(), 2, 13, req);
    EXPECT_EQ(reply.size(), kHead + 2 * (fleetsim::kStateRec + 1));
    fleetsim::PutU32(req.data(), 1);
    reply = Ask(server.port(), 2, 13, req);
    EXPECT_EQ(reply.size(), kHead + fleetsim::kStateRec + 1);
}

TEST(SimDriveStates, FollowTheDevicesAsTheyAreAtEachRequest) {
    fleetsim::Server server(fleetsim::GenerateFleet(1, 3, 1, 1));
    server.data().PrepareReplyBuffers(true, true);
    ASSERT_TRUE(server.Start());
    fleetsim::DevTreeSim devtree(server);
    // A copy of the identity, so it does not depend on the fleet's own string while the console
    // commands change the fleet.
    const std::string dev = server.fleet().vehicles[1].devices[0].idno;
    ASSERT_TRUE(devtree.SetOnline(dev, true));
    auto reply = Ask(server.port(), 6, 88);
    ASSERT_EQ(reply.size(), kHead + 4 + 3 * fleetsim::kDriveStatusRec);
    EXPECT_EQ(GetU32(&reply[kHead]), 3u);
    // Skips the 4-byte count and the first record. The offset also serves the second reply, whose
    // size is asserted to be the same before it is used.
    const size_t second = kHead + 4 + fleetsim::kDriveStatusRec;
    EXPECT_EQ(fleetsim::Text(&reply[second], 32), server.fleet().vehicles[1].idno);
    EXPECT_EQ(GetU32(&reply[second + 32]), 1u);
    // The longitude travels as a signed 32-bit value, so the unsigned word is converted back
    // before the comparison.
    EXPECT_EQ(int32_t(GetU32(&reply[second + 36])), server.fleet().vehicles[1].devices[0].lng);

    ASSERT_TRUE(devtree.SetOnline(dev, false));
    reply = Ask(server.port(), 6, 88);
    ASSERT_EQ(reply.size(), kHead + 4 + 3 * fleetsim::kDriveStatusRec);
    // Going offline clears the word at 32 but does not remove the record: the reply still has
    // three.
    EXPECT_EQ(GetU32(&reply[second + 32]), 0u);
}

}  // namespace
