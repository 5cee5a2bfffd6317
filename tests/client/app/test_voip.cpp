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
#include "app_fixture.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/wiring.h"
#include "client/map/ui/dlg_pane_map.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "faults.h"
#include "platlink/platlink.h"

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
        picker.m_lstCheckedDevs = {fleetbase::VehicleId(1), fleetbase::VehicleId(2), fleetbase::VehicleId(3)};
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
    PickerAnswers([](CDlgDevList& picker) { picker.m_lstCheckedDevs = {fleetbase::VehicleId(10), fleetbase::VehicleId(12)}; });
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
        picker.m_nChosenId = fleetbase::VehicleId(2);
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
    PickerAnswers([](CDlgDevList& picker) { picker.m_nChosenId = fleetbase::VehicleId(3); });
    panel->OnStartStop();
    EXPECT_FALSE(panel->running());
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), LangText(25033));
    EXPECT_FALSE(CVoiceMonitor::Instance().IsRunning());
    // a talkback to the whole vehicle takes channel 98
    panel->CheckDlgButton(CDlgVoIP::kIdMonitor, 0);
    panel->CheckDlgButton(CDlgVoIP::kIdTalk, 1);
    PickerAnswers([](CDlgDevList& picker) { picker.m_nChosenId = fleetbase::VehicleId(3); });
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

// The real main window logged in to the simulator and its media server: the talk
// command of the map's vehicle menu (the pick the map control posts to its pane). Bus
// 101 can talk; Bus 102 is online with video and listening but no talkback, which the
// media server refuses. The talk page is the talkback's listener whatever the operator
// did with it before.
class MapTalk : public fdapptest::AppFixture {
protected:
    static constexpr int kCanTalk = 1, kCannotTalk = 2;

    static void SetUpTestSuite() {
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
        t.purgeMs = 200;
        t.silenceMs = 3000;
        uitest::App();
        dlopen((port::GetAppDir() + "plugin/MDVR/libstreamplay.so").c_str(), RTLD_NOW | RTLD_NODELETE);
    }
    void SetUp() override {
        AppFixture::SetUp();
        const std::string conf = dir.path().string() + "/asound.conf";
        if (std::FILE* f = std::fopen(conf.c_str(), "w")) {
            std::fputs("pcm.!default { type null }\npcm.null { type null }\n", f);
            std::fclose(f);
        }
        ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        fleetsim::Fleet fleet = fdapptest::SampleFleet();
        fleetsim::Device& quiet = fleet.vehicles.at(kCannotTalk - 1).devices.at(0);
        quiet.online = true;
        quiet.ability = 1 << 0 | 1 << 5 | 1 << 6;  // video, snapshot, listening
        ASSERT_TRUE(StartSimWithMedia(fleet, sim, media));
        main_ = MakeMain("admin", "admin");
        ASSERT_TRUE(main_->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main_->started(); }, 30000)) << "login did not finish";
        PLATLINK_MCStartWork();
        auto* box = static_cast<CDlgPaneMapManager*>(main_->GetDlgMain()->GetPaneMapManager());
        ASSERT_NE(box, nullptr);
        map_ = box->GetMapPane();
        ASSERT_NE(map_, nullptr);
        events_ = dynamic_cast<CDlgPaneEvent*>(main_->GetPaneEvent());
        ASSERT_NE(events_, nullptr);
        ASSERT_TRUE(uitest::RunUntil([&] { return map_->IsMapLoaded(); }, 60000));
        CToastManager::Instance().CloseAll();
    }
    void TearDown() override {
        faults_.reset();
        CToastManager::Instance().CloseAll();
        if (main_ && main_->GetSafeHwnd()) main_->SendMessage(portui::WM_CLOSE);
        uitest::RunPosted();
        main_.reset();
        PLATLINK_MCStopWork();
        CVoiceTalkback::Release();
        CVoiceMonitor::Release();
        uitest::RunPosted(200);
        KeepLoadedModules();
        if (media) media->Stop();
        AppFixture::TearDown();
    }
    // The key of a vehicle's mark on the main map (online vehicles are monitored and
    // placed from the start).
    uint32_t KeyOf(int vehicle) {
        uint32_t key = 0;
        uitest::RunUntil(
            [&] {
                const CMonitorList::Row* row = events_->FindVehiRunning(fleetbase::VehicleId(vehicle));
                const auto entry = row ? map_->FindEntry(uint32_t(row->mapEntry)) : nullptr;
                key = entry ? entry->mapKey : 0;
                return key != 0;
            },
            30000);
        return key;
    }
    // The talk command of the mark's menu (group 1), as the map control posts it (sent
    // here: the talk's own news waits until the test runs the queue).
    void TalkFromMap(uint32_t key) { map_->SendMessage(CDlgPaneMap::WM_MAP_MENU, portui::WPARAM(key), 1); }
    bool TalkOver(int ms = 10000) {
        return uitest::RunUntil([] { return !CVoiceTalkback::Instance().IsRunning(); }, ms);
    }
    bool ToastSays(int textId) {
        const QString text = QString::fromStdWString(LangText(textId));
        for (size_t i = 0; i < CToastManager::Instance().Count(); ++i)
            if (const CPopupToast* t = CToastManager::Instance().At(i); t && t->body().contains(text)) return true;
        return false;
    }
    // The vehicle's main device, as the client's fleet holds it.
    static fleetbase::DeviceId DeviceOf(int vehicle) {
        const FleetHandle v = fleetbase::VehicleHandle(fleetbase::VehicleId(vehicle));
        const FleetHandle d = v ? COMMONVEHICLE_GetDevInfo(v, 1) : FleetHandle{};
        return d ? fleetbase::DeviceIdOf(d) : fleetbase::DeviceId();
    }
    bool TippedAlreadyRunning() const {
        const QString text = QString::fromStdWString(LangText(21010));
        return std::find(tips.begin(), tips.end(), text) != tips.end();
    }

    std::unique_ptr<fleetsim::MediaServer> media;
    std::unique_ptr<fleetsim::FaultPass> faults_;
    std::unique_ptr<fdapp::CCorvanaDlg> main_;
    CDlgPaneMap* map_ = nullptr;
    CDlgPaneEvent* events_ = nullptr;
};

// Whatever the talk page did first, a talk from the map that the device cannot take
// ends with the operator told, and the next one starts instead of being refused as
// one already running.
TEST_F(MapTalk, ARefusedTalkFromTheMapEndsAndTheNextOneStarts) {
    enum First { kNothing, kMonitoredAChannel, kTalkedItself };
    for (First first : {kNothing, kMonitoredAChannel, kTalkedItself}) {
        SCOPED_TRACE(int(first));
        CDlgVoIP* page = main_->Wiring()->TalkPage();
        ASSERT_NE(page, nullptr) << "the tool pane's talk page";
        if (first == kMonitoredAChannel) {
            ASSERT_TRUE(page->StartCall(DeviceOf(kCanTalk), 3, 0));
            page->StopCall();
        } else if (first == kTalkedItself) {
            ASSERT_TRUE(page->StartCall(DeviceOf(kCanTalk), 2, 98));
            page->StopCall();
        }
        const uint32_t key = KeyOf(kCannotTalk);
        ASSERT_NE(key, 0u);
        tips.clear();
        CToastManager::Instance().CloseAll();
        TalkFromMap(key);
        ASSERT_TRUE(CVoiceTalkback::Instance().IsRunning()) << "the talk was asked for";
        EXPECT_TRUE(TalkOver()) << "the refused talk ends";
        EXPECT_TRUE(ToastSays(25029)) << "the operator is told";
        EXPECT_FALSE(page->running());
        // the next talk from the map is asked for again, not refused as running
        TalkFromMap(key);
        EXPECT_FALSE(TippedAlreadyRunning());
        EXPECT_TRUE(TalkOver());
    }
}

// The map's talk is the tool pane's talk with the whole device: the talk page runs it
// (and names its device), and a second talk from the map takes the page's call over.
TEST_F(MapTalk, ATalkFromTheMapRunsOnTheToolPanesTalkPage) {
    CDlgVoIP* page = main_->Wiring()->TalkPage();
    ASSERT_NE(page, nullptr) << "the tool pane's talk page";
    const uint32_t key = KeyOf(kCanTalk);
    ASSERT_NE(key, 0u);
    TalkFromMap(key);
    EXPECT_TRUE(page->running());
    EXPECT_EQ(page->kind(), CDlgVoIP::kTalkback);
    EXPECT_EQ(page->targetDevice(), DeviceOf(kCanTalk));
    EXPECT_TRUE(CVoiceTalkback::Instance().IsRunning());
    tips.clear();
    TalkFromMap(key);
    EXPECT_FALSE(TippedAlreadyRunning());
    EXPECT_TRUE(page->running());
    page->StopCall();
    EXPECT_FALSE(CVoiceTalkback::Instance().IsRunning());
}

// A talk whose session cannot reach the platform (the simulator's session server
// dropped out) ends with the operator told, and the next one is asked for again.
TEST_F(MapTalk, ATalkWhoseSessionFailsEnds) {
    const uint32_t key = KeyOf(kCanTalk);
    ASSERT_NE(key, 0u);
    faults_ = std::make_unique<fleetsim::FaultPass>(*sim, *media, 60000);
    faults_->DropSession();
    TalkFromMap(key);
    ASSERT_TRUE(CVoiceTalkback::Instance().IsRunning()) << "the talk was asked for";
    EXPECT_TRUE(TalkOver(15000)) << "the failed talk ends";
    EXPECT_TRUE(ToastSays(25050)) << "the operator is told";
    tips.clear();
    TalkFromMap(key);
    EXPECT_FALSE(TippedAlreadyRunning());
    EXPECT_TRUE(CVoiceTalkback::Instance().IsRunning());
}

}  // namespace
}  // namespace fdtest
