// The operator's alarm desk end to end: alarms raised by the simulated platform reach
// the event pane through the real alarm work, and the operator's windows act on them.
#include <gtest/gtest.h>

#include <atomic>

#include <QtGui/QFontMetrics>

#include <filesystem>
#include <fstream>
#include <map>

#include "alarm_desk_fixture.h"
#include "fleet_changes.h"
#include "client/alarm/alarm_record.h"
#include "client/alarm/capture_schedule.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "client/alarm/play_wav.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"
#include "client/alarm/ui/dlg_alarm_pic.h"
#include "client/alarm/ui/dlg_alarm_shield_set.h"
#include "client/app/main_tools.h"
#include "client/controls/list_excel_export.h"
#include "client/devcmd/dlg_send_sms.h"
#include "client/devcmd/transfer/dlg_equipment_promote.h"
#include "client/devcmd/transfer/dlg_dev_upgrade.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/map/ui/dlg_pane_map_manager.h"

namespace fdalarmdesk {
namespace {

TEST_F(AlarmDesk, ADoubleClickOnAPictureAlarmFetchesAndShowsItsPictures) {
    StartPlatform(SampleFleet(), 2);
    LogIn();
    ASSERT_FALSE(script->Raise(*sub, "50001", 38).empty());
    ASSERT_TRUE(WaitRows(1)) << "the picture alarm is listed: " << Store().GetAlarmCount() << " rows, "
                             << CAlarmPluginMgr::Instance().Count() << " plug-ins";
    SelectTab(CDlgPaneEvent::IDC_ALARM_LIST);
    DoubleClickRow(Pane().AlarmList(), 0);
    IToolWindow* tool = main->GetMainTools()->launchers().GetDlgAlarmPic();
    ASSERT_NE(tool, nullptr);
    auto* viewer = static_cast<CDlgAlarmPic*>(tool->Wnd());
    ASSERT_TRUE(viewer->IsWindowVisible());
    ASSERT_EQ(viewer->Urls().size(), 2);
    // (the picture shows once it has been downloaded and decoded)
    ASSERT_TRUE(uitest::RunUntil([&] { return viewer->IsDownloaded(0) && !viewer->IsDecoding(); }, 15000));
    EXPECT_FALSE(viewer->Picture().Picture().isNull()) << "the first picture is shown";
    viewer->Next();
    ASSERT_TRUE(uitest::RunUntil([&] { return viewer->IsDownloaded(1) && !viewer->IsDecoding(); }, 15000));
    for (const QString& name : viewer->Files())
        EXPECT_TRUE(std::filesystem::exists(viewer->TempFolder() + name.toStdString())) << name.toStdString();
    EXPECT_EQ(viewer->Downloads(), 2);
    // a second double click on the same row starts over with the same alarm
    DoubleClickRow(Pane().AlarmList(), 0);
    EXPECT_EQ(viewer->Current(), 0);
    EXPECT_EQ(viewer->Urls().size(), 2);
}

TEST_F(AlarmDesk, StartAndEndOfAnAlarmFoldIntoOneClosedRow) {
    StartPlatform(SampleFleet(), 2);
    LogIn();
    const std::string first = script->Raise(*sub, "50001", 3);
    const std::string second = script->Raise(*sub, "50002", 4);
    ASSERT_TRUE(WaitRows(2));
    EXPECT_TRUE(Pane().AlarmList().GetItemText(1, 3).isEmpty()) << "no end yet";
    ASSERT_TRUE(script->End(*sub, first));
    ASSERT_TRUE(uitest::RunUntil([&] { return !Pane().AlarmList().GetItemText(1, 3).isEmpty(); }, 15000))
        << "the end lands in the first alarm's row";
    EXPECT_EQ(Store().GetAlarmCount(), 2) << "no row of its own";
    EXPECT_EQ(alarmrec::Guid(*Store().GetAlarm(1)), first);
    EXPECT_TRUE(Pane().AlarmList().GetItemText(0, 3).isEmpty()) << "the other alarm stays open";
    // a script of pairs: every alarm's row closes
    Store().Clear();
    Pane().FlushAlarmCount();
    const uint64_t before = script->raised(), endedBefore = script->ended();
    fleetsim::AlarmScriptOptions o;
    o.mix = {{3, 0, 1}, {4, 0, 1}, {10, 0, 2}};
    o.perSecond = 20;
    o.endAfterMs = 300;
    script->Start(*sub, o);
    ASSERT_TRUE(uitest::RunUntil([&] { return script->raised() - before >= 40; }, 20000));
    script->Stop();
    const int raised = int(script->raised() - before), ended = int(script->ended() - endedBefore);
    ASSERT_GT(ended, 20);
    auto closedRows = [&] {
        int closed = 0;
        for (int r = 0; r < Store().GetAlarmCount(); ++r) closed += !Pane().AlarmList().GetItemText(r, 3).isEmpty();
        return closed;
    };
    auto rowsByType = [&] {
        std::map<int, int> n;
        for (int r = 0; r < Store().GetAlarmCount(); ++r) ++n[Store().GetAlarm(r)->nAlarmType];
        return ::testing::PrintToString(n);
    };
    ASSERT_TRUE(uitest::RunUntil([&] { return Store().GetAlarmCount() == raised && closedRows() == ended; }, 15000))
        << Store().GetAlarmCount() << " rows, " << closedRows() << " closed; raised " << raised << ", ended " << ended
        << "; rows by type " << rowsByType() << ", raised by type " << ::testing::PrintToString(script->RaisedByType());
}

// The alarm the operator selected stays selected while newer alarms are put above
// it, so that a command of the list (Delete here) acts on the alarm the operator
// chose; the end of an alarm folds into its row and moves nothing.
TEST_F(AlarmDesk, TheSelectionStaysOnItsAlarmWhileNewAlarmsArrive) {
    StartPlatform(SampleFleet(), 2);
    LogIn();
    const std::string chosen = script->Raise(*sub, "50001", 3);
    const std::string other = script->Raise(*sub, "50002", 4);
    ASSERT_TRUE(WaitRows(2));
    SelectTab(CDlgPaneEvent::IDC_ALARM_LIST);
    ClickRow(Pane().AlarmList(), 1);
    auto selectedAlarm = [&] {
        const _tagGPSVehicleAlarm* a = Store().GetAlarm(Pane().AlarmList().GetSelectionMark());
        return a ? alarmrec::Guid(*a) : std::string();
    };
    ASSERT_EQ(selectedAlarm(), chosen);
    script->Raise(*sub, "50001", 5);
    script->Raise(*sub, "50002", 6);
    ASSERT_TRUE(script->End(*sub, other));
    ASSERT_TRUE(WaitRows(4));
    ASSERT_TRUE(uitest::RunUntil([&] { return !Pane().AlarmList().GetItemText(2, 3).isEmpty(); }, 15000))
        << "the end of the other alarm lands in its row";
    uitest::RunPosted();
    EXPECT_EQ(selectedAlarm(), chosen);
    EXPECT_EQ(Pane().AlarmList().GetSelectedRows(), std::vector<int>{3});
    // the list's Delete command removes the chosen alarm and no other
    Pane().SendMessage(portui::WM_COMMAND, 33141, 0);
    uitest::RunPosted();
    ASSERT_EQ(Store().GetAlarmCount(), 3);
    for (int r = 0; r < Store().GetAlarmCount(); ++r) EXPECT_NE(alarmrec::Guid(*Store().GetAlarm(r)), chosen) << r;
}

// A driver's text message (a pushed device record) is listed on the device message
// tab with the vehicle, its time and the text, on both server generations (the older
// one shows the tab once a message has come).
class DriverMessages : public AlarmDesk, public ::testing::WithParamInterface<int> {};

TEST_P(DriverMessages, ADriversTextMessageIsListedOnTheDeviceMessageTab) {
    StartPlatform(SampleFleet(), GetParam());
    LogIn();
    fleetsim::DevTreeSim devices(*sim);
    fleetsim::AlarmConsole console(*sim, devices);
    std::string answer;
    ASSERT_TRUE(console.HandleCommand("alarms message 50001 Stuck in traffic at the bridge", answer));
    ASSERT_EQ(answer, "sent 1");
    fdui::CXListCtrl& list = Pane().DevMsgList();
    ASSERT_TRUE(uitest::RunUntil([&] { return list.GetItemCount() == 1; }, 15000)) << "the message is listed";
    EXPECT_EQ(list.GetItemText(0, 3), QStringLiteral("Stuck in traffic at the bridge"));
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(sim->fleet().vehicles[0].idno.c_str());
    ASSERT_TRUE(vehicle);
    EXPECT_EQ(list.GetItemText(0, 0), QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)));
    // where the operator looks: the list has its tab, marked until it is chosen
    // (the tab may come a turn after the row: wait for it)
    ASSERT_TRUE(uitest::RunUntil([&] { return Pane().TabIndex(CDlgPaneEvent::IDC_DEVMSG_LIST) >= 0; }, 15000))
        << "the device message list has a tab";
    const int tab = Pane().TabIndex(CDlgPaneEvent::IDC_DEVMSG_LIST);
    EXPECT_EQ(Pane().GetTabCtrl()->GetItemWnd(tab), &list);
    SelectTab(CDlgPaneEvent::IDC_DEVMSG_LIST);
    EXPECT_TRUE(list.IsWindowVisible());
}

INSTANTIATE_TEST_SUITE_P(ServerGenerations, DriverMessages, ::testing::Values(1, 2));

// The operator's right click on a row of the device message list: its menu offers the
// export alone, which asks for the file and writes the list's rows there.
TEST_F(AlarmDesk, TheDeviceMessageListsMenuExportsItsRows) {
    StartPlatform(SampleFleet(), 2);
    LogIn();
    fleetsim::DevTreeSim devices(*sim);
    fleetsim::AlarmConsole console(*sim, devices);
    std::string answer;
    ASSERT_TRUE(console.HandleCommand("alarms message 50001 Tyre pressure low", answer));
    ASSERT_EQ(answer, "sent 1");
    fdui::CXListCtrl& list = Pane().DevMsgList();
    ASSERT_TRUE(uitest::RunUntil([&] { return list.GetItemCount() == 1; }, 15000)) << "the message is listed";
    ASSERT_TRUE(uitest::RunUntil([&] { return Pane().TabIndex(CDlgPaneEvent::IDC_DEVMSG_LIST) >= 0; }, 15000));
    SelectTab(CDlgPaneEvent::IDC_DEVMSG_LIST);
    ASSERT_TRUE(list.IsWindowVisible());

    const std::string target = home.path().string() + "/exports/messages.xlsx";
    std::vector<QString> asked;
    CListExcelExport::SetSaveDialog([&](const QString& name, const QString&, const QString&, QString* path) {
        asked.push_back(name);
        *path = QString::fromStdString(target);
        return true;
    });
    struct Restore {
        ~Restore() { CListExcelExport::SetSaveDialog({}); }
    } restore;
    const size_t menusBefore = uitest::ShownMenus().size();
    const size_t tipsBefore = tips.size();
    uitest::ChooseNextMenu(33291);
    ClickRow(list, 0, Qt::RightButton);
    const auto menus = uitest::ShownMenus();
    ASSERT_EQ(menus.size(), menusBefore + 1) << "a right click on a row shows the list's menu";
    EXPECT_EQ(menus.back(), std::vector<portui::UINT>{33291}) << "the export alone";
    ASSERT_EQ(asked.size(), 1u) << "the export asks for its file";
    ASSERT_TRUE(uitest::RunUntil([&] { return tips.size() > tipsBefore; }, 15000)) << "the operator is told";
    EXPECT_TRUE(tips.back().contains(QString::fromStdString(target))) << tips.back().toStdString();
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_GT(std::filesystem::file_size(target), 0u);
}

// The map's vehicle menu, Device > Upgrade: the main window's transfer window opens
// with the vehicle's device as its one target, without a word of "not available".
TEST_F(AlarmDesk, TheMapsUpgradeCommandOpensTheTransferWindowForTheDevice) {
    StartPlatform(SampleFleet(), 2);
    LogIn();
    auto* box = static_cast<CDlgPaneMapManager*>(main->GetDlgMain()->GetPaneMapManager());
    ASSERT_TRUE(box && box->GetMapPane());
    CDlgPaneMap& map = *box->GetMapPane();
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(sim->fleet().vehicles[0].idno.c_str());
    ASSERT_TRUE(vehicle);
    ASSERT_TRUE(COMMONVEHICLE_GetDevInt(vehicle, 52) || COMMONVEHICLE_GetDevInt(vehicle, 55)) << "a video vehicle";
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 1);
    ASSERT_TRUE(device);
    CDlgPaneMap::EntryHandle entry = 0;
    map.AddVehicle(&entry, vehicle, 0);
    ASSERT_NE(entry, 0u);
    tips.clear();
    // group 4 (the first device), item 2 (upgrade)
    map.SendMessage(CDlgPaneMap::WM_MAP_MENU, portui::WPARAM(entry), portui::LPARAM(2) * 65536 + 4);
    uitest::RunPosted();
    fdtransfer::CTransferWindows* transfers = main->GetTransferWindows();
    ASSERT_NE(transfers, nullptr);
    portui::CWnd* shown = COMMONDEV_GetDevInt(device, 53) ? static_cast<portui::CWnd*>(transfers->devUpgrade())
                                                          : static_cast<portui::CWnd*>(transfers->equipmentPromote());
    ASSERT_NE(shown, nullptr) << "the transfer window was made";
    EXPECT_TRUE(shown->IsWindowVisible());
    for (const QString& tip : tips) ADD_FAILURE() << "tip: " << tip.toStdString();
    map.DeleteVehicle(entry);
}

// The map's vehicle menu opens the short message window with the vehicle listed.
TEST_F(AlarmDesk, TheMapsShortMessageCommandListsTheVehicleInTheSmsWindow) {
    StartPlatform(SampleFleet(), 2);
    LogIn();
    auto* box = static_cast<CDlgPaneMapManager*>(main->GetDlgMain()->GetPaneMapManager());
    ASSERT_TRUE(box && box->GetMapPane());
    CDlgPaneMap& map = *box->GetMapPane();
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(sim->fleet().vehicles[0].idno.c_str());
    ASSERT_TRUE(vehicle);
    ASSERT_TRUE(CDlgPaneMap::SmsDevice(vehicle)) << "the bus's device has a SIM number";
    CDlgPaneMap::EntryHandle entry = 0;
    map.AddVehicle(&entry, vehicle, 0);
    ASSERT_NE(entry, 0u);
    map.SendMessage(CDlgPaneMap::WM_MAP_MENU, portui::WPARAM(entry), CDlgPaneMap::kMenuGroupSms);
    uitest::RunPosted();
    IToolWindow* tool = main->GetMainTools()->launchers().GetDlgSendSMS();
    ASSERT_TRUE(tool && tool->Wnd());
    auto* sms = dynamic_cast<fddevcmd::CDlgSendSMS*>(tool->Wnd());
    ASSERT_NE(sms, nullptr);
    EXPECT_TRUE(sms->IsWindowVisible());
    EXPECT_TRUE(sms->IsListed(fleetbase::VehicleIdOf(vehicle))) << "the vehicle, by its vehicle id";
    map.DeleteVehicle(entry);
}

TEST_F(AlarmDesk, AShieldedTypeIsSentToThePlatformAndItsAlarmsNeverAppear) {
    StartPlatform(SampleFleet(), 2);
    LogIn();
    CDlgAlarmShiledSet dlg(main.get());
    ASSERT_TRUE(dlg.Create(CDlgAlarmShiledSet::IDD, main.get()));
    dlg.ShowWindow(portui::SW_SHOW);
    ASSERT_GT(dlg.List().GetItemCount(), 0) << "the plug-ins offer types to shield";
    dlg.List().SetCheckbox(0, 1, 1);
    dlg.OnSave();
    ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.IsWaiting(); }, 15000));
    ASSERT_FALSE(dlg.ChosenTypes().empty());
    const int key = dlg.ChosenTypes().front();
    ASSERT_EQ(COMMONSHIELD_FindAlarmType(key), 1);
    // the alarm of that key: a type, or a custom alarm (113) of a sub-type
    const uint16_t type = uint16_t((key & 0xFFFF) == 113 ? 113 : key), subType = uint16_t(type == 113 ? key >> 16 : 0);
    dlg.DestroyWindow();
    bool sent = false;
    for (const auto& c : sim->mgr().commands())
        if (c.mainType == 6 && c.command == 1) sent = true;
    EXPECT_TRUE(sent) << "the platform was given the shield";
    for (int i = 0; i < 5; ++i) script->Raise(*sub, "50001", type, subType);
    script->Raise(*sub, "50002", 4);
    ASSERT_TRUE(WaitRows(1)) << Store().GetAlarmCount() << " rows; shielded " << key;
    uitest::RunUntil([] { return false; }, 1000);
    EXPECT_EQ(Store().GetAlarmCount(), 1) << "only the unshielded alarm";
    EXPECT_EQ(Store().GetAlarm(0)->nAlarmType, 4);
}

TEST_F(AlarmDesk, TheHeaderCountsFollowTheVehicleStates) {
    fleetsim::Fleet fleet = SampleFleet();
    const fleetsim::StateMix mix{1, 1, 0, 1, 0};  // vehicle 0 offline, 1 in alarm, 2 engine off
    fleetsim::ApplyStateMix(fleet, mix);
    const fleetsim::StateCounts want = fleetsim::CountStates(fleet, mix);
    StartPlatform(fleet, 2);
    LogIn();
    fleetsim::ApplyStateMix(*sub, sim->fleet(), mix);
    Pane().AddAllToMonitor(1);
    Pane().AddAllToMonitor(0);
    ASSERT_TRUE(uitest::RunUntil([&] { return !Pane().BulkPending(); }, 15000));
    EXPECT_EQ(Pane().Monitor().Count(), want.total);
    auto header = [&] {
        std::vector<QString> t = Pane().HeaderTexts();
        std::vector<int> n;
        for (const QString& s : t) n.push_back(s.section(QLatin1Char(':'), -1).toInt());
        return n;
    };
    const std::vector<int> expected{want.total, want.online, want.offline, want.alarm, want.parked, want.engineOff,
                                    want.invalid};
    ASSERT_TRUE(uitest::RunUntil([&] { return header() == expected; }, 20000))
        << "header " << ::testing::PrintToString(header()) << " want " << ::testing::PrintToString(expected);
    // the states change: the counts follow
    const fleetsim::StateMix later{1, 0, 1, 0, 1};  // 0 offline still, 1 invalid position, 2 parked
    fleetsim::ApplyStateMix(*sub, fleet, later);
    const fleetsim::StateCounts now = fleetsim::CountStates(fleet, later);
    const std::vector<int> expectedLater{now.total, now.online, now.offline, now.alarm, now.parked, now.engineOff,
                                         now.invalid};
    ASSERT_TRUE(uitest::RunUntil([&] { return header() == expectedLater; }, 30000))
        << "header " << ::testing::PrintToString(header()) << " want " << ::testing::PrintToString(expectedLater);
}

// A short mono 8 kHz wave file.
std::string WaveBytes() {
    std::string d(800, '\0');
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
        return s;
    };
    return "RIFF" + le(36 + uint32_t(d.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
           le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(uint32_t(d.size()), 4) + d;
}

TEST_F(AlarmDesk, SoundAndThreePicturesFiveSecondsApart) {
    StartPlatform(SampleFleet(), 2);
    fleetsim::SetRealSnapshots(true);
    LogIn();
    // the sound in the alarm sound folder
    const std::string sounds = port::WideToUtf8(COMMONCONFIG_GetAlarmWavPath());
    std::filesystem::create_directories(sounds);
    {
        std::ofstream f(sounds + "/beep.wav", std::ios::binary);
        f << WaveBytes();
    }
    // the vehicle's linkage of type 3: the sound once and three pictures of channel 1, 5 s apart
    const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev("50001");
    ASSERT_NE(vehicle, 0u);
    _tagGPSVehicleAlarm key{};
    key.nAlarmType = 3;
    _tagAlarmActionParam p{};
    p.nVehiID = COMMONVEHICLE_GetDevInt(vehicle, 1);
    p.nAlarmType = 3;
    p.nEnable = 1;
    p.nBeginTime = 0;
    p.nEndTime = 24 * 3600 - 1;
    p.action.nAlarmType = 3;
    std::strcpy(p.action.szSound, "beep.wav");
    p.action.nSoundCount = 1;
    p.action.uSnapChannels = 1;
    p.action.nSnapCount = 3;
    p.action.nSnapInterval = 5;
    p.action.nFlags = (1u << 1) | (1u << 6);
    CAlarmPluginMgr::Instance().SetDevAction(alarmrec::View(key), 1, &p);
    // the schedule's clock is the test's: five seconds pass when the test says so
    struct TestClock final : ICaptureClock {
        std::atomic<int64_t> now{100000};
        int64_t Now() override { return now.load(); }
    } clock;
    std::atomic<int64_t>& now = clock.now;
    CCaptureSchedule::Instance().SetClock(&clock);
    struct Unset {
        ~Unset() { CCaptureSchedule::Instance().SetClock(nullptr); }
    } unset;  // goes before the clock, whatever way the test ends
    const uint32_t playsBefore = CPlayWav::Instance().CurrentPlay();
    fleetsim::ClearSnapshotRequests();
    ASSERT_FALSE(script->Raise(*sub, "50001", 3).empty());
    ASSERT_TRUE(WaitRows(1));
    ASSERT_TRUE(uitest::RunUntil([&] { return CPlayWav::Instance().CurrentPlay() != playsBefore; }, 10000))
        << "the sound plays";
    std::vector<int64_t> taken;
    for (int picture = 1; picture <= 3; ++picture) {
        ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::SnapshotRequests().size() == size_t(picture); }, 20000))
            << "picture " << picture;
        taken.push_back(now);
        ASSERT_TRUE(uitest::RunUntil([&] { return !main->GetMainTools()->launchers().captureRunning(); }, 20000));
        if (picture == 3) break;
        now += 4;
        uitest::RunUntil([] { return false; }, 1500);
        EXPECT_EQ(fleetsim::SnapshotRequests().size(), size_t(picture)) << "not due before 5 s";
        now += 1;
    }
    uitest::RunUntil([] { return false; }, 1500);
    CCaptureSchedule::Instance().SetClock(nullptr);
    const auto requests = fleetsim::SnapshotRequests();
    ASSERT_EQ(requests.size(), 3u) << "three pictures and no more";
    for (const auto& r : requests) {
        EXPECT_EQ(r.device, "50001");
        EXPECT_EQ(r.channel, 0);
    }
    for (size_t i = 1; i < taken.size(); ++i) EXPECT_GE(taken[i] - taken[i - 1], 5);
    // the pictures reached the capture list
    ASSERT_TRUE(uitest::RunUntil([&] { return Pane().CaptureCount() == 3; }, 10000)) << Pane().CaptureCount();
    EXPECT_TRUE(uitest::RunUntil([] { return !CPlayWav::Instance().IsPlaying(); }, 10000));
    EXPECT_EQ(CPlayWav::Instance().failures(), 0u) << "played on the null device";
}

// The pictures an alarm's linkage still has due when the session ends go with it: the
// next login takes none of them (they were for the old session's devices), and its own
// pictures are taken at once, queued behind nothing.
TEST_F(AlarmDesk, PicturesStillDueWhenTheSessionEndsAreNotTakenByTheNextLogin) {
    StartPlatform(SampleFleet(), 2);
    fleetsim::SetRealSnapshots(true);
    struct TestClock final : ICaptureClock {
        std::atomic<int64_t> now{200000};
        int64_t Now() override { return now.load(); }
    } clock;
    CCaptureSchedule::Instance().SetClock(&clock);
    struct Unset {
        ~Unset() { CCaptureSchedule::Instance().SetClock(nullptr); }
    } unset;  // goes before the clock, whatever way the test ends
    // the vehicle's linkage of type 3: pictures of the channels in `mask`, 5 s apart
    auto linkPictures = [](uint32_t mask, int count) {
        const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev("50001");
        ASSERT_NE(vehicle, 0u);
        _tagGPSVehicleAlarm key{};
        key.nAlarmType = 3;
        _tagAlarmActionParam p{};
        p.nVehiID = COMMONVEHICLE_GetDevInt(vehicle, 1);
        p.nAlarmType = 3;
        p.nEnable = 1;
        p.nBeginTime = 0;
        p.nEndTime = 24 * 3600 - 1;
        p.action.nAlarmType = 3;
        p.action.uSnapChannels = mask;
        p.action.nSnapCount = count;
        p.action.nSnapInterval = 5;
        p.action.nFlags = 1u << 6;
        CAlarmPluginMgr::Instance().SetDevAction(alarmrec::View(key), 1, &p);
    };
    LogIn();
    ASSERT_NO_FATAL_FAILURE(linkPictures(1u << 0, 3));
    fleetsim::ClearSnapshotRequests();
    ASSERT_FALSE(script->Raise(*sub, "50001", 3).empty());
    ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::SnapshotRequests().size() == 1; }, 20000))
        << "the first picture of channel 1";
    // the session ends with two pictures of channel 1 still due
    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
    main.reset();
    EXPECT_EQ(CCaptureSchedule::Instance().Size(), 0u) << "no picture left due";
    EXPECT_EQ(CCaptureSchedule::Instance().m_nBusy, 0) << "no capture left running";
    // the next login: the old pictures would all be due by now; this session's linkage
    // asks one picture of channel 2
    clock.now += 60;
    fleetsim::ClearSnapshotRequests();
    LogIn();
    ASSERT_NO_FATAL_FAILURE(linkPictures(1u << 1, 1));
    ASSERT_FALSE(script->Raise(*sub, "50001", 3).empty());
    ASSERT_TRUE(uitest::RunUntil([&] { return !fleetsim::SnapshotRequests().empty(); }, 20000))
        << "the new session's picture is taken";
    const auto first = fleetsim::SnapshotRequests().front();
    EXPECT_EQ(first.device, "50001");
    EXPECT_EQ(first.channel, 1) << "the new session's own picture comes first, not an old one";
    ASSERT_TRUE(uitest::RunUntil([&] { return !main->GetMainTools()->launchers().captureRunning(); }, 20000));
    EXPECT_EQ(CCaptureSchedule::Instance().Size(), 0u) << "nothing else waits to be taken";
    for (const auto& r : fleetsim::SnapshotRequests()) EXPECT_EQ(r.channel, 1);
}

// The counter strip above the event lists, narrower than its texts (a long
// translation, a narrow window): the longest words give way first and end in an
// ellipsis, the short ones and every number stay whole, and the strip fits its room.
TEST(EventPaneStrip, ANarrowStripShortensTheLongestWordsAndKeepsEveryNumber) {
    uitest::App();
    const QFontMetrics fm(QApplication::font());
    const std::vector<QString> texts{QStringLiteral("Monitored:120"), QStringLiteral("Online:7"),
                                     QStringLiteral("ACC on (parked) for a long while:13"), QStringLiteral("Alarm:0")};
    int whole = 10 * int(texts.size() - 1);
    for (const QString& t : texts) whole += fm.horizontalAdvance(t);
    for (int room : {whole + 50, whole, whole - 40, whole / 2, 40}) {
        SCOPED_TRACE(room);
        std::vector<QString> fitted = texts;
        CDlgPaneEvent::FitStripTexts(fm, room, fitted);
        ASSERT_EQ(fitted.size(), texts.size());
        if (room >= whole) {
            EXPECT_EQ(fitted, texts);
            continue;
        }
        int used = 10 * int(fitted.size() - 1);
        for (size_t i = 0; i < texts.size(); ++i) {
            used += fm.horizontalAdvance(fitted[i]);
            const QString number = texts[i].section(QLatin1Char(':'), -1);
            EXPECT_TRUE(fitted[i].endsWith(QLatin1Char(':') + number)) << fitted[i].toStdString();
        }
        // a room with space for the numbers holds the strip
        if (room >= whole / 2) {
            EXPECT_LE(used, room);
        }
        // the longest word is cut before a short one
        EXPECT_NE(fitted[2], texts[2]);
        if (room >= whole - 40) {
            EXPECT_EQ(fitted[1], texts[1]);
        }
    }
}

}  // namespace
}  // namespace fdalarmdesk
