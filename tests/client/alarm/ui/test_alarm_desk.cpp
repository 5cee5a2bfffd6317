// The operator's alarm desk end to end: alarms raised by the simulated platform reach
// the event pane through the real alarm work, and the operator's windows act on them.
#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>

#include <filesystem>
#include <fstream>
#include <map>

#include "alarm_desk_fixture.h"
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
    ASSERT_TRUE(uitest::RunUntil([&] { return viewer->IsDownloaded(0); }, 15000));
    EXPECT_FALSE(viewer->Picture().Picture().isNull()) << "the first picture is shown";
    viewer->Next();
    ASSERT_TRUE(uitest::RunUntil([&] { return viewer->IsDownloaded(1); }, 15000));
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
    int64_t now = 100000;
    CCaptureSchedule::Instance().SetClock([&] { return now; });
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
