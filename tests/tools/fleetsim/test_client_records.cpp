// The vehicle records of the simulator's device list as the client reads them: its
// loader takes the fleet from the simulator and the vehicles show the channel names the
// fleet file gives, on both server generations, with and without UTF-8 texts. An
// older-generation server with UTF-8 texts writes a fixed recorder's names where the
// client reads that kind's table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/shell/load_sequence.h"
#include "client/shell/load_thread.h"
#include "device_commands.h"
#include "fleet.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "server.h"
#include "shell_fixture.h"
#include "sim_records.h"

namespace {

using fdtest::Receiver;

constexpr port::HWND kMainWnd = 0x612;

// One vehicle of each kind whose channels carry names: a fixed recorder, a mobile
// recorder, each with a name in the last field of its table.
fleetsim::Fleet NamedChannelsFleet() {
    fleetsim::Fleet fleet;
    fleet.users.push_back(fleetsim::User{});
    fleet.users.back().name = "admin";
    fleet.users.back().password = "admin";
    fleet.users.back().id = 1;
    fleet.groups.push_back(fleetsim::Group{1, "Depot", 0});
    const struct {
        const char* idno;
        int type;
        std::vector<std::string> channels;
    } kinds[] = {
        {"GATE-1", fleetsim::Device::kFixedRecorder,
         {"Gate", "Yard south", "", "Ramp", "5", "6", "7", "8", "9", "10", "11", "Roof twelve"}},
        {"BUS-1", fleetsim::Device::kMobileRecorder, {"Front", "Cabin", "Rear"}},
    };
    int id = 0;
    for (const auto& k : kinds) {
        fleetsim::Vehicle v;
        v.id = ++id;
        v.idno = k.idno;
        v.name = k.idno;
        v.group = 1;
        fleetsim::Device d;
        d.idno = std::to_string(90000 + id);
        d.type = k.type;
        d.online = true;
        for (const std::string& name : k.channels) d.channels.push_back(fleetsim::Channel{name, 0});
        v.devices.push_back(d);
        fleet.vehicles.push_back(std::move(v));
    }
    fleet.IndexDevices();
    return fleet;
}

struct Generation {
    uint16_t version;
    int utf8;
};

class ClientRecords : public ::testing::TestWithParam<Generation> {
protected:
    void SetUp() override {
        fdtest::ShortTimings();
        Receiver::Instance().Install();
        Receiver::Instance().Clear();
        Receiver::Instance().Open(kMainWnd);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    }
    void TearDown() override {
        fdtest::Logout();
        Receiver::Instance().Close(kMainWnd);
        Receiver::Instance().Clear();
        if (sim) sim->Stop();
        fleetsim::SetTextOptions(-1, -1);
    }
    // The fleet loaded by the client's loader from a simulator of the generation.
    void Load(fleetsim::Fleet fleet, Generation g) {
        fleetsim::SetTextOptions(g.utf8, -1);
        sim = std::make_unique<fleetsim::Server>(std::move(fleet));
        ASSERT_TRUE(sim->Start(0, "127.0.0.1"));
        ASSERT_TRUE(fdtest::Login(*sim, g.version));
        COMMONSVRVER_SetSvrVer(PLATLINK_GetSvrVersion());
        CLoadThread loader;
        CLoadSequence seq(loader, kMainWnd, 40000);
        seq.Begin();
        while (seq.state() == CLoadSequence::State::Loading) {
            auto m = Receiver::Instance().Next(30000);
            ASSERT_TRUE(m) << "the load stalled";
            if (m->message == kMsgLoginLoadStep) seq.OnStep(int(m->wParam), m->lParam);
        }
        ASSERT_EQ(seq.state(), CLoadSequence::State::Done);
    }
    std::unique_ptr<fleetsim::Server> sim;
};

TEST_P(ClientRecords, EveryVehicleShowsItsChannelNames) {
    const Generation g = GetParam();
    const fleetsim::Fleet fleet = NamedChannelsFleet();
    Load(fleet, g);
    ASSERT_EQ(COMMONAPP_GetAppInfo().cUtf8 != 0, g.utf8 != 0) << "the client's text mode";
    const std::wstring numbered = CLanguage::GetInstance()->GetString(10004);
    for (const fleetsim::Vehicle& v : fleet.vehicles) {
        SCOPED_TRACE(v.idno);
        const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(v.idno.c_str());
        ASSERT_TRUE(vehicle);
        const auto& channels = v.devices.front().channels;
        ASSERT_EQ(COMMONVEHICLE_GetDevInt(vehicle, 2), int(channels.size()));
        for (size_t c = 0; c < channels.size(); ++c) {
            // an unnamed channel is numbered
            const std::string& name = channels[c].name;
            const std::wstring want =
                name.empty() ? numbered + std::to_wstring(c + 1) : std::wstring(name.begin(), name.end());
            EXPECT_EQ(COMMONVEHICLE_GetDevStr(vehicle, 3, int(c)), want) << "channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ServerTexts, ClientRecords,
                         ::testing::Values(Generation{1, 0}, Generation{1, 1}, Generation{2, 0}, Generation{2, 1}),
                         [](const ::testing::TestParamInfo<Generation>& p) {
                             return std::string(p.param.version == 2 ? "Newer" : "Older") +
                                    (p.param.utf8 ? "Utf8" : "CodePage");
                         });

// The record itself: the fixed recorder's twelve names from 232 on an older server with
// UTF-8 texts, at 236 otherwise; a mobile recorder's at 236 whatever the server.
TEST(SimVehicleRecordLayout, AFixedRecordersNamesFollowTheServersTexts) {
    const fleetsim::Fleet fleet = NamedChannelsFleet();
    const fleetsim::Vehicle& fixed = fleet.vehicles[0];
    const fleetsim::Vehicle& mobile = fleet.vehicles[1];
    auto field = [](const std::array<uint8_t, fleetsim::kVehicleRec>& r, size_t at) {
        return std::string(reinterpret_cast<const char*>(&r[at]));
    };
    const struct {
        uint16_t version;
        uint8_t utf8;
        size_t fixedAt;
    } cases[] = {{1, 1, 232}, {1, 0, 236}, {2, 1, 236}, {2, 0, 236}};
    for (const auto& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " utf8 " + std::to_string(c.utf8));
        const fleetsim::VehicleLayout layout = fleetsim::VehicleLayoutOf(c.version, c.utf8);
        const auto r = fleetsim::EncodeVehicle(fixed, layout);
        EXPECT_EQ(field(r, c.fixedAt), "Gate");
        EXPECT_EQ(field(r, c.fixedAt + 16 * 11), "Roof twelve");
        // nothing past the table: the input names that follow it stay empty
        EXPECT_EQ(r[c.fixedAt + 16 * 12], 0);
        const auto m = fleetsim::EncodeVehicle(mobile, layout);
        EXPECT_EQ(field(m, 236), "Front");
        EXPECT_EQ(field(m, 236 + 32), "Rear");
    }
}

}  // namespace
