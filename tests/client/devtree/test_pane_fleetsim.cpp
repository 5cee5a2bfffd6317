// The device pane against the simulated platform (500 generated vehicles, 60 in a
// hundred devices online): the fleet arrives through the pane's own download,
// counters and icons follow the status poll, a device switched offline shows within
// a poll, and a fleet change reloads the tree with the selection and scroll kept and
// closes the windows of a removed channel.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/alarm/alarm_record.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/video/mgr_channel_group.h"
#include "client/shell/event_info.h"
#include "devtree_fixture.h"
#include "fleet.h"
#include "platlink/platlink.h"
#include "platlink/status_chan.h"
#include "platlink/timings.h"
#include "server.h"
#include "fleet_changes.h"

namespace {

using namespace portui;
using namespace fdtest;
using fddevtree::CDevCtrlMgr;
using fddevtree::CDlgPaneDev;

class PlatlinkEnd : public ::testing::Environment {
public:
    void TearDown() override { PLATLINK_UnInitialize(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PlatlinkEnd);

std::atomic<bool> g_loggedIn{false};

class PaneFleetsim : public DevTreeTest {
protected:
    void SetUp() override {
        DevTreeTest::SetUp();
        auto& t = platlink::GetTimings();
        t.loginSendWaitMs = 500;
        t.loginReplyWaitMs = 300;
        t.keepAliveMs = 200;
        t.silenceMs = 5000;
        t.loginPollMs = 50;
        auto& s = platlink::GetStatusTimings();
        s.pollPeriodMs = 300;  // a poll every 300 ms instead of five minutes
        s.pollWaitMs = 50;
        fleetsim::Fleet fleet = fleetsim::GenerateFleet(10, 500, 1, 4);
        fleetsim::ApplyOnlineMix(fleet, 60);
        sim_ = std::make_unique<fleetsim::Server>(std::move(fleet));
        ASSERT_TRUE(sim_->Start(0));
        sim_->SetServerVersion(2);
        devtree_ = std::make_unique<fleetsim::DevTreeSim>(*sim_);
        PLATLINK_Initialize(0);
        g_loggedIn = false;
        PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
            if (msg == PLATLINK_LOGIN_OK) g_loggedIn = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr(sim_->address().c_str(), sim_->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(uitest::RunUntil([] { return g_loggedIn.load(); }, 10000));
        auto& l = fddevtree::DevPaneLinks();
        l.addAlarm = [this](const _tagGPSVehicleAlarm& a) { alarms.push_back(a.nAlarmType); };
        l.addEvent = [](_tagEventInfo* e) { GetEventPool().Free(e); };
        pane_ = std::make_unique<CDlgPaneDev>();
        ASSERT_TRUE(pane_->CreatePane(&host_, 167, true));
        pane_->MoveWindow(0, 0, 300, 400);
    }
    void TearDown() override {
        if (pane_) pane_->DestroyWindow();
        pane_.reset();
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        devtree_.reset();
        if (sim_) sim_->Stop();
        DevTreeTest::TearDown();
    }
    // The pane's own download of the fleet, applied without waiting out the delay.
    void Download() {
        pane_->PostMessage(fddevtree::WM_DEV_CHANGED, 0, 0);
        ASSERT_TRUE(uitest::RunUntil([this] { return pane_->DownEndKind() == 3; }, 15000));
        ASSERT_TRUE(uitest::FireTimer(*pane_, fddevtree::kTimerDownApply));
        uitest::RunPosted();
    }
    QString RootText() { return pane_->Tree().GetItemText(CDevCtrlMgr::GetLastRootItem(&pane_->Tree())); }
    HTREEITEM PaneItem(int id) { return CDevCtrlMgr::Instance().FindDevItem(&pane_->Tree(), id); }
    const fleetsim::Device& SimDevice(int vehicleId) {
        for (const auto& v : sim_->fleet().vehicles)
            if (v.id == vehicleId) return v.devices.front();
        throw std::runtime_error("no such vehicle");
    }

    std::unique_ptr<fleetsim::Server> sim_;
    std::unique_ptr<fleetsim::DevTreeSim> devtree_;
    std::unique_ptr<CDlgPaneDev> pane_;
    std::vector<int> alarms;
};

TEST_F(PaneFleetsim, StatusPollOnlineSwitchAndFleetChange) {
    Download();
    ASSERT_EQ(COMMONMGRVEHI_GetDeviceNum(), 500);
    pane_->Start();
    // counters and icons within 2 s of the first poll
    ASSERT_TRUE(uitest::RunUntil([this] { return RootText().endsWith("(300/500)"); }, 5000)) << RootText().toStdString();
    int online = 0;
    for (int id = 1; id <= 500; ++id)
        online += !CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(PaneItem(id)));
    EXPECT_EQ(online, 300);

    // device 1 (online in the mix) is switched off: icon, counter and event within a poll
    ASSERT_TRUE(SimDevice(1).online);
    alarms.clear();
    ASSERT_TRUE(devtree_->SetOnline(SimDevice(1).idno, false));
    ASSERT_TRUE(uitest::RunUntil([this] { return RootText().endsWith("(299/500)"); }, 5000)) << RootText().toStdString();
    EXPECT_TRUE(CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(PaneItem(1))));
    EXPECT_EQ(alarms, std::vector<int>{67});
    EXPECT_GE(pane_->ResortQueueSize(), 1u);
    ASSERT_TRUE(uitest::FireTimer(*pane_, fddevtree::kTimerResort));
    EXPECT_EQ(pane_->ResortQueueSize(), 0u);

    // a fleet change: selection and scroll stay, a removed channel leaves the polling
    // groups (the kept channels stay)
    CMgrChannelGroup& groups = CMgrChannelGroup::Instance();
    groups.Clear();
    groups.AddGroup(L"Gate");
    for (int c = 0; c < 4; ++c) groups.AddChannel(L"Gate", 7, c);
    groups.AddChannel(L"Gate", 8, 3);
    fdui::CDGTreeCtrl& tree = pane_->Tree();
    const HTREEITEM group = tree.GetParentItem(PaneItem(250));
    tree.Expand(group, TVE_EXPAND);
    tree.SelectItem(PaneItem(250));
    tree.SetScrollPos(SB_VERT, 40);
    const int scroll = tree.GetScrollPos(SB_VERT);
    devtree_->HoldPush(true);
    devtree_->RenameVehicle(250, "Renamed van");
    devtree_->SetChannels(7, 2);
    devtree_->HoldPush(false);  // one change push for both
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->DownEndKind() == 3; }, 15000));
    const int fills = pane_->FillCount();
    ASSERT_TRUE(uitest::FireTimer(*pane_, fddevtree::kTimerDownApply));
    // the new tree fills a slice at a time; selection and scroll come back after it
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->FillCount() > fills && pane_->IsFilled(); }, 15000));
    uitest::RunPosted();
    // the new record reached the fleet and the item shows the fleet's name of it
    EXPECT_STREQ(COMMONVEHICLE_GetDeviceInfo(Vehicle(250))->szName, "Renamed van");
    EXPECT_EQ(tree.GetItemText(PaneItem(250)), QString::fromStdWString(COMMONVEHICLE_GetDevStr(Vehicle(250), 1)));
    EXPECT_EQ(COMMONVEHICLE_GetDevInt(Vehicle(7), 2), 2);
    EXPECT_EQ(tree.GetSelectedItem(), PaneItem(250));
    EXPECT_EQ(tree.GetScrollPos(SB_VERT), scroll);
    std::vector<ChannelPair> left;
    groups.CopyChannels(L"Gate", left);
    EXPECT_EQ(left, (std::vector<ChannelPair>{{7, 0}, {7, 1}, {8, 3}}));
    groups.Clear();
}

}  // namespace
