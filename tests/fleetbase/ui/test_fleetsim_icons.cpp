// The simulated platform's vehicles carry an icon type 1-10 in byte 105 of their
// records, which the client reads as vehicle attribute 5 for its state images.
#include "fbui_fixture.h"

#include <set>

#include "fleet.h"
#include "sim_data.h"

namespace fbuitest {
namespace {

class FleetsimIcons : public FbuiTest {};

int IconOfRecord(const fleetsim::Vehicle& vehicle) {
    const auto bytes = fleetsim::EncodeVehicle(vehicle);
    _tagGPSDevInfo info;
    EXPECT_TRUE(info.Decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
    COMMONVEHICLE_SetDevInfo(v, &info);
    const int icon = COMMONVEHICLE_GetDevInt(v, 5);
    COMMONFACTORYVEHI_DeleteObject(v);
    return icon;
}

TEST_F(FleetsimIcons, GeneratedAndSampleFleetsUseEveryIconTypeInRange) {
    const fleetsim::Fleet generated = fleetsim::GenerateFleet(3, 25, 1, 2);
    std::set<int> seen;
    for (const auto& v : generated.vehicles) {
        EXPECT_EQ(IconOfRecord(v), v.icon);
        seen.insert(v.icon);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    std::string error;
    const auto sample = fleetsim::LoadFleet(FD_SOURCE_DIR "/tools/fleetsim/fleets/sample.json", &error);
    ASSERT_TRUE(sample) << error;
    ASSERT_FALSE(sample->vehicles.empty());
    for (const auto& v : sample->vehicles) {
        const int icon = IconOfRecord(v);
        EXPECT_GE(icon, 1) << v.idno;
        EXPECT_LE(icon, 10) << v.idno;
    }
    // a description without an icon gives type 1
    const auto plain = fleetsim::ParseFleet(R"({"vehicles":[{"id":1,"idno":"A","name":"A"}]})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(IconOfRecord(plain->vehicles[0]), 1);
}

}  // namespace
}  // namespace fbuitest
