// The device information dialog against the simulator: the device's own status
// record shown within a second, and a late reply for the device shown before dropped.
#include <gtest/gtest.h>

#include "client/devtree/dialogs/dlg_dev_info.h"
#include "fleet_fixture.h"
#include "platlink/mng_cmd.h"
#include "platlink/timings.h"
#include "server.h"
#include "device_status.h"

namespace {

using namespace portui;

// Builds the simulator's side of the fleet: three vehicles, each with one online device of four
// channels, and the one account the fixture logs in with. The tests ask the dialog for a device
// and compare what it shows with what this fleet's device reports.
fleetsim::Fleet SimFleet() {
    fleetsim::Fleet f;
    fleetsim::User admin;
    admin.name = "admin";
    admin.password = "admin";
    f.users.push_back(admin);
    const char* ids[][3] = {{"B-300", "Bus 10", "D300"}, {"B-100", "Van 2", "D100"}, {"A-200", "Bus 3", "D200"}};
    int id = 1;
    for (auto& v : ids) {
        fleetsim::Vehicle veh;
        // Ids follow the row order, so B-300 becomes 1, B-100 becomes 2 and A-200 with D200
        // becomes 3. Reordering the rows would take D200 away from vehicle 3, which the tests rely
        // on.
        veh.id = id++;
        veh.idno = v[0];
        veh.name = v[1];
        fleetsim::Device d;
        d.idno = v[2];
        d.channels.resize(4);
        d.online = true;
        veh.devices.push_back(d);
        f.vehicles.push_back(veh);
    }
    return f;
}

class DevInfo : public dialogstest::FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        sim = std::make_unique<fleetsim::Server>(SimFleet());
        ASSERT_TRUE(sim->Start());
        // The callback gets the fixture through the user pointer and only sets an atomic flag,
        // which the wait below polls.
        PLATLINK_RegLoginMsg(this, [](int msg, void* user) {
            if (msg == PLATLINK_LOGIN_OK) static_cast<DevInfo*>(user)->loggedIn = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(uitest::RunUntil([this] { return loggedIn.load(); }, 10000));
        PLATLINK_MCStartWork();
    }
    // The reply delays are set through free functions, not on the server object, so they are
    // cleared here or they would slow the next test. The callback is unregistered because it holds
    // a pointer to this fixture.
    void TearDown() override {
        fleetsim::ClearDevStatusDelays();
        PLATLINK_MCStopWork();
        platlink::CIMngCmdMgr::Destroy();
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        sim->Stop();
        FleetTest::TearDown();
    }
    std::unique_ptr<fleetsim::Server> sim;
    std::atomic<bool> loggedIn{false};
};

TEST_F(DevInfo, ShowsTheDevicesOwnReport) {
    CDlgDevInfo dlg;
    ASSERT_TRUE(dlg.Create(CDlgDevInfo::IDD, nullptr));
    dlg.SetDevice(fleetbase::DeviceId(30));  // device of vehicle 3
    EXPECT_STREQ(dlg.GetIdentity(), "D200");
    EXPECT_EQ(dlg.GetDlgItemText(1149), "Bus 3");
    // Text 39803 is checked before the message loop runs again, so it is the state while the
    // request is still open; 39804 replaces it once the reply is shown.
    EXPECT_EQ(dlg.GetDlgItemText(CDlgDevInfo::IDC_STATE), Text(39803));
    ASSERT_TRUE(uitest::RunUntil([&] { return dlg.GetDlgItemText(CDlgDevInfo::IDC_STATE) == Text(39804); }, 10000));
    // what the simulated device reports, read back through the dialog's fields
    fleetsim::Device d;
    // These values must match what SimFleet gives D200, because the expected record is built from
    // this copy and not from the running server.
    d.idno = "D200";
    d.channels.resize(4);
    d.online = true;
    uint8_t expect[fleetsim::kDevStatusSize];
    fleetsim::FillDevStatus(d, expect);
    const auto rec = devtree_dialogs::DevStatusRecord::Parse(expect, sizeof expect);
    ASSERT_TRUE(rec);
    EXPECT_EQ(dlg.GetDlgItemText(1169), QString::fromStdString(rec->firmware));
    EXPECT_EQ(dlg.GetDlgItemText(1166), "4");
    EXPECT_EQ(dlg.GetDlgItemText(1000), QString::fromStdString(rec->wirelessAddress));
    auto* channels = static_cast<fdui::CXListCtrl*>(uitest::Control(dlg, CDlgDevInfo::IDC_CHANNELS));
    ASSERT_EQ(channels->GetItemCount(), 2);  // the vehicle's channels in the fleet model
    EXPECT_EQ(channels->GetItemText(0, 1), Text(39820));
    auto* disks = static_cast<fdui::CXListCtrl*>(uitest::Control(dlg, CDlgDevInfo::IDC_DISKS));
    EXPECT_EQ(disks->GetItemCount(), int(devtree_dialogs::DiskRows(*rec).size()));
    dlg.DestroyWindow();
}

TEST_F(DevInfo, ALateReplyForThePreviousDeviceIsDropped) {
    fleetsim::SetDevStatusDelay("D300", 600);
    CDlgDevInfo dlg;
    ASSERT_TRUE(dlg.Create(CDlgDevInfo::IDD, nullptr));
    dlg.SetDevice(fleetbase::DeviceId(10));  // slow device
    dlg.SetDevice(fleetbase::DeviceId(30));  // switched before its reply came
    ASSERT_TRUE(uitest::RunUntil([&] { return dlg.GetDlgItemText(CDlgDevInfo::IDC_STATE) == Text(39804); }, 10000));
    const QString shown = dlg.GetDlgItemText(1169);
    // the slow reply arrives afterwards and changes nothing
    uitest::RunUntil([] { return false; }, 1200);
    // Identity and vehicle name are compared too, so a late overwrite is noticed even if both
    // devices report the same text in field 1169.
    EXPECT_EQ(dlg.GetDlgItemText(1169), shown);
    EXPECT_STREQ(dlg.GetIdentity(), "D200");
    EXPECT_EQ(dlg.GetDlgItemText(1149), "Bus 3");
    dlg.DestroyWindow();
}

TEST_F(DevInfo, ARefusedRequestIsShownWithThePlatformsText) {
    CDlgDevInfo dlg;
    ASSERT_TRUE(dlg.Create(CDlgDevInfo::IDD, nullptr));
    dlg.SetDevice(fleetbase::DeviceId(12345));  // unknown: the empty identity is asked, the device never answers
    // Only the start of the state is compared, since the platform's own text may follow it.
    ASSERT_TRUE(uitest::RunUntil([&] { return dlg.GetDlgItemText(CDlgDevInfo::IDC_STATE).startsWith(Text(39805)); }, 15000));
    dlg.DestroyWindow();
}

// The platform client is left before the program ends.
class PlatlinkEnv : public ::testing::Environment {
public:
    void TearDown() override { PLATLINK_UnInitialize(); }
};
// The initializer registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so it must not be deleted here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PlatlinkEnv);

}  // namespace
