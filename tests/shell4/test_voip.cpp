// The talk panel with the voice calls answered by the test.
#include <gtest/gtest.h>

#include <thread>

#include "client/controls/msg_tip.h"
#include "client/shell4/dlg_voip.h"
#include "shell4_fixture.h"

namespace fdtest {
namespace {

// Runs the talk panel against a voice service held in memory, so no device or sound is needed. The
// fake records what the panel asks it to open, and the tests compare that with the panel's running
// state, target text and status text. The fixture installs the fake before a test makes its panel
// and removes it once the panel is gone. What a device or the clock would cause is triggered by
// hand, through status messages sent to the panel and timer ticks fired at it.
class FakeVoice : public IVoiceCalls {
public:
    bool talk = false, monitor = false, broadcast = false;
    bool failOpen = false;
    std::string talkIdno;
    std::vector<std::string> broadcastTo;
    void SetNotify(port::HWND) override {}
    bool OpenTalkback(const std::string& idno) override {
        talkIdno = idno;
        // The assignment is also the answer: with failOpen set, talk becomes false and the panel
        // gets false. The device id is recorded either way.
        return talk = !failOpen;
    }
    void CloseTalkback() override { talk = false; }
    bool IsTalkback() override { return talk; }
    // The id outlives CloseTalkback, so the talk flag has to be checked as well.
    bool IsTalkbackDevice(const std::string& idno) override { return talk && idno == talkIdno; }
    void TalkbackSound(int) override {}
    bool OpenMonitor(const std::string&, int) override { return monitor = !failOpen; }
    void CloseMonitor() override { monitor = false; }
    bool IsMonitor() override { return monitor; }
    void MonitorSound(int) override {}
    bool StartBroadcast(const std::vector<std::string>& idnos) override {
        broadcastTo = idnos;
        return broadcast = !failOpen;
    }
    void StopBroadcast() override { broadcast = false; }
    bool IsBroadcast() override { return broadcast; }
    void DeviceCall(const std::string&, const std::wstring&, int) override {}
};

class VoipTest : public Shell4Fixture {
protected:
    void SetUp() override {
        Shell4Fixture::SetUp();
        SetShell4Voice(&voice);
        Offer(true, true, true);
    }
    void TearDown() override {
        // The panel goes before the fake is taken out, so anything it does while closing still
        // finds a voice service.
        panel.reset();
        SetShell4Voice(nullptr);
        // A test's hook may capture that test's locals by reference, and these are gone by now.
        fdclient::SetMsgTipHookForTesting(nullptr);
        Shell4Fixture::TearDown();
    }
    static void Offer(bool talk, bool monitor, bool broadcast) {
        _tagClientFunction f;
        // Fills the whole structure first, since it starts uninitialised and only three of its
        // entries are set below.
        std::memset(f.cFunction, 1, sizeof f.cFunction);
        f.cFunction[8] = talk;
        f.cFunction[9] = monitor;
        f.cFunction[10] = broadcast;
        COMMONLAYOUT_SetClientFunction(&f);
    }
    // A failed ASSERT here returns from Make only, not from the calling test.
    void Make() {
        panel = std::make_unique<CDlgVoIP>();
        ASSERT_TRUE(panel->Create(IDD_DLG_VOIP, nullptr));
    }
    // A missing control counts as not shown.
    bool RadioShown(portui::UINT id) { return panel->GetDlgItem(id) && panel->GetDlgItem(id)->IsWindowVisible(); }

    FakeVoice voice;
    std::unique_ptr<CDlgVoIP> panel;
};

TEST_F(VoipTest, OfferedKindsDecideTheRadiosAndThePreselection) {
    struct Case {
        bool talk, monitor, broadcast;
        bool shown[3];
        int kind;
    };
    // A single offered kind shows no radio at all but is still preselected. Talkback comes first
    // in the preselection, then broadcast, then monitor: with monitor and broadcast offered,
    // broadcast is chosen.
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

TEST_F(VoipTest, BroadcastNamesEndWithDotsOnceLongerThanFifteen) {
    EXPECT_EQ(CDlgVoIP::JoinBroadcastNames({L"Van 1"}), L"Van 1");
    EXPECT_EQ(CDlgVoIP::JoinBroadcastNames({L"Van 1", L"Van 2"}), L"Van 1,Van 2");
    // "Van 1,Van 2" has 11 characters, so a third name is added. That makes 17, which is over
    // fifteen, so the dots follow and "Van 4" is left out.
    EXPECT_EQ(CDlgVoIP::JoinBroadcastNames({L"Van 1", L"Van 2", L"Van 3", L"Van 4"}), L"Van 1,Van 2,Van 3 ...");
    // A name is never cut: the first alone has 24 characters and stays whole.
    EXPECT_EQ(CDlgVoIP::JoinBroadcastNames({L"A very long vehicle name", L"B"}), L"A very long vehicle name ...");
}

TEST_F(VoipTest, PickedBroadcastListStartsAndShowsItsTarget) {
    Make();
    panel->SetPicker([](int kind, VoipPick& pick) {
        EXPECT_EQ(kind, CDlgVoIP::kBroadcast);
        pick.vehicles = {10, 20, 30};
        return true;
    });
    // All kinds are offered here, so talkback is preselected and has to be unchecked by hand.
    panel->CheckDlgButton(CDlgVoIP::kIdTalk, 0);
    panel->CheckDlgButton(CDlgVoIP::kIdBroadcast, 1);
    panel->OnStartStop();
    EXPECT_TRUE(panel->running());
    EXPECT_EQ(voice.broadcastTo, (std::vector<std::string>{"D100", "D101", "D102"}));
    // The dots depend on the length, not on names left out: all three picked vehicles are shown
    // here.
    EXPECT_EQ(panel->TargetText(), L"Van 1,Van 2,Van 3 ...");
    // The same handler stops a running call.
    panel->OnStartStop();
    EXPECT_FALSE(panel->running());
    EXPECT_FALSE(voice.broadcast);
}

TEST_F(VoipTest, TalkbackStatusAndItsEndByTheDevice) {
    Make();
    ASSERT_TRUE(panel->StartCall(10, 2, 98));
    EXPECT_EQ(voice.talkIdno, "D100");
    EXPECT_EQ(panel->TargetText(), L"Van 1");
    panel->SendMessage(kMsgTalkbackStatus, 0, 0);
    EXPECT_EQ(panel->StatusText(), LangText(21008));
    // WPARAM is unsigned, so the negative status travels as a wrapped value that the panel has to
    // read back as signed.
    panel->SendMessage(kMsgTalkbackStatus, portui::WPARAM(-13), 0);
    EXPECT_FALSE(panel->running());
    // Nothing in the test clears this flag, so false shows that the panel closed the talkback
    // itself.
    EXPECT_FALSE(voice.talk);
    EXPECT_EQ(panel->StatusText(), LangText(25029));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, LangText(25023));
    // The event is looked for only after the posted work has run, while the toast is checked
    // before it.
    uitest::RunPosted();
    ASSERT_EQ(eventPane->events.size(), 1u);
    EXPECT_EQ(eventPane->events[0].type, 104);
    EXPECT_EQ(eventPane->events[0].flag, 1);
}

TEST_F(VoipTest, MonitorOfAChannelAndAFailedStart) {
    Make();
    ASSERT_TRUE(panel->StartCall(10, 3, 1));
    EXPECT_EQ(panel->kind(), CDlgVoIP::kMonitor);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // channel's text open.
    EXPECT_EQ(panel->TargetText().rfind(L"Van 1(", 0), 0u);
    panel->SendMessage(kMsgMonitorStatus, portui::WPARAM(-15), 0);
    EXPECT_EQ(panel->StatusText(), LangText(10544));
    panel->StopCall();
    voice.failOpen = true;
    EXPECT_FALSE(panel->StartCall(10, 2, 98));
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), LangText(21002));
    EXPECT_FALSE(panel->running());
}

TEST_F(VoipTest, ConfirmStopAsksOnlyWhileACallRuns) {
    Make();
    // The hook holds answer by reference, so changing the variable later changes the reply without
    // a new hook.
    int asked = 0, answer = portui::IDCANCEL;
    fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
        ++asked;
        EXPECT_EQ(text.toStdWString(), LangText(25027));
        return answer;
    });
    // 1 means that the caller may go on, 0 that the call was kept. Without a call the answer is 1
    // and nobody is asked.
    EXPECT_EQ(panel->ConfirmStop(), 1);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(panel->StartCall(10, 2, 98));
    EXPECT_EQ(panel->ConfirmStop(), 0);
    EXPECT_TRUE(panel->running());
    answer = portui::IDOK;
    EXPECT_EQ(panel->ConfirmStop(), 1);
    EXPECT_FALSE(panel->running());
}

TEST_F(VoipTest, TimeLimitEndsTheCallAndZeroNeverDoes) {
    Make();
    COMMONINI_WriteIniInt(34, 0);
    ASSERT_TRUE(panel->StartCall(10, 2, 98));
    // Real time has to pass because FireTimer only delivers the tick. After 1.1 seconds a limit of
    // 0 would have run out if it were taken as a limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    uitest::FireTimer(*panel, 0);
    EXPECT_TRUE(panel->running());
    panel->StopCall();
    COMMONINI_WriteIniInt(34, 1);
    ASSERT_TRUE(panel->StartCall(10, 2, 98));
    // A tick right after the start must leave the call running; only the one after the wait finds
    // the limit of 1 exceeded.
    uitest::FireTimer(*panel, 0);
    EXPECT_TRUE(panel->running());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    uitest::FireTimer(*panel, 0);
    EXPECT_FALSE(panel->running());
}

}  // namespace
}  // namespace fdtest
