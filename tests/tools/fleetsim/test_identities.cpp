// The simulator's identity look-ups: the status request's identities resolved in one
// walk give what a look-up per identity gives, in every order a request can take;
// the subscription side's name index keeps the first position of a name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fleet.h"
#include "media_sessions.h"
#include "name_index.h"

namespace {

fleetsim::Device Dev(const std::string& idno, bool online) {
    fleetsim::Device d;
    d.idno = idno;
    d.online = online;
    return d;
}

// Second-generation style vehicles with two devices, a vehicle without devices, a
// vehicle whose first device is offline, and a first-generation style vehicle that
// is its own device.
fleetsim::Fleet MixedFleet() {
    fleetsim::Fleet f;
    f.vehicles.push_back({1, "V1", "one", 1, {Dev("D10", true), Dev("D11", false)}});
    f.vehicles.push_back({2, "V2", "two", 1, {Dev("D20", false), Dev("D21", true)}});
    f.vehicles.push_back({3, "V3", "empty", 1, {}});
    f.vehicles.push_back({4, "S4", "self", 1, {Dev("S4", true)}});
    f.vehicles.push_back({5, "V5", "five", 1, {Dev("D50", false)}});
    f.IndexDevices();
    return f;
}

std::vector<uint8_t> Fields(const std::vector<std::string>& ids) {
    std::vector<uint8_t> out(32 * ids.size(), 0);
    for (size_t i = 0; i < ids.size(); ++i) std::memcpy(&out[32 * i], ids[i].data(), std::min<size_t>(32, ids[i].size()));
    return out;
}

void ExpectSameAsOneByOne(const fleetsim::Fleet& fleet, const std::vector<std::string>& ids) {
    const auto fields = Fields(ids);
    const auto found = fleet.FindReporters(fields.data(), 32, ids.size());
    ASSERT_EQ(found.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string asked(reinterpret_cast<const char*>(&fields[32 * i]), strnlen(reinterpret_cast<const char*>(&fields[32 * i]), 32));
        EXPECT_EQ(found[i], fleet.FindReporter(asked)) << "identity " << i << " \"" << asked << "\"";
    }
}

TEST(FleetReporters, OneWalkGivesWhatEachLookUpGives) {
    const std::string long32(32, 'Z');  // a full field without a terminator
    const struct {
        const char* name;
        std::vector<std::string> ids;
    } cases[] = {
        {"devices in fleet order", {"D10", "D11", "D20", "D21", "S4", "D50"}},
        {"vehicles in fleet order", {"V1", "V2", "V3", "S4", "V5"}},
        {"devices reversed", {"D50", "S4", "D21", "D20", "D11", "D10"}},
        {"a device left out, then in step again", {"D10", "D20", "D21", "S4"}},
        {"the same device twice", {"D10", "D10", "D11"}},
        {"unknown identities between known ones", {"D10", "nope", "D11", "", long32, "D20"}},
        {"vehicles and devices interleaved", {"V1", "D10", "V2", "D21", "S4", "V5", "D50"}},
        {"vehicles out of order", {"V5", "V1", "V2", "V3"}},
        {"nothing", {}},
    };
    const fleetsim::Fleet fleet = MixedFleet();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsOneByOne(fleet, c.ids);
    }
}

TEST(FleetReporters, RepeatedIdentitiesInTheFleetResolveAsTheIndexDoes) {
    fleetsim::Fleet fleet = MixedFleet();
    // a second device under an identity already taken, and a vehicle named like a device
    fleet.vehicles.push_back({6, "D21", "dup", 1, {Dev("D10", false), Dev("D60", true)}});
    fleet.vehicles.push_back({7, "V7", "seven", 1, {Dev("D70", true)}});
    fleet.IndexDevices();
    ExpectSameAsOneByOne(fleet, {"D10", "D11", "D20", "D21", "S4", "D50", "D10", "D60", "D70"});
    ExpectSameAsOneByOne(fleet, {"V1", "V2", "V3", "S4", "V5", "D21", "V7"});
    // the first device of an identity answers, not the later one walked past
    const auto fields = Fields({"D10", "D11", "D20", "D21", "S4", "D50", "D10"});
    const auto found = fleet.FindReporters(fields.data(), 32, 7);
    EXPECT_EQ(found[6], &fleet.vehicles[0].devices[0]);
}

TEST(FleetReporters, AVehicleAnswersThroughItsFirstOnlineDeviceAsItIsNow) {
    fleetsim::Fleet fleet = MixedFleet();
    const auto fields = Fields({"V1", "V2"});
    auto found = fleet.FindReporters(fields.data(), 32, 2);
    EXPECT_EQ(found[0], &fleet.vehicles[0].devices[0]);
    EXPECT_EQ(found[1], &fleet.vehicles[1].devices[1]);
    fleet.vehicles[0].devices[0].online = false;
    fleet.vehicles[0].devices[1].online = true;
    fleet.vehicles[1].devices[1].online = false;
    found = fleet.FindReporters(fields.data(), 32, 2);
    EXPECT_EQ(found[0], &fleet.vehicles[0].devices[1]);
    EXPECT_EQ(found[1], &fleet.vehicles[1].devices[0]);  // none online: the first
}

// A server whose vehicles are their own devices names a vehicle's recordings by the
// vehicle's identity: its reporting device's recordings answer.
TEST(FleetReporters, RecordingsAnswerToTheVehiclesOwnIdentity) {
    const fleetsim::Fleet fleet = MixedFleet();
    fleetsim::MediaSessions sessions(fleet);
    EXPECT_FALSE(sessions.Catalogue("V1").empty());
    EXPECT_FALSE(sessions.Catalogue("D11").empty());
    EXPECT_TRUE(sessions.Catalogue("V3").empty()) << "a vehicle without devices records nothing";
    EXPECT_TRUE(sessions.Catalogue("nobody").empty());
}

TEST(NameIndex, FirstPositionOfANameStaysAndMissesAreNpos) {
    fleetsim::NameIndex index;
    EXPECT_EQ(index.Find("a"), fleetsim::NameIndex::npos);
    // grows well past any first size, without a reserve
    for (size_t i = 0; i < 5000; ++i) EXPECT_TRUE(index.Add("id" + std::to_string(i), i * 3));
    EXPECT_FALSE(index.Add("id7", 99));
    EXPECT_TRUE(index.Add("", 5));
    EXPECT_EQ(index.size(), 5001u);
    for (size_t i = 0; i < 5000; i += 499) EXPECT_EQ(index.Find("id" + std::to_string(i)), i * 3);
    EXPECT_EQ(index.Find("id7"), 21u);
    EXPECT_EQ(index.Find(""), 5u);
    EXPECT_EQ(index.Find("id5000"), fleetsim::NameIndex::npos);
    EXPECT_EQ(index.Find("id"), fleetsim::NameIndex::npos);
}

}  // namespace
