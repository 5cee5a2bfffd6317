// The device pane against the simulated platform (500 generated vehicles, 60 in a
// hundred devices online): the fleet arrives through the pane's own download,
// counters and icons follow the status poll, a device switched offline shows within
// a poll, a fleet change reloads the tree with the selection and scroll kept and
// closes the windows of a removed channel, and the edition whose fleet carries no
// groups gets none from the reload.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <type_traits>

#include "client/alarm/alarm_record.h"
#include "client/controls/msg_tip.h"
#include "client/shell/sub_vehi.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/video/mgr_channel_group.h"
#include "fleetbase/editions.h"
#include "fleetbase/fleet/fleet_object.h"
#include "client/shell/event_info.h"
#include "devtree_fixture.h"
#include "fleet.h"
#include "platlink/platlink.h"
#include "platlink/status_chan.h"
#include "platlink/timings.h"
#include "server.h"
#include "fleet_changes.h"
#include "faults.h"
#include "media_server.h"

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
        auto& l = paneLinks_;
        l.addAlarm = [this](const _tagGPSVehicleAlarm& a) { alarms.push_back(a.nAlarmType); };
        l.addEvent = [](_tagEventInfo* e) { GetEventPool().Free(e); };
        pane_ = std::make_unique<CDlgPaneDev>();
        pane_->Link(&paneLinks_.Links());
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
    // The pane's own download of the fleet, applied without waiting out the delay (the
    // managers take it on a worker; the tree refills once they hold it).
    void Download() {
        pane_->PostMessage(fddevtree::WM_DEV_CHANGED, 0, 0);
        ASSERT_TRUE(uitest::RunUntil([this] { return pane_->DownEndKind() == 3; }, 15000));
        const int fills = pane_->FillCount();
        ASSERT_TRUE(uitest::FireTimer(*pane_, fddevtree::kTimerDownApply));
        ASSERT_TRUE(uitest::RunUntil([&] { return pane_->FillCount() > fills && pane_->IsFilled(); }, 15000));
        uitest::RunPosted();
    }
    QString RootText() { return pane_->Tree().GetItemText(CDevCtrlMgr::GetLastRootItem(&pane_->Tree())); }
    HTREEITEM PaneItem(int id) { return CDevCtrlMgr::Instance().FindDevItem(&pane_->Tree(), fleetbase::VehicleId(id)); }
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
    for (int c = 0; c < 4; ++c) groups.AddChannel(L"Gate", fleetbase::VehicleId(7), c);
    groups.AddChannel(L"Gate", fleetbase::VehicleId(8), 3);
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
    EXPECT_EQ(left, (std::vector<ChannelPair>{{fleetbase::VehicleId(7), 0}, {fleetbase::VehicleId(7), 1}, {fleetbase::VehicleId(8), 3}}));
    groups.Clear();
}

// The number of groups the fleet managers hold.
int FleetGroups() {
    FleetHandle* groups = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetGroup(&groups, count);
    if (count > 0) LIBCOMMON_Release(groups);
    return count;
}

// The reload asks its edition when its download starts: where the edition carries no
// groups no group object is made (none reaches the edition's end step or the fleet),
// elsewhere the fleet's ten come. The edition bit of the common library stays off
// throughout: the answer is the link's.
TEST_F(PaneFleetsim, AReloadMakesNoGroupObjectsWhenItsEditionCarriesNone) {
    ASSERT_FALSE(COMMONVERSION_IsVersions(edition::kPwik));
    struct Case {
        int groupless;
        size_t built;
    } cases[] = {{1, 0}, {0, 10}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupless);
        paneLinks_.groupless = c.groupless;
        paneLinks_.isVersionAsked = 0;
        paneLinks_.groupsAtDelete.clear();
        ASSERT_NO_FATAL_FAILURE(Download());
        EXPECT_GT(paneLinks_.isVersionAsked, 0);
        EXPECT_EQ(paneLinks_.groupsAtDelete, std::vector<size_t>{c.built});
        EXPECT_EQ(FleetGroups(), int(c.built));
        EXPECT_EQ(COMMONMGRVEHI_GetDeviceNum(), 500);
    }
}

// A fleet change keeps the operator's monitoring: the vehicles checked before stay
// checked and monitored, the online counts stay, and only a removed vehicle leaves.
TEST_F(PaneFleetsim, FleetChangeKeepsMonitoring) {
    ASSERT_NO_FATAL_FAILURE(CheckOnlineAtStart());  // online vehicles are monitored from the start
    // the event pane's monitoring list as the device pane drives it
    std::set<int> monitored;
    auto& l = paneLinks_;
    l.addVehiRunning = [&](int id) { monitored.insert(id); };
    l.delVehiRunning = [&](int id) { monitored.erase(id); };
    l.clearVehiRunning = [&] { monitored.clear(); };
    // the marks are asked by vehicle, never by a plain number
    static_assert(!std::is_invocable_v<decltype(&fddevtree::IMonitorList::MarkMonitoredInTree), fddevtree::IMonitorList&,
                                       const std::map<int, HTREEITEM>&>);
    l.markMonitoredInTree = [&](const std::map<fleetbase::VehicleId, HTREEITEM>& items) {
        for (const auto& [vehicle, item] : items)
            if (monitored.count(vehicle.value))
                fddevtree::CVirtualGroupMgr::Instance().UpdateTreeIcons(&pane_->Tree(), 0, Vehicle(vehicle.value), true);
    };
    Download();
    pane_->Start();
    ASSERT_TRUE(uitest::RunUntil([this] { return RootText().endsWith("(300/500)") && pane_->IsFilled(); }, 10000))
        << RootText().toStdString();
    ASSERT_TRUE(uitest::RunUntil([&] { return monitored.size() == 300u && pane_->IsFilled(); }, 10000))
        << monitored.size();
    // one more vehicle, offline, checked by hand; one online vehicle unchecked by hand
    int offline = 0, online = 0;
    for (int id = 1; id <= 500 && (!offline || !online); ++id) {
        const bool on = !CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(PaneItem(id)));
        if (!on && !offline) offline = id;
        if (on && !online && id != 3) online = id;
    }
    ASSERT_TRUE(offline && online);
    monitored.insert(offline);
    pane_->SetItemCheck(PaneItem(offline), 0x3000, 0xF000, false);
    monitored.erase(online);
    pane_->SetItemCheck(PaneItem(online), 0x1000, 0xF000, false);
    const std::set<int> before = monitored;
    ASSERT_TRUE(SimDevice(3).online);
    ASSERT_TRUE(before.count(3));

    struct Change {
        const char* what;
        std::function<void()> make;
        int gone;  // the vehicle that leaves the fleet, or 0
    };
    const Change changes[] = {
        {"rename", [&] { devtree_->RenameVehicle(250, "Renamed van"); }, 0},
        {"channels", [&] { devtree_->SetChannels(7, 2); }, 0},
        {"add", [&] { devtree_->AddVehicle("Extra van", 1, 2); }, 0},
        {"remove", [&] { devtree_->RemoveVehicle(3); }, 3},
    };
    std::set<int> want = before;
    int total = 500, on = 300;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int fills = pane_->FillCount();
        c.make();
        if (std::string(c.what) == "add") ++total, ++on;
        if (c.gone) want.erase(c.gone), --total, --on;
        ASSERT_TRUE(uitest::RunUntil([this] { return pane_->DownEndKind() == 3; }, 15000));
        ASSERT_TRUE(uitest::FireTimer(*pane_, fddevtree::kTimerDownApply));
        ASSERT_TRUE(uitest::RunUntil([&] { return pane_->FillCount() > fills && pane_->IsFilled(); }, 15000));
        uitest::RunPosted();
        EXPECT_EQ(monitored, want);
        for (int id : want) EXPECT_TRUE(pane_->Tree().IsItemChecked(PaneItem(id))) << id;
        EXPECT_FALSE(pane_->Tree().IsItemChecked(PaneItem(online)));
        const QString counts = QStringLiteral("(%1/%2)").arg(on).arg(total);
        EXPECT_TRUE(uitest::RunUntil([&] { return RootText().endsWith(counts); }, 10000)) << RootText().toStdString();
        // the online vehicles keep their icons without waiting for the next poll
        EXPECT_FALSE(CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(PaneItem(SimDevice(1).online ? 1 : 2))));
    }
}

// The managers take a downloaded fleet on a worker: the pane closed while they do
// waits for them: the fleet is whole, the change in it.
TEST_F(PaneFleetsim, APaneClosedWhileItsFleetIsAdoptedLeavesTheWholeNewFleet) {
    Download();
    pane_->Start();  // the platform's change pushes reach the pane
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->IsFilled(); }, 10000));
    const int added = devtree_->AddVehicle("Late van", sim_->fleet().groups.front().id, 2);
    ASSERT_GT(added, 0);
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->DownEndKind() == 3; }, 15000));
    pane_->SendMessage(fddevtree::WM_DEV_APPLYDOWN, 3, 0);  // the delay's end, as its timer posts it
    pane_->DestroyWindow();  // at once: the worker may still be adopting
    pane_.reset();
    uitest::RunPosted();
    EXPECT_EQ(COMMONMGRVEHI_GetDeviceNum(), 501);
    const FleetHandle van = COMMONMGRVEHI_FindDvsDeviceByID(added);
    ASSERT_NE(van, 0u);
    EXPECT_STREQ(COMMONVEHICLE_GetDeviceInfo(van)->szName, "Late van");
    EXPECT_EQ(COMMONVEHICLE_GetDevInt(van, 2), 2);
}

// A second change announced before the first one's download is applied: that
// download's objects are deleted (on the pane's worker) and the second download,
// which holds both changes, is the one applied; no object of either is left over.
TEST_F(PaneFleetsim, ADownloadReplacedBeforeItIsAppliedLeavesNothingBehind) {
    Download();
    pane_->Start();  // the platform's change pushes reach the pane
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->IsFilled(); }, 10000));
    const size_t objects = fleetbase::fleet::LiveObjectCount();
    devtree_->RenameVehicle(250, "First name");
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->DownEndKind() == 3; }, 15000));
    EXPECT_GT(fleetbase::fleet::LiveObjectCount(), objects);  // the first download, built
    devtree_->HoldPush(true);  // the second change is announced here, as its push comes
    devtree_->RenameVehicle(251, "Second name");
    pane_->SendMessage(fddevtree::WM_DEV_CHANGED, 0, 0);
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->DownEndKind() == 3; }, 15000));
    const int fills = pane_->FillCount();
    ASSERT_TRUE(uitest::FireTimer(*pane_, fddevtree::kTimerDownApply));
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->FillCount() > fills && pane_->IsFilled(); }, 15000));
    EXPECT_STREQ(COMMONVEHICLE_GetDeviceInfo(Vehicle(250))->szName, "First name");
    EXPECT_STREQ(COMMONVEHICLE_GetDeviceInfo(Vehicle(251))->szName, "Second name");
    EXPECT_EQ(pane_->Tree().GetItemText(PaneItem(251)), QString::fromStdWString(COMMONVEHICLE_GetDevStr(Vehicle(251), 1)));
    EXPECT_TRUE(uitest::RunUntil([&] { return fleetbase::fleet::LiveObjectCount() == objects; }, 10000))
        << fleetbase::fleet::LiveObjectCount() << " objects, " << objects << " before";
}

// A fleet change that drops channels of the polling groups drops them even when the
// groups' file cannot be written (a plain file stands where its folder goes), and
// says so once for the whole change.
TEST_F(PaneFleetsim, ChannelsDroppedFromGroupsTheFileCannotTakeAreToldOnce) {
    Download();
    pane_->Start();  // the platform's change pushes reach the pane
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->IsFilled(); }, 10000));
    CMgrChannelGroup& groups = CMgrChannelGroup::Instance();
    groups.Clear();
    groups.AddGroup(L"Gate");
    for (int c = 0; c < 4; ++c) groups.AddChannel(L"Gate", fleetbase::VehicleId(7), c);
    groups.AddGroup(L"Yard");
    groups.AddChannel(L"Yard", fleetbase::VehicleId(7), 3);
    const std::filesystem::path folder = std::filesystem::path(groups.FilePath()).parent_path();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    std::vector<QString> tips;
    fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
        tips.push_back(text);
        return 1;
    });
    struct Back {
        std::filesystem::path folder;
        ~Back() {
            fdclient::SetMsgTipHookForTesting(nullptr);
            std::filesystem::remove(folder);
            std::filesystem::create_directories(folder);
            CMgrChannelGroup::Instance().Clear();
        }
    } back{folder};

    devtree_->SetChannels(7, 2);  // channels 2 and 3 go
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->DownEndKind() == 3; }, 15000));
    ASSERT_TRUE(uitest::FireTimer(*pane_, fddevtree::kTimerDownApply));
    std::vector<ChannelPair> gate, yard;
    ASSERT_TRUE(uitest::RunUntil([&] {
        gate.clear();
        groups.CopyChannels(L"Gate", gate);
        return gate.size() == 2u && pane_->IsFilled();
    }, 15000)) << gate.size();
    uitest::RunPosted();
    groups.CopyChannels(L"Yard", yard);
    EXPECT_EQ(gate, (std::vector<ChannelPair>{{fleetbase::VehicleId(7), 0}, {fleetbase::VehicleId(7), 1}}));
    EXPECT_TRUE(yard.empty());
    EXPECT_EQ(tips.size(), 1u);  // one message for the two channels and the two groups
}

// The simulator's console switches a vehicle's device online or offline by the
// device's identity or the vehicle's; the alarm it sends names what the server
// generation reports, so the client's alarm feed gets it and the tree resolves it to
// the vehicle at once (not at the next status poll).
TEST_F(PaneFleetsim, ConsoleOnlineSwitchesReachTheTreeThroughTheAlarmFeed) {
    CSubVehiAlarm feed;
    auto& l = paneLinks_;
    l.setAlarmSubDevices = [&](std::vector<char> packed, int count) { feed.SetDevicesLater(std::move(packed), count); };
    feed.SetNotify(host_.m_hWnd, kMsgSubVehiAlarm);  // the records wait for TakePending
    ASSERT_EQ(feed.Open(), 0);
    Download();
    pane_->Start();
    ASSERT_TRUE(uitest::RunUntil([this] { return RootText().endsWith("(300/500)") && pane_->IsFilled(); }, 10000))
        << RootText().toStdString();
    feed.WaitDevices();
    const fleetsim::Vehicle& van = sim_->fleet().vehicles.at(0);  // vehicle 1, online in the mix
    ASSERT_TRUE(van.devices.front().online);
    struct Case {
        uint16_t version;
        std::string command;
        int type;  // 17 online, 67 offline
    };
    const Case cases[] = {
        {1, "offline " + van.devices.front().idno, 67}, {1, "online " + van.idno, 17},
        {2, "offline " + van.idno, 67},                 {2, "online " + van.devices.front().idno, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.command);
        sim_->SetServerVersion(c.version);
        feed.TakePending();
        ASSERT_TRUE(devtree_->HandleCommand(c.command));
        std::vector<SubAlarmRecord> got;
        ASSERT_TRUE(uitest::RunUntil(
            [&] {
                for (SubAlarmRecord& r : feed.TakePending()) got.push_back(std::move(r));
                return !got.empty();
            },
            5000));
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].bytes.size(), sizeof(_tagGPSVehicleAlarm));
        _tagGPSVehicleAlarm record;
        std::memcpy(&record, got[0].bytes.data(), sizeof record);
        EXPECT_EQ(record.nAlarmType, c.type);
        const std::string idno = alarmrec::DevIdno(record);
        EXPECT_EQ(idno, c.version == 2 ? van.devices.front().idno : van.idno);
        if (c.version != 2) continue;  // the client logged in to a second-generation server
        // the identity the tree looks vehicles up by
        const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
        ASSERT_TRUE(vehicle) << idno;
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(vehicle, 1), van.id);
    }
    // an unknown identity changes nothing and sends nothing
    feed.TakePending();
    EXPECT_TRUE(devtree_->HandleCommand("offline nobody"));
    uitest::RunUntil([] { return false; }, 300);
    EXPECT_TRUE(feed.TakePending().empty());
    feed.Close();
}

// The garbage fault names its channel by the device's identity or its vehicle's;
// the live addresses of each server generation name one of them.
TEST_F(PaneFleetsim, GarbageFaultTakesEitherIdentity) {
    fleetsim::MediaServer media(sim_->fleet());
    fleetsim::FaultPass faults(*sim_, media);
    const fleetsim::Vehicle& van = sim_->fleet().vehicles.at(0);
    const std::string device = van.devices.front().idno;
    for (uint16_t version : {1, 2}) {
        SCOPED_TRACE(version);
        sim_->SetServerVersion(version);
        const std::string live = version == 2 ? device : van.idno;
        for (const std::string& named : {device, van.idno}) {
            EXPECT_EQ(faults.LiveIdentity(named), live) << named;
            EXPECT_TRUE(faults.HandleCommand("fault garbage " + named + " 1")) << named;
        }
        EXPECT_EQ(faults.LiveIdentity("nobody"), "");
        EXPECT_FALSE(faults.HandleCommand("fault garbage nobody 1"));
        EXPECT_TRUE(faults.HandleCommand("fault garbage off"));
    }
}

}  // namespace
