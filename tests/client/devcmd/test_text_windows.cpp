// Every window that sends operator text to devices, against the simulator: a text too
// long for its call, one holding a character its code page cannot hold and the empty
// text are each refused with their words or sent exactly as typed, never shown as
// delivered; and two sends in flight answered out of order each keep their own answer.
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <string>

#include "client/devcmd/devcmd_text.h"
#include "client/devcmd/devcmd_ui.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/dlg_dev_send_message.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devcmd/dlg_send_sms.h"
#include "devcmd_fixture.h"
#include "port/codepage.h"
#include "sim_util.h"

namespace {

using namespace portui;
using devcmdtest::DevCmdTest;
using fddevcmd::FieldRefusal;

const QString kThai = QStringLiteral("go \u0E01");  // no form in the double-byte Chinese code page
QString Han(int n) { return QString(n, QChar(0x4E2D)); }  // two legacy bytes, three UTF-8 bytes each

class TextWindows : public DevCmdTest {
protected:
    void TearDown() override {
        if (wnd) wnd->DestroyWindow();
        wnd.reset();
        COMMONAPP_SetAppInfo(_tagGPSAppInfo{});
        DevCmdTest::TearDown();
    }
    void SetServerText(int utf8, int level) {
        _tagGPSAppInfo info = COMMONAPP_GetAppInfo();
        info.cUtf8 = int8_t(utf8);
        info.cMapTextLevel = int8_t(level);
        COMMONAPP_SetAppInfo(info);
    }
    // The rows' state column holds "Succeeded" anywhere.
    bool AnyRowSucceeded(CListCtrl& list, int column) {
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.GetItemText(row, column) == Text(69514)) return true;
        return false;
    }
    std::unique_ptr<CWnd> wnd;
};

// One text-sending window as the operator drives it.
struct Window {
    const char* name;
    std::function<void()> open;
    std::function<void(const QString&)> send;  // types the text and presses Send
    std::function<size_t()> arrived;           // commands the devices got
    std::function<std::string()> lastArrived;  // the last one's text bytes
    std::function<bool()> showsDelivered;      // a row says "Succeeded"
    std::function<bool()> idle = [] { return true; };  // takes the next send
};
struct Case {
    QString text;
    QString refusal;  // empty: arrives exactly as typed
};

TEST_F(TextWindows, EveryTextIsRefusedWithItsWordsOrArrivesAsTyped) {
    fddevcmd::CDlgCmdSend* cmd = nullptr;
    fddevcmd::CDlgSendCMD* dispatch = nullptr;
    fddevcmd::CDlgSendSMS* sms = nullptr;
    fddevcmd::CDlgDevSendMessage* devSms = nullptr;
    auto openCommand = [&](int kind) {
        auto d = std::make_unique<fddevcmd::CDlgCmdSend>();
        ASSERT_TRUE(d->Create(fddevcmd::CDlgCmdSend::IDD, nullptr));
        d->SetSendType(kind);
        ASSERT_TRUE(d->AddDevice(fleetbase::DeviceId(10), false));
        cmd = d.get();
        wnd = std::move(d);
    };
    auto sendCommand = [&](const QString& t) {
        cmd->SetDlgItemText(fddevcmd::CDlgCmdSend::IDC_TEXT, t);
        cmd->OnOK();
    };
    auto commandDelivered = [&] { return AnyRowSucceeded(cmd->list(), fddevcmd::CDlgCmdSend::kAnswer); };
    auto texts = [&] { return fleetsim::TextCommands(sim->mgr(), "D100"); };
    auto transparent = [&] { return fleetsim::TransparentCommands(sim->mgr(), "D100"); };
    auto dispatches = [&] { return fleetsim::DispatchCommands(sim->mgr(), "D100"); };
    auto smses = [&] { return fleetsim::SmsCommands(sim->mgr(), "D100"); };
    const QString refusedThaiText = FieldRefusal(fddevcmd::kFieldText, false, 0, 0);
    const QString refusedThaiSms = FieldRefusal(fddevcmd::kFieldShortMessage, false, 0, 0);
    const QString empty = Text(39714);

    struct Row {
        Window w;
        std::vector<Case> cases;
    };
    const std::vector<Row> windows = {
        {{"command window, legacy server", [&] { SetServerText(0, 0), openCommand(1); }, sendCommand,
          [&] { return texts().size(); }, [&] { return texts().back().text; }, commandDelivered},
         {{Han(128), fddevcmd::TxNumbers(fddevcmd::kTextTooLong, {256, 255})},
          {kThai, refusedThaiText},
          {QString(), empty},
          {Han(127), {}}}},
        {{"command window, UTF-8 server", [&] { SetServerText(1, 0), openCommand(1); }, sendCommand,
          [&] { return texts().size(); }, [&] { return texts().back().text; }, commandDelivered},
         {{Han(86), fddevcmd::TxNumbers(fddevcmd::kTextTooLong, {258, 255})}, {kThai, {}}, {QString(), empty}}},
        {{"command window, long texts", [&] { SetServerText(1, 1), openCommand(1); }, sendCommand,
          [&] { return texts().size(); }, [&] { return texts().back().text; }, commandDelivered},
         {{Han(513), fddevcmd::TxNumbers(fddevcmd::kTextTooLong, {1026, 1024})}, {kThai, refusedThaiText}}},
        {{"transparent data", [&] { SetServerText(0, 0), openCommand(4096); }, sendCommand,
          [&] { return transparent().size(); },
          [&] {
              const auto d = transparent().back().data;
              return std::string(d.begin(), d.end());
          },
          commandDelivered},
         {{Han(129), fddevcmd::TxNumbers(fddevcmd::kTextTooLong, {258, 256})}, {kThai, refusedThaiText}, {QString(), empty}}},
        {{"dispatch",
          [&] {
              auto d = std::make_unique<fddevcmd::CDlgSendCMD>();
              ASSERT_TRUE(d->Create(fddevcmd::CDlgSendCMD::IDD, nullptr));
              d->SetVehicles({{fleetbase::VehicleId(1), L"Van 1"}});
              dispatch = d.get();
              wnd = std::move(d);
          },
          [&](const QString& t) {
              dispatch->SetDlgItemText(fddevcmd::CDlgSendCMD::IDC_TEXT, t);
              dispatch->OnOK();
          },
          [&] { return dispatches().size(); }, [&] { return dispatches().back().text; },
          [&] { return AnyRowSucceeded(dispatch->list(), fddevcmd::CDlgSendCMD::kState); },
          [&] { return !dispatch->busy(); }},
         {{Han(128), FieldRefusal(fddevcmd::kFieldDispatchText, true, 256, 255)},
          {kThai, FieldRefusal(fddevcmd::kFieldDispatchText, false, 0, 0)},
          {QString(), empty},
          {Han(127) + QStringLiteral("a"), {}}}},
        {{"short message",
          [&] {
              auto d = std::make_unique<fddevcmd::CDlgSendSMS>();
              ASSERT_TRUE(d->Create(fddevcmd::CDlgSendSMS::IDD, nullptr));
              ASSERT_TRUE(d->AddDevice(fleetbase::VehicleId(1)));
              sms = d.get();
              wnd = std::move(d);
          },
          [&](const QString& t) {
              sms->SetDlgItemText(fddevcmd::CDlgSendSMS::IDC_TEXT, t);
              sms->OnOK();
          },
          [&] { return smses().size(); }, [&] { return smses().back().text; },
          [&] { return AnyRowSucceeded(sms->list(), fddevcmd::CDlgSendSMS::kState); }},
         {{Han(71), FieldRefusal(fddevcmd::kFieldShortMessage, true, 142, 140)},
          {kThai, refusedThaiSms},
          {QString(), empty},
          {Han(70), {}}}},
        {{"device short-message commands",
          [&] {
              auto d = std::make_unique<fddevcmd::CDlgDevSendMessage>();
              ASSERT_TRUE(d->Create(fddevcmd::CDlgDevSendMessage::IDD, nullptr));
              devSms = d.get();
              wnd = std::move(d);
          },
          [&](const QString& user) {  // the login's user is the free text of a restart command
              devSms->SetMessageType(0);
              devSms->SetDevUser(fleetbase::VehicleId(1), user, QStringLiteral("1111"));
              devSms->AddDevices(fddevcmd::CmdTarget::Vehicle(fleetbase::VehicleId(1)));
              devSms->SetDlgItemText(1000, QStringLiteral("5"));
              devSms->SetDlgItemText(1001, QStringLiteral("10"));
              devSms->OnOK();
              devSms->OnCancel();
          },
          [&] { return smses().size(); },
          [&] {
              const std::string t = smses().back().text;  // "*user,1111,..."
              return t.substr(1, t.find(',') - 1);
          },
          [] { return false; }},
         {{kThai, refusedThaiSms}, {Han(20), {}}}},
    };
    for (const Row& r : windows) {
        SCOPED_TRACE(r.w.name);
        ASSERT_NO_FATAL_FAILURE(r.w.open());
        size_t expected = r.w.arrived();
        for (const Case& c : r.cases) {
            SCOPED_TRACE(c.text.left(8).toStdString() + "... (" + std::to_string(c.text.size()) + " characters)");
            tips.clear();
            r.w.send(c.text);
            if (!c.refusal.isEmpty()) {
                ASSERT_EQ(tips.size(), 1u);
                EXPECT_EQ(tips[0], c.refusal);
                EXPECT_FALSE(r.w.showsDelivered());
                continue;
            }
            EXPECT_TRUE(tips.empty()) << (tips.empty() ? std::string() : tips[0].toStdString());
            ++expected;
            ASSERT_TRUE(uitest::RunUntil([&] { return r.w.arrived() >= expected && r.w.idle(); }, 10000));
            EXPECT_EQ(r.w.lastArrived(), r.w.name == std::string("command window, UTF-8 server")
                                             ? c.text.toStdString()
                                             : port::WideToAnsi(c.text.toStdWString()));
        }
        // a last plain text goes, and nothing the window refused went before it
        tips.clear();
        r.w.send(QStringLiteral("ok"));
        ++expected;
        ASSERT_TRUE(uitest::RunUntil([&] { return r.w.arrived() >= expected; }, 10000));
        EXPECT_EQ(r.w.arrived(), expected);
        EXPECT_EQ(r.w.lastArrived(), "ok");
        wnd->DestroyWindow();
        wnd.reset();
    }
}

// A text the platform client does not take (no login) gets no reply: the row of every
// device it was for says "Failed" at once, and a transparent send does not wait.
TEST_F(TextWindows, ATextThePlatformClientRefusesIsFailedInItsRow) {
    PLATLINK_LogoutDirSvr();
    for (int kind : {1, 4096}) {
        SCOPED_TRACE(kind);
        auto d = std::make_unique<fddevcmd::CDlgCmdSend>();
        ASSERT_TRUE(d->Create(fddevcmd::CDlgCmdSend::IDD, nullptr));
        d->SetSendType(kind);
        ASSERT_TRUE(d->AddDevice(fleetbase::DeviceId(10), false));
        tips.clear();
        d->SetDlgItemText(fddevcmd::CDlgCmdSend::IDC_TEXT, QStringLiteral("hello"));
        d->OnOK();
        EXPECT_TRUE(tips.empty());
        EXPECT_EQ(d->list().GetItemText(0, fddevcmd::CDlgCmdSend::kAnswer), Text(69515));
        EXPECT_TRUE(d->GetDlgItem(IDOK)->IsWindowEnabled());  // nothing to wait for
        d->DestroyWindow();
    }
}

// A text's answer that comes after the window was closed and opened again for new work
// belongs to no row there: the rows show only what was sent since.
TEST_F(TextWindows, AnAnswerAfterTheWindowClosedLandsOnNoNewRow) {
    auto d = std::make_unique<fddevcmd::CDlgCmdSend>();
    ASSERT_TRUE(d->Create(fddevcmd::CDlgCmdSend::IDD, nullptr));
    d->SetSendType(1);
    ASSERT_TRUE(d->AddDevice(fleetbase::DeviceId(10), false));
    const size_t before = fleetsim::TextCommands(sim->mgr(), "D100").size();
    fleetsim::SetDeviceCommandAnswer("D100", 0, 1500);
    d->Send(QStringLiteral("before closing"), true);
    ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::TextCommands(sim->mgr(), "D100").size() > before; }, 10000));
    d->OnCancel();
    ASSERT_TRUE(d->AddDevice(fleetbase::DeviceId(10), false));
    ASSERT_TRUE(uitest::RunUntil([&] { return platlink::CIMngCmdMgr::Instance().PendingCount() == 0; }, 10000));
    uitest::RunPosted();
    EXPECT_EQ(d->list().GetItemText(0, fddevcmd::CDlgCmdSend::kAnswer), QString());
    d->DestroyWindow();
    fleetsim::ClearDeviceCommandAnswers();
}

// Two texts to one device in flight at once, answered in the other order: each row
// shows the answer of the last send, and an earlier send's answer only adds its line.
TEST_F(TextWindows, TwoSendsInFlightEachKeepTheirOwnAnswer) {
    struct Flight {
        const char* what;
        int firstResult, secondResult;  // the device's answers: the first comes late
    };
    const Flight flights[] = {{"first fails late, second succeeds", 5, 0}, {"first succeeds late, second fails", 0, 5}};
    for (const Flight& f : flights) {
        SCOPED_TRACE(f.what);
        auto d = std::make_unique<fddevcmd::CDlgCmdSend>();
        ASSERT_TRUE(d->Create(fddevcmd::CDlgCmdSend::IDD, nullptr));
        d->SetSendType(1);
        ASSERT_TRUE(d->AddDevice(fleetbase::DeviceId(10), false));
        auto answer = [&] { return d->list().GetItemText(0, fddevcmd::CDlgCmdSend::kAnswer); };
        // The device's answer is chosen by the text it answers, on the simulator's own
        // thread as the command comes in: a switch turned from here once the first was
        // listed could still reach it before it was answered (the simulator lists a
        // command first), and the first would then be answered at once, as the second.
        sim->SetDatagramHook([first = f.firstResult, second = f.secondResult](const uint8_t* data, size_t n, const auto&) {
            constexpr size_t kText = fleetsim::kHead + 32;  // the device's number, then the text
            if (n > kText && data[5] == 2) {
                const std::string text = fleetsim::Text(data + kText, n - kText);
                if (text == "first") fleetsim::SetDeviceCommandAnswer("D100", first, 2500);
                if (text == "second") fleetsim::SetDeviceCommandAnswer("D100", second, 0);
            }
            return false;  // answered by the simulator as the switch now says
        });
        const size_t before = fleetsim::TextCommands(sim->mgr(), "D100").size();
        d->Send(QStringLiteral("first"), true);
        ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::TextCommands(sim->mgr(), "D100").size() > before; }, 10000));
        d->Send(QStringLiteral("second"), true);
        const QString second = Text(f.secondResult == 0 ? 69514 : 69515);
        ASSERT_TRUE(uitest::RunUntil([&] { return answer() == second; }, 10000));
        // the first send's late answer: its own log line when it failed, never the row
        const QString firstFailed = QStringLiteral("Van 1:(first)") + Text(39717);
        if (f.firstResult != 0) {
            ASSERT_TRUE(uitest::RunUntil(
                [&] { return d->GetDlgItemText(fddevcmd::CDlgCmdSend::IDC_LOG).contains(firstFailed); }, 10000));
        } else {
            // a success adds no line: wait until the device's late answer has gone out and been taken
            ASSERT_TRUE(uitest::RunUntil([&] { return platlink::CIMngCmdMgr::Instance().PendingCount() == 0; }, 10000));
            uitest::RunPosted();
        }
        EXPECT_EQ(answer(), second);
        EXPECT_EQ(d->GetDlgItemText(fddevcmd::CDlgCmdSend::IDC_LOG).contains(QStringLiteral("Van 1:(second)") + Text(39717)),
                  f.secondResult != 0);
        d->DestroyWindow();
        sim->SetDatagramHook(nullptr);
        fleetsim::ClearDeviceCommandAnswers();
    }
}

}  // namespace
