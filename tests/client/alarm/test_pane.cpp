// The event pane: its tabs, the capped lists (events, device messages), the alarm tab's
// colour and shield test, pictures, drops and the busy indicator of big monitor changes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_main_map.h"
#include "ui/fake_event_pane_links.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/dlg_alarm_deal.h"
#include "client/shell/vehicle_running.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"
#include "port/ini.h"
#include "fleetbase/settings/privilege.h"
#include "foundation/language.h"
#include "temp_dir.h"

namespace {

using namespace portui;

// Drives a real event pane window the way its producers and the user do: direct calls, posted
// records, commands, clicks, drops and timers, then reads back list cells, tab colours and what
// fake map and snapshot links recorded. The PaneTest cases share one fixture that loads a small
// fleet and opens a fresh pane, while the alarm store, configuration, event pool and fleet are
// process-wide and outlive a single test. For that reason tests clear the alarm store themselves
// or compare with a count taken beforehand. Posted work needs the message loop to be run before
// its result can be checked.
class PlatlinkEnvironment : public ::testing::Environment {
public:
    // Runs once after the last test of the program, so the platlink shutdown does not happen
    // between tests that may still need the library.
    void TearDown() override { PLATLINK_UnInitialize(); }
};
::testing::Environment* const kPlatlinkEnvironment = ::testing::AddGlobalTestEnvironment(new PlatlinkEnvironment);

// Vehicle i (1-based) "V<i>" named "Van <i>" with device "D<99 + i>" (id 10 * i).
// With `withDevices` the devices are also known to the device manager (as the
// running states find them, by IDNO), each its vehicle's main device.
void LoadFleet(int vehicles, bool withDevices = false) {
    // Vehicles and devices are built first and handed to the managers in one go at the end. The
    // ids are kept apart on purpose: vehicle 2 has device id 20 and IDNO D101, so in a fleet of
    // three the number 20 names a device but no vehicle, which later tests use to catch a mix-up.
    std::vector<FleetHandle> list, devices;
    for (int i = 1; i <= vehicles; ++i) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = i;
        std::snprintf(info.szIDNO, 32, "V%d", i);
        std::snprintf(info.szName, 32, "Van %d", i);
        info.nDevType = 1;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, info.szIDNO);
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        std::snprintf(r.szDevIDNO, 32, "D%d", 99 + i);
        std::snprintf(r.szVehiIDNO, 32, "V%d", i);
        std::strncpy(r.szChnList, "1,2,3,4", 39);
        r.nDevType = 1;
        // Set only when the device manager is to know the device too; the plain fleet leaves the
        // relation's default.
        if (withDevices) r.ucMainDev = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        // The handle is either collected for the device manager or deleted right after it was
        // attached to its vehicle. Doing both would leave the manager with a deleted object.
        if (withDevices) devices.push_back(d);
        else COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
    }
    // The vehicles go in before the devices. From here on the adopted handles belong to the
    // managers, and the tests look vehicles up again by id instead of keeping them.
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
    if (withDevices) COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
}

// The static counter gives each call its own guid (g1, g2, ...), so two alarms of one type can
// still be told apart. The device is always D100, which LoadFleet gives to vehicle 1, hence the
// name Van 1 in the alarm list.
_tagGPSVehicleAlarm Alarm(int type, int subType = 0) {
    static int n = 0;
    _tagGPSVehicleAlarm a{};
    std::snprintf(a.szDevIDNO, 32, "D100");
    std::snprintf(a.szGuid, 36, "g%d", ++n);
    a.nAlarmType = int16_t(type);
    a.nAlarmSubType = int16_t(subType);
    return a;
}

class PaneTest : public ::testing::Test {
protected:
    // The order matters: the application object must exist before a window, the function and
    // privilege settings are in place before the pane is created, and the tabs are built by a
    // message once the window has its size.
    void SetUp() override {
        uitest::App();
        static bool configured = false;
        // Configuration is process-wide, so the static flag lets the first test of the fixture set
        // it up and the later ones skip it. The fleet below is loaded anew for each test, because
        // some tests replace it.
        if (!configured) {
            configured = true;
            COMMONCONFIG_Initialize(0);
            COMMONINI_Initialize();
            // the map pane is shown (function byte 5, privilege 613 of mode 0: all granted)
            _tagClientFunction f;
            f.cFunction[5] = 1;
            COMMONLAYOUT_SetClientFunction(&f);
            _tagUserPrivilege p;
            p.nMode = 0;
            COMMONPRIVILEGE_SetUserPrivilege(p);
        }
        LoadFleet(3);
        ASSERT_TRUE(pane_.Create(CDlgPaneEvent::IDD, nullptr));
        pane_.MoveWindow(0, 0, 900, 300);
        pane_.ShowWindow(SW_SHOW);
        pane_.SendMessage(CDlgPaneEvent::kMsgBuildTabs);
    }
    // The window goes first, so no pane is left to look up devices while the device manager's list
    // is freed. Devices loaded by one test thus do not stay for the next.
    void TearDown() override {
        pane_.DestroyWindow();
        COMMONMGRDEV_FreeDevInfo();
    }
    void ClickTab(int index) {
        CEventTabBar* tabs = pane_.GetTabCtrl();
        // Presses the mouse in the middle of the tab instead of setting the selection, so the
        // bar's own click handling and the pane's reaction to it are exercised too.
        tabs->OnLButtonDown(0, tabs->TabRect(index).center());
    }
    // Takes a record from the shared pool. The caller passes it on through AddEvent or
    // PostEventRecord, after which the pane is responsible for giving it back. A non-zero warning
    // is what shows as "Warning" in column 3.
    _tagEventInfo* Event(const std::wstring& text, int warning) {
        _tagEventInfo* e = GetEventPool().Alloc();
        e->time = EventTimeNow();
        e->type = 104;
        e->text = text;
        e->flag = warning;
        return e;
    }
    CDlgPaneEvent pane_;
};

// SetUp has already sent the build message once, so the one sent here is the second. The same
// pointer shows the bar was not recreated, and the same count shows that no tabs were appended to
// it.
TEST_F(PaneTest, TabsAreBuiltOnceAndTheEventTabIsSelected) {
    CEventTabBar* tabs = pane_.GetTabCtrl();
    ASSERT_NE(tabs, nullptr);
    const int count = tabs->GetItemCount();
    pane_.SendMessage(CDlgPaneEvent::kMsgBuildTabs);
    EXPECT_EQ(pane_.GetTabCtrl(), tabs);
    EXPECT_EQ(tabs->GetItemCount(), count);
    EXPECT_EQ(tabs->GetCurSel(), pane_.TabIndex(CDlgPaneEvent::IDC_EVENT_LIST));
    EXPECT_TRUE(pane_.EventList().IsWindowVisible());
    EXPECT_FALSE(pane_.AlarmList().IsWindowVisible());
    EXPECT_EQ(pane_.TabIndex(CDlgPaneEvent::IDC_DEVMSG_LIST), -1) << "device messages have a tab on V7 servers only";
}

TEST_F(PaneTest, TheEventListKeepsTheNewest512) {
    // Counts the records currently taken out of the pool. Comparing with the number at the start
    // keeps records held elsewhere in the process from disturbing the checks.
    auto out = [] { return GetEventPool().TotalCount() - GetEventPool().IdleCount(); };
    const size_t outBefore = out();
    // 513 events are one more than the list holds: e0 falls out, e512 ends in row 0 and e1 in row
    // 511. Only the last one carries the warning flag, so a flag shown in the wrong row would be
    // noticed.
    for (int i = 0; i < 513; ++i) pane_.AddEvent(Event(L"e" + std::to_wstring(i), i == 512), 0);
    EXPECT_EQ(pane_.EventCount(), 512);
    EXPECT_EQ(pane_.EventList().GetItemCount(), 512);
    EXPECT_EQ(pane_.EventList().GetItemText(0, 1), "e512");
    EXPECT_EQ(pane_.EventList().GetItemText(511, 1), "e1");
    EXPECT_EQ(pane_.EventList().GetItemText(0, 3), "Warning");
    EXPECT_EQ(pane_.EventList().GetItemText(1, 3), "");
    EXPECT_EQ(out(), outBefore + 512) << "the oldest record went back to the pool";
    // posted from a producer, with the switch flag the tab follows
    ClickTab(pane_.TabIndex(CDlgPaneEvent::IDC_ALARM_LIST));
    // The alarm tab was selected just before, so the second argument of 1 has a visible effect:
    // the pane returns to the event tab. The loop above passed 0, which asks for no switch.
    pane_.AddEvent(Event(L"switch", 0), 1);
    EXPECT_EQ(pane_.GetTabCtrl()->GetCurSel(), pane_.TabIndex(CDlgPaneEvent::IDC_EVENT_LIST));
    ASSERT_TRUE(PostEventRecord(pane_.GetSafeHwnd(), Event(L"posted", 0)));
    // The record only sits in the message queue until the loop runs; without this the top row
    // would still read "switch".
    uitest::RunPosted();
    EXPECT_EQ(pane_.EventList().GetItemText(0, 1), "posted");
    // The command empties the list and must also return the records to the pool, which is why the
    // pool count is compared once more and not just the row count.
    pane_.SendMessage(WM_COMMAND, 32873, 0);
    EXPECT_EQ(pane_.EventCount(), 0);
    EXPECT_EQ(out(), outBefore);
}

TEST_F(PaneTest, NewAlarmsTurnTheAlarmTabRedUntilItIsSelected) {
    CEventTabBar* tabs = pane_.GetTabCtrl();
    const int alarmTab = pane_.TabIndex(CDlgPaneEvent::IDC_ALARM_LIST);
    CAlarmDataManager::Instance().Clear();
    // Alarms of these two types are stored and listed like others but must not colour the tab;
    // type 5 further down does. The colour is therefore checked before type 5 arrives.
    for (int type : {17, 67}) {
        const _tagGPSVehicleAlarm a = Alarm(type);
        pane_.AddAlarm(&a);
    }
    EXPECT_EQ(tabs->GetTabColor(alarmTab), tabs->GetNormalColor());
    // a burst updates the row count at most every 100 ms; a deferred count comes with the timer
    uitest::FireTimer(pane_, CDlgPaneEvent::kTimerAlarmCount);
    EXPECT_EQ(pane_.AlarmList().GetItemCount(), 2);
    const _tagGPSVehicleAlarm a = Alarm(5);
    pane_.AddAlarm(&a);
    EXPECT_EQ(tabs->GetTabColor(alarmTab), CDlgPaneEvent::kRed);
    ClickTab(alarmTab);
    EXPECT_EQ(tabs->GetTabColor(alarmTab), tabs->GetNormalColor());
    EXPECT_TRUE(pane_.AlarmList().IsWindowVisible());
    // The same alarm again, with the same guid, still gets a row of its own: 17, 67, 5 and 5 make
    // four rows, and deleting row 0 below leaves three.
    pane_.AddAlarm(&a);
    pane_.FlushAlarmCount();
    EXPECT_EQ(tabs->GetTabColor(alarmTab), tabs->GetNormalColor()) << "seen at once while shown";
    EXPECT_EQ(pane_.AlarmList().GetItemText(0, 0), "Van 1") << "the list reads its cells from the store";
    pane_.SendMessage(CDlgPaneEvent::kMsgDeleteAlarm, 0);
    EXPECT_EQ(pane_.AlarmList().GetItemCount(), 3);
    // There is no row 99, so the message must leave the list as it is.
    pane_.SendMessage(CDlgPaneEvent::kMsgDeleteAlarm, 99);
    EXPECT_EQ(pane_.AlarmList().GetItemCount(), 3);
    // Clears the list and the store together. The list reads its cells from the store, so rows
    // kept after the store was emptied would point at nothing.
    pane_.SendMessage(WM_COMMAND, 33138, 0);
    EXPECT_EQ(pane_.AlarmList().GetItemCount(), 0);
    EXPECT_EQ(CAlarmDataManager::Instance().GetAlarmCount(), 0);
}

TEST_F(PaneTest, ShieldedAlarmsAreDropped) {
    CAlarmDataManager::Instance().Clear();
    // A shield key holds the subtype in the high 16 bits and the type in the low 16: 5 * 65536 +
    // 113 = 327793, the number looked up on the next line.
    COMMONSHIELD_AddAlarmType(5 * 65536 + 113, -1);
    ASSERT_EQ(COMMONSHIELD_FindAlarmType(327793), 1);
    // One alarm matches the key in both parts. The other two share just one number with it: plain
    // has type 5 where the key has subtype 5, and other has type 113 with subtype 6. Both must
    // pass, so the test is on the whole pair.
    const _tagGPSVehicleAlarm custom = Alarm(113, 5), plain = Alarm(5), other = Alarm(113, 6);
    pane_.AddAlarm(&custom);
    pane_.AddAlarm(&plain);
    pane_.AddAlarm(&other);
    EXPECT_EQ(CAlarmDataManager::Instance().GetAlarmCount(), 2);
    // New alarms are placed at index 0, so after plain and then other were added, plain is at
    // index 1.
    EXPECT_EQ(alarmrec::Guid(*CAlarmDataManager::Instance().GetAlarm(1)), alarmrec::Guid(plain));
    CAlarmDataManager::Instance().Clear();
}

TEST_F(PaneTest, TheHandlingWindowFollowsItsAlarm) {
    CAlarmDataManager::Instance().Clear();
    for (int i = 0; i < 10; ++i) {
        const _tagGPSVehicleAlarm a = Alarm(5);
        pane_.AddAlarm(&a);
    }
    pane_.FlushAlarmCount();
    CDlgAlarmDeal* deal = pane_.GetAlarmDeal();
    ASSERT_NE(deal, nullptr);
    pane_.ShowAlarmDeal();
    ASSERT_TRUE(deal->IsWindowVisible());
    // A new alarm is inserted at the top and pushes the others down, so the alarm shown at index 3
    // must be followed to index 4.
    deal->ShowAlarm(3);
    const _tagGPSVehicleAlarm a = Alarm(5);
    pane_.AddAlarm(&a);
    EXPECT_EQ(deal->CurrentIndex(), 4) << "the same alarm, one row lower";
    // Index 0 is the exception to following: a window showing the newest alarm stays at the top
    // and moves on to the one that just arrived.
    deal->ShowAlarm(0);
    pane_.AddAlarm(&a);
    EXPECT_EQ(deal->CurrentIndex(), 0) << "the new alarm";
    // removing the row the window shows: the pane deletes it and the window shows a row that exists
    deal->ShowAlarm(10);
    // Twelve alarms are stored by now, the ten of the loop and two more. Remove works through a
    // message to the pane, so the loop must run first; eleven then remain with indexes 0 to 10,
    // and 10 is still a valid row.
    deal->Remove();
    uitest::RunPosted();
    EXPECT_EQ(CAlarmDataManager::Instance().GetAlarmCount(), 11);
    EXPECT_EQ(deal->CurrentIndex(), 10);
    CAlarmDataManager::Instance().Clear();
    // The store was emptied directly, so the list is told its new row count here and does not ask
    // for cells of alarms that are gone.
    pane_.AlarmList().SetItemCountEx(0);
    deal->ShowWindow(SW_HIDE);
}

TEST_F(PaneTest, AFullDeviceMessageListDropsItsOldestRow) {
    for (int i = 0; i < 513; ++i) {
        auto rec = std::make_unique<CDlgPaneEvent::PushRecord>();
        // The record is read by position: the device's IDNO at the start and the text at byte 156.
        // Odd messages come from D100, a known device, and even ones from D999, an unknown one.
        // The newest, 512, is therefore D999 in row 0, and 511 in row 1 shows Van 1.
        std::snprintf(rec->bytes, 32, "D%d", i % 2 ? 100 : 999);
        std::snprintf(rec->bytes + 156, 64, "<b>msg %d</b>", i);
        pane_.AddPushRecord(std::move(rec));
    }
    EXPECT_EQ(pane_.DevMsgCount(), 512);
    EXPECT_EQ(pane_.DevMsgList().GetItemText(0, 3), "<b>msg 512</b>") << "shown as plain text";
    EXPECT_EQ(pane_.DevMsgList().GetItemText(511, 3), "<b>msg 1</b>");
    EXPECT_EQ(pane_.DevMsgList().GetItemText(0, 3), "<b>msg 512</b>");
    EXPECT_EQ(pane_.DevMsgList().GetItemText(0, 0), "D999") << "an unknown device shows its IDNO";
    EXPECT_EQ(pane_.DevMsgList().GetItemText(1, 0), "Van 1");
}

TEST_F(PaneTest, PicturesAreNumberedAndTheSameFileIsListedOnce) {
    fdtest::FakeEventPaneSnapshot snapshot;
    snapshot.folder = L"/cap/";
    std::vector<std::wstring>& shownCaptions = snapshot.captions;
    pane_.LinkSnapshot(&snapshot);
    // The snapshot lives on this test's stack while the pane belongs to the fixture and lives
    // longer. The guard cuts the link even when an ASSERT leaves the test early, and being
    // declared after the snapshot it is destroyed before it.
    struct Unlink {
        CDlgPaneEvent& pane;
        ~Unlink() { pane.LinkSnapshot(nullptr); }
    } unlink{pane_};
    // the capture and the video windows name the vehicle a picture was taken from
    auto post = [&](const char16_t* path, int vehicleId) {
        auto rec = std::make_unique<CDlgPaneEvent::PictureRecord>();
        rec->vehicleId = vehicleId;
        rec->channel = 1;
        rec->textId = 33031;
        // Copies two bytes for each UTF-16 unit and no terminator, so the end of the path comes
        // from the new record's own zeros.
        std::memcpy(rec->path, path, std::char_traits<char16_t>::length(path) * 2);
        // The pointer is given up only after the post succeeded. If posting fails, the ASSERT
        // returns from the lambda and the unique_ptr still frees the record.
        ASSERT_TRUE(port::PostMessage(pane_.GetSafeHwnd(), CDlgPaneEvent::kMsgPicture, WPARAM(rec.get()), 0));
        rec.release();  // the pane owns it
        uitest::RunPosted();
    };
    post(u"a.jpg", 1);
    post(u"a.jpg", 1);
    EXPECT_EQ(pane_.CaptureCount(), 1);
    post(u"b.jpg", 2);
    post(u"c.jpg", 20);  // no vehicle 20 (device 20 is vehicle 2's): a numbered row without texts
    ASSERT_EQ(pane_.CaptureCount(), 3);
    // The number grows with arrival while new rows are put on top, so row 0 has the highest number
    // and row 2 has number 1.
    EXPECT_EQ(pane_.CaptureList().GetItemText(0, 0), "3");
    EXPECT_EQ(pane_.CaptureList().GetItemText(0, 2), "");
    FleetHandle van2 = COMMONMGRVEHI_FindDvsDeviceByID(2);
    ASSERT_NE(van2, 0u);
    EXPECT_EQ(pane_.CaptureList().GetItemText(1, 2),
              QString::fromStdWString(L"Van 2(" + COMMONVEHICLE_GetDevStr(van2, 2) + L")"));
    EXPECT_EQ(pane_.CaptureList().GetItemText(1, 3), QString::fromStdWString(COMMONVEHICLE_GetDevStr(van2, 3, 1)));
    EXPECT_EQ(pane_.CaptureList().GetItemText(1, 6), "/cap/b.jpg");
    // the viewer is told the picture's vehicle
    ASSERT_EQ(snapshot.saved.size(), 4u);
    // Four pictures were reported, the repeated a.jpg included, although only three rows exist.
    // Entry 2 is therefore b.jpg, taken from vehicle 2 on channel 1.
    EXPECT_EQ(snapshot.saved[2], std::make_pair(fleetbase::VehicleId(2), 1));
    // Selection wraps around at both ends: -1 leads to the last row, 2, and further down 3, one
    // past the end, leads back to row 0.
    pane_.SelectEventRow(-1);
    EXPECT_EQ(pane_.GetSelectedEventRow(), 2);
    ASSERT_FALSE(shownCaptions.empty());
    EXPECT_EQ(shownCaptions.back().substr(shownCaptions.back().size() - 4), L" 1/3") << "the oldest picture is 1";
    EXPECT_EQ(snapshot.shown.back(), std::make_pair(fleetbase::VehicleId(1), 1));
    pane_.SelectEventRow(3);
    EXPECT_EQ(pane_.GetSelectedEventRow(), 0);
}

TEST_F(PaneTest, BigMonitorChangesRunInSlicesBehindTheBusyIndicator) {
    std::vector<fleetbase::VehicleId> ids;
    for (int i = 1; i <= 500; ++i) ids.emplace_back(i);
    // 500 vehicles are added within the call, so the count is right at once and no busy indicator
    // appears. The fleet has just three vehicles; monitor rows are made for the other ids as well.
    pane_.AddVehiRunningList(ids);
    EXPECT_EQ(pane_.BusyShows(), 0);
    EXPECT_EQ(pane_.Monitor().Count(), 500);
    ids.clear();
    // The range includes both ends, so it holds 9001 ids, and with the 500 already there the total
    // is 9501. The ids do not overlap the first batch, so removing them later must leave exactly
    // those 500.
    for (int i = 1001; i <= 10001; ++i) ids.emplace_back(i);
    pane_.AddVehiRunningList(ids);
    EXPECT_EQ(pane_.BusyShows(), 1);
    EXPECT_TRUE(pane_.BulkPending());
    ASSERT_TRUE(uitest::RunUntil([&] { return !pane_.BulkPending(); }));
    EXPECT_EQ(pane_.Monitor().Count(), 9501);
    EXPECT_EQ(pane_.MonitorList().GetItemCount(), 9501);
    EXPECT_FALSE(pane_.BusyVisible());
    pane_.DelDevList(ids);
    // Removal is sliced in the same way, so the count is final only once nothing is pending.
    ASSERT_TRUE(uitest::RunUntil([&] { return !pane_.BulkPending(); }));
    EXPECT_EQ(pane_.Monitor().Count(), 500);
    EXPECT_EQ(pane_.Monitor().Total(), 500);
}

// The running-state channel's notices: a whole fleet's first states, and vehicles
// changing again while the pane still works through them. Every monitored vehicle
// reaches the map with its latest state, once per change notice.
TEST_F(PaneTest, RunningStatesReachTheMapOfEveryMonitoredVehicleWithTheLatestState) {
    constexpr int kVehicles = 1500;
    // Replaces the fixture's three vehicles. The devices must be known to the device manager here,
    // because a running state names its device by IDNO alone.
    LoadFleet(kVehicles, true);
    FakeMainMap map;
    map.vehicleKeyBase = 100000;
    struct MapLink {
        CDlgPaneEvent& pane;
        ~MapLink() { pane.LinkMap(nullptr); }
    } link{pane_};
    pane_.LinkMap(&map);
    std::map<int, std::vector<int>>& shown = map.longitudes;  // entry: the longitudes handed to the map
    // Feeds a state in at the entry used by the running-state channel, so storing it, queuing the
    // notice and posting to the pane all take part. Vehicle 1 is addressed as D100.
    auto push = [](int i, int lng) {
        _GPSVehicleState s;
        std::snprintf(s.szDevIDNO, 32, "D%d", 99 + i);
        s.Gps.uiStatus1 = 1;
        s.Gps.nLongitude = lng;
        s.Gps.nLatitude = 22500000;
        CVehicleRunning::Instance().OnRunning(&s);
    };
    bool movedAgain = false;
    // Runs from inside the map update, in the middle of the pane's work. Once ten vehicles are
    // drawn it pushes two of them again; the flag is set before the pushes so that this happens a
    // single time.
    map.afterUpdate = [&](int, const IMainMapView::VehicleMark&) {
        // vehicles 1 and 2 move again while the first notice is being worked through
        if (!movedAgain && shown.size() == 10) {
            movedAgain = true;
            push(1, 114000001);
            push(2, 114000002);
        }
    };
    for (int i = 1; i <= kVehicles; ++i) {
        pane_.AddVehiRunning(fleetbase::VehicleId(i));
        pane_.UpdateVehiRunning(fleetbase::VehicleId(i));  // on the map (no position yet: nothing drawn)
    }
    ASSERT_TRUE(shown.empty());
    // All 1500 states arrive before the message loop runs, so the pane meets them as one backlog.
    // The longitude 113000000 + i differs per vehicle, so a state drawn for the wrong vehicle
    // would show.
    for (int i = 1; i <= kVehicles; ++i) push(i, 113000000 + i);
    uitest::RunPosted();
    ASSERT_TRUE(movedAgain);
    EXPECT_EQ(pane_.Monitor().QueuedCount(), 0u);
    ASSERT_EQ(shown.size(), size_t(kVehicles));
    for (int i = 1; i <= kVehicles; ++i) {
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(i);
        const _GPSVehicleState* now = COMMONVEHICLE_GetVehiRunning(v);
        ASSERT_NE(now, nullptr);
        const auto& lngs = shown[100000 + i];
        EXPECT_EQ(lngs.back(), now->Gps.nLongitude) << "vehicle " << i;
        // Vehicles 1 and 2 were pushed twice and may be drawn more than once; for them only the
        // last longitude counts. The rest changed once and must be drawn once.
        if (i > 2) {
            EXPECT_EQ(lngs.size(), 1u) << "vehicle " << i << " changed once";
        }
    }
    EXPECT_EQ(pane_.Monitor().Total(), kVehicles);
    EXPECT_EQ(pane_.Monitor().Counter(0) + pane_.Monitor().Counter(1), kVehicles) << "every row classified";
}

// A pushed state is refreshed twice, by its notice and by the periodic round that
// finds its device's state fresh: the map is handed it once. A state the round sees
// first, and a refresh asked for, reach the map each time.
TEST_F(PaneTest, APushedStateReachesTheMapOnceThoughTheNoticeAndTheRoundBothRefreshIt) {
    LoadFleet(3, true);
    FakeMainMap map;
    map.vehicleKeyBase = 100000;
    struct MapLink {
        CDlgPaneEvent& pane;
        ~MapLink() { pane.LinkMap(nullptr); }
    } link{pane_};
    pane_.LinkMap(&map);
    auto push = [](int i, int lng, int second) {
        _GPSVehicleState s;
        std::snprintf(s.szDevIDNO, 32, "D%d", 99 + i);
        s.Gps.Time = _tagGPSTime::Make(2026, 12, 15, 8, 0, second);  // the round takes dated states
        s.Gps.uiStatus1 = 1;
        s.Gps.nLongitude = lng;
        s.Gps.nLatitude = 22500000;
        CVehicleRunning::Instance().OnRunning(&s);
    };
    std::map<int, std::vector<int>>& shown = map.longitudes;  // entry: the longitudes handed to the map
    for (int i = 1; i <= 3; ++i) {
        pane_.AddVehiRunning(fleetbase::VehicleId(i));
        pane_.UpdateVehiRunning(fleetbase::VehicleId(i));  // on the map (no position yet: nothing drawn)
    }
    const std::set<fleetbase::DeviceId> devices = {fleetbase::DeviceId(10), fleetbase::DeviceId(20),
                                                   fleetbase::DeviceId(30)};
    // Reads the state the fleet holds now, so the expectation is the stored value and not the
    // pushed literal. It may be called only for a vehicle that already has a state, since the
    // result is not checked for null.
    const auto lng = [](int vehicle) {
        return COMMONVEHICLE_GetVehiRunning(COMMONMGRVEHI_FindDvsDeviceByID(vehicle))->Gps.nLongitude;
    };

    // the notice first, then the round
    push(1, 113000001, 1);
    push(2, 113000002, 1);
    uitest::RunPosted();
    ASSERT_EQ(shown[100001], std::vector<int>{lng(1)});
    ASSERT_EQ(shown[100002], std::vector<int>{lng(2)});
    pane_.UpdateDeviceListStatus(devices, 1000);
    EXPECT_EQ(shown[100001].size(), 1u) << "the round finds the state handed";
    EXPECT_EQ(shown[100002].size(), 1u);
    EXPECT_EQ(shown.count(100003), 0u) << "no state, nothing to draw";

    // the round first (the notice not taken yet), then the notice
    push(1, 113000011, 2);
    // The message loop has not run since the push, so the notice is still waiting and the round is
    // the first to see the new state.
    pane_.UpdateDeviceListStatus(devices, 1000);
    ASSERT_EQ(shown[100001].size(), 2u) << "a new state reaches the map by the round";
    EXPECT_EQ(shown[100001].back(), lng(1));
    uitest::RunPosted();
    EXPECT_EQ(shown[100001].size(), 2u) << "its notice finds it handed";

    // a refresh asked for is handed even when nothing changed
    pane_.UpdateVehiRunning(fleetbase::VehicleId(1));
    EXPECT_EQ(shown[100001].size(), 3u);
    // a vehicle taken out of monitoring (off the map) and watched again is drawn
    // again by the round, though its state is the one it had
    pane_.DelVehiRunning(fleetbase::VehicleId(2));
    pane_.AddVehiRunning(fleetbase::VehicleId(2));
    push(2, 113000002, 1);  // the state it had
    uitest::RunPosted();
    pane_.UpdateDeviceListStatus(devices, 1000);
    ASSERT_EQ(shown[100002].size(), 2u);
    EXPECT_EQ(shown[100002].back(), lng(2));
}

TEST_F(PaneTest, LocatingOrAVideoWindowsVehicleSelectsItsMonitorRowAlone) {
    using fleetbase::VehicleId;
    for (int id : {1, 2, 3}) pane_.AddVehiRunning(VehicleId(id));
    fdui::CXListCtrl& list = pane_.MonitorList();
    // Two rows are selected beforehand, neither of them expected to be the sole selection left by
    // the first call, so a selection that is merely added to would fail the check.
    for (int row : {0, 2}) list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    pane_.LocateVehiRunning(VehicleId(2));
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{pane_.Monitor().IndexOf(VehicleId(2))});
    pane_.SetVideoVehicle(VehicleId(3));
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{pane_.Monitor().IndexOf(VehicleId(3))});
    // a vehicle without a row changes nothing but the remembered vehicle
    pane_.SetVideoVehicle(VehicleId(9));
    EXPECT_EQ(pane_.VideoVehicle(), VehicleId(9));
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{pane_.Monitor().IndexOf(VehicleId(3))});
    pane_.LocateVehiRunning(VehicleId(9));
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{pane_.Monitor().IndexOf(VehicleId(3))});
}

TEST_F(PaneTest, DraggingVehiclesOverThePaneAddsThemToMonitoring) {
    const int monitorTab = pane_.TabIndex(CDlgPaneEvent::IDC_MONITOR_LIST);
    ASSERT_GE(monitorTab, 0);
    // the device tree drags a vehicle node as (3, vehicle id) and a channel as (vehicle
    // id, channel); vehicle 2's device is device 20
    const auto bytesOf = [](int32_t a, int32_t b) {
        const int32_t pair[2] = {a, b};
        return QByteArray(reinterpret_cast<const char*>(pair), sizeof pair);
    };
    ClickTab(pane_.TabIndex(CDlgPaneEvent::IDC_ALARM_LIST));
    // Here the first number, 3, marks a vehicle node and the 2 is the vehicle. In the channel
    // format below the same 3 is the vehicle and 1 its channel, so the format name decides how the
    // pair is read.
    uitest::FeedDrop(pane_, {{QStringLiteral("V_DEV_NODE_DRAG"), bytesOf(3, 2)}}, QPoint(50, 50));
    EXPECT_EQ(pane_.GetTabCtrl()->GetCurSel(), monitorTab) << "dragging over switches to the monitor tab";
    EXPECT_NE(pane_.FindVehiRunning(fleetbase::VehicleId(2)), nullptr) << "the vehicle node's vehicle is monitored";
    uitest::FeedDrop(pane_, {{QStringLiteral("V_DEV_CHN_DRAG"), bytesOf(3, 1)}}, QPoint(50, 50));
    EXPECT_NE(pane_.FindVehiRunning(fleetbase::VehicleId(3)), nullptr) << "the channel's vehicle is monitored";
    EXPECT_EQ(pane_.Monitor().Count(), 2);
    // a vehicle id the fleet does not know adds nothing (20 is a device's id)
    uitest::FeedDrop(pane_, {{QStringLiteral("V_DEV_NODE_DRAG"), bytesOf(3, 20)}}, QPoint(50, 50));
    EXPECT_EQ(pane_.Monitor().Count(), 2);
    // Vehicle 3 is taken out again so that the text "V3" dropped below would raise the count to 2
    // if it were accepted by mistake.
    pane_.DelVehiRunning(fleetbase::VehicleId(3));
    // other data is neither taken nor switches the tab
    ClickTab(pane_.TabIndex(CDlgPaneEvent::IDC_ALARM_LIST));
    uitest::FeedDrop(pane_, {{QStringLiteral("text/plain"), QByteArray("V3")}}, QPoint(50, 50));
    EXPECT_EQ(pane_.GetTabCtrl()->GetCurSel(), pane_.TabIndex(CDlgPaneEvent::IDC_ALARM_LIST));
    EXPECT_EQ(pane_.Monitor().Count(), 1);
}

}  // namespace

namespace {

TEST_F(PaneTest, MapObjectCheckBoxesShowAndHideTheObjects) {
    FakeMainMap map;
    struct MapLink {
        CDlgPaneEvent& pane;
        ~MapLink() { pane.LinkMap(nullptr); }
    } link{pane_};
    pane_.LinkMap(&map);
    std::vector<std::string>& calls = map.calls;
    _tagGPSMapMarker point{};
    point.nID = 7;
    point.nClass = 1;
    std::snprintf(point.szName, 32, "<Depot>");
    std::snprintf(point.szLongitude, 32, "113.1");
    pane_.AddMapMarker(point);
    ASSERT_EQ(pane_.MyMapList().GetItemCount(), 1);
    EXPECT_EQ(pane_.MyMapList().GetItemText(0, 0), "7");
    EXPECT_EQ(pane_.MyMapList().GetItemText(0, 6), "113.1");
    EXPECT_EQ(pane_.MyMapList().GetItemText(0, 8), "69109") << "the key is the kind's text number";
    EXPECT_EQ(pane_.MyMapList().GetItemCheck(0), 1);
    // Sends the notification a list control would send for a click. The structure may live on the
    // stack because SendMessage returns only after the pane has handled it.
    auto click = [&](int row, int sub) {
        NMITEMACTIVATE n;
        n.hdr.hwndFrom = pane_.MyMapList().GetSafeHwnd();
        n.hdr.idFrom = CDlgPaneEvent::IDC_MYMAP_LIST;
        n.hdr.code = NM_CLICK;
        n.iItem = row;
        n.iSubItem = sub;
        pane_.SendMessage(WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    };
    click(0, 0);  // the check-box column of a checked point: hidden, not selected
    EXPECT_EQ(pane_.MyMapList().GetItemCheck(0), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"delete 7"});
    calls.clear();
    click(0, 2);  // another column selects without changing the check
    EXPECT_EQ(pane_.MyMapList().GetItemCheck(0), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"select 7/1"});
    calls.clear();
    // Checking the box again puts the object back on the map and then selects it, in that order,
    // since it has to be there to be selected. Unchecking above gave a delete and no selection.
    click(0, 0);
    EXPECT_EQ(pane_.MyMapList().GetItemCheck(0), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"insert 7/1", "select 7/1"}));
    // an edit of an object without a row still stores and redraws it
    _tagGPSMapMarker other{};
    other.nID = 9;
    calls.clear();
    pane_.UpdateMapMarker(other);
    EXPECT_EQ(calls, (std::vector<std::string>{"delete 9", "insert 9/0"}));
    EXPECT_EQ(pane_.MyMapList().GetItemCount(), 1);
}

}  // namespace

// The bottom edge stays put while the top moves, and the height is held between 180 and 500. With
// the bottom at 600 + 250 = 850, a proposed height of 650 becomes 500 with the top at 350, and one
// of 50 becomes 180 with the top at 670. Edges other than the top ones return the last rectangle
// unchanged.
TEST(PaneSizing, OnlyTheTopEdgeChangesTheHeightWithinItsLimits) {
    const QRect last(0, 600, 900, 250);  // bottom 849
    struct Case {
        const char* what;
        int edge;
        QRect proposed;
        QRect expected;
    } cases[] = {
        {"top up", CDlgPaneEvent::kEdgeTop, QRect(0, 500, 900, 350), QRect(0, 500, 900, 350)},
        {"top above the limit", CDlgPaneEvent::kEdgeTop, QRect(0, 200, 900, 650), QRect(0, 350, 900, 500)},
        {"top below the limit", CDlgPaneEvent::kEdgeTop, QRect(0, 800, 900, 50), QRect(0, 670, 900, 180)},
        {"top-left corner keeps the width", CDlgPaneEvent::kEdgeTopLeft, QRect(-40, 550, 940, 300),
         QRect(0, 550, 900, 300)},
        {"top-right corner keeps the width", CDlgPaneEvent::kEdgeTopRight, QRect(0, 550, 990, 300),
         QRect(0, 550, 900, 300)},
        {"bottom", CDlgPaneEvent::kEdgeBottom, QRect(0, 600, 900, 400), last},
        {"bottom-right corner", CDlgPaneEvent::kEdgeBottomRight, QRect(0, 600, 1000, 400), last},
        {"right", CDlgPaneEvent::kEdgeRight, QRect(0, 600, 700, 250), last},
        {"left", CDlgPaneEvent::kEdgeLeft, QRect(100, 600, 800, 250), last},
    };
    for (const Case& c : cases) EXPECT_EQ(CDlgPaneEvent::SizingRule(c.proposed, last, c.edge), c.expected) << c.what;
}

TEST_F(PaneTest, DraggingTheTopBorderResizesThePane) {
    portui::CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 1000, 900), 0, WS_POPUP | WS_VISIBLE));
    CDlgPaneEvent pane;
    ASSERT_TRUE(pane.Create(CDlgPaneEvent::IDD, &parent));
    pane.MoveWindow(0, 600, 1000, 250);
    pane.ShowWindow(SW_SHOW);
    uitest::RunPosted();
    // The press at y = 1 lies on the top border and starts the drag. Moving to -99 is 100 pixels
    // up, so the height grows from 250 to 350.
    pane.OnLButtonDown(0, QPoint(300, 1));
    pane.OnMouseMove(0, QPoint(300, -99));  // 100 pixels up
    EXPECT_EQ(pane.GetWindowRect().height(), 350);
    pane.OnMouseMove(0, QPoint(300, -600));  // far up: stops at the limit
    EXPECT_EQ(pane.GetWindowRect().height(), 500);
    pane.OnLButtonUp(0, QPoint(300, -600));
    // After the button is released the same kind of move must be ignored; a drag still active
    // would make the pane smaller here.
    pane.OnMouseMove(0, QPoint(300, 200));  // no drag any more
    EXPECT_EQ(pane.GetWindowRect().height(), 500);
    // The pane is a child of the local parent window, so it is destroyed first.
    pane.DestroyWindow();
    parent.DestroyWindow();
}

// The edition the program hands the pane: on, it forgets or marks the selected alarm.
struct MarkingEdition : fdalarm::IAlarmEdition {
    // The call is counted even when the edition is off, which lets the test tell a command that
    // never arrived from one that was declined. The pane is touched only when on is true, because
    // && stops at the first false.
    int RemoveSelectedAlarm(CDlgPaneEvent& pane) override {
        ++calls;
        return on && pane.RemoveSelectedAlarm();
    }
    int MarkSelectedAlarm(CDlgPaneEvent& pane) override {
        ++calls;
        return on && pane.MarkSelectedAlarm(CLanguage::GetInstance()->GetString(19981));
    }
    int ShowDevChnList(CDlgAlarmShiledSet&) override { return 0; }
    bool on = false;
    int calls = 0;
};

TEST_F(PaneTest, TheEditionsCommandsForgetAndMarkTheSelectedAlarm) {
    // The mark is a text from the language file. Without a loaded language it could be empty, and
    // comparing cells with it would prove nothing, hence the ASSERT below.
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    CAlarmDataManager::Instance().Clear();
    for (int type : {5, 6, 7}) {
        const _tagGPSVehicleAlarm a = Alarm(type);
        pane_.AddAlarm(&a);
    }
    pane_.FlushAlarmCount();
    // New alarms go on top, so types 5, 6 and 7 end up as rows 7, 6, 5, and the selected row 1 is
    // the alarm of type 6.
    pane_.AlarmList().SetSelectionMark(1);
    const QString mark = QString::fromStdWString(CLanguage::GetInstance()->GetString(19981));
    ASSERT_FALSE(mark.isEmpty());
    // without an edition (and with one that is off) both commands change nothing
    MarkingEdition edition;
    fdalarm::IAlarmEdition* const editions[] = {nullptr, &edition};
    for (fdalarm::IAlarmEdition* e : editions) {
        pane_.SetEdition(e);
        pane_.SendMessage(WM_COMMAND, 19982, 0);
        pane_.SendMessage(WM_COMMAND, 33137, 0);
        EXPECT_EQ(CAlarmDataManager::Instance().GetAlarmCount(), 3);
        EXPECT_NE(pane_.AlarmList().GetItemText(1, 4), mark);
    }
    // Two commands were sent in each pass, but in the first there was no edition to reach, so just
    // the second pass counts.
    EXPECT_EQ(edition.calls, 2) << "the commands reach the edition";
    edition.on = true;
    pane_.SendMessage(WM_COMMAND, 19982, 0);
    EXPECT_EQ(pane_.AlarmList().GetItemText(1, 4), mark);
    EXPECT_EQ(CAlarmDataManager::Instance().GetAlarm(1)->nAlarmType, 6);
    pane_.SendMessage(WM_COMMAND, 33137, 0);
    // With type 6 forgotten the rows are 7 and 5, so index 1 now holds type 5. This shows the
    // selected alarm was removed and not a neighbour.
    ASSERT_EQ(CAlarmDataManager::Instance().GetAlarmCount(), 2);
    EXPECT_EQ(pane_.AlarmList().GetItemCount(), 2);
    EXPECT_EQ(CAlarmDataManager::Instance().GetAlarm(1)->nAlarmType, 5);
    // nothing selected: nothing to forget
    pane_.AlarmList().SetSelectionMark(-1);
    EXPECT_FALSE(pane_.RemoveSelectedAlarm());
    EXPECT_EQ(CAlarmDataManager::Instance().GetAlarmCount(), 2);
    // The edition is a local object, so the pane has to let go of it before the test returns; the
    // window itself is destroyed later, in TearDown.
    pane_.SetEdition(nullptr);
    CAlarmDataManager::Instance().Clear();
}
