// The main window's alarm work end to end against the simulator: a device's call
// request arrives on the alarm subscription, the countdown tip is accepted (or
// refused) and the talk panel starts talking to the device; SMS and vehicle-control
// replies come back through the platform client's message centre as toasts and
// event lines.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/shell/sub_vehi.h"
#include "client/alarm/alarm_dispatch.h"
#include "client/app/dlg_voip.h"
#include "client/messages/message_centre.h"
#include "client/messages/popup_toast.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "alarm_pushes.h"
#include "sub_server.h"
#include "sublink/sub_timings.h"
#include "sublink/sublink.h"
#include "talk_fixture.h"

namespace fdtest {
namespace {

class PlatformEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        SUBLINK_UnInitialize();
        PLATLINK_UnInitialize();
    }
};

// The alarm plug-ins' answer for a call request (type 127): the call prompt.
class CallPlugins : public IAlarmPlugins {
public:
    int GetAlarmHandle(const _tagGPSVehicleAlarm& a) override { return a.nAlarmType == 127 ? 2 : 0; }
    int AlarmProcess(int, const _tagGPSVehicleAlarm&) override { return 0; }
    void GetDevAction(const _tagGPSVehicleAlarm&, _tagAlarmActionParam&) override {}
    int AlarmPicUpload(const _tagGPSVehicleAlarm&) override { return 0; }
};

// The main window as the call request reaches it: the countdown tip is answered by
// the test, the call starts on the talk panel.
class E2EMain final : public IAlarmMainWindow {
public:
    E2EMain(port::HWND wnd, CAlarmDispatch& dispatch) : wnd_(wnd), dispatch_(dispatch) {}
    port::HWND Wnd() const override { return wnd_; }
    void ShowMsgTip(const std::wstring&) override {}
    int ShowCountdownTip(int type, int, bool modal, int arg, const std::wstring& name, const std::wstring& when) override {
        EXPECT_EQ(type, 2);
        EXPECT_TRUE(modal);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(when.size(), 8u);  // hh:mm:ss
        tipArgs.push_back(arg);
        // the tip calls the main window back when the operator accepts
        if (accept) dispatch_.PostDeviceCallAccepted(fleetbase::DeviceId(arg));
        return 0;
    }
    void RestoreIfMinimised() override {}
    void StartVoIP(fleetbase::DeviceId device, int kind, int channel) override {
        if (panel) panel->StartCall(device, kind, channel);
    }
    void CmdReceived(const std::wstring&) override {}
    void MediaListAdd(const _tagGPSVehicleAlarm&) override {}
    void ShowPopupTip(const std::wstring&, const std::wstring&) override {}

    bool accept = true;
    CDlgVoIP* panel = nullptr;
    std::vector<int> tipArgs;

private:
    port::HWND wnd_;
    CAlarmDispatch& dispatch_;
};

// A call request opens none of the launchers' windows.
class NoReactions final : public IAlarmLaunchers {
public:
    void ShowDevicePicture(const _tagGPSVehicleAlarm&) override {}
    void PostRecordPopup(const _tagGPSVehicleAlarm&) override {}
    void ShowRecordPopupEx(const _tagGPSVehicleAlarm&) override {}
    void ShowCmdSend() override {}
};

// The replies' collaborators: the event pane's window, no preview closes.
class E2EMessages final : public IMessageCentreLinks {
public:
    explicit E2EMessages(port::HWND eventPane) : eventPane_(eventPane) {}
    bool IsLastCtrlCode18() const override { return false; }
    void CloseAlarmPreviewAll(fleetbase::VehicleId, int, int) override {}
    port::HWND EventPaneWnd() const override { return eventPane_; }

private:
    port::HWND eventPane_;
};

class PlatformE2E : public TalkFixture {
protected:
    static void SetUpTestSuite() {
        TalkFixture::SetUpTestSuite();
        auto& p = platlink::GetTimings();
        p.loginSendWaitMs = 500;
        p.loginReplyWaitMs = 300;
        p.keepAliveMs = 500;
        p.mngScanMs = 50;
        p.mngResendMs = 1500;
        p.mngTimeoutMs = 4000;
        auto& s = sublink::GetTimings();
        s.registerRetryMs = 300;
        s.keepAliveMs = 200;
        s.listConnectMs = 1000;
        s.listRetryMs = 300;
        s.housekeepingMs = 100;
    }

    void SetUp() override {
        TalkFixture::SetUp();
        dispatch.SetStarted(true);
        dispatch.SetFeed(&feed);
        main = std::make_unique<E2EMain>(mainWnd->GetSafeHwnd(), dispatch);
        messages = std::make_unique<E2EMessages>(eventPane->GetSafeHwnd());
        dispatch.Link({linkEvents.get(), linkDevices.get(), linkVideo.get(), main.get()});
        linkage.Link({linkEvents.get(), linkDevices.get(), linkVideo.get(), main.get()});
        CToastManager::Instance().CloseAll();
        mainWnd->handler = [this](portui::UINT m, portui::WPARAM w, portui::LPARAM) {
            if (m == kMsgSubVehiAlarm) {
                dispatch.OnFeedMessage();
                return true;
            }
            if (m == kMsgDeviceCallAccepted) {
                dispatch.OnDeviceCallAccepted(fleetbase::DeviceId(int(w)));
                return true;
            }
            if (m == kMsgMCMessage) {
                CMessageCentre::OnMCMessage(reinterpret_cast<PLATLINK_MngMsg*>(w), *messages);
                return true;
            }
            return false;
        };
        Login();
    }

    void TearDown() override {
        feed.Close();
        feed.SetNotify(0, 0);
        CToastManager::Instance().CloseAll();
        panel.reset();
        PLATLINK_MCRegMsgCB(nullptr, nullptr);
        PLATLINK_MCStopWork();
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        TalkFixture::TearDown();
    }

    void Login() {
        static std::atomic<bool> ok{false};
        ok = false;
        PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
            if (msg == PLATLINK_LOGIN_OK) ok = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(uitest::RunUntil([] { return ok.load(); }, 10000));
        PLATLINK_MCStartWork();
    }

    // The talk panel in the tool pane; the tool pane's call start reaches it.
    void MakePanel() {
        panel = std::make_unique<CDlgVoIP>();
        ASSERT_TRUE(panel->Create(IDD_DLG_VOIP, nullptr));
        main->panel = panel.get();
    }

    // The alarm subscription for D100, taking pushes.
    void Subscribe() {
        feed.SetNotify(mainWnd->GetSafeHwnd(), kMsgSubVehiAlarm);
        feed.Open();
        const char devs[32] = "D100";
        feed.SetDevices(devs, 1);
        ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::SubSideOf(sim->udpSocket()) != nullptr; }, 10000));
        injector = std::make_unique<fleetsim::AlarmInjector>(*fleetsim::SubSideOf(sim->udpSocket()));
    }

    // Pushes call requests of D100 until the tip shows (the subscription may need a
    // moment to take pushes).
    bool RequestCallUntilTip() {
        const size_t before = main->tipArgs.size();
        return uitest::RunUntil(
            [&] {
                if (main->tipArgs.size() > before) return true;
                injector->Inject(fleetsim::CallRequestAlarm("D100"));
                return false;
            },
            10000);
    }

    CallPlugins plugins;
    CAlarmLinkage linkage{&plugins};
    NoReactions reactions;
    CAlarmDispatch dispatch{linkage, reactions, &plugins};
    CSubVehiAlarm feed;
    std::unique_ptr<fleetsim::AlarmInjector> injector;
    std::unique_ptr<CDlgVoIP> panel;
    std::unique_ptr<E2EMain> main;
    std::unique_ptr<E2EMessages> messages;
};

TEST_F(PlatformE2E, CallRequestShowsTheTipAcceptTalksRefuseDoesNot) {
    MakePanel();
    Subscribe();

    // refused: the tip shows, nothing starts
    main->accept = false;
    ASSERT_TRUE(RequestCallUntilTip());
    uitest::RunPosted(300);
    EXPECT_FALSE(panel->running());
    EXPECT_FALSE(CVoiceTalkback::Instance().IsRunning());

    // accepted: the talkback with the device starts and reports talking
    main->accept = true;
    ASSERT_TRUE(RequestCallUntilTip());
    ASSERT_TRUE(uitest::RunUntil([&] { return panel->running(); }, 30000));
    EXPECT_EQ(main->tipArgs.back(), 10);
    EXPECT_TRUE(CVoiceTalkback::Instance().IsDevice(L"D100"));
    EXPECT_TRUE(uitest::RunUntil([&] { return panel->StatusText() == LangText(21008); }, 30000));

    // while talking with the device, a further request shows no tip
    const size_t shown = main->tipArgs.size();
    for (int i = 0; i < 5; ++i) injector->Inject(fleetsim::CallRequestAlarm("D100"));
    uitest::RunPosted(500);
    EXPECT_EQ(main->tipArgs.size(), shown);
    panel->StopCall();
}

TEST_F(PlatformE2E, SmsAndVehicleControlRepliesGiveToastsAndEventLines) {
    RegisterMCMessageCallback(mainWnd->GetSafeHwnd());
    struct Case {
        int result;
        bool sms;
        int title;        // toast title (0: no toast)
        int eventFlag;    // -1: no event line
    };
    const Case cases[] = {
        {22, true, 61020, 0},   // SMS not delivered: toast and a plain event line
        {0, true, 0, -1},       // SMS delivered: nothing to say
        {0, false, -1, 0},      // vehicle control done (title: the command's)
        {5, false, 16092, 1},   // vehicle control failed
    };
    auto& toasts = CToastManager::Instance();
    auto title = [&] { return toasts.At(0) ? toasts.At(0)->title().toStdWString() : std::wstring(); };
    auto body = [&] { return toasts.At(0) ? toasts.At(0)->body().toStdWString() : std::wstring(); };
    for (const Case& c : cases) {
        toasts.CloseAll();
        eventPane->events.clear();
        fleetsim::MngFaults f;
        f.results = {c.result};
        // the client sends again once on "device did not answer" (22): the resend gets it too
        if (c.result == 22) f.results.push_back(22);
        sim->mgr().SetFaults(f);
        const size_t commands = sim->mgr().commands().size();
        if (c.sms) ASSERT_EQ(PLATLINK_MCSendSMS("D100", 0, "13800000000", "hello"), 0);
        else ASSERT_EQ(PLATLINK_MCSendCtrl("D100", c.result ? 3 : 13, "", ""), 0);
        ASSERT_TRUE(uitest::RunUntil([&] { return sim->mgr().commands().size() > commands; }, 5000));
        if (c.title == 0) {
            uitest::RunPosted(800);
            EXPECT_EQ(toasts.Count(), 0u) << c.result;
            EXPECT_TRUE(eventPane->events.empty()) << c.result;
            continue;
        }
        ASSERT_TRUE(uitest::RunUntil([&] { return toasts.Count() > 0 && !eventPane->events.empty(); }, 5000))
            << c.result << (c.sms ? " sms" : " control") << " toasts " << toasts.Count() << " events "
            << eventPane->events.size() << " other messages " << mainWnd->messages.size();
        if (c.title > 0) {
            EXPECT_EQ(title(), LangText(c.title));
        }
        EXPECT_NE(body().find(L"Van 1"), std::wstring::npos);
        EXPECT_EQ(eventPane->events[0].flag, c.eventFlag);
        if (!c.sms && c.result == 0) {
            EXPECT_EQ(eventPane->events[0].text, L"Van 1," + LangText(64105) + L" " + LangText(69514));
        }
    }
}

}  // namespace
}  // namespace fdtest

::testing::Environment* const kShell4PlatformEnvironment =
    ::testing::AddGlobalTestEnvironment(new fdtest::PlatformEnvironment);
