// The command windows against the simulator: every device's answer to a text, the
// transparent send's pending state, dispatch replies per vehicle, the rename and
// status commands over the user-transparent channel, short messages and the control
// confirmation.
#include <QtCore/QString>
#include <QtWidgets/QLabel>

#include "client/devcmd/devcmd_ui.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/dlg_dev_rename.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devcmd/dlg_send_ctrl_set.h"
#include "client/devcmd/dlg_send_sms.h"
#include "devcmd_fixture.h"
#include "port/codepage.h"

namespace {

using namespace portui;
using devcmdtest::DevCmdTest;
using fddevcmd::CDlgCmdSend;

// Owns one command window per test. A test calls Make itself, because the send type has to be
// chosen before the devices are listed.
class CommandWindow : public DevCmdTest {
protected:
    // Devices 10, 20 and 30 become rows 0, 1 and 2. They are Van 1 to Van 3, which the simulator
    // knows as D100, D200 and D300. Assigning dlg frees an older object, so a test that calls this
    // twice destroys the first window beforehand.
    void Make(int kind) {
        dlg = std::make_unique<CDlgCmdSend>();
        ASSERT_TRUE(dlg->Create(CDlgCmdSend::IDD, nullptr));
        dlg->SetSendType(kind);
        for (int id : {10, 20, 30}) ASSERT_TRUE(dlg->AddDevice(fleetbase::DeviceId(id), false));
    }
    // The window ends before the base fixture cleans up, so that it is not left alive over things
    // the base takes down. The pointer is null if a test never got as far as making a window.
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        DevCmdTest::TearDown();
    }
    bool Enabled(UINT id) { return uitest::Control(*dlg, id)->IsWindowEnabled() != 0; }
    std::unique_ptr<CDlgCmdSend> dlg;
};

TEST_F(CommandWindow, ATextShowsEveryDevicesAnswerAndTheButtonsStayUsable) {
    // The arguments are the device, its result code and a delay in milliseconds. Code 0 is shown
    // as accepted and another code as refused. The answers are set before the send that they
    // belong to.
    fleetsim::SetDeviceCommandAnswer("D200", 5, 0);     // refuses
    fleetsim::SetDeviceCommandAnswer("D300", 0, 1500);  // answers late
    Make(1);
    dlg->SetDlgItemText(CDlgCmdSend::IDC_TEXT, QStringLiteral("Return to depot"));
    dlg->OnOK();
    EXPECT_EQ(dlg->GetDlgItemText(CDlgCmdSend::IDC_TEXT), QString());  // the Send button empties the box
    auto answer = [&](int row) { return dlg->list().GetItemText(row, CDlgCmdSend::kAnswer); };
    // RunUntil keeps the event loop going until the condition holds or the time is up, and returns
    // whether it held. The answers arrive through that loop, so a plain sleep here would never see
    // them.
    ASSERT_TRUE(uitest::RunUntil([&] { return !answer(0).isEmpty() && !answer(1).isEmpty(); }, 10000));
    // This works because of the 1500 ms delay: the other two devices answer at once, so their rows
    // are filled well before the third. It shows that a slow device does not hold back the answers
    // of the others.
    EXPECT_TRUE(answer(2).isEmpty()) << "the late device has not answered yet";
    ASSERT_TRUE(uitest::RunUntil([&] { return !answer(2).isEmpty(); }, 10000));
    EXPECT_EQ(answer(0), Text(69514));
    EXPECT_EQ(answer(1), Text(69515));
    EXPECT_EQ(answer(2), Text(69514));
    // the log: the text sent, then one line for the refusing device only
    const QString log = dlg->GetDlgItemText(CDlgCmdSend::IDC_LOG);
    EXPECT_TRUE(log.contains(QStringLiteral("Return to depot")));
    EXPECT_TRUE(log.contains(QStringLiteral("Van 2:(Return to depot)") + Text(39717))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Van 1:")));
    EXPECT_FALSE(log.contains(QStringLiteral("Van 3:")));
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_TRUE(Enabled(IDCANCEL));
    const auto sent = fleetsim::TextCommands(sim->mgr());
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& t : sent) {
        EXPECT_EQ(t.command, 5);  // the server sends legacy texts
        EXPECT_EQ(t.text, "Return to depot");
    }
}

TEST_F(CommandWindow, InputErrorsAreToldAndSendNothing) {
    Make(1);
    // 256 characters are one more than the limit, and the tip has to name the limit, 255, and not
    // the length typed.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), Text(39714)},
        {QString(256, u'x'), Text(39716).replace(QStringLiteral("%d"), QStringLiteral("255"))}};
    for (const auto& [text, tip] : cases) {
        // Cleared for each case, so that the count of one below belongs to this send alone.
        tips.clear();
        dlg->Send(text, true);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], tip);
    }
    // The text is valid now, so the tip can only be about the empty device list.
    dlg->list().DeleteAllItems();
    tips.clear();
    dlg->Send(QStringLiteral("hello"), true);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(39715));
    // The condition never holds, so this simply runs the loop for 300 ms. A command sent by
    // mistake gets time to reach the simulator before the list is checked.
    uitest::RunUntil([] { return false; }, 300);
    EXPECT_TRUE(fleetsim::TextCommands(sim->mgr()).empty());
}

TEST_F(CommandWindow, ATextLongerThanItsCallCarriesIsRefusedWithItsSize) {
    struct Case {
        const char* what;
        int kind;         // 1 text, 4096 transparent data
        int utf8, level;  // the server's text options
        std::wstring text;
        size_t needed, limit;  // refused when needed > limit
    };
    // In UTF-8 these characters take three bytes each: 200 make 600 and 85 make exactly 255. The
    // legacy sizes are computed with WideToAnsi because they depend on the code page of the
    // machine. With two bytes a character they are 400 and 1200, still over the limits of 255, 256
    // and 1024.
    const std::wstring han200(200, L'中'), han85(85, L'中'), han600(600, L'中');
    const std::vector<Case> cases = {
        {"UTF-8 call, 600 bytes", 1, 1, 0, han200, 600, 255},
        {"UTF-8 call, exactly 255 bytes", 1, 1, 0, han85, 255, 255},
        {"legacy call", 1, 0, 0, han200, port::WideToAnsi(han200).size(), 255},
        {"long call in the system code page", 1, 1, 1, han600, port::WideToAnsi(han600).size(), 1024},
        {"transparent data", 4096, 0, 0, han200, port::WideToAnsi(han200).size(), 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The application info is shared by the whole process. It is read, changed in the two text
        // options and stored back before the window is made, so the other fields keep their
        // values.
        _tagGPSAppInfo info = COMMONAPP_GetAppInfo();
        info.cUtf8 = int8_t(c.utf8);
        info.cMapTextLevel = int8_t(c.level);
        COMMONAPP_SetAppInfo(info);
        // The window of the row before has to be destroyed while its object still exists, as Make
        // replaces the object. On the first row there is none.
        if (dlg) dlg->DestroyWindow();
        Make(c.kind);
        tips.clear();
        // The simulator's record grows over the rows, so a new command is recognised by the count
        // going up and not by the record being filled.
        const size_t before = fleetsim::TextCommands(sim->mgr(), "D100").size();
        dlg->Send(QString::fromStdWString(c.text), true);
        // The sizes in the row decide which outcome is expected. At 255 of 255 the text still
        // goes, since only a size above the limit is refused.
        if (c.needed > c.limit) {
            ASSERT_EQ(tips.size(), 1u);
            // The tip names both numbers, the bytes needed and the bytes allowed, so the operator
            // can tell how much to shorten.
            EXPECT_EQ(tips[0], fddevcmd::TxNumbers(fddevcmd::kTextTooLong, {(long long)c.needed, (long long)c.limit}));
            // nothing went: no record of it either
            EXPECT_EQ(dlg->GetDlgItemText(CDlgCmdSend::IDC_LOG), QString());
            continue;
        }
        EXPECT_TRUE(tips.empty());
        ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::TextCommands(sim->mgr(), "D100").size() > before; }, 10000));
        EXPECT_EQ(fleetsim::TextCommands(sim->mgr(), "D100").back().text, port::WideToUtf8(c.text));
    }
    // Puts default options back, or the last row's would stay in force for the tests that run
    // after this one in the same process.
    COMMONAPP_SetAppInfo(_tagGPSAppInfo{});
    // the refused texts never reached a device
    for (const auto& t : fleetsim::TextCommands(sim->mgr())) EXPECT_EQ(t.text, port::WideToUtf8(han85));
    EXPECT_TRUE(fleetsim::TransparentCommands(sim->mgr()).empty());
}

TEST_F(CommandWindow, TransparentDataGoesToTheFirstDeviceAndWaitsForItsReply) {
    // The delay of 800 ms keeps the reply away long enough for the pending state to be seen after
    // Send has returned.
    fleetsim::SetDeviceCommandAnswer("D100", 0, 800);
    Make(4096);
    dlg->Send(QStringLiteral("AT+PING"), true);
    EXPECT_TRUE(dlg->pending());
    EXPECT_FALSE(Enabled(IDOK));
    // Cancel is blocked along with Send, so the window cannot be closed from its buttons while a
    // reply is due.
    EXPECT_FALSE(Enabled(IDCANCEL));
    ASSERT_TRUE(uitest::RunUntil([&] { return !dlg->pending(); }, 10000));
    EXPECT_TRUE(Enabled(IDOK));
    const auto sent = fleetsim::TransparentCommands(sim->mgr());
    // Three devices are listed, yet one command goes out. The reply of that one device is what
    // ends the pending state.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, "D100");
    EXPECT_EQ(std::string(sent[0].data.begin(), sent[0].data.end()), "AT+PING");
}

TEST_F(CommandWindow, ATransparentSendThatWentNowhereLeavesTheButtonsUsable) {
    Make(4096);
    // only a device the fleet no longer knows is listed: no command goes, no reply comes
    dlg->list().DeleteAllItems();
    // The row is put in by hand because AddDevice works from the fleet. The item data holds the
    // device id, and 999 belongs to no device there.
    const int row = dlg->list().InsertItem(0, QStringLiteral("gone"));
    dlg->list().SetItemData(row, 999);
    dlg->Send(QStringLiteral("AT+PING"), true);
    // The pending state is ended by a reply. If it were entered with no command sent, no reply
    // would come and both buttons would stay disabled for good.
    EXPECT_FALSE(dlg->pending());
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_TRUE(Enabled(IDCANCEL));
    EXPECT_TRUE(fleetsim::TransparentCommands(sim->mgr()).empty());
}

TEST_F(CommandWindow, EnterSendsAtMostTwiceASecond) {
    Make(1);
    for (int i = 0; i < 3; ++i) {
        // A send empties the box, so the text is typed again each time. Otherwise the second and
        // third Enter could be turned down for an empty text and the test would prove nothing
        // about the pause.
        dlg->SetDlgItemText(CDlgCmdSend::IDC_TEXT, QStringLiteral("go"));
        uitest::PressKey(*uitest::Control(*dlg, CDlgCmdSend::IDC_TEXT), Qt::Key_Return);
        // Handles what the key press has posted before the next one comes. There is no waiting
        // here, so the three presses follow each other closely.
        uitest::RunPosted();
    }
    ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::TextCommands(sim->mgr()).size() >= 3; }, 5000));
    // The first wait ends as soon as three commands are in. Commands of a second send could still
    // be on their way, so the loop runs a little longer; two sends would make six.
    uitest::RunUntil([] { return false; }, 300);
    EXPECT_EQ(fleetsim::TextCommands(sim->mgr()).size(), 3u) << "one send to three devices";
}

// ---- dispatch ----

class Dispatch : public DevCmdTest {
protected:
    // The base set-up runs first, since the window needs the fleet and the language that it
    // prepares. Row 0 is vehicle 1 with device D100 and row 1 is vehicle 2 with device D200. The
    // point is given as longitude, then latitude.
    void SetUp() override {
        DevCmdTest::SetUp();
        dlg = std::make_unique<fddevcmd::CDlgSendCMD>();
        ASSERT_TRUE(dlg->Create(fddevcmd::CDlgSendCMD::IDD, nullptr));
        dlg->SetTargetPoint(113250000, 22130000);
        dlg->SetVehicles({{fleetbase::VehicleId(1), L"Van 1"}, {fleetbase::VehicleId(2), L"Van 2"}});
    }
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        DevCmdTest::TearDown();
    }
    // Reads the cell anew at each call, so it can be used in a wait condition.
    QString State(int row) { return dlg->list().GetItemText(row, fddevcmd::CDlgSendCMD::kState); }
    std::unique_ptr<fddevcmd::CDlgSendCMD> dlg;
};

TEST_F(Dispatch, EachVehicleGetsItsOwnIdAndItsOwnAnswer) {
    fleetsim::SetDeviceCommandAnswer("D200", 5, 0);
    // With false the window makes a new id for each vehicle; with true it uses the one given to
    // SetDispatchID for them all.
    dlg->SetUseDispatchID(false);
    EXPECT_EQ(dlg->Dispatch(QStringLiteral("Fire at the market")), 2);
    // Dispatch returns before the answers are in. The window stays busy until the last vehicle has
    // answered, whether it accepted or refused.
    EXPECT_TRUE(dlg->busy());
    ASSERT_TRUE(uitest::RunUntil([&] { return State(0) == Text(69514) && State(1) == Text(69515); }, 10000));
    EXPECT_FALSE(dlg->busy());
    const auto sent = fleetsim::DispatchCommands(sim->mgr());
    ASSERT_EQ(sent.size(), 2u);
    // Different ids let an answer be matched to its vehicle by the id alone.
    EXPECT_NE(sent[0].dispatchId, sent[1].dispatchId);
    for (const auto& d : sent) {
        EXPECT_EQ(d.dispatchId.size(), 32u);
        EXPECT_EQ(d.kind, 1);
        EXPECT_EQ(d.lng, 113250000);
        EXPECT_EQ(d.lat, 22130000);
        EXPECT_EQ(d.text, "Fire at the market");
    }
}

TEST_F(Dispatch, TargetsThatAllRefuseGiveTheWindowBack) {
    fleetsim::SetDeviceCommandAnswer("D100", 7, 0);
    fleetsim::SetDeviceCommandAnswer("D200", 7, 0);
    dlg->SetUseDispatchID(false);
    dlg->Dispatch(QStringLiteral("go"));
    // A refusal has to count as an answer. If only an acceptance ended the wait, a dispatch that
    // is refused everywhere would leave the window locked.
    ASSERT_TRUE(uitest::RunUntil([&] { return State(0) == Text(69515) && State(1) == Text(69515); }, 10000));
    EXPECT_FALSE(dlg->busy());
    EXPECT_TRUE(uitest::Control(*dlg, IDOK)->IsWindowEnabled());
    EXPECT_TRUE(dlg->list().IsWindowEnabled());
}

TEST_F(Dispatch, VehiclesSentUnderOneSharedIdEachGetTheirOwnOutcome) {
    fleetsim::SetDeviceCommandAnswer("D100", 0, 0);
    fleetsim::SetDeviceCommandAnswer("D200", 7, 0);
    dlg->SetUseDispatchID(true);
    // Both vehicles now carry the same id, so the id alone cannot tell whose answer has come. The
    // two rows get different outcomes only if an answer is matched to its vehicle too.
    dlg->SetDispatchID("ALARM-GUID-1");
    dlg->Dispatch(QStringLiteral("go"));
    // the window waits until every vehicle has its answer
    ASSERT_TRUE(uitest::RunUntil([&] { return !dlg->busy(); }, 10000));
    EXPECT_EQ(State(0), Text(69514));
    EXPECT_EQ(State(1), Text(69515));
    for (const auto& d : fleetsim::DispatchCommands(sim->mgr())) EXPECT_EQ(d.dispatchId, "ALARM-GUID-1");
}

TEST_F(Dispatch, AWindowWithNothingSentIsNotLeftWaiting) {
    // SetVehicles lists the vehicles ticked, as the tests above send without ticking anything, so
    // the ticks are taken off here.
    for (int row = 0; row < dlg->list().GetItemCount(); ++row) dlg->list().SetCheck(row, FALSE);
    EXPECT_EQ(dlg->Dispatch(QStringLiteral("go")), 0);
    // No answer will come for a dispatch that reached nobody, so nothing could end the busy state
    // later.
    EXPECT_FALSE(dlg->busy());
    EXPECT_TRUE(dlg->list().IsWindowEnabled());
}

// The launcher lists the chosen vehicles whose dispatch terminal is online; with none
// left the window opens saying so, and Send sends nothing.
TEST_F(Dispatch, NoChosenVehicleWithADispatchTerminalOnlineIsSaidAndNothingIsSent) {
    dlg->SetVehicles({});
    dlg->CenterWindow();
    // A Qt widget counts as visible only if its window is shown, so the window must be on screen
    // before isVisible() is asked.
    dlg->ShowWindow(SW_SHOW);
    EXPECT_EQ(dlg->list().GetItemCount(), 0);
    EXPECT_EQ(dlg->note(), Text(90006));
    CWnd* note = dlg->GetDlgItem(fddevcmd::CDlgSendCMD::IDC_NOTE);
    ASSERT_TRUE(note && note->widget());
    EXPECT_TRUE(note->widget()->isVisible());
    // the whole note shows, inside the window, clear of the buttons
    auto* label = qobject_cast<QLabel*>(note->widget());
    ASSERT_TRUE(label);
    // heightForWidth() is the height the wrapped text needs at the label's present width. If it
    // were more than the real height, the last lines would be cut off.
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    // geometry() is given in the coordinates of the parent, the window, so it can be compared with
    // the window's rect and with the other controls.
    EXPECT_TRUE(dlg->widget()->rect().contains(label->geometry()));
    for (UINT id : {UINT(IDOK), UINT(IDCANCEL), fddevcmd::CDlgSendCMD::IDC_TEXT})
        EXPECT_FALSE(label->geometry().intersects(dlg->GetDlgItem(id)->widget()->geometry())) << id;
    dlg->SetDlgItemText(fddevcmd::CDlgSendCMD::IDC_TEXT, QStringLiteral("go"));
    dlg->OnOK();  // Send
    uitest::RunPosted();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(90006));
    EXPECT_TRUE(fleetsim::DispatchCommands(sim->mgr()).empty());
    // The typed text is kept after a send that did not happen, so the operator need not write it
    // again.
    EXPECT_EQ(dlg->GetDlgItemText(fddevcmd::CDlgSendCMD::IDC_TEXT), QStringLiteral("go"));
    // vehicles listed next time: the note goes
    dlg->SetVehicles({{fleetbase::VehicleId(1), L"Van 1"}});
    EXPECT_EQ(dlg->note(), QString());
}

TEST_F(Dispatch, SendWithNoVehicleTickedSendsAndRecordsNothing) {
    // The vehicles stay listed and lose their ticks, so this leads to a different tip, 90007, from
    // the one for an empty list, 90006.
    for (int row = 0; row < dlg->list().GetItemCount(); ++row) dlg->list().SetCheck(row, FALSE);
    dlg->ShowWindow(SW_SHOW);
    dlg->SetDlgItemText(fddevcmd::CDlgSendCMD::IDC_TEXT, QStringLiteral("go"));
    dlg->OnOK();  // Send
    uitest::RunPosted();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(90007));
    EXPECT_TRUE(fleetsim::DispatchCommands(sim->mgr()).empty());
    // the text stays to be sent, and the record of texts sent holds nothing
    EXPECT_EQ(dlg->GetDlgItemText(fddevcmd::CDlgSendCMD::IDC_TEXT), QStringLiteral("go"));
    EXPECT_EQ(dlg->GetDlgItemText(fddevcmd::CDlgSendCMD::IDC_LOG), QString());
}

// ---- rename and status over the user-transparent channel ----

class Rename : public DevCmdTest {};

TEST_F(Rename, ARenameWithAShortReplyFailsCleanly) {
    // The result takes four bytes, so two cannot be read as one. The reply must count as a failure
    // and not as the 0 that its bytes might suggest.
    fleetsim::SetUserTransparentReply(std::vector<uint8_t>{0, 0});
    fddevcmd::CDlgDevReName dlg;
    dlg.SetVehicle(COMMONMGRVEHI_FindDvsDeviceByID(1));
    ASSERT_TRUE(dlg.Create(fddevcmd::CDlgDevReName::IDD, nullptr));
    dlg.SetDlgItemText(fddevcmd::CDlgDevReName::IDC_NAME, QStringLiteral("Bus"));
    dlg.OnOK();
    // The reply comes through the event loop, and the tip is the sign that the attempt is over.
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips.back(), Text(84802));
    // The name held by the client changes only after the server has confirmed it, so a failed
    // attempt leaves the old one.
    EXPECT_EQ(QString::fromStdWString(COMMONVEHICLE_GetDevStr(COMMONMGRVEHI_FindDvsDeviceByID(1), 1)),
              QStringLiteral("Van 1"));
    EXPECT_FALSE(dlg.channelOpen());
    const auto requests = fleetsim::RenameRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].vehicleId, 1);
    EXPECT_EQ(requests[0].name, "Bus");
    dlg.DestroyWindow();
}

// An attempt the server ends without an answer body (nothing to read a result from)
// ends in words too: the operator is never left waiting for ever.
TEST_F(Rename, ARenameEndedWithoutAnAnswerFailsInWords) {
    fleetsim::SetUserTransparentReply(std::vector<uint8_t>{});
    fddevcmd::CDlgDevReName dlg;
    dlg.SetVehicle(COMMONMGRVEHI_FindDvsDeviceByID(1));
    ASSERT_TRUE(dlg.Create(fddevcmd::CDlgDevReName::IDD, nullptr));
    dlg.SetDlgItemText(fddevcmd::CDlgDevReName::IDC_NAME, QStringLiteral("Bus"));
    dlg.OnOK();
    // No reply body arrives to be parsed here, so the tip has to come from the end of the attempt
    // itself.
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips.back(), Text(84802));
    EXPECT_FALSE(dlg.channelOpen());
    EXPECT_EQ(QString::fromStdWString(COMMONVEHICLE_GetDevStr(COMMONMGRVEHI_FindDvsDeviceByID(1), 1)),
              QStringLiteral("Van 1"));
    dlg.DestroyWindow();
}

TEST_F(Rename, ADoneRenameChangesTheNameAndALateReplyReachesNoEndedDialog) {
    {
        // The inner block ends the life of the dialog object, and not just its window, before the
        // late reply can arrive.
        fddevcmd::CDlgDevReName dlg;
        dlg.SetVehicle(COMMONMGRVEHI_FindDvsDeviceByID(2));
        ASSERT_TRUE(dlg.Create(fddevcmd::CDlgDevReName::IDD, nullptr));
        dlg.SetDlgItemText(fddevcmd::CDlgDevReName::IDC_NAME, QStringLiteral("Truck"));
        dlg.OnOK();
        ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
        EXPECT_EQ(tips.back(), Text(84801));
        EXPECT_EQ(QString::fromStdWString(COMMONVEHICLE_GetDevStr(COMMONMGRVEHI_FindDvsDeviceByID(2), 1)),
                  QStringLiteral("Truck"));
        // a second attempt whose reply only comes after the dialog is gone
        dlg.SetDlgItemText(fddevcmd::CDlgDevReName::IDC_NAME, QStringLiteral("Lorry"));
        dlg.OnOK();
        // The event loop does not run between OK and this call, so the reply is still outstanding
        // when the window goes.
        dlg.DestroyWindow();
    }
    // Drops the tip of the first rename. After that the loop runs for a second, and a tip now
    // would mean that the reply had reached the ended dialog.
    tips.clear();
    uitest::RunUntil([] { return false; }, 1000);
    EXPECT_TRUE(tips.empty());
}

// A vehicle whose name is longer than a rename carries (named elsewhere): the box shows
// it whole, and OK on it, or on it shortened but still too long, is refused in words,
// never sent cut to its first characters as a new name.
TEST_F(Rename, ANameLongerThanARenameCarriesIsRefusedNotSentCut) {
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(1);
    ASSERT_NE(COMMONVEHICLE_GetDeviceInfo(vehicle), nullptr);
    // The whole record is copied and put back, so that the name is the one thing that changes.
    _tagGPSDevInfo copy = *COMMONVEHICLE_GetDeviceInfo(vehicle);
    const std::string longName = "Refrigerated van number 7";  // 25 characters
    // Which field holds the name depends on the server version: szIDNO for V7 and szName for the
    // others.
    char* field = COMMONSVRVER_IsSvrVerV7() ? copy.szIDNO : copy.szName;
    // Clearing the field first removes the old name and leaves zeros behind the 25 characters,
    // which end the new one.
    std::memset(field, 0, 32);
    std::memcpy(field, longName.data(), longName.size());
    // Emptied so that no other name is stored beside the one just written. The check below
    // confirms that the client now shows the long name.
    std::memset(copy.szNameEx, 0, sizeof copy.szNameEx);
    COMMONVEHICLE_SetDevInfo(vehicle, &copy);
    ASSERT_EQ(QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)), QString::fromStdString(longName));

    fddevcmd::CDlgDevReName dlg;
    dlg.SetVehicle(vehicle);
    ASSERT_TRUE(dlg.Create(fddevcmd::CDlgDevReName::IDD, nullptr));
    EXPECT_EQ(dlg.GetDlgItemText(fddevcmd::CDlgDevReName::IDC_NAME), QString::fromStdString(longName));
    // An unchanged name gets the tip of a completed rename although no request goes out. The
    // second entry has 23 characters, still over the 20 that a rename carries, and its tip names
    // that limit.
    const std::pair<QString, QString> cases[] = {
        {QString::fromStdString(longName), Text(84801)},  // unchanged
        {QStringLiteral("Refrigerated van number"), fddevcmd::TxNumber(39716, 20)},
    };
    for (const auto& [entry, tip] : cases) {
        SCOPED_TRACE(entry.toStdString());
        tips.clear();
        dlg.SetDlgItemText(fddevcmd::CDlgDevReName::IDC_NAME, entry);
        dlg.OnOK();
        // Gives a request sent by mistake the time to show, both in the open channel and in the
        // simulator's list.
        uitest::RunUntil([] { return false; }, 200);
        ASSERT_FALSE(tips.empty());
        EXPECT_EQ(tips.back(), tip);
        EXPECT_FALSE(dlg.channelOpen());
    }
    EXPECT_TRUE(fleetsim::RenameRequests().empty()) << "a cut name was sent";
    EXPECT_EQ(QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)), QString::fromStdString(longName));
    dlg.DestroyWindow();
}

TEST_F(Rename, AnAnswerOfAnotherAttemptIsNotTakenForTheRunningOne) {
    fddevcmd::CDlgDevReName dlg;
    dlg.SetVehicle(COMMONMGRVEHI_FindDvsDeviceByID(1));
    ASSERT_TRUE(dlg.Create(fddevcmd::CDlgDevReName::IDD, nullptr));
    dlg.SetDlgItemText(fddevcmd::CDlgDevReName::IDC_NAME, QStringLiteral("Bus"));
    dlg.OnOK();
    // The loop has not run since OK, so the real answer cannot have been handled yet and the
    // channel must still be open.
    ASSERT_TRUE(dlg.channelOpen());
    // the answer of an earlier attempt (its channel closed by this one), already on
    // its way to the window
    dlg.SendMessage(fddevcmd::CDlgDevReName::WM_RENAME_REPLY, 0, portui::LPARAM(0x7FFFFFF0));
    EXPECT_TRUE(dlg.channelOpen());
    EXPECT_TRUE(tips.empty());
    EXPECT_EQ(QString::fromStdWString(COMMONVEHICLE_GetDevStr(COMMONMGRVEHI_FindDvsDeviceByID(1), 1)),
              QStringLiteral("Van 1"));
    // the running attempt's own answer still counts
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips.back(), Text(84801));
    EXPECT_EQ(QString::fromStdWString(COMMONVEHICLE_GetDevStr(COMMONMGRVEHI_FindDvsDeviceByID(1), 1)),
              QStringLiteral("Bus"));
    dlg.DestroyWindow();
}

TEST_F(Rename, InputChecksComeBeforeAnyRequest) {
    fddevcmd::CDlgDevReName dlg;
    dlg.SetVehicle(COMMONMGRVEHI_FindDvsDeviceByID(1));
    ASSERT_TRUE(dlg.Create(fddevcmd::CDlgDevReName::IDD, nullptr));
    // The three entries are told apart by their tips: the present name, an empty one, and V2. The
    // present name counts as done, with nothing to ask the server.
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("Van 1"), 84801}, {QString(), 84804}, {QStringLiteral("V2"), 84803}};
    for (const auto& [name, tip] : cases) {
        tips.clear();
        dlg.SetDlgItemText(fddevcmd::CDlgDevReName::IDC_NAME, name);
        dlg.OnOK();
        // The loop does not run after OK, so the tip must already be there. This proves that the
        // entry was judged locally and not by a reply.
        ASSERT_EQ(tips.size(), 1u) << name.toStdString();
        EXPECT_EQ(tips[0], Text(tip));
    }
    EXPECT_FALSE(dlg.channelOpen());
    dlg.DestroyWindow();
    EXPECT_TRUE(fleetsim::RenameRequests().empty());
}

TEST_F(Rename, TheStatusCommandReportsItsOutcome) {
    // The scripted function gets the modal dialog once it is open. An empty one leaves the dialog
    // alone, so it stays until the status answer closes it, and the IDOK below is its own result.
    uitest::ScriptNextModal([](CDialog&) {});  // the progress dialog waits for its answer
    EXPECT_EQ(fddevcmd::ShowDoDevStatus(nullptr, fleetbase::DeviceId(57), 1), IDOK);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(24007));
    const auto status = fleetsim::StatusRequests();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].status, 1);
    EXPECT_EQ(status[0].deviceId, 57);
}

// ---- short messages and control ----

class ShortMessages : public DevCmdTest {
protected:
    // The last value is the SIM number. Vehicle 2 has none, which is the case the test below is
    // about.
    std::vector<devcmdtest::VehicleSpec> Fleet() const override {
        return {{1, "V1", "Van 1", "D100", "13800000001"}, {2, "V2", "Van 2", "D200", ""}};
    }
};

TEST_F(ShortMessages, OnlyVehiclesWithASimNumberAreSentTo) {
    fddevcmd::CDlgSendSMS dlg;
    ASSERT_TRUE(dlg.Create(fddevcmd::CDlgSendSMS::IDD, nullptr));
    EXPECT_TRUE(dlg.AddDevice(fleetbase::VehicleId(1)));
    // A vehicle without a SIM number can still be listed. It is passed over when the message is
    // sent, and its row then says why.
    EXPECT_TRUE(dlg.AddDevice(fleetbase::VehicleId(2)));
    EXPECT_FALSE(dlg.AddDevice(fleetbase::VehicleId(2)));  // listed once
    dlg.SetDlgItemText(fddevcmd::CDlgSendSMS::IDC_TEXT, QStringLiteral("Call the office"));
    dlg.SendAll(0);
    // the platform took it; no row claims the device's modem sent it, and the vehicle
    // without a SIM number says so
    EXPECT_EQ(dlg.list().GetItemText(0, fddevcmd::CDlgSendSMS::kState), Text(61033));
    EXPECT_EQ(dlg.list().GetItemText(1, fddevcmd::CDlgSendSMS::kState), Text(61010));
    EXPECT_TRUE(dlg.GetDlgItemText(fddevcmd::CDlgSendSMS::IDC_LOG).contains(QStringLiteral("Call the office")));
    ASSERT_TRUE(uitest::RunUntil([&] { return !fleetsim::SmsCommands(sim->mgr()).empty(); }, 5000));
    const auto sent = fleetsim::SmsCommands(sim->mgr());
    // Two rows are listed but one command goes out, for the vehicle that has a number.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, "D100");
    EXPECT_EQ(sent[0].command, 3);
    EXPECT_EQ(sent[0].phone, "13800000001");
    EXPECT_EQ(sent[0].text, "Call the office");
    dlg.DestroyWindow();
}

class Control : public DevCmdTest {};

TEST_F(Control, AConfirmedCommandCarriesThePasswordDigestOnly) {
    // The script has to be set before the call that opens the dialog, because that call does not
    // return until the dialog has ended.
    uitest::ScriptNextModal([](CDialog& d) {
        d.SetDlgItemText(fddevcmd::CDlgSendCtrlSet::IDC_PASSWORD, QStringLiteral("admin"));
        d.OnOK();
    });
    // The first number sits in the low 16 bits and the second starts at bit 16, so 14 and 1 give
    // 14 + 65536 = 65550. The -1 leaves no trace in the code.
    const uint32_t code = fddevcmd::PackControlCode(14, 1, -1);
    EXPECT_EQ(code, 14u | 1u << 16);
    EXPECT_TRUE(fddevcmd::ConfirmAndSendControl(nullptr, fleetbase::VehicleId(1), fleetbase::DeviceIdno("D100"), code));
    ASSERT_TRUE(uitest::RunUntil([&] { return !fleetsim::ControlCommands(sim->mgr()).empty(); }, 5000));
    const auto sent = fleetsim::ControlCommands(sim->mgr());
    EXPECT_EQ(sent[0].device, "D100");
    EXPECT_EQ(sent[0].code, code);
    // The digest is sent as upper-case hex, and the comparison minds the case. The password itself
    // must not appear in the command.
    EXPECT_EQ(sent[0].passwordDigest, "218F60A4646382DF68F2993D74C3FB8C");  // MD5 of "admin"
}

TEST_F(Control, AnEmptyPasswordKeepsTheDialogOpen) {
    fddevcmd::CDlgSendCtrlSet dlg;
    dlg.m_vehicleId = fleetbase::VehicleId(1);
    dlg.SetControl(14, 1);
    QString title;
    uitest::ScriptNextModal([&](CDialog& d) {
        // The title is read inside the script because the window no longer exists once DoModal has
        // returned.
        title = d.GetWindowText();
        uitest::PressKey(*uitest::Control(d, fddevcmd::CDlgSendCtrlSet::IDC_PASSWORD), Qt::Key_Return);
        // Ends the dialog with a result of its own. Had Enter already closed it, DoModal would not
        // return this IDCANCEL.
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // Enter with an empty password did not end it
    EXPECT_EQ(title, Text(64108) + QStringLiteral(" 2-Van 1"));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(39733));
    // An attempt that was called off leaves no password behind for the caller to use.
    EXPECT_TRUE(dlg.GetPassword().isEmpty());
}

class PlatlinkEnv : public ::testing::Environment {
public:
    // Runs once after the last test of the program and not after each one, so the tests share the
    // initialised platform link.
    void TearDown() override { PLATLINK_UnInitialize(); }
};
// The initialiser runs before main, so the environment is registered in time for the tests.
// GoogleTest takes ownership of the object and deletes it, so nothing here may do so.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PlatlinkEnv);

}  // namespace
