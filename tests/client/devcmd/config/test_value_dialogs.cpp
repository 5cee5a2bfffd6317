// The report interval and deviation time dialogs, run as the vehicle menu runs them,
// against the simulator.
#include <gtest/gtest.h>

#include "client/devcmd/config/dlg_report_interval.h"
#include "devcmd_fixture.h"

namespace {

using fdcfg::CDlgDevGpsIntervalSet;
using fdcfg::CDlgDeviaTimeSetup;

TEST(ReportIntervalRules, IntervalAndMinutesRanges) {
    // Empty and out-of-range input have separate results because the dialog test below expects a
    // different message for each. 3600 is the last accepted value, and 99999999999 does not fit in
    // 32 bits, so it must give -2 and not wrap round to a number inside the range.
    struct {
        const char* text;
        int interval;  // -1 empty, -2 out of range
    } intervals[] = {{"", -1}, {"  ", -1}, {"0", 0}, {"3600", 3600}, {"3601", -2}, {"99999999999", -2}};
    for (const auto& c : intervals) EXPECT_EQ(CDlgDevGpsIntervalSet::ParseInterval(c.text), c.interval) << c.text;
    // Unlike the interval, minutes have one failure value: empty text, a non-number, 0 and 61 all
    // give -1. Both ends of the range, 1 and 60, are accepted.
    struct {
        const char* text;
        int minutes;
    } minutes[] = {{"5", 5}, {"60", 60}, {"1", 1}, {"0", -1}, {"61", -1}, {"", -1}, {"x", -1}};
    for (const auto& c : minutes) EXPECT_EQ(CDlgDeviaTimeSetup::ParseMinutes(c.text), c.minutes) << c.text;
}

class ValueDialogTest : public devcmdtest::DevCmdTest {};

TEST_F(ValueDialogTest, TheIntervalIsCheckedThenSentToTheDevice) {
    // The script has to be queued before the dialog is run, since the run call returns only once
    // the modal dialog has ended. The accepted 3600 ends it here, not the script.
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        d.SetDlgItemText(CDlgDevGpsIntervalSet::IDC_INTERVAL, QString());
        d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
        d.SetDlgItemText(CDlgDevGpsIntervalSet::IDC_INTERVAL, QStringLiteral("3601"));
        d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
        ASSERT_TRUE(d.GetSafeHwnd());  // still open
        d.SetDlgItemText(CDlgDevGpsIntervalSet::IDC_INTERVAL, QStringLiteral("3600"));
        d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
    });
    EXPECT_EQ(fdcfg::RunGpsIntervalSet(nullptr, fleetbase::DeviceId(10)), portui::IDOK);
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], Text(64002));
    EXPECT_EQ(tips[1], QStringLiteral("The report interval must lie between 0 and 3600 seconds"));
    std::vector<uint8_t> body;
    // The command reaches the simulator some time after the dialog has ended, so its record is
    // polled. An empty body means it has not been seen yet.
    ASSERT_TRUE(uitest::RunUntil([&] {
        for (const auto& c : sim->mgr().commands())
            if (c.mainType == 2 && c.command == 15) body = c.body;
        return !body.empty();
    }, 5000));
    // 48 bytes are a 32-byte device field plus four 4-byte values. This must hold before the fixed
    // offsets below are read.
    ASSERT_GE(body.size(), 48u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data())), "D100");
    const uint32_t expect[4] = {1, 0, 3600, 2};
    // Only the low byte of each value is compared, lowest byte first. 3600 is 0x0E10, so body[40]
    // is 0x10 and the line after the loop finds 0x0E in body[41].
    for (int i = 0; i < 4; ++i) EXPECT_EQ(body[32 + 4 * i], expect[i] & 0xff) << i;
    EXPECT_EQ(body[32 + 8 + 1], 3600 >> 8);
}

TEST_F(ValueDialogTest, TheDeviationTimeIsSentAsItsDigitsAndTheAnswerEndsTheDialog) {
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        d.SetDlgItemText(CDlgDeviaTimeSetup::IDC_VALUE, QStringLiteral("61"));
        d.SendMessage(portui::WM_COMMAND, CDlgDeviaTimeSetup::IDC_SEND, 0);
        EXPECT_TRUE(fleetsim::TransparentCommands(sim->mgr()).empty());
        d.SetDlgItemText(CDlgDeviaTimeSetup::IDC_VALUE, QStringLiteral("5"));
        // The script returns with the dialog still open; the device's answer then closes it with
        // IDOK.
        d.SendMessage(portui::WM_COMMAND, CDlgDeviaTimeSetup::IDC_SEND, 0);
    }, 10000);
    EXPECT_EQ(fdcfg::RunDeviaTimeSetup(nullptr, fleetbase::DeviceId(10)), portui::IDOK);
    const auto sent = fleetsim::TransparentCommands(sim->mgr());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, "D100");
    EXPECT_EQ(sent[0].value, 1);
    // The value travels as text, so 5 is the single character '5' and not a byte of value 5.
    EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{'5'}));
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], Text(90004));
    EXPECT_EQ(tips[1], Text(39742));
}

TEST_F(ValueDialogTest, AnAnswerToAnotherSendThanTheRunningOneNeitherEndsTheDialogNorSaysDone) {
    fleetsim::SetDeviceCommandAnswer("D100", 0, 5000);  // the device takes its time
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        d.SetDlgItemText(CDlgDeviaTimeSetup::IDC_VALUE, QStringLiteral("5"));
        d.SendMessage(portui::WM_COMMAND, CDlgDeviaTimeSetup::IDC_SEND, 0);
        // The send must be under way before the stray answer is delivered, so that there is a
        // running handle for it to differ from.
        ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::TransparentCommands(sim->mgr()).size() == 1; }, 5000));
        // the answer of an earlier send (its handle released by this one) arrives
        PLATLINK_MngMsg late{};
        // A success result leaves the handle as the only reason to ignore this answer.
        late.nResult = 0;
        late.hCmd = PLATLINK_HANDLE(0x7FFFFFF0);
        // SendMessage returns after the handler has run, so the local struct outlives its use and
        // the checks can follow directly.
        d.SendMessage(CDlgDeviaTimeSetup::WM_DEVIA_REPLY, 0, portui::LPARAM(&late));
        EXPECT_TRUE(tips.empty());
        EXPECT_TRUE(d.GetSafeHwnd());
        d.SendMessage(portui::WM_COMMAND, CDlgDeviaTimeSetup::IDC_CANCEL, 0);
    }, 10000);
    EXPECT_EQ(fdcfg::RunDeviaTimeSetup(nullptr, fleetbase::DeviceId(10)), portui::IDCANCEL);
    EXPECT_TRUE(tips.empty());
}

TEST_F(ValueDialogTest, ARefusedDeviationTimeShowsTheFailure) {
    fleetsim::SetDeviceCommandAnswer("D100", 5, 0);
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        d.SetDlgItemText(CDlgDeviaTimeSetup::IDC_VALUE, QStringLiteral("60"));
        d.SendMessage(portui::WM_COMMAND, CDlgDeviaTimeSetup::IDC_SEND, 0);
    }, 10000);
    // IDOK means that the device answered, not that it accepted: a refusal returns it too, and
    // only the tip tells them apart.
    EXPECT_EQ(fdcfg::RunDeviaTimeSetup(nullptr, fleetbase::DeviceId(10)), portui::IDOK);
    const auto sent = fleetsim::TransparentCommands(sim->mgr());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{'6', '0'}));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(39741));
}

TEST_F(ValueDialogTest, ASendRefusedAtOnceIsShownAndNeitherWaitsNorCountsAsDone) {
    // the platform ends the session: every command is refused with 101 at once
    ASSERT_TRUE(sim->SendPush(7));
    // The push takes effect in the client later. Without this wait the sends below could still go
    // out on the live session.
    ASSERT_TRUE(uitest::RunUntil([] {
        char host[256], session[256];
        unsigned short port = 0;
        return PLATLINK_GetDirSvr(host, sizeof host, &port, session, sizeof session) != 0;
    }, 5000));
    const QString refused = QString::fromStdWString(IDIRErrorString(101));
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        d.SetDlgItemText(CDlgDevGpsIntervalSet::IDC_INTERVAL, QStringLiteral("30"));
        d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
    });
    // 30 is a valid interval, so the 0 returned here, neither IDOK nor IDCANCEL, comes from the
    // refused send.
    EXPECT_EQ(fdcfg::RunGpsIntervalSet(nullptr, fleetbase::DeviceId(10)), 0);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], refused);

    uitest::ScriptNextModal([&](portui::CDialog& d) {
        d.SetDlgItemText(CDlgDeviaTimeSetup::IDC_VALUE, QStringLiteral("5"));
        d.SendMessage(portui::WM_COMMAND, CDlgDeviaTimeSetup::IDC_SEND, 0);
        // the refusal is in front of the operator at once, and the dialog is still there
        EXPECT_EQ(tips.size(), 2u);
        EXPECT_EQ(tips.back(), refused);
        EXPECT_TRUE(d.GetSafeHwnd());
        d.SendMessage(portui::WM_COMMAND, CDlgDeviaTimeSetup::IDC_CANCEL, 0);
    });
    EXPECT_EQ(fdcfg::RunDeviaTimeSetup(nullptr, fleetbase::DeviceId(10)), portui::IDCANCEL);
    // The count includes the first dialog's tip; cancelling adds none.
    EXPECT_EQ(tips.size(), 2u);
}

}  // namespace
