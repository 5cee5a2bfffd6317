// The device pane without a platform: status batches (whole and cut), online changes
// with counters, icons, events and re-sorting, monitoring checks, selection, and the
// reload with selection and scroll kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "client/alarm/alarm_record.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/messages/jt809_business.h"
#include "client/video/video_links.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "client/shell/event_info.h"
#include "devtree_fixture.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/ui/common_ui.h"
#include "platlink/platlink.h"

namespace {

using namespace portui;
using namespace fdtest;
using fddevtree::CDevCtrlMgr;
using fddevtree::CDlgPaneDev;

// Platform client threads end before the libraries unload.
class PlatlinkEnd : public ::testing::Environment {
public:
    void TearDown() override { PLATLINK_UnInitialize(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PlatlinkEnd);

struct Seen {
    std::vector<std::pair<std::string, int>> alarms;  // device identity, type
    std::vector<int> monitored, unmonitored, monitorLists, groupsAdded, statusDevice;
    std::vector<std::pair<int, int>> searchDevice;
    std::vector<int> events;
};

class PaneStatus : public DevTreeTest {
protected:
    void SetUp() override {
        DevTreeTest::SetUp();
        auto& l = paneLinks_;
        l.addAlarm = [this](const _tagGPSVehicleAlarm& a) { seen.alarms.emplace_back(alarmrec::DevIdno(a), a.nAlarmType); };
        l.addVehiRunning = [this](int id) { seen.monitored.push_back(id); };
        l.addVehiRunningList = [this](const std::vector<int>& ids, bool) {
            seen.monitorLists.insert(seen.monitorLists.end(), ids.begin(), ids.end());
        };
        l.delVehiRunning = [this](int id) { seen.unmonitored.push_back(id); };
        l.addGroupToMonitor = [this](int g, int) { seen.groupsAdded.push_back(g); };
        l.setSearchDevice = [this](int id, int chn) { seen.searchDevice.emplace_back(id, chn); };
        l.setStatusDevice = [this](int id) { seen.statusDevice.push_back(id); };
        l.addEvent = [this](_tagEventInfo* e) {
            seen.events.push_back(e->type);
            GetEventPool().Free(e);
        };
    }
    void TearDown() override {
        if (pane_) pane_->DestroyWindow();
        pane_.reset();
        DevTreeTest::TearDown();
    }
    // Groups: 1 "Depot (North)" > 2 "Yard"; vehicles 1, 2 online in 1; 3 offline in 1;
    // 4 offline in 2; 5 has two devices, both online, in 2.
    void MakePane() {
        LoadFleet({{1, 0, "Depot (North)"}, {2, 1, "Yard"}},
                  {{1, "alpha", 1, 2, true}, {2, "bravo", 1, 2, true}, {3, "charlie", 1}, {4, "delta", 2},
                   {5, "echo", 2, 2, true, 1, 2}});
        SetOnline(5, true, 1);
        OpenPane();
    }
    void OpenPane() {
        pane_ = std::make_unique<CDlgPaneDev>();
        pane_->Link(&paneLinks_.Links());
        ASSERT_TRUE(pane_->CreatePane(&host_, 167, true));
        pane_->MoveWindow(0, 0, 300, 500);
        pane_->LoadDevInfo();
        // the tree fills a slice at a time
        ASSERT_TRUE(uitest::RunUntil([this] { return pane_->IsFilled(); }, 10000));
    }
    HTREEITEM PaneItem(int id) { return CDevCtrlMgr::Instance().FindDevItem(&pane_->Tree(), fleetbase::VehicleId(id)); }
    HTREEITEM Group(int id) { return CDevCtrlMgr::Instance().FindGroupItem(&pane_->Tree(), id); }
    QString Text(HTREEITEM item) { return pane_->Tree().GetItemText(item); }
    // A poll reply: (device identity, status) pairs.
    void Batch(const std::vector<std::pair<std::string, int>>& records) {
        std::vector<uint8_t> states(fddevtree::kStateRecordSize * records.size(), 0), tail;
        for (size_t i = 0; i < records.size(); ++i) {
            _GPSVehicleState s;
            std::strncpy(s.szDevIDNO, records[i].first.c_str(), 31);
            s.Encode(states.data() + i * fddevtree::kStateRecordSize);
            tail.push_back(uint8_t(records[i].second));
        }
        CDlgPaneDev::StatusCB(states.data(), tail.data(), int(records.size()), pane_.get());
        uitest::RunPosted();
        // the records are stored on a worker, the online changes applied after
        ASSERT_TRUE(uitest::RunUntil([this] { return !pane_->IsApplyingStatus(); }, 10000));
    }

    Seen seen;
    std::unique_ptr<CDlgPaneDev> pane_;
};

TEST_F(PaneStatus, CountersAreMadeFromTheGroupNames) {
    MakePane();
    EXPECT_EQ(Text(Group(1)), "Depot (North)(3/5)");
    EXPECT_EQ(Text(Group(2)), "Yard(1/2)");
    EXPECT_TRUE(Text(CDevCtrlMgr::GetLastRootItem(&pane_->Tree())).endsWith("(3/5)"));
    // a recount after an online change keeps the name whole
    SetOnline(4, true);
    pane_->UpdateGroupCounts();
    EXPECT_EQ(Text(Group(1)), "Depot (North)(4/5)");
}

TEST_F(PaneStatus, BatchesWholeAndCut) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> records;
        std::vector<int> online;  // vehicles online afterwards
        std::vector<std::pair<std::string, int>> alarms;
    } cases[] = {
        {"whole reply",
         {{DevIdno(1), 1}, {DevIdno(2), 0}, {DevIdno(3), 1}, {DevIdno(4), 0}, {DevIdno(5, 0), 1}, {DevIdno(5, 1), 0}},
         {1, 3, 5},
         {{DevIdno(2), 67}, {DevIdno(3), 17}}},
        {"whole reply, records in another order and a vehicle's devices split",
         {{DevIdno(5, 1), 1}, {DevIdno(4), 1}, {DevIdno(3), 0}, {DevIdno(2), 1}, {DevIdno(1), 1}, {DevIdno(5, 0), 0}},
         {1, 2, 4, 5},
         {{DevIdno(4), 17}}},
        {"cut: the rest is left alone", {{DevIdno(3), 1}, {DevIdno(1), 0}}, {2, 3, 5}, {{DevIdno(1), 67}, {DevIdno(3), 17}}},
        {"empty reply of a cut poll", {}, {1, 2, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = {};
        MakePane();
        Batch(c.records);
        for (int id = 1; id <= 5; ++id) {
            const bool want = std::count(c.online.begin(), c.online.end(), id) != 0;
            EXPECT_EQ(COMMONVEHICLE_GetDevInt(Vehicle(id), 17) != 0, want) << id;
            EXPECT_EQ(CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(PaneItem(id))), !want) << id;
        }
        EXPECT_EQ(seen.alarms, c.alarms);
        pane_->DestroyWindow();
        pane_.reset();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    }
}

// A status refresh writes one line for its online changes, not one per vehicle (a
// big fleet's refresh would otherwise roll the log over).
TEST_F(PaneStatus, ARefreshLogsOneSummaryLineForItsOnlineChanges) {
    MakePane();
    CLogFile* log = CLogFile::GetInstance();
    ASSERT_NE(log, nullptr);
    log->WriteLog(2, L"%ls", L"before the refresh");
    const std::string path = log->GetFilePath();
    ASSERT_FALSE(path.empty());
    const auto size = std::filesystem::file_size(path);
    // vehicles 2 and 3 change, 1 and 5 stay as they are
    Batch({{DevIdno(1), 1}, {DevIdno(2), 0}, {DevIdno(3), 1}, {DevIdno(5, 0), 1}});
    ASSERT_EQ(log->GetFilePath(), path) << "the log rolled over during the test";
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(size));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto has = [](const std::string& line, const char* text) { return line.find(text) != std::string::npos; };
    const auto count = [&](const char* text) { return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return has(l, text); }); };
    EXPECT_EQ(count("CDlgPaneDev OnMsgDeviceStatusChange end: 2 online changes"), 1);
    // nothing else of the pane's: a per-vehicle line reads "online/total devices +-1"
    for (const std::string& l : lines) {
        if (!has(l, "CDlgPaneDev")) {
            EXPECT_FALSE(std::regex_search(l, std::regex(R"(\b\d+/\d+ \d+ -?1\r?$)"))) << l;
        }
    }
}

TEST_F(PaneStatus, OnlineChangeMovesCountersIconAndQueuesTheGroup) {
    MakePane();
    // the device's address survives a change that knows none
    COMMONDEV_SetIPPort(Device(3), 0x0100007F, 6611);
    _tagGPSVehicleAlarm r;
    fddevtree::MakeOnlineRecord(Vehicle(3), true, r);
    pane_->OnDeviceOnline(r);
    EXPECT_EQ(COMMONDEV_GetDevInt(Device(3), 6), 6611);
    EXPECT_EQ(Text(Group(1)), "Depot (North)(4/5)");
    EXPECT_EQ(pane_->ResortQueueSize(), 1u);
    EXPECT_FALSE(CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(PaneItem(3))));
    ASSERT_EQ(seen.alarms.size(), 1u);
    // the same state again changes nothing
    pane_->OnDeviceOnline(r);
    EXPECT_EQ(seen.alarms.size(), 1u);
    EXPECT_EQ(Text(Group(1)), "Depot (North)(4/5)");
    // timer 3 sorts the queued group once and empties the queue
    ASSERT_TRUE(uitest::FireTimer(*pane_, fddevtree::kTimerResort));
    EXPECT_EQ(pane_->ResortQueueSize(), 0u);
    std::vector<QString> order;
    for (HTREEITEM c = pane_->Tree().GetChildItem(Group(1)); c; c = pane_->Tree().GetNextSiblingItem(c))
        order.push_back(Text(c));
    EXPECT_EQ(order, (std::vector<QString>{"Yard(1/2)", "alpha", "bravo", "charlie"}));
}

TEST_F(PaneStatus, TwoDeviceVehicleStaysCountedWhileOneDeviceIsOnline) {
    MakePane();
    _tagGPSVehicleAlarm r;
    fddevtree::MakeOnlineRecord(Vehicle(5), false, r);
    std::memset(r.szDevIDNO, 0, sizeof r.szDevIDNO);
    std::strcpy(r.szDevIDNO, DevIdno(5, 0).c_str());
    pane_->OnDeviceOnline(r);
    EXPECT_EQ(Text(Group(2)), "Yard(1/2)");
    EXPECT_EQ(pane_->GetItemImage(PaneItem(5)), COMMONDEVIMG_GetDevIcon(Vehicle(5)));
}

TEST_F(PaneStatus, MonitoringChecksAreNotReportedTwice) {
    COMMONINI_WriteIniInt(71, 1);
    MakePane();
    ASSERT_TRUE(pane_->HasCheckBoxes());
    _tagGPSVehicleAlarm r;
    fddevtree::MakeOnlineRecord(Vehicle(4), true, r);
    pane_->OnDeviceOnline(r);
    EXPECT_TRUE(pane_->Tree().IsItemChecked(PaneItem(4)));
    EXPECT_EQ(seen.monitored, std::vector<int>{4});
    EXPECT_TRUE(seen.monitorLists.empty());  // the pane's own check is not a user's
    // the operator's checks reach the event pane
    pane_->Tree().SetItemCheck(PaneItem(3), 0x3000);
    EXPECT_EQ(seen.monitorLists, std::vector<int>{3});
    pane_->Tree().SetItemCheck(PaneItem(3), 0x1000);
    EXPECT_EQ(seen.unmonitored, std::vector<int>{3});
    pane_->Tree().SetItemCheck(Group(2), 0x3000);
    EXPECT_EQ(seen.groupsAdded, std::vector<int>{2});
}

TEST_F(PaneStatus, SelectionDrivesTheOtherPanes) {
    MakePane();
    fdui::CDGTreeCtrl& tree = pane_->Tree();
    tree.Expand(PaneItem(2), TVE_EXPAND);
    const HTREEITEM chn = tree.GetNextSiblingItem(tree.GetChildItem(PaneItem(2)));
    tree.SelectItem(chn);
    EXPECT_EQ(seen.searchDevice.back(), std::make_pair(2, 1));
    EXPECT_EQ(pane_->GetLastSelVehicle(), fleetbase::VehicleId(2));
    int id = 0, kind = 0;
    ASSERT_TRUE(pane_->GetSelKind(id, kind));
    EXPECT_EQ(std::make_pair(id, kind), std::make_pair(2, fddevtree::kSelVehicle));
    const size_t before = seen.searchDevice.size();
    tree.SelectItem(Group(2));
    EXPECT_EQ(seen.searchDevice.size(), before);  // a group points nothing elsewhere
    ASSERT_TRUE(pane_->GetSelKind(id, kind));
    EXPECT_EQ(std::make_pair(id, kind), std::make_pair(2, fddevtree::kSelGroup));
    // the selection lock keeps the selection
    pane_->SetSelectionLock(true);
    pane_->SelectDevice(fleetbase::VehicleId(1));
    EXPECT_EQ(tree.GetSelectedItem(), Group(2));
    pane_->SetSelectionLock(false);
    pane_->SelectDevice(fleetbase::VehicleId(1));
    EXPECT_EQ(tree.GetSelectedItem(), PaneItem(1));
}

TEST_F(PaneStatus, MessagesOfOtherWindowsAndThePanesOwnCommands) {
    MakePane();
    std::vector<QString> tips;
    fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
        tips.push_back(text);
        return 1;
    });
    auto text = [](int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); };
    // 0x1651: a renamed vehicle's item shows the vehicle's name again
    pane_->Tree().SetItemText(PaneItem(3), "before the rename");
    pane_->SendMessage(fddevtree::WM_DEV_RENAMED, 0, LPARAM(Vehicle(3)));
    EXPECT_EQ(Text(PaneItem(3)), QString::fromStdWString(COMMONVEHICLE_GetDevStr(Vehicle(3), 1)));
    // 0x1636: the reply of the business request the pane waits for, answered or
    // failed; a reply of another command (an earlier request's, one sent without a
    // handle) neither ends the request nor says anything
    PLATLINK_HANDLE next = 40;
    fdtopbar::CJT809Business::SetSenderForTesting([&](const void*, void*, FUNMngMsgCB, PLATLINK_HANDLE* h) {
        *h = ++next;
        return 0;
    });
    auto business = std::make_shared<fdtopbar::CJT809Business>();
    pane_->AwaitBusinessReply(business);
    auto reply = [&](PLATLINK_HANDLE command, int result) {
        PLATLINK_MngMsg msg{};  // one the platform client does not know: released as nothing
        msg.hCmd = command;
        msg.nResult = result;
        pane_->SendMessage(fddevtree::WM_DEV_MNGREPLY, 0, LPARAM(&msg));
    };
    for (int result : {0, 22}) {
        ASSERT_EQ(business->SendRequest(3, fleetbase::VehicleIdno("V2"), nullptr), 0);
        const PLATLINK_HANDLE pending = business->handle();
        ASSERT_NE(pending, 0u);
        const size_t said = tips.size();
        for (const PLATLINK_HANDLE other : {PLATLINK_HANDLE(0), PLATLINK_HANDLE(pending - 1), PLATLINK_HANDLE(pending + 7)}) {
            reply(other, result);
            EXPECT_EQ(tips.size(), said) << "a reply of command " << other << " is said";
            EXPECT_EQ(business->handle(), pending) << "a reply of command " << other << " ends the request";
        }
        reply(pending, result);
        EXPECT_EQ(business->handle(), 0u) << "the reply ends the request";
        reply(pending, result);  // a second reply of the ended request
    }
    pane_->SendMessage(fddevtree::WM_DEV_MNGREPLY, 0, 0);
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], text(82509));
    EXPECT_EQ(tips[1], QString::fromStdWString(IDIRErrorString(22)));
    tips.clear();
    // a reply once the request's sender is gone is dropped
    ASSERT_EQ(business->SendRequest(3, fleetbase::VehicleIdno("V2"), nullptr), 0);
    const PLATLINK_HANDLE gone = business->handle();
    business.reset();
    reply(gone, 0);
    EXPECT_TRUE(tips.empty());
    fdtopbar::CJT809Business::SetSenderForTesting(nullptr);
    // the vehicle call's reply: an event row for a known device, a tip otherwise
    seen.events.clear();
    pane_->OnVehicleCallReply(fleetbase::DeviceIdno(DevIdno(1)), 0);
    pane_->OnVehicleCallReply(fleetbase::DeviceIdno("nobody"), 0);
    EXPECT_EQ(seen.events, std::vector<int>{104});
    EXPECT_EQ(tips.back(), "nobody");
    // attention: the vehicle joins virtual group 1 and leaves it again
    fddevtree::CVirtualGroupMgr::Instance().Init();
    pane_->Tree().SelectItem(PaneItem(2));
    CMenu itemMenu;
    ASSERT_GT(pane_->BuildContextMenu(itemMenu), 0);  // the menu the commands are chosen in
    pane_->OnMenuCommand(33294);
    EXPECT_TRUE(fddevtree::CVirtualGroupMgr::Instance().FindMember(1, Vehicle(2)));
    pane_->OnMenuCommand(33294);
    EXPECT_FALSE(fddevtree::CVirtualGroupMgr::Instance().FindMember(1, Vehicle(2)));
    // monitoring from the menu: the vehicle goes to the event pane's list
    pane_->OnMenuCommand(32783);
    EXPECT_EQ(seen.monitored.back(), 2);
    fdclient::SetMsgTipHookForTesting(nullptr);
}

// Selecting or cancelling the online or offline vehicles of the fleet, a group or a
// virtual group acts on the item the menu was opened for; where no vehicle is in that
// state the operator is told so and nothing changes.
TEST_F(PaneStatus, SelectAndCancelByStateTakeTheMenusItemAndSayWhenNoVehicleIsInThatState) {
    MakePane();
    std::vector<QString> tips;
    fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
        tips.push_back(text);
        return 1;
    });
    auto text = [](int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); };
    std::vector<std::string> calls;
    auto note = [&calls](const char* what) {
        return [&calls, what](int a, int b) { calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b)); };
    };
    paneLinks_.addVirtualGroupToMonitor = note("add virtual");
    paneLinks_.removeVirtualGroupFromMonitor = note("remove virtual");
    paneLinks_.addGroupToMonitor = note("add group");
    paneLinks_.removeGroupFromMonitor = note("remove group");
    paneLinks_.addAllToMonitor = [&](int online) { calls.push_back("add all " + std::to_string(online)); };
    paneLinks_.removeAllFromMonitor = [&](int online) { calls.push_back("remove all " + std::to_string(online)); };
    // bravo (online) is the virtual group's only member
    fddevtree::CVirtualGroupMgr& groups = fddevtree::CVirtualGroupMgr::Instance();
    groups.Init();
    pane_->Tree().SelectItem(PaneItem(2));
    CMenu bravoMenu;
    ASSERT_GT(pane_->BuildContextMenu(bravoMenu), 0);
    pane_->OnMenuCommand(33294);
    ASSERT_TRUE(groups.FindMember(1, Vehicle(2)));
    ASSERT_TRUE(groups.FindGroup(1) && groups.FindGroup(1)->item) << "the virtual group shows in the tree";
    struct Case {
        const char* item;
        UINT command;
        const char* call;  // empty: nothing changes
        int tip;           // 0: none
    };
    const Case cases[] = {
        {"virtual", 33303, "add virtual 1 1", 0},        {"virtual", 33304, "remove virtual 1 1", 0},
        {"virtual", 33305, "", 90048},                   {"virtual", 33306, "", 90048},
        {"fleet", 33303, "add all 1", 0},                {"fleet", 33305, "add all 0", 0},
        {"fleet", 33306, "remove all 0", 0},             {"group", 33305, "add group 2 16", 0},
        {"group", 33303, "add group 2 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.command));
        const std::string item = c.item;
        const HTREEITEM target = item == "virtual" ? groups.FindGroup(1)->item
                                 : item == "fleet" ? CDevCtrlMgr::GetLastRootItem(&pane_->Tree())
                                                   : Group(2);
        pane_->Tree().SelectItem(target);
        CMenu menu;
        ASSERT_GT(pane_->BuildContextMenu(menu), 0);
        pane_->Tree().SelectItem(PaneItem(3));  // the selection moves on before the command
        calls.clear();
        tips.clear();
        pane_->OnMenuCommand(c.command);
        EXPECT_EQ(calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        if (c.tip) EXPECT_EQ(tips, std::vector<QString>{text(c.tip)});
        else EXPECT_TRUE(tips.empty());
    }
    // the Yard with delta (offline) and echo (online): with echo offline too, there is
    // no online vehicle to select
    SetOnline(5, false, 0);
    SetOnline(5, false, 1);
    pane_->Tree().SelectItem(Group(2));
    CMenu yardMenu;
    ASSERT_GT(pane_->BuildContextMenu(yardMenu), 0);
    calls.clear();
    tips.clear();
    pane_->OnMenuCommand(33303);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tips, std::vector<QString>{text(90047)});
    fdclient::SetMsgTipHookForTesting(nullptr);
}

// A control command of a two-device vehicle's second submenu goes to that device; the
// control the event pane asks for a vehicle afterwards goes to that vehicle's main
// device, whatever submenu was used last and wherever the selection is.
TEST_F(PaneStatus, ControlCommandsGoToTheDeviceTheyWereChosenFor) {
    MakePane();
    std::vector<std::pair<int, int>> sent;  // vehicle, device
    struct Launcher final : devtree_dialogs::IWindowLauncher {
        std::vector<std::pair<int, int>>* sent;
        bool LaunchWindow(const std::string& name, const devtree_dialogs::LaunchTarget& t) override {
            if (name == "SendCtrlSet") sent->emplace_back(t.vehicle.value, t.device.value);
            return true;
        }
    } launcher;
    launcher.sent = &sent;
    pane_->Commands().LinkLauncher(&launcher);
    const int main5 = fleetbase::DeviceIdOf(Device(5, 0)).value, second5 = fleetbase::DeviceIdOf(Device(5, 1)).value;
    ASSERT_NE(main5, second5);
    pane_->Tree().SelectItem(PaneItem(5));
    CMenu echoMenu;
    ASSERT_GT(pane_->BuildContextMenu(echoMenu), 0);
    pane_->OnMenuCommand(32894 + devtree_dialogs::CDevPaneCommands::kSecondDeviceOffset);  // cut oil, second device
    pane_->Tree().SelectItem(PaneItem(1));
    EXPECT_TRUE(pane_->SendCtrlTo(fleetbase::VehicleId(5), 18, 0));
    EXPECT_FALSE(pane_->SendCtrlTo(fleetbase::VehicleId(99), 18, 0)) << "no vehicle 99: nothing sent";
    pane_->Tree().SelectItem(PaneItem(5));
    pane_->SendCtrl(18, 0);  // the selection's vehicle: its main device too
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{5, second5}, {5, main5}, {5, main5}}));
    pane_->Commands().LinkLauncher(nullptr);
}

TEST_F(PaneStatus, StatesReachTheObjectsOfAFleetLoadedAgain) {
    // the applier keeps what each identity stands for between batches; objects made
    // again for the same identities (a fleet loaded anew) still get their states
    const std::vector<VehicleDef> fleet = {{1, "alpha", 0}, {2, "bravo", 0}};
    LoadFleet({}, fleet);
    fddevtree::CStatusApplier applier;
    applier.SetRequested({DevIdno(1), DevIdno(2)});
    auto apply = [&](const std::vector<int>& status) {
        std::vector<uint8_t> states(2 * fddevtree::kStateRecordSize), tail(status.begin(), status.end());
        for (int i = 0; i < 2; ++i) {
            _GPSVehicleState s;
            std::strncpy(s.szDevIDNO, DevIdno(i + 1).c_str(), 31);
            s.Encode(states.data() + size_t(i) * fddevtree::kStateRecordSize);
        }
        auto batch = fddevtree::CopyStatusBatch(states.data(), tail.data(), 2);
        const auto changes = applier.Apply(*batch);
        fddevtree::RecycleStatusBatch(std::move(batch));
        return changes;
    };
    auto runningIdno = [](int id) {
        const _GPSVehicleState* s = COMMONVEHICLE_GetVehiRunning(Vehicle(id));
        return s ? std::string(s->szDevIDNO) : std::string();
    };
    auto changes = apply({1, 0});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].vehicle, Vehicle(1));
    EXPECT_TRUE(changes[0].online);
    EXPECT_EQ(runningIdno(2), DevIdno(2));
    LoadFleet({}, fleet);  // new objects, the applier not told
    changes = apply({1, 1});
    EXPECT_EQ(runningIdno(1), DevIdno(1));
    EXPECT_EQ(runningIdno(2), DevIdno(2));
    ASSERT_EQ(changes.size(), 2u);  // both offline in the new fleet, both online now
    EXPECT_EQ(changes[0].vehicle, Vehicle(1));
    EXPECT_EQ(changes[1].vehicle, Vehicle(2));
}

// While the platform is away its states are unknown, not offline: the icons keep the
// last known states, the counters show "(?/total)" and the fleet's count board says
// since when. Its return brings the counts back at once; its first poll brings the
// states back without an online alarm for each vehicle, later changes raise theirs.
TEST_F(PaneStatus, ALostServerLeavesTheStatesUnknownUntilItIsBack) {
    MakePane();
    const HTREEITEM root = CDevCtrlMgr::GetLastRootItem(&pane_->Tree());
    ASSERT_TRUE(Text(root).endsWith("(3/5)"));
    auto& board = fleetbase::status::CFleetCountBoard::Instance();
    const uint64_t changes = board.Changes();
    const std::time_t before = std::time(nullptr);
    pane_->SetServerLost(true);
    uitest::RunPosted();
    EXPECT_TRUE(board.ServerLost());
    EXPECT_GE(board.LostSince(), before);
    EXPECT_GT(board.Changes(), changes);  // the windows count again
    EXPECT_TRUE(Text(root).endsWith("(?/5)"));
    EXPECT_EQ(Text(Group(1)), "Depot (North)(?/5)");
    EXPECT_EQ(Text(Group(2)), "Yard(?/2)");
    for (int id : {1, 2, 5}) {
        EXPECT_FALSE(CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(PaneItem(id)))) << id;
        EXPECT_NE(COMMONVEHICLE_GetDevInt(Vehicle(id), 17), 0) << id;
    }
    EXPECT_TRUE(seen.alarms.empty());
    // an online change meanwhile (an alarm server's record) is kept for the return
    _tagGPSVehicleAlarm r;
    fddevtree::MakeOnlineRecord(Vehicle(3), true, r);
    pane_->OnDeviceOnline(r);
    EXPECT_TRUE(Text(root).endsWith("(?/5)"));
    // back: the counts at once, then the first poll restores quietly
    pane_->SetServerLost(false);
    EXPECT_FALSE(board.ServerLost());
    EXPECT_TRUE(Text(root).endsWith("(4/5)"));
    EXPECT_EQ(Text(Group(2)), "Yard(1/2)");
    seen.alarms.clear();
    Batch({{DevIdno(1), 0}, {DevIdno(2), 1}, {DevIdno(3), 1}, {DevIdno(4), 0}, {DevIdno(5, 0), 1}, {DevIdno(5, 1), 1}});
    EXPECT_TRUE(Text(root).endsWith("(3/5)"));
    EXPECT_TRUE(CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(PaneItem(1))));
    EXPECT_TRUE(seen.alarms.empty());
    Batch({{DevIdno(1), 1}, {DevIdno(2), 1}, {DevIdno(3), 1}, {DevIdno(4), 0}, {DevIdno(5, 0), 1}, {DevIdno(5, 1), 1}});
    EXPECT_EQ(seen.alarms, (std::vector<std::pair<std::string, int>>{{DevIdno(1), 17}}));
}

// A big group's re-sort is worked out on a worker and swapped in whole: the order is
// the sorted one, the selection stays, the group's later changes wait for it and are
// placed after; children that came or went meanwhile send the group round again.
TEST_F(PaneStatus, BigGroupsAreSortedOnAWorkerAndSwappedIn) {
    std::vector<VehicleDef> vehicles;
    for (int i = 0; i < 30; ++i) vehicles.push_back({100 + i, "van " + std::to_string(100 + (i * 17) % 30), 1, 1, i % 2 == 0});
    LoadFleet({{1, 0, "Depot"}}, vehicles);
    OpenPane();
    pane_->SetWorkerSort(2, 8);  // as a group of thousands would
    CDlgPaneDev& pane = *pane_;
    fdui::CDGTreeCtrl& tree = pane.Tree();
    const HTREEITEM group = Group(1);
    auto children = [&] {
        std::vector<HTREEITEM> v;
        for (HTREEITEM c = tree.GetChildItem(group); c; c = tree.GetNextSiblingItem(c)) v.push_back(c);
        return v;
    };
    auto sorted = [&](std::vector<HTREEITEM> v) {
        std::stable_sort(v.begin(), v.end(), [&](HTREEITEM a, HTREEITEM b) {
            return CDevCtrlMgr::SortTreeProc(LPARAM(tree.GetItemData(a)), LPARAM(tree.GetItemData(b)), 0) < 0;
        });
        return v;
    };
    auto settle = [&] {
        ASSERT_TRUE(uitest::RunUntil([&] { return !pane.IsSortingOnWorker(); }, 10000));
        ASSERT_TRUE(uitest::FireTimer(pane, fddevtree::kTimerResort));  // what waited
        ASSERT_FALSE(pane.IsSortingOnWorker());
        EXPECT_EQ(pane.ResortQueueSize(), 0u);
    };
    tree.SelectItem(PaneItem(117));
    // every vehicle offline at once: many changes in one group
    auto allOffline = [&] {
        for (int id = 100; id < 130; ++id) {
            if (!COMMONVEHICLE_GetDevInt(Vehicle(id), 17)) continue;
            _tagGPSVehicleAlarm offline;
            fddevtree::MakeOnlineRecord(Vehicle(id), false, offline);
            pane.OnDeviceOnline(offline);
        }
    };
    allOffline();
    ASSERT_TRUE(uitest::RunUntil([&] { return Text(group) == "Depot(0/30)"; }, 10000));
    const std::vector<HTREEITEM> before = children();
    ASSERT_TRUE(uitest::FireTimer(pane, fddevtree::kTimerResort));
    ASSERT_TRUE(pane.IsSortingOnWorker());
    EXPECT_EQ(children(), before);  // nothing moves until the order is in
    // a change meanwhile waits for it
    _tagGPSVehicleAlarm r;
    fddevtree::MakeOnlineRecord(Vehicle(129), true, r);
    pane.OnDeviceOnline(r);
    ASSERT_TRUE(uitest::FireTimer(pane, fddevtree::kTimerResort));
    EXPECT_EQ(pane.ResortQueueSize(), 1u);  // held until the order is in
    EXPECT_EQ(children(), before);
    settle();
    std::vector<HTREEITEM> order = children();
    EXPECT_EQ(order, sorted(before));
    EXPECT_EQ(order.front(), PaneItem(129));  // the one online vehicle first
    EXPECT_EQ(tree.GetSelectedItem(), PaneItem(117));
    // a child going while the worker sorts: the stale order is dropped, the group sorted again
    pane.SetWorkerSort(0, 8);
    allOffline();
    ASSERT_TRUE(uitest::RunUntil([&] { return Text(group) == "Depot(0/30)"; }, 10000));
    ASSERT_TRUE(uitest::FireTimer(pane, fddevtree::kTimerResort));
    ASSERT_TRUE(pane.IsSortingOnWorker());
    tree.DeleteItem(PaneItem(100));
    ASSERT_TRUE(uitest::RunUntil(
        [&] {
            if (!pane.IsSortingOnWorker() && pane.ResortQueueSize() > 0) uitest::FireTimer(pane, fddevtree::kTimerResort);
            return !pane.IsSortingOnWorker() && pane.ResortQueueSize() == 0;
        },
        10000));
    order = children();
    EXPECT_EQ(order.size(), 29u);
    EXPECT_EQ(order, sorted(order));
    EXPECT_EQ(tree.GetSelectedItem(), PaneItem(117));
}

// A poll's running states reach the fleet's records on the GUI thread, where the
// windows read them: the worker that reads the batch writes none of them.
TEST_F(PaneStatus, RunningStatesAreStoredOnTheWindowsThread) {
    MakePane();
    const _GPSVehicleState* before = COMMONVEHICLE_GetVehiRunning(Vehicle(1));
    const uint32_t mileage = before ? before->Gps.uiMileage + 4321 : 4321;
    std::vector<uint8_t> states(fddevtree::kStateRecordSize * 2, 0), tail{1, 1};
    for (int i = 0; i < 2; ++i) {
        _GPSVehicleState s;
        std::strncpy(s.szDevIDNO, DevIdno(i + 1).c_str(), 31);
        s.Gps.uiMileage = mileage;
        s.Encode(states.data() + size_t(i) * fddevtree::kStateRecordSize);
    }
    CDlgPaneDev::StatusCB(states.data(), tail.data(), 2, pane_.get());
    // the posted batch starts the worker; its end is not taken in yet
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->IsApplyingStatus(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int id : {1, 2}) {
        const _GPSVehicleState* now = COMMONVEHICLE_GetVehiRunning(Vehicle(id));
        EXPECT_TRUE(!now || now->Gps.uiMileage != mileage) << id;
    }
    ASSERT_TRUE(uitest::RunUntil([this] { return !pane_->IsApplyingStatus(); }, 10000));
    for (int id : {1, 2}) {
        const _GPSVehicleState* now = COMMONVEHICLE_GetVehiRunning(Vehicle(id));
        ASSERT_TRUE(now) << id;
        EXPECT_EQ(now->Gps.uiMileage, mileage) << id;
    }
}

// Talkback and monitoring from the tree go to the vehicle's device: vehicle 10's id
// is also the id of vehicle 1's device (device ids are vehicle ids times ten here).
TEST_F(PaneStatus, CallsFromTheTreeGoToTheVehiclesDevice) {
    LoadFleet({{1, 0, "Depot"}}, {{1, "alpha", 1, 2, true}, {10, "kilo", 1, 2, true}});
    pane_ = std::make_unique<CDlgPaneDev>();
    pane_->Link(&paneLinks_.Links());
    ASSERT_TRUE(pane_->CreatePane(&host_, 167, true));
    pane_->LoadDevInfo();
    ASSERT_TRUE(uitest::RunUntil([this] { return pane_->IsFilled(); }, 10000));
    ASSERT_TRUE(COMMONMGRDEV_FindDvsDeviceByID(10));  // vehicle 1's device
    std::vector<std::array<int, 3>> calls;
    std::vector<int> stops;
    paneLinks_.startCall = [&](int dev, int kind, int channel) { calls.push_back({dev, kind, channel}); };
    paneLinks_.stopCall = [&](int dev) { stops.push_back(dev); };
    struct Case {
        UINT command;
        std::array<int, 3> call;  // device, kind, channel; or stop when kind is 0
    };
    const Case cases[] = {
        {32821, {100, 2, 98}},  // talkback
        {32851, {100, 0, 0}},
        {32869, {100, 3, 98}},  // monitoring of the whole device
        {32868, {100, 0, 0}},
    };
    pane_->Tree().SelectItem(PaneItem(10));
    CMenu vehicleMenu;
    ASSERT_GT(pane_->BuildContextMenu(vehicleMenu), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        calls.clear();
        stops.clear();
        pane_->OnMenuCommand(c.command);
        if (c.call[1]) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.call);
        } else {
            EXPECT_EQ(stops, std::vector<int>{c.call[0]});
        }
    }
    // one channel of the vehicle
    pane_->Tree().Expand(PaneItem(10), TVE_EXPAND);
    pane_->Tree().SelectItem(pane_->Tree().GetNextSiblingItem(pane_->Tree().GetChildItem(PaneItem(10))));
    CMenu channelMenu;
    pane_->BuildContextMenu(channelMenu);  // (the command comes as the channel's media menu sends it)
    calls.clear();
    pane_->OnMenuCommand(32869);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::array<int, 3>{100, 3, 1}));
}

}  // namespace
