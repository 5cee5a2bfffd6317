// Message-centre replies: what each kind and result gives (toast, event line), and
// the toast windows.
#include <gtest/gtest.h>

#include "client/messages/message_centre.h"
#include "client/messages/popup_toast.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "main_tools_fixture.h"

namespace fdtest {
namespace {

// Builds platform replies by hand and checks what CMessageCentre makes of them: a toast, its title
// and body, and an event line with its flag. Most tests call Evaluate and inspect the returned
// outcome; the preview test goes through OnMCMessage with stub links, because closing previews
// shows only as calls on those links. Expected texts come from LangText and GETErrorString instead
// of literals. CToastManager is one shared instance, so tests that may leave toasts there finish
// with CloseAll.
class MessageCentreTest : public MainToolsFixture {
protected:
    // Only the pointers go into nValue, so the strings must outlive the message. The last slot
    // depends on the kind: a text pointer for an SMS (kind 1), a plain number such as 30 for kind
    // 7.
    PLATLINK_MngMsg Msg(int kind, int result, intptr_t v12 = 0, const char* target = nullptr,
                        intptr_t v20 = 0) {
        PLATLINK_MngMsg m{};
        m.nKind = kind;
        m.nResult = result;
        m.nValue[0] = reinterpret_cast<intptr_t>(idno_);
        m.nValue[1] = v12;
        m.nValue[2] = reinterpret_cast<intptr_t>(target);
        m.nValue[3] = v20;
        return m;
    }
    // Msg reads this at each call, so a test can switch the device by reassigning it first. D100
    // is the device that the texts name as "Van 1".
    const char* idno_ = "D100";
};

TEST_F(MessageCentreTest, VehicleControlTexts) {
    struct Case {
        uint32_t v;
        bool ok;
        std::wstring text;
    };
    // The low 16 bits hold the control and the bits above them its parameter: 13 | (1u << 16) is
    // control 13 with parameter 1, which gives a different text from parameter 0.
    const Case cases[] = {
        {1, true, LangText(16084)},
        {6, false, LangText(16095)},
        {18, true, LangText(16134)},
        {15, false, LangText(64109) + L" " + LangText(69515)},
        {13, true, LangText(64105) + L" " + LangText(69514)},           // parameter 0
        {13 | (1u << 16), true, LangText(64104) + L" " + LangText(69514)},
        {2 | (5u << 16), true, L""},  // only kind 13 carries a parameter
        {7, true, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(CMessageCentre::VehicleControlText(c.v, c.ok), c.text) << c.v;
}

TEST_F(MessageCentreTest, SmsFailureGivesToastAndEventLineSuccessNothing) {
    EXPECT_FALSE(CMessageCentre::Evaluate(Msg(1, 0, 0, "13800000000", 0)).toast);
    const char* content = "hello";
    const MCOutcome out =
        CMessageCentre::Evaluate(Msg(1, 22, 0, "123456789012345678901234567890", reinterpret_cast<intptr_t>(content)));
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.title, LangText(61020));
    EXPECT_NE(out.body.find(L"Van 1"), std::wstring::npos);
    // The 30-digit number is cut to its first 24 characters. Searching for the line break as well
    // proves the cut, since the uncut number would also contain those 24 digits.
    EXPECT_NE(out.body.find(LangText(61018) + L"123456789012345678901234\r\n"), std::wstring::npos);
    EXPECT_NE(out.body.find(LangText(61017) + L"hello"), std::wstring::npos);
    EXPECT_NE(out.body.find(GETErrorString(22)), std::wstring::npos);
    EXPECT_TRUE(out.event);
    EXPECT_EQ(out.eventType, 106);
    EXPECT_EQ(out.eventText, LangText(61020));
}

TEST_F(MessageCentreTest, VehicleControlAndGpsIntervalReplies) {
    MCOutcome ok = CMessageCentre::Evaluate(Msg(4, 0, 13));
    EXPECT_TRUE(ok.toast);
    EXPECT_EQ(ok.eventFlag, 0);
    EXPECT_EQ(ok.eventText, L"Van 1," + LangText(64105) + L" " + LangText(69514));
    MCOutcome failed = CMessageCentre::Evaluate(Msg(4, 5, 3));
    EXPECT_EQ(failed.eventFlag, 1);
    EXPECT_EQ(failed.title, LangText(16092));
    EXPECT_NE(failed.body.find(LangText(39629) + L":"), std::wstring::npos);

    const MCOutcome gps2 = CMessageCentre::Evaluate(Msg(7, 2, 0, nullptr, 30));
    EXPECT_EQ(gps2.title, LangText(39743));
    const MCOutcome gps5 = CMessageCentre::Evaluate(Msg(7, 5, 0, nullptr, 30));
    EXPECT_EQ(gps5.title, LangText(31066));
    const std::wstring last = LangText(39629) + L":" + GETErrorString(5);
    // Guards the subtraction below: with a shorter body the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(gps5.body.size(), last.size());
    EXPECT_EQ(gps5.body.substr(gps5.body.size() - last.size()), last);
    EXPECT_EQ(gps5.eventFlag, 1);
    EXPECT_EQ(gps5.eventText, L"Van 1," + LangText(31066));
}

// A successful control 18 closes its vehicle's alarm previews; what closes them is the
// control the reply answers, never the control the device pane chose last.
TEST_F(MessageCentreTest, ControlReplyClosesPreviewsOnlyForItsOwnControl18) {
    struct Links final : IMessageCentreLinks {
        // Set independently of the control answered, so code that decided by this value would fail
        // the first and third rows.
        bool last18 = false;
        std::vector<std::string> closed;
        bool IsLastCtrlCode18() const override { return last18; }
        void CloseAlarmPreviewAll(fleetbase::VehicleId v, int channel, int stream) override {
            closed.push_back(std::to_string(v.value) + ":" + std::to_string(channel) + ":" + std::to_string(stream));
        }
        port::HWND EventPaneWnd() const override { return eventPane->GetSafeHwnd(); }
        CollectWnd* eventPane = nullptr;
    };
    struct Case {
        const char* what;
        uint32_t control;
        int result;
        bool lastChosen18;
        bool closes;
    };
    const Case cases[] = {
        {"18 answered, another chosen since", 18, 0, false, true},
        {"18 answered, 18 chosen last", 18, 0, true, true},
        {"another control answered after 18 was chosen", 1, 0, true, false},
        {"18 refused", 18, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Links links;
        links.eventPane = eventPane.get();
        links.last18 = c.lastChosen18;
        PLATLINK_MngMsg m = Msg(4, c.result, intptr_t(c.control));
        CMessageCentre::OnMCMessage(&m, links);
        // One close per channel 0 to 3 of vehicle 1, all on stream 0. Comparing whole vectors also
        // catches a wrong order or a repeated close.
        const std::vector<std::string> all = {"1:0:0", "1:1:0", "1:2:0", "1:3:0"};
        EXPECT_EQ(links.closed, c.closes ? all : std::vector<std::string>{});
    }
    CToastManager::Instance().CloseAll();
}

TEST_F(MessageCentreTest, OtherKindsAndUnknownDevicesGiveNothing) {
    EXPECT_FALSE(CMessageCentre::Evaluate(Msg(2, 5)).event);
    idno_ = "NOPE";
    EXPECT_FALSE(CMessageCentre::Evaluate(Msg(4, 0, 1)).toast);
    EXPECT_FALSE(CMessageCentre::Evaluate(Msg(1, 5)).toast);
    // a password change has no device
    EXPECT_EQ(CMessageCentre::Evaluate(Msg(6, 0)).eventText, LangText(33036));
}

TEST_F(MessageCentreTest, ToastsPadTheBodyAndKeepAtMostFiveOnScreen) {
    // The three cases fit one tab per four missing characters, rounded up: 22 - 2 = 20 gives five
    // tabs, 22 - 22 = 0 gives none, and 3 - 1 = 2 gives one.
    EXPECT_EQ(PadBodyForTitle(L"ab", std::wstring(22, L'x')), L"ab" + std::wstring(5, L'\t'));
    EXPECT_EQ(PadBodyForTitle(std::wstring(22, L'y'), std::wstring(22, L'x')), std::wstring(22, L'y'));
    EXPECT_EQ(PadBodyForTitle(L"a", L"abc"), L"a\t");
    auto& toasts = CToastManager::Instance();
    // Seven toasts against a limit of five push out bodies 0 and 1, so index 0 is the oldest one
    // left.
    for (int i = 0; i < 7; ++i) toasts.Show(L"body " + std::to_wstring(i), L"title");
    EXPECT_EQ(toasts.Count(), CToastManager::kMaxOnScreen);
    ASSERT_NE(toasts.At(0), nullptr);
    EXPECT_EQ(toasts.At(0)->body(), QStringLiteral("body 2"));  // the oldest two were closed
    toasts.CloseAll();
    EXPECT_EQ(toasts.Count(), 0u);
}

}  // namespace
}  // namespace fdtest
