/*
 * Checks how fleet JSON text becomes users, vehicles and devices that can be looked up, and that a
 * generated fleet has no broken links between them.
 */
#include <gtest/gtest.h>

#include "fleet.h"

TEST(FleetsimFleet, ParsesAndRejects) {
    auto f = fleetsim::ParseFleet(R"({"users":[{"name":"a","password":"p","loginResult":4}],
        "groups":[{"id":1,"name":"G","parent":0}],
        "vehicles":[{"id":9,"idno":"V9","name":"Nine","group":1,
                     "devices":[{"idno":"D1","channels":[{"name":"c","freePresets":2}]}]}]})");
    ASSERT_TRUE(f);
    ASSERT_NE(f->FindUser("a"), nullptr);
    EXPECT_EQ(f->FindUser("a")->loginResult, 4);
    ASSERT_NE(f->FindDevice("D1"), nullptr);
    EXPECT_EQ(f->FindDevice("D1")->channels.at(0).freePresets, 2);
    EXPECT_EQ(f->FindDevice("D2"), nullptr);
    std::string err;
    EXPECT_FALSE(fleetsim::ParseFleet("[1,2", &err));
    EXPECT_FALSE(err.empty());
    // Well-formed JSON is not enough: the root has to be an object.
    EXPECT_FALSE(fleetsim::ParseFleet("[]"));
    // wrong member types are skipped, not fatal
    auto odd = fleetsim::ParseFleet(R"({"users":[5,{"name":7}],"vehicles":{"x":1}})");
    ASSERT_TRUE(odd);
    // The bare 5 is dropped, but the object with a numeric name still counts as a user.
    EXPECT_EQ(odd->users.size(), 1u);
}

TEST(FleetsimFleet, GeneratedFleetIsConsistent) {
    auto f = fleetsim::GenerateFleet(5, 300, 2, 4, 7);
    ASSERT_EQ(f.vehicles.size(), 300u);
    for (const auto& v : f.vehicles) {
        EXPECT_GE(v.group, 1);
        EXPECT_LE(v.group, 5);
        ASSERT_EQ(v.devices.size(), 2u);
        // Comparing addresses also catches duplicate identities, since the lookup would then
        // return another vehicle's device.
        EXPECT_EQ(f.FindDevice(v.devices[1].idno), &v.devices[1]);
    }
    EXPECT_NE(f.FindUser("admin"), nullptr);
}
