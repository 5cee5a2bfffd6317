// The talk panel driving the real voice calls against the simulated media server,
// the device picker answered by the test.
#include <gtest/gtest.h>

#include <thread>

#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/app/dlg_voip.h"
#include "client/controls/fit_texts.h"
#include "client/messages/popup_toast.h"
#include "client/shell/lang_text.h"
#include "talk_fixture.h"

namespace fdtest {
namespace {

// The main window as the talk page sees it: its tips, the live video's sound and the
// event pane.
class MainWindowStandIn final : public IVoipLinks {
public:
    explicit MainWindowStandIn(std::vector<std::wstring>& tipsShown) : tips(tipsShown) {}
    void ShowMsgTip(const std::wstring& text) override { tips.push_back(text); }
    bool IsSoundOn() const override { return soundOn; }
    void SoundOff() override { soundOn = false; }
    void ShowPushToTalk(FleetHandle) override { ++pushToTalk; }
    port::HWND EventPaneWnd() const override { return eventPane; }

    std::vector<std::wstring>& tips;
    bool soundOn = false;
    int pushToTalk = 0;
    port::HWND eventPane = 0;
};

class VoipTest : public TalkFixture {
protected:
    void SetUp() override {
        TalkFixture::SetUp();
        Offer(true, true, true);
        main.eventPane = eventPane->GetSafeHwnd();
        CToastManager::Instance().CloseAll();
    }
    void TearDown() override {
        CToastManager::Instance().CloseAll();
        panel.reset();
        uitest::ClearModalScripts();
        fdclient::SetMsgTipHookForTesting(nullptr);
        TalkFixture::TearDown();
    }
    static void Offer(bool talk, bool monitor, bool broadcast) {
        _tagClientFunction f;
        std::memset(f.cFunction, 1, sizeof f.cFunction);
        f.cFunction[8] = talk;
        f.cFunction[9] = monitor;
        f.cFunction[10] = broadcast;
        COMMONLAYOUT_SetClientFunction(&f);
    }
    void Make() {
        panel = std::make_unique<CDlgVoIP>();
        ASSERT_TRUE(panel->Create(IDD_DLG_VOIP, nullptr));
        panel->Link(&main);
    }
    bool RadioShown(portui::UINT id) { return panel->GetDlgItem(id) && panel->GetDlgItem(id)->IsWindowVisible(); }
    // The device picker's next run ends with OK and these results (or with Cancel).
    static void PickerAnswers(std::function<void(CDlgDevList&)> fill) {
        uitest::ScriptNextModal([fill](portui::CDialog& d) {
            auto* picker = dynamic_cast<CDlgDevList*>(&d);
            ASSERT_NE(picker, nullptr);
            if (!fill) {
                d.EndDialog(portui::IDCANCEL);
                return;
            }
            fill(*picker);
            d.EndDialog(portui::IDOK);
        });
    }
    bool WaitStatus(int textId, int ms = 2000) {
        return uitest::RunUntil([&] { return panel->StatusText() == LangText(textId); }, ms);
    }

    MainWindowStandIn main{tips};
    std::unique_ptr<CDlgVoIP> panel;
};

TEST_F(VoipTest, OfferedKindsDecideTheRadiosAndThePreselection) {
    struct Case {
        bool talk, monitor, broadcast;
        bool shown[3];
        int kind;
    };
    const Case cases[] = {
        {true, true, true, {true, true, true}, CDlgVoIP::kTalkback},
        {true, true, false, {true, true, false}, CDlgVoIP::kTalkback},
        {false, false, true, {false, false, false}, CDlgVoIP::kBroadcast},
        {false, true, true, {false, true, true}, CDlgVoIP::kBroadcast},
        {false, true, false, {false, false, false}, CDlgVoIP::kMonitor},
    };
    for (const Case& c : cases) {
        Offer(c.talk, c.monitor, c.broadcast);
        Make();
        panel->ShowWindow(portui::SW_SHOW);
        EXPECT_EQ(RadioShown(CDlgVoIP::kIdTalk), c.shown[0]);
        EXPECT_EQ(RadioShown(CDlgVoIP::kIdMonitor), c.shown[1]);
        EXPECT_EQ(RadioShown(CDlgVoIP::kIdBroadcast), c.shown[2]);
        EXPECT_EQ(panel->kind(), c.kind);
        panel->DestroyWindow();
    }
}

// The shown kinds keep their whole words and never overlap, on a second row when the
// pane is narrow.
TEST_F(VoipTest, KindsShowTheirWholeWordsAtAnyWidth) {
    Offer(true, true, true);
    Make();
    panel->ShowWindow(portui::SW_SHOW);
    for (int width : {240, 420}) {
        panel->MoveWindow(0, 0, width, 300);
        std::vector<QRect> places;
        for (portui::UINT id : {CDlgVoIP::kIdTalk, CDlgVoIP::kIdMonitor, CDlgVoIP::kIdBroadcast}) {
            portui::CWnd* r = panel->GetDlgItem(id);
            EXPECT_GE(r->widget()->width(), fdclient::TextNeedWidth(*r)) << width << " " << id;
            EXPECT_LE(r->widget()->geometry().right(), width) << width << " " << id;
            for (const QRect& other : places) EXPECT_FALSE(other.intersects(r->widget()->geometry())) << width << " " << id;
            places.push_back(r->widget()->geometry());
        }
    }
    panel->DestroyWindow();
}

TEST_F(VoipTest, BroadcastNamesEndWithDotsOnceLongerThanFifteen) {
    EXPECT_EQ(CDlgVoIP::JoinBroadcastNames({L"Van 1"}), L"Van 1");
    EXPECT_EQ(CDlgVoIP::JoinBroadcastNames({L"Van 1", L"Van 2"}), L"Van 1,Van 2");
    EXPECT_EQ(CDlgVoIP::JoinBroadcastNames({L"Van 1", L"Van 2", L"Van 3", L"Van 4"}), L"Van 1,Van 2,Van 3 ...");
    EXPECT_EQ(CDlgVoIP::JoinBroadcastNames({L"A very long vehicle name", L"B"}), L"A very long vehicle name ...");
}

TEST_F(VoipTest, PickedBroadcastListReachesTheMediaServerAndCancelClearsIt) {
    Make();
    PickerAnswers([](CDlgDevList& picker) {
        EXPECT_EQ(picker.m_bMultiSelect, 1);
        picker.m_lstCheckedDevs = {1, 2, 3};
    });
    panel->CheckDlgButton(CDlgVoIP::kIdTalk, 0);
    panel->CheckDlgButton(CDlgVoIP::kIdBroadcast, 1);
    panel->OnStartStop();
    ASSERT_TRUE(panel->running());
    EXPECT_EQ(panel->TargetText(), L"Van 1,Van 2,Van 3 ...");
    ASSERT_TRUE(uitest::RunUntil([&] { return !media->sessions().stats().broadcastLists.empty(); }, 5000));
    const auto list = media->sessions().stats().broadcastLists.back();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, "D100");
    EXPECT_EQ(list[2].first, "D102");
    panel->OnStartStop();
    EXPECT_FALSE(panel->running());
    EXPECT_FALSE(CVoiceBroadcast::Instance().IsRunning());
    // Cancel in the picker empties the list and starts nothing
    PickerAnswers(nullptr);
    panel->OnStartStop();
    EXPECT_FALSE(panel->running());
    EXPECT_TRUE(panel->broadcastList().empty());
    EXPECT_EQ(panel->TargetText(), L"");
}

// The picker gives vehicle ids: vehicle 10 is named, not the vehicle of device 10.
TEST_F(VoipTest, BroadcastTargetNamesThePickedVehiclesWhoseIdsAreAlsoDeviceIds) {
    LoadClientFleet(12);
    Make();
    PickerAnswers([](CDlgDevList& picker) { picker.m_lstCheckedDevs = {10, 12}; });
    panel->CheckDlgButton(CDlgVoIP::kIdTalk, 0);
    panel->CheckDlgButton(CDlgVoIP::kIdBroadcast, 1);
    panel->OnStartStop();
    EXPECT_EQ(panel->TargetText(), L"Van 10,Van 12");
    EXPECT_EQ(panel->broadcastList(),
              (std::vector<fleetbase::VehicleId>{fleetbase::VehicleId(10), fleetbase::VehicleId(12)}));
    if (panel->running()) panel->OnStartStop();
}

TEST_F(VoipTest, PickedChannelMonitorsItsDeviceAndAnMdvrIsNotMonitoredWhole) {
    Make();
    panel->CheckDlgButton(CDlgVoIP::kIdTalk, 0);
    panel->CheckDlgButton(CDlgVoIP::kIdMonitor, 1);
    PickerAnswers([](CDlgDevList& picker) {
        EXPECT_EQ(picker.m_bMultiSelect, 0);
        picker.m_nChosenId = 2;
        picker.m_nChosenChannel = 1;
    });
    main.soundOn = true;
    panel->OnStartStop();
    ASSERT_TRUE(panel->running()) << (tips.empty() ? std::string() : QString::fromStdWString(tips.back()).toStdString());
    EXPECT_FALSE(main.soundOn);  // the call and the video sound are kept apart
    EXPECT_EQ(panel->targetDevice(), fleetbase::DeviceId(20));  // the vehicle's device with that channel
    EXPECT_EQ(panel->targetChannel(), 1);
    EXPECT_EQ(panel->TargetText().rfind(L"Van 2(", 0), 0u);
    EXPECT_TRUE(CVoiceMonitor::Instance().IsRunning());
    panel->OnStartStop();
    EXPECT_FALSE(CVoiceMonitor::Instance().IsRunning());
    // a vehicle without a channel: an MDVR (attribute 51) is monitored one channel at a time
    PickerAnswers([](CDlgDevList& picker) { picker.m_nChosenId = 3; });
    panel->OnStartStop();
    EXPECT_FALSE(panel->running());
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), LangText(25033));
    EXPECT_FALSE(CVoiceMonitor::Instance().IsRunning());
    // a talkback to the whole vehicle takes channel 98
    panel->CheckDlgButton(CDlgVoIP::kIdMonitor, 0);
    panel->CheckDlgButton(CDlgVoIP::kIdTalk, 1);
    PickerAnswers([](CDlgDevList& picker) { picker.m_nChosenId = 3; });
    panel->OnStartStop();
    ASSERT_TRUE(panel->running());
    EXPECT_EQ(panel->targetChannel(), 98);
    EXPECT_EQ(panel->TargetText(), L"Van 3");
    EXPECT_TRUE(CVoiceTalkback::Instance().IsDevice(L"D102"));
}

TEST_F(VoipTest, TalkbackReportsTalkingFromTheSessionAndEndsWhenTheDeviceEndsIt) {
    Make();
    ASSERT_TRUE(panel->StartCall(fleetbase::DeviceId(10), 2, 98));
    EXPECT_TRUE(CVoiceTalkback::Instance().IsDevice(L"D100"));
    EXPECT_EQ(panel->TargetText(), L"Van 1");
    // the session's own status: talking within 2 s, and audio reaches the server
    EXPECT_TRUE(WaitStatus(21008));
    ASSERT_TRUE(uitest::RunUntil([&] { return media->sessions().stats().audioFrames > 0; }, 5000));
    panel->SendMessage(kMsgTalkbackStatus, portui::WPARAM(-13), 0);
    EXPECT_FALSE(panel->running());
    EXPECT_FALSE(CVoiceTalkback::Instance().IsRunning());
    EXPECT_EQ(panel->StatusText(), LangText(25029));
    ASSERT_EQ(CToastManager::Instance().Count(), 1u);
    EXPECT_EQ(CToastManager::Instance().At(0)->title(), QString::fromStdWString(LangText(25023)));
    uitest::RunPosted();
    ASSERT_EQ(eventPane->events.size(), 1u);
    EXPECT_EQ(eventPane->events[0].type, 104);
    EXPECT_EQ(eventPane->events[0].flag, 1);
}

TEST_F(VoipTest, MonitorStatusTextsAndAFailedStart) {
    Make();
    ASSERT_TRUE(panel->StartCall(fleetbase::DeviceId(10), 3, 1));
    EXPECT_EQ(panel->kind(), CDlgVoIP::kMonitor);
    EXPECT_EQ(panel->TargetText().rfind(L"Van 1(", 0), 0u);
    panel->SendMessage(kMsgMonitorStatus, portui::WPARAM(-15), 0);
    EXPECT_EQ(panel->StatusText(), LangText(10544));
    panel->StopCall();
    EXPECT_FALSE(CVoiceMonitor::Instance().IsRunning());
    // a device without a vehicle carrying the channel: nothing starts
    EXPECT_FALSE(panel->StartCall(fleetbase::DeviceId(777), 3, 1));
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), LangText(25049));
    EXPECT_FALSE(panel->running());
}

TEST_F(VoipTest, ConfirmStopAsksOnlyWhileACallRuns) {
    Make();
    int asked = 0, answer = portui::IDCANCEL;
    fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
        ++asked;
        EXPECT_EQ(text.toStdWString(), LangText(25027));
        return answer;
    });
    EXPECT_EQ(panel->ConfirmStop(), 1);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(panel->StartCall(fleetbase::DeviceId(10), 2, 98));
    EXPECT_EQ(panel->ConfirmStop(), 0);
    EXPECT_TRUE(panel->running());
    answer = portui::IDOK;
    EXPECT_EQ(panel->ConfirmStop(), 1);
    EXPECT_FALSE(panel->running());
}

TEST_F(VoipTest, TimeLimitEndsTheCallAndZeroNeverDoes) {
    Make();
    COMMONINI_WriteIniInt(34, 0);
    ASSERT_TRUE(panel->StartCall(fleetbase::DeviceId(10), 2, 98));
    EXPECT_TRUE(WaitStatus(21008));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    uitest::FireTimer(*panel, 0);
    EXPECT_TRUE(panel->running());
    panel->StopCall();
    COMMONINI_WriteIniInt(34, 1);
    ASSERT_TRUE(panel->StartCall(fleetbase::DeviceId(10), 2, 98));
    uitest::FireTimer(*panel, 0);
    EXPECT_TRUE(panel->running());
    // the panel's own one-second timer ends it
    EXPECT_TRUE(uitest::RunUntil([&] { return !panel->running(); }, 5000));
    EXPECT_FALSE(CVoiceTalkback::Instance().IsRunning());
}

}  // namespace
}  // namespace fdtest
