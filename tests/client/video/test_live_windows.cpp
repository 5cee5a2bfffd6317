// Live video II against the simulated platform: a local recording sharing a shown
// channel's session, a timed entry ending an alarm recording, polling through a
// channel group, PTZ and colour commands from their panes, and voice sessions.
#include <QtCore/QCoreApplication>

#include "client/video/dlg_pane_color.h"
#include "client/video/dlg_pane_ptz.h"
#include "client/video/mgr_channel_group.h"
#include "client/video/pv_polling.h"
#include "client/video/timer_manager.h"
#include "client/video/voice_talkback.h"
#include "live_fixture.h"
#include "outside/streamplay/rec_file.h"
#include "device_video_commands.h"

using fleetbase::VehicleId;

namespace {

using uitest::RunUntil;

class Video2 : public fdtest::LiveVideo2 {};

TEST_F(Video2, RecordingOfAShownChannelSharesItsSessionAndEndsWithResultThree) {
    CDlgPanePreview& a = MakeArea();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 0, 0, -1), 1);
    CPVFrameWnd* w = a.GetCurPageView()->GetFrameWnd(0);
    ASSERT_EQ(w->Mode(), kPVModeLive);
    ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 3; }, 20000));

    w->SendMessage(portui::WM_COMMAND, 32880, 0);
    auto& records = CVideoRecord::Instance();
    ASSERT_TRUE(records.IsRecording(VehicleId(1), 0));
    EXPECT_EQ(records.Count(), 1);
    // The device pane was told to show the recording mark.
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back(), std::make_pair(1, 1));
    RunFor(10000);
    // One live session at the media server for the window and the recording.
    EXPECT_EQ(media->ActiveSessionCount(), 1);
    EXPECT_EQ(media->stats().plays, 1);
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 1u);
    const std::wstring name = records.GetRecFileName(VehicleId(1), 0, 0);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(records.IsRecordOk(VehicleId(1), 0), 1);
    // The window's title shows the recording's time.
    EXPECT_NE(w->Title().PaintedCenterText().find(L" s) - "), std::wstring::npos) << w->Title().PaintedCenterText();

    // The media library ends the session with result 3 (status -9): the window
    // closes with its event line and the recording is stopped by its key.
    CPVDataRecv* s = CVideoDataRecv::Instance().Find(VehicleId(1), 0, 1);
    ASSERT_NE(s, nullptr);
    s->OnMsg(-9);
    ASSERT_TRUE(RunUntil([&] { return !records.IsRecording(VehicleId(1), 0) && w->Mode() == kPVModeIdle; }, 10000));
    const std::wstring want = CLanguage::GetInstance()->GetString(16033);
    ASSERT_TRUE(RunUntil([&] {
        for (auto& e : events)
            if (e.first.find(want) != std::wstring::npos) return true;
        return false;
    }, 5000));
    EXPECT_EQ(marks.back(), std::make_pair(1, 0));

    RECVIEW_UnInitialize();  // every file finished
    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 1u);
    streamplay::RecReader reader;
    ASSERT_TRUE(reader.Open(files[0].string()));
    EXPECT_GT(reader.VideoFrames(), 100u);
    EXPECT_GE(reader.LastStamp() - reader.FirstStamp(), 9000u) << "stamps in ms";
}

// The media server goes away: the window's title shows the loss, not the last rate.
TEST_F(Video2, TitleShowsTheLossWhenTheMediaServerIsGone) {
    CDlgPanePreview& a = MakeArea();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 0, 0, -1), 1);
    CPVFrameWnd* w = a.GetCurPageView()->GetFrameWnd(0);
    ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 3; }, 20000));
    const std::wstring lost = L" - " + CLanguage::GetInstance()->GetString(31157);
    ASSERT_TRUE(RunUntil([&] { return w->Title().PaintedCenterText().find(L" KB/S") != std::wstring::npos; }, 5000))
        << w->Title().PaintedCenterText();
    media->Stop();
    EXPECT_TRUE(RunUntil([&] { return w->Title().PaintedCenterText().find(lost) != std::wstring::npos; }, 30000))
        << w->Title().PaintedCenterText();
    EXPECT_EQ(w->Title().PaintedCenterText().find(L" KB/S"), std::wstring::npos);
}

TEST_F(Video2, StaleFailureReportDoesNotStopANewerRecording) {
    auto& records = CVideoRecord::Instance();
    ASSERT_TRUE(records.StartRecord(VehicleId(2), 1, 1, 0));
    CPVDataRecord* first = records.Find(VehicleId(2), 1, 1);
    ASSERT_NE(first, nullptr);
    RecordFailure f{VehicleId(2), 1, 1, -2, first->Serial()};
    const port::WPARAM w = PackRecordFailureW(f);
    const port::LPARAM l = PackRecordFailureL(f);
    records.StopRecord(VehicleId(2), 1);
    ASSERT_TRUE(records.StartRecord(VehicleId(2), 1, 1, 0));  // a new recording of the same key
    records.OnRecordFailure(w, l);                             // the old report arrives late
    EXPECT_TRUE(records.IsRecording(VehicleId(2), 1));
    // Its own report stops it; a second report of the same failure finds nothing.
    RecordFailure g{VehicleId(2), 1, 1, -9, records.Find(VehicleId(2), 1, 1)->Serial()};
    records.OnRecordFailure(PackRecordFailureW(g), PackRecordFailureL(g));
    EXPECT_FALSE(records.IsRecording(VehicleId(2), 1));
    records.OnRecordFailure(PackRecordFailureW(g), PackRecordFailureL(g));
    // The other stream of a recorded channel is refused.
    ASSERT_TRUE(records.StartRecord(VehicleId(2), 2, 0, 0));
    EXPECT_FALSE(records.StartRecord(VehicleId(2), 2, 1, 0));
    EXPECT_FALSE(records.StartRecord(VehicleId(99), 0, 1, 0));  // unknown device
    records.StopRecord(VehicleId(2), 2);
    EXPECT_EQ(records.Count(), 0);
}

// The recording threads post through the registry's link: unlinking it ends the
// running recordings first (as the session's end does, without a word to the panes),
// and what starts while unlinked tells nobody.
TEST_F(Video2, UnlinkingTheRecordingsEndsThemWhileTheirHostIsStillThere) {
    auto& records = CVideoRecord::Instance();
    ASSERT_TRUE(records.StartRecord(VehicleId(2), 1, 1, 0));
    ASSERT_EQ(marks, (std::vector<std::pair<int, int>>{{2, 1}}));
    records.Link(nullptr);
    EXPECT_EQ(records.Count(), 0);
    ASSERT_TRUE(records.StartRecord(VehicleId(2), 2, 1, 0));
    records.StopRecord(VehicleId(2), 2);
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{2, 1}}));
    records.Link(&host);
}

TEST_F(Video2, FiveSecondTimedEntryEndsAnAlarmRecording) {
    auto& records = CVideoRecord::Instance();
    ASSERT_TRUE(records.StartRecord(VehicleId(1), 2, 1, 1));
    CTimerManager timers;
    timers.SetPassInterval(100);
    timers.SetExpiryCallback(
        [](void*, const std::wstring& key, int64_t*) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [key] {
                    unsigned long v[3] = {};
                    if (SplitStringToInt(key, L"-", v, 3) == 3) CVideoRecord::Instance().StopRecord(fleetbase::VehicleId(int(v[0])), int(v[1]));
                },
                Qt::QueuedConnection);
        },
        nullptr);
    timers.Start();
    const auto start = std::chrono::steady_clock::now();
    timers.Add(GetVRKey(1, 2, 1), 5000);
    ASSERT_TRUE(RunUntil([&] { return !records.IsRecording(VehicleId(1), 2); }, 20000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
    EXPECT_FALSE(timers.Exists(GetVRKey(1, 2, 1)));
    timers.Stop();
    RECVIEW_UnInitialize();
    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 1u);
    streamplay::RecReader reader;
    ASSERT_TRUE(reader.Open(files[0].string()));
    EXPECT_GT(reader.VideoFrames(), 0u);
}

TEST_F(Video2, PollingAlternatesBetweenOnlineChannelsAndPicksUpOneComingOnline) {
    CPVPolling::SetSecondLength(100);  // setting 21 = 10 dwells one second
    COMMONINI_WriteIniInt(21, 10);
    COMMONVEHICLE_SetOnline(COMMONMGRVEHI_FindDvsDeviceByID(2), 0);
    auto& groups = CMgrChannelGroup::Instance();
    groups.Clear();
    groups.AddGroup(L"Round");
    groups.AddChannel(L"Round", VehicleId(1), 0);
    groups.AddChannel(L"Round", VehicleId(2), 0);
    groups.AddChannel(L"Round", VehicleId(3), 0);
    CDlgPanePreview& a = MakeArea();
    CPVFrameWnd* w = a.GetCurPageView()->GetFrameWnd(0);
    w->DropGroup(L"Round");
    ASSERT_EQ(w->Mode(), kPVModePolling);
    EXPECT_EQ(a.IsGroupPolling(L"Round"), 1);
    std::vector<int> seen;
    auto record = [&] {
        fleetbase::VehicleId dev;
        int chn = 0;
        w->GetChannel(dev, chn);
        if (dev.value > 0 && (seen.empty() || seen.back() != dev.value)) seen.push_back(dev.value);
    };
    ASSERT_TRUE(RunUntil([&] {
        record();
        return seen.size() >= 4;
    }, 30000));
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 1, 3}));
    // The title: the polling prefix, the group with the dwell counter, the channel.
    const std::wstring title = w->Title().CenterText();
    EXPECT_EQ(title.rfind(CLanguage::GetInstance()->GetString(16119) + L" Round(", 0), 0u) << title;
    EXPECT_NE(title.find(L" s/10 s) - Van "), std::wstring::npos) << title;

    COMMONVEHICLE_SetOnline(COMMONMGRVEHI_FindDvsDeviceByID(2), 1);
    ASSERT_TRUE(RunUntil([&] {
        record();
        return seen.back() == 2;
    }, 30000));
    w->ClosePreview();
    EXPECT_EQ(w->Mode(), kPVModeIdle);
    EXPECT_EQ(a.IsGroupPolling(L"Round"), 0);
    EXPECT_TRUE(RunUntil([&] { return media->ActiveSessionCount() == 0; }, 10000));
    groups.Clear();
    CPVPolling::SetSecondLength(1000);
}

// The video area's own notices come from the language file (a polling group without
// an online vehicle, a preset number outside 1..128).
TEST_F(Video2, NoticesAreTheLanguageFilesTexts) {
    EXPECT_EQ(CLanguage::GetInstance()->GetString(kTextGroupNoneOnline), L"This group has no online vehicle");
    CDlgPanePtz ptz;
    ASSERT_TRUE(ptz.Create(CDlgPanePtz::kTemplateId, parent.get()));
    QString shown;
    uitest::ScriptNextModal([&](portui::CDialog& box) {
        shown = box.GetDlgItemText(portui::kMessageBoxTextId);
        uitest::EndWith(portui::IDOK)(box);
    });
    ptz.GetDlgItem(1000)->SetWindowText(QStringLiteral("0"));
    ptz.SendMessage(portui::WM_COMMAND, 1089, 0);  // call the preset
    EXPECT_EQ(shown, QStringLiteral("Please enter an integer between 1 and 128."));
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    uitest::ClearModalScripts();
}

TEST_F(Video2, PtzPressAndReleaseSendZoomThenStopWithTheSliderSpeed) {
    Login();
    CDlgPanePreview& a = MakeArea();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 1, 0, -1), 1);
    CDlgPanePtz ptz;
    ptz.Link(&a);
    ASSERT_TRUE(ptz.Create(CDlgPanePtz::kTemplateId, parent.get()));
    ptz.SendMessage(fdui::WM_PTZ_BUTTON, 1023, portui::WM_LBUTTONDOWN);
    ptz.SendMessage(fdui::WM_PTZ_BUTTON, 1023, portui::WM_LBUTTONUP);
    ASSERT_TRUE(RunUntil([&] { return fleetsim::PtzCommands(sim->mgr(), "D100").size() == 2; }, 10000));
    const auto sent = fleetsim::PtzCommands(sim->mgr(), "D100");
    EXPECT_EQ(sent[0].command, 13);
    EXPECT_EQ(sent[0].speed, 127);
    EXPECT_EQ(sent[0].channel, 1);
    EXPECT_EQ(sent[1].command, 19);
    EXPECT_EQ(sent[1].speed, 127);

    // A light command the device refuses: the reply's error is shown; the pane's
    // state follows only what was sent.
    fleetsim::SetVideoCommandResult("D100", 2);
    ptz.SendMessage(portui::WM_COMMAND, 1090, 0);
    EXPECT_EQ(ptz.LightState(), 1);
    ASSERT_TRUE(RunUntil([&] { return !popups.empty(); }, 10000));
    EXPECT_EQ(popups.back(), IDIRErrorString(2));
    fleetsim::SetVideoCommandResult("D100", 0);

    // No channel in the selected window: nothing sent, the light stays, one tip in 5 s.
    a.GetCurPageView()->SelectWindow(5);
    popups.clear();
    ptz.SendMessage(portui::WM_COMMAND, 1090, 0);
    ptz.SendMessage(portui::WM_COMMAND, 1090, 0);
    EXPECT_EQ(ptz.LightState(), 1);
    EXPECT_EQ(popups.size(), 1u);
    ptz.DestroyWindow();
}

TEST_F(Video2, ColourSweepSendsTheFirstAtOnceAndOnlyTheLastAfterTheReply) {
    Login();
    CDlgPanePreview& a = MakeArea();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 2, 0, -1), 1);
    CDlgPaneColor color;
    color.Link(&a);
    ASSERT_TRUE(color.Create(CDlgPaneColor::kTemplateId, parent.get()));
    a.LinkColorPane(port::HWND(color.GetSafeHwnd()));  // as the wiring links the tool pane's page
    fleetsim::MngFaults slow;
    slow.delayMs = 800;
    sim->mgr().SetFaults(slow);
    color.OnSliderPos(1025, 10);
    uitest::RunPosted(100);
    for (int pos = 20; pos <= 200; pos += 10) color.OnSliderPos(1025, pos);
    ASSERT_TRUE(RunUntil([&] { return !fleetsim::ColorCommands(sim->mgr(), "D100").empty(); }, 5000));
    uitest::RunPosted(100);
    EXPECT_EQ(fleetsim::ColorCommands(sim->mgr(), "D100").size(), 1u);  // never two in flight
    ASSERT_TRUE(RunUntil([&] { return fleetsim::ColorCommands(sim->mgr(), "D100").size() == 2; }, 10000));
    ASSERT_TRUE(RunUntil([&] { return !color.Pending(); }, 10000));
    const auto sent = fleetsim::ColorCommands(sim->mgr(), "D100");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].values[1], 10);
    EXPECT_EQ(sent[1].values[1], 200);
    EXPECT_EQ(sent[1].channel, 2);
    EXPECT_EQ(sent[1].values[0], 128);  // exposure first in the record

    // Defaults pressed twice: the second press sends nothing new.
    color.Defaults();
    ASSERT_TRUE(RunUntil([&] { return !color.Pending() && fleetsim::ColorCommands(sim->mgr()).size() == 3; }, 10000));
    color.Defaults();
    uitest::RunPosted(300);
    EXPECT_EQ(fleetsim::ColorCommands(sim->mgr()).size(), 3u);

    // A window whose device cannot be resolved: nothing is sent and the pane is free
    // again at once (no reply would ever come).
    fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    color.OnSliderPos(1096, 5);
    ASSERT_TRUE(RunUntil([&] { return !color.Pending() && color.LastSent()[4] == 5; }, 5000));
    EXPECT_EQ(fleetsim::ColorCommands(sim->mgr()).size(), 3u);
    a.LinkColorPane(port::HWND());
    color.DestroyWindow();
    fdtest::LoadVideoFleet(kVehicles);
}

TEST_F(Video2, TalkbackMonitoringAndBroadcastReachTheMediaServer) {
    // ALSA's "null" device stands in for the microphone and the speaker.
    const std::string conf = home_.path().string() + "/asound.conf";
    std::FILE* f = std::fopen(conf.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("pcm.!default { type null }\npcm.null { type null }\n", f);
    std::fclose(f);
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
    auto& talk = CVoiceTalkback::Instance();
    ASSERT_EQ(talk.Start(L"D100", 0), 0);
    EXPECT_EQ(talk.Start(L"D101", 0), 1);  // one at a time
    EXPECT_TRUE(talk.IsDevice(L"D100"));
    EXPECT_FALSE(talk.IsDevice(L"D101"));
    ASSERT_TRUE(RunUntil([&] { return media->sessions().stats().audioFrames > 0; }, 5000));
    EXPECT_EQ(talk.Stop(), 0);
    EXPECT_EQ(talk.Stop(), 1);
    EXPECT_FALSE(talk.IsDevice(L"D100"));

    // Monitoring goes to a device: vehicle 1's device is 10.
    auto& monitor = CVoiceMonitor::Instance();
    const fleetbase::DeviceId device(10);
    ASSERT_EQ(monitor.Start(device, 98), 0);  // the whole device: 98 passes through
    EXPECT_TRUE(monitor.IsDevice(device, 98));
    EXPECT_EQ(monitor.Start(device, 1), 1);
    EXPECT_EQ(monitor.Stop(), 0);
    ASSERT_EQ(monitor.Start(device, 1), 0);  // a channel of the vehicle the device is in
    EXPECT_TRUE(monitor.IsDevice(device, 1));
    EXPECT_EQ(monitor.Stop(), 0);
    // A number that is a vehicle's and no device's names no device, for the whole
    // device as for one channel; neither does an unknown one.
    for (const auto& [id, channel] : {std::pair{1, 98}, std::pair{1, 0}, std::pair{777, 0}}) {
        EXPECT_EQ(monitor.Start(fleetbase::DeviceId(id), channel), 1) << id << " " << channel;
        EXPECT_FALSE(monitor.IsRunning());
    }

    auto& bc = CVoiceBroadcast::Instance();
    ASSERT_EQ(bc.Start({VehicleId(1), VehicleId(3)}), 0);  // their main devices
    ASSERT_TRUE(RunUntil([&] { return !media->sessions().stats().broadcastLists.empty(); }, 5000));
    const auto list = media->sessions().stats().broadcastLists.back();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, "D100");
    EXPECT_EQ(list[1].first, "D102");
    EXPECT_EQ(bc.Stop(), 0);
    CVoiceTalkback::Release();
    CVoiceMonitor::Release();
}

// Where a device call's answers are told: kept in order.
class CallTips final : public CVoiceTalkBackPemt::ITips {
public:
    void ShowMsgTip(int textId, const std::wstring& text) override { shown.emplace_back(textId, text); }
    std::vector<std::pair<int, std::wstring>> shown;
};

TEST_F(Video2, DeviceCallAsksTheCallServerOffTheGuiThread) {
    const uint16_t port = sim->StartWeb(true);
    ASSERT_NE(port, 0);
    COMMONINI_WriteIniStr(64, L"127.0.0.1");
    COMMONINI_WriteIniInt(65, port);
    struct Case {
        std::string answer;
        int result;
        int text;
    };
    const Case cases[] = {
        {"{\"ErrorCode\":\"3\"}", 1, 10603},
        {"{\"ErrorCode\":\"9\"}", 1, 10534},
        {"ErrorCode\":\"3\"}", 0, 10574},
    };
    CallTips tips;
    CVoiceTalkBackPemt calls(tips);
    for (const Case& c : cases) {
        fleetsim::SetDeviceCallAnswer(c.answer);
        tips.shown.clear();
        int result = -1;
        std::wstring text;
        ASSERT_TRUE(calls.DevCall(L"D100", L"+4930123", true, [&](int r, const std::wstring& t) {
            result = r;
            text = t;
        }));
        ASSERT_TRUE(RunUntil([&] { return result >= 0; }, 15000)) << c.answer;
        EXPECT_EQ(result, c.result) << c.answer;
        EXPECT_EQ(text, CLanguage::GetInstance()->GetString(c.text)) << c.answer;
        // the caller's tips tell the answer
        ASSERT_EQ(tips.shown.size(), 1u) << c.answer;
        EXPECT_EQ(tips.shown[0].first, c.text) << c.answer;
        EXPECT_EQ(tips.shown[0].second, text) << c.answer;
    }
    // the answer of a call whose caller went is not told to its tips
    {
        tips.shown.clear();
        int result = -1;
        {
            CVoiceTalkBackPemt gone(tips);
            ASSERT_TRUE(gone.DevCall(L"D100", L"+4930123", true, [&](int r, const std::wstring&) { result = r; }));
        }
        ASSERT_TRUE(RunUntil([&] { return result >= 0; }, 15000));
        EXPECT_TRUE(tips.shown.empty());
    }
    // the calls that ended were joined as the next ones started: at most the last
    // call's worker is left
    EXPECT_LE(CVoiceTalkBackPemt::RunningCalls(), 1u);
    const auto q = fleetsim::LastDeviceCall();
    EXPECT_EQ(q.at("devId"), "D100");
    EXPECT_EQ(q.at("phone"), "+4930123");
    // A typed number with anything but digits and '+' never leaves the client.
    const int before = fleetsim::DeviceCallCount();
    tips.shown.clear();
    EXPECT_FALSE(calls.DevCall(L"D100", L"123&phone=999", true));
    ASSERT_EQ(tips.shown.size(), 1u);
    EXPECT_EQ(tips.shown[0].first, 10574);
    CVoiceTalkBackPemt::WaitAll();
    EXPECT_EQ(fleetsim::DeviceCallCount(), before);
    fleetsim::SetDeviceCallAnswer("{\"ErrorCode\":\"0\"}");
}

}  // namespace

::testing::Environment* const kVideo2Environment =
    ::testing::AddGlobalTestEnvironment(new fdtest::Video2PlatlinkEnvironment);
