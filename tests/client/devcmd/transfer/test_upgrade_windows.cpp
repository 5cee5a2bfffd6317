// The upgrade notice, the firmware upgrade and files sent to devices, against the
// simulator.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/devcmd/devcmd_text.h"
#include "client/devcmd/devcmd_ui.h"
#include "client/devcmd/transfer/dlg_dev_upgrade.h"
#include "client/devcmd/transfer/dlg_equipment_promote.h"
#include "client/devcmd/transfer/dlg_send_file_to_dev.h"
#include "client/devcmd/transfer/transfer_ui.h"
#include "client/devcmd/transfer/transfer_rules.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/devcmd/transfer/upgrade_account.h"
#include "fleetbase/settings/secret_store.h"
#include "port/codepage.h"
#include "transfer_fixture.h"

namespace {

using namespace fdtransfer;
using transfertest::TransferTest;

// The row of a device in a window's target list, -1 when it has none.
int RowOfDevice(portui::CListCtrl& list, int deviceId) {
    // Rows are found by the device id kept as item data, since removing a row shifts the numbers
    // of those below it. A caller that goes on to read a cell must rule out -1 first.
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (int(list.GetItemData(row)) == deviceId) return row;
    return -1;
}

// What a window with a device pass does to its list (as the operator's commands do).
void RemoveRowOf(portui::CWnd& dlg, portui::CListCtrl& list, int deviceId) {
    // The device must be in the list, otherwise the selection is asked for row -1. The removal
    // goes through the window's command handler rather than the list, so the window can adjust a
    // running pass.
    list.SetSelected(RowOfDevice(list, deviceId));
    dlg.SendMessage(portui::WM_COMMAND, fddevcmd::kCmdRemoveSelected, 0);
    // An ASSERT in a helper ends the helper alone; the calling test runs on with the failure
    // recorded.
    ASSERT_EQ(RowOfDevice(list, deviceId), -1);
}

// Device messages of every transfer token there may have been, finished, as a
// transfer stopped before would post them late.
void PostLateFinishes(portui::CWnd& dlg) {
    // The tests can't see which tokens the window has given out, so the whole range from 1 to 1999
    // is tried. A window that accepted the token of an ended transfer would mark a row here.
    for (portui::WPARAM token = 1; token < 2000; ++token)
        dlg.PostMessage(WM_DEVICE_MSG, token, CTransferRelay::Pack(kMsgFinished, 0));
    // Posted messages wait in the queue until it is run. Without this the checks that follow would
    // look at the rows before a late finish had reached the window.
    uitest::RunPosted();
}

// The changes of a target list while its pass runs.
enum class ListChange { RemoveServed, RemoveWaiting, Add, CloseAndReopen };
// One table serves both the firmware and the send-file windows. The tests make the change while
// device 10, the first listed, is being served; the waiting row that goes and the row that comes
// are both device 30.
struct ListChangeCase {
    const char* what;
    ListChange change;
    // The order counts: the pass serves the rows from the top, so the first id is the one in
    // transfer when the change is made.
    std::vector<int> listed;   // device ids listed before the pass
    std::vector<int> done;     // devices that end done (row marked, transfer recorded)
    // For a row added to a running pass this is the added device, as a pass keeps to the rows it
    // started with. For a window shown anew it is the row listed after the reset.
    std::vector<int> untouched;  // devices listed at the end that got no transfer
};
const std::vector<ListChangeCase>& ListChangeCases() {
    // A static local is built on the first call and lives until the program ends, so the returned
    // reference stays valid for every caller.
    static const std::vector<ListChangeCase> cases = {
        {"the row being served removed", ListChange::RemoveServed, {10, 20, 30}, {20, 30}, {}},
        {"a waiting row removed", ListChange::RemoveWaiting, {10, 20, 30}, {10, 20}, {}},
        {"a row added", ListChange::Add, {10, 20}, {10, 20}, {30}},
        {"closed and shown anew", ListChange::CloseAndReopen, {10, 20}, {}, {10}},
    };
    return cases;
}
// Any id other than 10 and 20 gives D300, so a fourth device in the cases needs a branch of its
// own.
const char* IdnoOf(int deviceId) { return deviceId == 10 ? "D100" : deviceId == 20 ? "D200" : "D300"; }

// ---- upgrade notice ----

class UpgradeNotice : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        for (int v : {1, 2, 3}) COMMONDEV_SetProtocol(Device(v), 6);  // devices that take upgrade notices
        SetAppInfo(1, 1);  // the long text call, a file server of its own
        windows = std::make_unique<CTransferWindows>(nullptr);
        // The result tells whether the window was visible already. On the first show it was not,
        // hence false.
        EXPECT_FALSE(windows->ShowDevUpgrade());
        dlg = windows->devUpgrade();
        ASSERT_NE(dlg, nullptr);
        // The chooser reads path at the moment of the browse, not now. A test picks another file
        // by changing path before it calls OnBrowse.
        dlg->SetFileChooser([this](const QString&) { return QString::fromStdString(path); });
    }
    void TearDown() override {
        // The windows go before the base fixture is torn down. dlg points into them and must not
        // be used after this.
        windows.reset();
        // The app info is global to the process. It is put back to defaults so that the next test
        // doesn't inherit this file server and text call.
        COMMONAPP_SetAppInfo(_tagGPSAppInfo{});
        TransferTest::TearDown();
    }
    static void SetAppInfo(int utf8, int textLevel) {
        _tagGPSAppInfo info = COMMONAPP_GetAppInfo();
        info.cUtf8 = int8_t(utf8);
        info.cMapTextLevel = int8_t(textLevel);
        info.nWebPort = 6603;
        std::strcpy(info.szFileSvrIP, "10.0.0.9");
        COMMONAPP_SetAppInfo(info);
    }
    // Chooses the file and waits for its upload; true when it was uploaded.
    bool Publish(const std::string& name) {
        // A device has to be listed before this is called. With an empty list the window lists the
        // file without uploading it, and the result is false.
        path = WriteFile(name, fleetsim::MakeTestFirmware("fw"));
        dlg->OnBrowse();
        // The row is looked up before its text is read, so a file that was not listed gives false
        // and no cell of row -1 is read.
        return Until([this] { return dlg->files().GetItemCount() > 0 && !dlg->Uploading(); }) && RowOf(name) >= 0 &&
               dlg->files().GetItemText(RowOf(name), 2) == Text(40056);
    }
    // The file list keeps its own order: the row of a file by its name.
    int RowOf(const std::string& name) {
        // A file published last need not stand last, so a test with several files has to go by
        // name here and not by the row count.
        for (int i = 0; i < dlg->files().GetItemCount(); ++i)
            if (dlg->files().GetItemText(i, 0) == QString::fromStdString(name)) return i;
        return -1;
    }
    void Notify() {
        // Picks the last row, which is the wanted file as long as one file is listed. A test with
        // more files selects by name and starts the pass itself.
        dlg->files().SetSelected(dlg->files().GetItemCount() - 1);
        dlg->OnFileListClick();
        dlg->NotifyNextDevice();
        // Both conditions are needed: the pass has ended and its closing tip was given. A test
        // that may have had this tip before clears tips first, or the old one would count.
        ASSERT_TRUE(Until([this] { return !dlg->Notifying() && TipShown(40056); }, 30000));
    }
    QString State(int row) { return dlg->devices().GetItemText(row, 1); }
    // What the file chooser returns on the next browse.
    std::string path;
    std::unique_ptr<CTransferWindows> windows;
    // Borrowed from windows, which owns the window; valid until windows is reset.
    CDlgDevUpgrade* dlg = nullptr;
};

// One pass with three outcomes: D100 accepts, D200 refuses and D300 is offline. The account is
// stored first because the notice to D100 has to carry it.
TEST_F(UpgradeNotice, EachDeviceGetsTheNoticeAndItsRowItsOwnState) {
    ASSERT_TRUE(StoreUpgradeAccount("fetcher", "S3cret-Pw!"));
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    ASSERT_EQ(dlg->devices().GetItemCount(), 3);
    EXPECT_EQ(dlg->devices().GetItemText(0, 0), QStringLiteral("Van 1(D100)"));
    // An answer other than 0 is a refusal. Row 1 must end with 40057 while the rows beside it keep
    // their own texts.
    fleetsim::SetDeviceCommandAnswer("D200", 5, 0);      // refuses
    ASSERT_TRUE(Publish("ABC_V1.2.3_20130101.bin"));
    // This has to come after AddDevices, which leaves offline devices out. Listed while online,
    // D300 keeps its row, gets the offline text and is sent no command.
    COMMONDEV_SetOnline(Device(3), 0);                  // went offline after it was listed
    ::setenv("FLEETDESK_DEBUG_TRACE", "1", 1);
    // The capture covers the pass alone, so the trace searched below is what Notify wrote with
    // tracing switched on.
    testing::internal::CaptureStderr();
    Notify();
    const std::string traced = testing::internal::GetCapturedStderr();
    ::unsetenv("FLEETDESK_DEBUG_TRACE");
    EXPECT_EQ(State(0), Text(40056));
    EXPECT_EQ(State(1), Text(40057));
    EXPECT_EQ(State(2), Text(10544));

    const auto sent = fleetsim::TextCommands(sim->mgr(), "D100");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 68);
    const auto notice = ParseUpgradeNoticeXml(sent[0].text);
    ASSERT_TRUE(notice) << sent[0].text;
    EXPECT_EQ(notice->fileName, "ABC_V1.2.3_20130101.bin");
    // The version is the part of the file name between the first two underscores:
    // ABC_V1.2.3_20130101.bin gives V1.2.3.
    EXPECT_EQ(notice->version, "V1.2.3");
    EXPECT_EQ(notice->url, "http://10.0.0.9:6603/devfile/ABC_V1.2.3_20130101.bin");
    EXPECT_EQ(notice->ip, "10.0.0.9");
    EXPECT_EQ(notice->port, 6603);
    EXPECT_EQ(notice->userName, "fetcher");
    EXPECT_EQ(notice->password, "S3cret-Pw!");
    EXPECT_TRUE(fleetsim::TextCommands(sim->mgr(), "D300").empty());
    // the password went to the device only: not traced, not in any file of the data folder
    EXPECT_NE(traced.find("ABC_V1.2.3_20130101.bin"), std::string::npos) << traced;
    // The check before this one matters too: the trace must name the file, otherwise an empty
    // trace would pass for one that leaves the password out.
    EXPECT_EQ(traced.find("S3cret-Pw!"), std::string::npos);
    // The account was stored at the start of the test, so its saved form is searched as well if it
    // lies under this folder. The walk goes into subfolders and reads bytes as they are.
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_.path())) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str().find("S3cret-Pw!"), std::string::npos) << e.path();
    }
}

TEST_F(UpgradeNotice, MarkupInTheFileNameStaysText) {
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    // The name holds <, & and a quote, which have a meaning in XML. Linux file systems accept such
    // a name, Windows ones do not.
    ASSERT_TRUE(Publish("fw<&\"_V2.0_x.bin"));
    Notify();
    EXPECT_EQ(State(0), Text(40056));
    const auto sent = fleetsim::TextCommands(sim->mgr(), "D100");
    ASSERT_EQ(sent.size(), 1u);
    // Reading the notice back must give the very name that went in. Without escaping, the < would
    // open a tag and the notice would not parse.
    const auto notice = ParseUpgradeNoticeXml(sent[0].text);
    ASSERT_TRUE(notice) << sent[0].text;
    EXPECT_EQ(notice->fileName, "fw<&\"_V2.0_x.bin");
    EXPECT_EQ(notice->version, "V2.0");
}

// The wait is 300 and both answers take 500. D100 is told at 0 and given up at 300, when D200 is
// told. D100's "done" comes at about 500, inside D200's wait up to 600; D200's own answer comes at
// about 800, too late. A window that took any answer for the device it waits for would mark D200
// done.
TEST_F(UpgradeNotice, ALateReplyOnlyConcernsTheDeviceItAnswers) {
    dlg->SetReplyTimeoutForTesting(300);
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)));
    // D100 answers "done" after its wait ended, while D200 is waiting; D200 refuses late
    fleetsim::SetDeviceCommandAnswer("D100", 0, 500);
    fleetsim::SetDeviceCommandAnswer("D200", 7, 500);
    ASSERT_TRUE(Publish("ABC_V1_x.bin"));
    Notify();
    EXPECT_EQ(State(0), Text(40057));
    EXPECT_EQ(State(1), Text(40057));
}

TEST_F(UpgradeNotice, ANoticeTheTextCallCannotCarryWholeIsRefusedWithItsCause) {
    // Replaces the long text call chosen in SetUp. It must be in place before the pass starts, as
    // the limit on the notice follows from it.
    SetAppInfo(0, 0);  // the short text call (255 bytes) in the server's code page
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    const struct {
        const char* what;
        // In the first row the name is 120 + 8 = 128 characters. The notice carries it twice, as
        // the file name and at the end of the url, so 256 characters come from the name alone and
        // 255 bytes can't hold them.
        std::string name;
        bool exact;  // false: a character the code page has not
    } rows[] = {
        {"too long", std::string(120, 'n') + "_V1_.bin", true},
        // the legacy code page of the short call has no emoji
        {"a character the call cannot carry", "ABC_V1_\xF0\x9F\x98\x80.bin", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Publish(row.name));
        // Cleared after Publish, so that the count of one further down is about the refusal and
        // not about tips of the upload or of the row before.
        tips.clear();
        // this file's row alone is chosen
        for (int i = 0; i < dlg->files().GetItemCount(); ++i) dlg->files().SetSelected(i, i == RowOf(row.name));
        dlg->OnFileListClick();
        dlg->NotifyNextDevice();
        // Checked without waiting: the refusal comes before the pass starts, within the call
        // itself.
        EXPECT_FALSE(dlg->Notifying());
        // The test builds and encodes the same notice the window would send. That gives the size
        // the tip has to name, so no byte count is written down here.
        const auto text = fddevcmd::EncodeDeviceText(
            port::Utf8ToWide(BuildUpgradeNoticeXml(CDlgDevUpgrade::BuildUpgradeNotice(row.name))),
            fddevcmd::ServerTextOptions());
        EXPECT_EQ(text.exact, row.exact);
        // The size is compared with the limit just for the first row. In the emoji row the refusal
        // rests on the character, whatever the size.
        if (row.exact) {
            ASSERT_GT(text.needed, 255u);
        }
        ASSERT_EQ(tips.size(), 1u);
        // the notice named, with its size or the character it cannot carry
        EXPECT_EQ(tips[0], fddevcmd::FieldRefusal(27143, row.exact, text.needed, 255));
        EXPECT_EQ(State(0), Text(40045));  // still waiting: nothing was tried
        EXPECT_TRUE(fleetsim::TextCommands(sim->mgr(), "D100").empty());
    }
}

TEST_F(UpgradeNotice, ClosingEndsThePassAndANewPassKeepsToItsOwnRows) {
    EXPECT_NE(dlg->GetWindowText(), Text(39908));
    EXPECT_EQ(dlg->GetWindowText(), Text(CDlgDevUpgrade::kTitleText));
    // The wait of 5000 is far longer than D100's answer time of 1500, so the row stays in its
    // waiting state until the window is closed.
    dlg->SetReplyTimeoutForTesting(5000);
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)));
    fleetsim::SetDeviceCommandAnswer("D100", 0, 1500);  // answers after the window closed
    ASSERT_TRUE(Publish("ABC_V1_x.bin"));
    dlg->files().SetSelected(dlg->files().GetItemCount() - 1);
    dlg->OnFileListClick();
    dlg->NotifyNextDevice();
    // Closing must hit a pass that has told D100 and waits for its answer; closing earlier would
    // leave no late answer to test with.
    ASSERT_TRUE(Until([this] { return State(0) == Text(40051); }));
    dlg->OnCancel();  // asked: answered OK
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_FALSE(dlg->Notifying());
    // shown anew from the device pane: new rows, the other way round
    EXPECT_FALSE(windows->ShowDevUpgrade(true));
    // A hidden window shown with true starts with an empty list, so the rows of the closed pass
    // can't be mixed up with the new ones.
    ASSERT_EQ(dlg->devices().GetItemCount(), 0);
    // D200 now stands in row 0, where D100 stood in the closed pass. An old answer matched by row
    // number would mark D200 done.
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)));
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    // This sets the answer to the new notice. The one to the first notice was delayed by 1500 and
    // may still arrive while the new pass runs.
    fleetsim::SetDeviceCommandAnswer("D100", 0, 0);
    fleetsim::SetDeviceCommandAnswer("D200", 7, 0);  // refuses
    tips.clear();
    Notify();
    EXPECT_EQ(State(0), Text(40057));  // D200: its own refusal, not D100's old answer
    EXPECT_EQ(State(1), Text(40056));
    // D100 was told once by the closed pass and once by the new one; D200 once
    EXPECT_EQ(fleetsim::TextCommands(sim->mgr(), "D100").size(), 2u);
    EXPECT_EQ(fleetsim::TextCommands(sim->mgr(), "D200").size(), 1u);
}

TEST_F(UpgradeNotice, RowsRemovedOrAddedDuringThePassKeepTheirOwnStates) {
    dlg->SetReplyTimeoutForTesting(5000);
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(30)));
    // An answer time of 800 under a wait of 5000 leaves room for both list changes while D100 is
    // still being waited for.
    fleetsim::SetDeviceCommandAnswer("D100", 0, 800);  // the list changes while D100 is waited for
    ASSERT_TRUE(Publish("ABC_V1_x.bin"));
    dlg->files().SetSelected(dlg->files().GetItemCount() - 1);
    dlg->OnFileListClick();
    dlg->NotifyNextDevice();
    ASSERT_TRUE(Until([this] { return State(0) == Text(40051); }));
    // D300 is in the pass but not told yet. With its row gone the pass must go by it and send it
    // nothing.
    RemoveRowOf(*dlg, dlg->devices(), 30);
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)));  // after the pass began: not in it
    ASSERT_TRUE(Until([this] { return !dlg->Notifying() && TipShown(40056); }, 30000));
    // Lets whatever the end of the pass has posted run before the rows are read, so a late change
    // of a row shows up.
    uitest::RunPosted();
    ASSERT_EQ(dlg->devices().GetItemCount(), 2);
    EXPECT_EQ(State(RowOfDevice(dlg->devices(), 10)), Text(40056));
    // D200 keeps the waiting text: it was listed after the pass began and is left for the next
    // one.
    EXPECT_EQ(State(RowOfDevice(dlg->devices(), 20)), Text(40045));
    EXPECT_EQ(fleetsim::TextCommands(sim->mgr(), "D100").size(), 1u);
    EXPECT_TRUE(fleetsim::TextCommands(sim->mgr(), "D200").empty());
    EXPECT_TRUE(fleetsim::TextCommands(sim->mgr(), "D300").empty());
}

TEST_F(UpgradeNotice, FileRowsAndTheirUploads) {
    // an empty device list: the file is listed, nothing is uploaded
    path = WriteFile("A_V1_x.bin", fleetsim::MakeTestFirmware("fw"));
    dlg->OnBrowse();
    ASSERT_EQ(dlg->files().GetItemCount(), 1);
    EXPECT_TRUE(TipShown(40048));
    EXPECT_FALSE(dlg->Uploading());
    // The item data holds the row's upload state: 0 for a file that is merely listed, 2 once it is
    // on the server.
    EXPECT_EQ(dlg->files().GetItemData(0), 0u);
    EXPECT_EQ(dlg->files().GetItemText(0, 1), QStringLiteral("V1"));
    // OK with a file that is not uploaded does nothing
    dlg->files().SetSelected(0);
    dlg->NotifyNextDevice();
    EXPECT_FALSE(dlg->Notifying());
    // the same path again, now with a device: that row is uploaded, no second row
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    dlg->OnBrowse();
    ASSERT_TRUE(Until([this] { return !dlg->Uploading(); }));
    EXPECT_EQ(dlg->files().GetItemCount(), 1);
    EXPECT_EQ(dlg->files().GetItemData(0), 2u);
    EXPECT_EQ(dlg->files().GetItemText(0, 2), Text(40056));
    // an uploaded file chosen again is not uploaded again
    const size_t uploads = sim->data().uploads().size();
    // The same path for the third time. The row's state of 2 must keep the file from being sent to
    // the server again.
    dlg->OnBrowse();
    // An upload started through a posted message would begin here, so the count is compared after
    // the queue has run.
    uitest::RunPosted();
    EXPECT_EQ(sim->data().uploads().size(), uploads);
}

TEST_F(UpgradeNotice, OnlyOnlineDevicesThatTakeNoticesAreListed) {
    // Of the three devices, the second takes no notices with protocol 0 and the third is offline.
    // That leaves id 10, and adding it again by its id makes no second row.
    COMMONDEV_SetProtocol(Device(2), 0);
    COMMONDEV_SetOnline(Device(3), 0);
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));  // listed once
    ASSERT_EQ(dlg->devices().GetItemCount(), 1);
    EXPECT_EQ(int(dlg->devices().GetItemData(0)), 10);
}

TEST_F(UpgradeNotice, ShowingAgainKeepsAVisibleWindowsTargetsAndResetsAHiddenOnes) {
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    // True because the window was visible already. Its targets stay even though a reset was asked
    // for; the reset applies to a hidden window.
    EXPECT_TRUE(windows->ShowDevUpgrade(true));
    EXPECT_EQ(dlg->devices().GetItemCount(), 1);
    dlg->OnCancel();  // closing only hides it
    EXPECT_FALSE(dlg->IsWindowVisible());
    // The window was hidden, so this gives false and the reset takes effect.
    EXPECT_FALSE(windows->ShowDevUpgrade(true));
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_EQ(dlg->devices().GetItemCount(), 0);
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));  // listed again after the reset
    EXPECT_EQ(dlg->devices().GetItemCount(), 1);
}

// ---- firmware upgrade ----

class FirmwareUpgrade : public TransferTest {
protected:
    // The firmware file is written last, which is early enough since the chooser looks at path
    // when a test browses.
    void SetUp() override {
        TransferTest::SetUp();
        windows = std::make_unique<CTransferWindows>(nullptr);
        EXPECT_FALSE(windows->ShowEquipmentPromote());
        dlg = windows->equipmentPromote();
        ASSERT_NE(dlg, nullptr);
        dlg->SetFileChooser([this](const QString&) { return QString::fromStdString(path); });
        path = WriteFile("MDVR_V3.1_2026.bin", fleetsim::MakeTestFirmware("MDVR_V3.1"));
    }
    void TearDown() override {
        windows.reset();
        TransferTest::TearDown();
    }
    // Waits for the tip that closes a pass. Before a second pass in the same test tips must be
    // cleared, or the first pass's tip ends the wait at once.
    void RunToEnd() { ASSERT_TRUE(Until([this] { return TipShown(39901); }, 30000)); }
    // Columns: 0 the device, 1 its kind, 2 the progress, 3 the state or error text, 4 the outcome,
    // which is SUCCESS for a finished device.
    QString Cell(int row, int col) { return dlg->devices().GetItemText(row, col); }
    std::string path;
    std::unique_ptr<CTransferWindows> windows;
    CDlgEquipmentPromote* dlg = nullptr;
};

TEST_F(FirmwareUpgrade, TheKindOfEachListedTargetIsInTheClientsLanguage) {
    // Set before the devices are added, so the rows are made with this language in force.
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/chinese");
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    ASSERT_EQ(dlg->devices().GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, 1), QStringLiteral("设备"));
    // The language object is shared by the whole process; the other tests compare with English
    // texts such as SUCCESS.
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
}

TEST_F(FirmwareUpgrade, OneDeviceFailingMidTransferLeavesTheOthersUpgraded) {
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    ASSERT_EQ(dlg->devices().GetItemCount(), 3);
    dlg->OnBrowse();
    // The type is known once the file is chosen. It later decides which devices may be added to
    // the list.
    EXPECT_EQ(dlg->deviceType(), 1);
    fleetsim::TransferSwitch fail;
    // The transfer to D200 breaks off at 50 percent with code 5. Its row must keep 50% and the
    // text of error 5, while the pass goes on to D300.
    fail.failAtPercent = 50;
    fail.failCode = 5;
    fleetsim::SetTransferSwitch("D200", fail);
    dlg->OnUpgrade();
    RunToEnd();
    EXPECT_EQ(Cell(0, 2), QStringLiteral("100%"));
    EXPECT_EQ(Cell(0, 3), Text(39935));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("SUCCESS"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("50%"));
    EXPECT_EQ(Cell(1, 3), ErrorText(5));
    EXPECT_NE(Cell(1, 4), QStringLiteral("SUCCESS"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("100%"));
    EXPECT_EQ(Cell(2, 4), QStringLiteral("SUCCESS"));
    const auto done = fleetsim::Transfers();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].device, "D100");
    // Transfers are recorded in the order of service, so index 1 is D200. A failed transfer is
    // recorded too, which is why there are three.
    EXPECT_EQ(done[1].result, 5);
    EXPECT_EQ(done[0].upgradeName, "MDVR_V3.1");
    // rfind with position 0 looks at the start of the string alone, so this asks for the prefix
    // "upload_".
    EXPECT_EQ(done[0].serverFileName.rfind("upload_", 0), 0u);
    // pressed again: only the failed device is upgraded, from the same server file
    fleetsim::SetTransferSwitch("D200", {});
    // The tip of the first pass would otherwise satisfy RunToEnd before the second pass had done
    // anything.
    tips.clear();
    dlg->OnBrowse();  // the same file again keeps the rows that succeeded
    dlg->OnUpgrade();
    RunToEnd();
    const auto again = fleetsim::Transfers();
    // Three transfers of the first pass and one more for D200; the two devices that succeeded are
    // not served again.
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3].device, "D200");
    EXPECT_EQ(again[3].result, 0);
}

TEST_F(FirmwareUpgrade, AStoppedPassResumesWithoutUploadingAgain) {
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    fleetsim::TransferSwitch slow;
    // A delay on each step keeps the transfers running long enough for the stop to land in the
    // middle of one.
    slow.stepDelayMs = 150;
    for (const char* d : {"D100", "D200", "D300"}) fleetsim::SetTransferSwitch(d, slow);
    dlg->OnBrowse();
    dlg->OnUpgrade();
    ASSERT_TRUE(Until([this] { return dlg->UpgradingDevice(); }));
    // By now a device is being served, so the upload is over and counted. Resuming must leave this
    // number as it is.
    const size_t uploads = sim->data().uploads().size();
    EXPECT_EQ(windows->IsBusy(), 1);  // the main window asks before it closes
    EXPECT_TRUE(TipShown(39925));
    // The same button starts a pass at rest and asks to stop it while it works, so the next call
    // is a start again.
    dlg->OnUpgrade();  // stop: the tip is answered OK
    EXPECT_FALSE(dlg->UpgradingDevice());
    dlg->OnUpgrade();  // resume
    RunToEnd();
    EXPECT_EQ(sim->data().uploads().size(), uploads);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, 4), QStringLiteral("SUCCESS")) << row;
}

TEST_F(FirmwareUpgrade, AListChangedDuringThePassKeepsEachOutcomeOnItsOwnDevice) {
    for (const ListChangeCase& c : ListChangeCases()) {
        SCOPED_TRACE(c.what);
        // The record of transfers is shared by all the cases. Cleared here, the count of one for
        // each device speaks for this case alone.
        fleetsim::ClearDeviceTransfers();
        fleetsim::TransferSwitch slow;
        slow.stepDelayMs = 150;
        for (const char* d : {"D100", "D200", "D300"}) fleetsim::SetTransferSwitch(d, slow);
        tips.clear();
        // Rows that succeeded in the case before would be passed over as finished, so each case
        // starts from an empty list.
        dlg->ResetTargets();
        for (int id : c.listed) dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(id)));
        dlg->OnBrowse();
        dlg->OnUpgrade();
        // The change must come while row 0 is in transfer. Waiting for the device phase alone
        // could let it come before that row's state was set.
        ASSERT_TRUE(Until([this] { return dlg->UpgradingDevice() && Cell(0, 3) == Text(39934); }));
        switch (c.change) {
        // The pass has to let go of D100 and still serve 20 and 30, though their rows have moved
        // up by one.
        case ListChange::RemoveServed: RemoveRowOf(*dlg, dlg->devices(), 10); break;
        // Device 30 is third, so at this moment it is still waiting and must get no transfer.
        case ListChange::RemoveWaiting: RemoveRowOf(*dlg, dlg->devices(), 30); break;
        case ListChange::Add: dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(30))); break;
        case ListChange::CloseAndReopen:
            dlg->OnCancel();  // the stop question is answered OK
            EXPECT_FALSE(dlg->UpgradingDevice());
            EXPECT_FALSE(windows->ShowEquipmentPromote(true));
            EXPECT_EQ(dlg->devices().GetItemCount(), 0);
            dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
            // The new row is device 10, the one the closed pass was serving. No finish of an old
            // transfer may mark it, as no pass is running now.
            PostLateFinishes(*dlg);
            break;
        }
        // After the close no pass is left to end, so there would be no closing tip to wait for.
        if (c.change != ListChange::CloseAndReopen) RunToEnd();
        for (int id : c.done) {
            const int row = RowOfDevice(dlg->devices(), id);
            ASSERT_GE(row, 0) << id;
            EXPECT_EQ(Cell(row, 4), QStringLiteral("SUCCESS")) << id;
            const auto sent = fleetsim::Transfers(IdnoOf(id));
            // Exactly one transfer: a change of the list must neither repeat a device nor skip it.
            ASSERT_EQ(sent.size(), 1u) << id;
            EXPECT_EQ(sent[0].result, 0) << id;
        }
        for (int id : c.untouched) {
            const int row = RowOfDevice(dlg->devices(), id);
            ASSERT_GE(row, 0) << id;
            // An empty progress cell shows that the row was not touched at all, not even by a
            // transfer that started and failed.
            EXPECT_TRUE(Cell(row, 2).isEmpty()) << id;
            EXPECT_NE(Cell(row, 4), QStringLiteral("SUCCESS")) << id;
            // Checked for the added device alone. In the reopen case D100 may well have a transfer
            // on record, from the pass that was closed.
            if (c.change == ListChange::Add) {
                EXPECT_TRUE(fleetsim::Transfers(IdnoOf(id)).empty()) << id;
            }
        }
        // That case has had its late finishes posted already.
        if (c.change == ListChange::CloseAndReopen) continue;
        // a finish that comes after the pass ended changes nothing
        PostLateFinishes(*dlg);
        for (int row = 0; row < dlg->devices().GetItemCount(); ++row) {
            const int id = int(dlg->devices().GetItemData(row));
            // Compared both ways: a device that should be done shows SUCCESS and any other listed
            // one does not. The id is read from the row, so it holds after rows have moved.
            EXPECT_EQ(Cell(row, 4) == QStringLiteral("SUCCESS"),
                      std::find(c.done.begin(), c.done.end(), id) != c.done.end())
                << id;
        }
    }
}

TEST_F(FirmwareUpgrade, TheUpgradeButtonSaysUpgradeAtRestAndStopWhileWorking) {
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    EXPECT_EQ(dlg->GetDlgItemText(CDlgEquipmentPromote::IDC_UPGRADE), Text(16079));
    fleetsim::TransferSwitch slow;
    slow.stepDelayMs = 150;
    fleetsim::SetTransferSwitch("D100", slow);
    dlg->OnBrowse();
    dlg->OnUpgrade();
    // Read right after the press, before any waiting: the caption changes as soon as the work
    // starts, not with the first device.
    EXPECT_EQ(dlg->GetDlgItemText(CDlgEquipmentPromote::IDC_UPGRADE), Text(39919));
    RunToEnd();
    EXPECT_EQ(dlg->GetDlgItemText(CDlgEquipmentPromote::IDC_UPGRADE), Text(16079));
}

TEST_F(FirmwareUpgrade, OfflineDevicesAreSkippedAndOtherKindsKeptOut) {
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)));
    dlg->OnBrowse();
    // with a file chosen only devices of its type are listed
    _tagGPSVehiDevRelation* rel = COMMONDEV_GetDevRelationInfo(Device(3));
    ASSERT_NE(rel, nullptr);
    // The chosen file is for type 1. Device 30 becomes type 3 before it is added, so the list must
    // stay at two rows.
    rel->nDevType = 3;
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(30)));
    EXPECT_EQ(dlg->devices().GetItemCount(), 2);
    // D200 goes offline after it was listed. Its row stays and gets the offline text, and the pass
    // ends normally without a transfer to it.
    COMMONDEV_SetOnline(Device(2), 0);
    dlg->OnUpgrade();
    RunToEnd();
    EXPECT_EQ(Cell(0, 4), QStringLiteral("SUCCESS"));
    EXPECT_EQ(Cell(1, 3), Text(10544));
    EXPECT_EQ(fleetsim::Transfers("D200").size(), 0u);
}

// With no device listed a browse leaves the path empty, so the upgrade that follows has no file,
// says so and uploads nothing.
TEST_F(FirmwareUpgrade, BrowseWithAnEmptyListOrNoFileDoesNothing) {
    dlg->OnBrowse();
    EXPECT_TRUE(dlg->GetDlgItemText(CDlgEquipmentPromote::IDC_PATH).isEmpty());
    dlg->OnUpgrade();
    EXPECT_TRUE(TipShown(39916));
    EXPECT_FALSE(dlg->Uploading());
}

// ---- files sent to devices ----

class SendFile : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        windows = std::make_unique<CTransferWindows>(nullptr);
        EXPECT_FALSE(windows->ShowSendFileToDev());
        dlg = windows->sendFileToDev();
        ASSERT_NE(dlg, nullptr);
        dlg->SetFileChooser([this](const QString&) { return QString::fromStdString(path); });
    }
    void TearDown() override {
        windows.reset();
        TransferTest::TearDown();
    }
    // One column less than in the firmware window, as there is no kind: 0 the device, 1 the
    // progress, 2 the state or error text, 3 the outcome.
    QString Cell(int row, int col) { return dlg->devices().GetItemText(row, col); }
    // Index 1 takes any file and -1 leaves no kind selected. Tests that don't call this work with
    // pictures, the kind the window starts with.
    void SelectKind(int index) {
        static_cast<portui::CComboBox*>(dlg->GetDlgItem(CDlgSendFileToDev::IDC_KIND))->SetCurSel(index);
    }
    std::string path;
    std::unique_ptr<CTransferWindows> windows;
    CDlgSendFileToDev* dlg = nullptr;
};

TEST_F(SendFile, PicturesAreCheckedBeforeAnythingIsSent) {
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    struct Case {
        const char* what;
        int w, h;
        int tip;  // 0: passes
    };
    // The limits belong to the allowed range: 352 by 288 passes, and one pixel more on either side
    // is refused with 40061.
    const Case cases[] = {{"largest", 352, 288, 0}, {"too wide", 353, 288, 40061}, {"too high", 352, 289, 40061}};
    for (const Case& c : cases) {
        tips.clear();
        path = WritePicture(std::string(c.what) + ".png", c.w, c.h);
        dlg->OnBrowse();
        EXPECT_EQ(dlg->CheckFileKind(), c.tip == 0) << c.what;
        if (c.tip) {
            EXPECT_TRUE(TipShown(c.tip)) << c.what;
        }
    }
    tips.clear();
    // The extension says picture but the content is three letters. The check must go by the
    // content, and stop the send before any upload.
    path = WriteFile("notes.png", {'n', 'o', 't'});
    dlg->OnBrowse();
    dlg->OnSend();
    EXPECT_TRUE(TipShown(40060));
    EXPECT_FALSE(dlg->Uploading());
}

TEST_F(SendFile, EachDeviceGetsTheFileAndAFailureStaysOnItsRow) {
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    ASSERT_EQ(dlg->devices().GetItemCount(), 3);
    SelectKind(1);  // any file
    path = WriteFile("route.dat", std::vector<uint8_t>(3000, 7));
    // D300 refuses the transfer with code 9. Its row gets that error's text, and the pass still
    // ends with its usual tip.
    fleetsim::TransferSwitch refuse;
    refuse.refuse = 9;
    fleetsim::SetTransferSwitch("D300", refuse);
    dlg->OnBrowse();
    dlg->OnSend();
    ASSERT_TRUE(Until([this] { return TipShown(40056); }, 30000));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("100%"));
    EXPECT_EQ(Cell(0, 2), Text(40058));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("SUCCESS"));
    EXPECT_EQ(Cell(2, 2), ErrorText(9));
    const auto sent = fleetsim::Transfers();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].kind, 5u);
    EXPECT_EQ(sent[0].fileKind, 0u);
    // a parameter-file upload on this server generation
    ASSERT_FALSE(sim->data().uploads().empty());
    EXPECT_EQ(sim->data().uploads().back().request.at(0), 3);
    // a new file marks every row again, also those that succeeded
    dlg->OnBrowse();
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, 3), Text(40045)) << row;
}

TEST_F(SendFile, StopWorksWhateverKindIsSelected) {
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)));
    path = WritePicture("logo.png", 100, 80);
    fleetsim::TransferSwitch slow;
    slow.stepDelayMs = 200;
    fleetsim::SetTransferSwitch("D100", slow);
    dlg->OnBrowse();
    dlg->OnSend();
    ASSERT_TRUE(Until([this] { return dlg->Sending(); }));
    // Were the file checked first, a stop would be refused with 40059 and the pass could not be
    // ended. A press during a pass must therefore be taken as a stop before any check.
    SelectKind(-1);  // no kind: the file check would refuse
    dlg->OnSend();   // the stop question is answered OK
    EXPECT_FALSE(dlg->Sending());
    EXPECT_FALSE(TipShown(40059));
    // a press that would start work is checked
    dlg->OnSend();
    EXPECT_TRUE(TipShown(40059));
}

TEST_F(SendFile, AListChangedDuringThePassKeepsEachOutcomeOnItsOwnDevice) {
    SelectKind(1);  // any file
    // The kind and the file stay the same for all the cases; just the list and the transfer record
    // are started afresh.
    path = WriteFile("route.dat", std::vector<uint8_t>(3000, 7));
    for (const ListChangeCase& c : ListChangeCases()) {
        SCOPED_TRACE(c.what);
        fleetsim::ClearDeviceTransfers();
        fleetsim::TransferSwitch slow;
        slow.stepDelayMs = 150;
        for (const char* d : {"D100", "D200", "D300"}) fleetsim::SetTransferSwitch(d, slow);
        tips.clear();
        dlg->ResetTargets();
        for (int id : c.listed) dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(id)));
        dlg->OnBrowse();
        dlg->OnSend();
        // Row 0 must be in transfer when the list changes, as the cases name device 10 as the one
        // being served.
        ASSERT_TRUE(Until([this] { return dlg->Sending() && Cell(0, 2) == Text(39934); }));
        switch (c.change) {
        case ListChange::RemoveServed: RemoveRowOf(*dlg, dlg->devices(), 10); break;
        case ListChange::RemoveWaiting: RemoveRowOf(*dlg, dlg->devices(), 30); break;
        case ListChange::Add: dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(30))); break;
        case ListChange::CloseAndReopen:
            dlg->OnCancel();  // the stop question is answered OK
            EXPECT_FALSE(dlg->Sending());
            EXPECT_FALSE(windows->ShowSendFileToDev(true));
            EXPECT_EQ(dlg->devices().GetItemCount(), 0);
            dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
            PostLateFinishes(*dlg);
            break;
        }
        if (c.change != ListChange::CloseAndReopen) {
            ASSERT_TRUE(Until([this] { return TipShown(40056); }, 30000));
        }
        for (int id : c.done) {
            const int row = RowOfDevice(dlg->devices(), id);
            ASSERT_GE(row, 0) << id;
            EXPECT_EQ(Cell(row, 3), QStringLiteral("SUCCESS")) << id;
            const auto sent = fleetsim::Transfers(IdnoOf(id));
            ASSERT_EQ(sent.size(), 1u) << id;
            EXPECT_EQ(sent[0].result, 0) << id;
        }
        for (int id : c.untouched) {
            const int row = RowOfDevice(dlg->devices(), id);
            ASSERT_GE(row, 0) << id;
            EXPECT_TRUE(Cell(row, 1).isEmpty()) << id;
            EXPECT_NE(Cell(row, 3), QStringLiteral("SUCCESS")) << id;
            // The added device must have no transfer at all. After a reopen D100 can have one from
            // the closed pass, so its record is not looked at.
            if (c.change == ListChange::Add) {
                EXPECT_TRUE(fleetsim::Transfers(IdnoOf(id)).empty()) << id;
            }
        }
        if (c.change == ListChange::CloseAndReopen) continue;
        PostLateFinishes(*dlg);
        // Goes over the rows that are left and takes the id from each, so a removed device is not
        // asked about.
        for (int row = 0; row < dlg->devices().GetItemCount(); ++row) {
            const int id = int(dlg->devices().GetItemData(row));
            EXPECT_EQ(Cell(row, 3) == QStringLiteral("SUCCESS"),
                      std::find(c.done.begin(), c.done.end(), id) != c.done.end())
                << id;
        }
    }
}

TEST_F(SendFile, ADroppedVehicleListsAllItsDevicesOnce) {
    // The drop data is these two integers as raw bytes, so their size and order must match what
    // the list reads.
    const int32_t node[2] = {3, 2};  // a vehicle of the device tree
    const QByteArray data(reinterpret_cast<const char*>(node), sizeof node);
    const QPoint at = dlg->devices().GetClientRect().center();
    // Dropped twice: the second drop must find the device listed and add no row.
    for (int i = 0; i < 2; ++i)
        uitest::FeedDrop(dlg->devices(), {{QStringLiteral("V_DEV_NODE_DRAG"), data}}, at);
    ASSERT_EQ(dlg->devices().GetItemCount(), 1);
    EXPECT_EQ(int(dlg->devices().GetItemData(0)), 20);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Van 2"));
    // a drop from another program is not taken
    const int32_t other[2] = {3, 3};
    uitest::FeedDrop(dlg->devices(), {{QStringLiteral("V_DEV_NODE_DRAG"),
                                       QByteArray(reinterpret_cast<const char*>(other), sizeof other)}},
                     at, portui::DROPEFFECT_COPY, portui::MK_LBUTTON, uitest::DropOrigin::OtherProcess);
    EXPECT_EQ(dlg->devices().GetItemCount(), 1);
}

TEST_F(SendFile, OfflineDevicesAreListedAndSkipped) {
    // The upgrade notice window leaves an offline device out of its list. Here it is listed, and
    // passed over when the sending reaches it.
    COMMONDEV_SetOnline(Device(2), 0);
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    dlg->AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)));
    ASSERT_EQ(dlg->devices().GetItemCount(), 3);
    SelectKind(1);
    path = WriteFile("a.txt", {'a'});
    dlg->OnBrowse();
    dlg->OnSend();
    ASSERT_TRUE(Until([this] { return TipShown(40056); }, 30000));
    int offline = 0;
    // Each comparison counts as 0 or 1, so the sum is the number of rows with the offline text,
    // wherever the device stands.
    for (int row = 0; row < 3; ++row) offline += Cell(row, 2) == Text(10544);
    EXPECT_EQ(offline, 1);
    EXPECT_EQ(fleetsim::Transfers().size(), 2u);
}

}  // namespace

// ---- what a pass sends after a stop, and what a "no" to the stop keeps ----

namespace {

// Answers the stop question (`stopTip`) with Cancel ("no"), every other tip with OK.
void AnswerNoToStop(std::vector<QString>& tips, int stopTip) {
    // Replaces the fixture's answer to tips from here on. The hook holds tips by reference and
    // outlives this call, so the vector must last as long as tips can be shown.
    fdclient::SetMsgTipHookForTesting([&tips, stopTip](const QString& text, const QString&, int) {
        tips.push_back(text);
        // The question is recognised by its text, looked up when the tip comes, so it fits the
        // language in force at that time.
        const QString stop = QString::fromStdWString(CLanguage::GetInstance()->GetString(stopTip));
        return text == stop ? int(portui::IDCANCEL) : int(portui::IDOK);
    });
}

}  // namespace

TEST_F(FirmwareUpgrade, AFileChosenAfterAStopIsTheOneSent) {
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    fleetsim::TransferSwitch slow;
    slow.stepDelayMs = 150;
    for (const char* d : {"D100", "D200", "D300"}) fleetsim::SetTransferSwitch(d, slow);
    dlg->OnBrowse();
    dlg->OnUpgrade();
    ASSERT_TRUE(Until([this] { return dlg->UpgradingDevice(); }));
    dlg->OnUpgrade();  // stop: the tip is answered OK
    ASSERT_FALSE(dlg->UpgradingDevice());
    // The stopped pass has left transfers on record already. The second pass is therefore counted
    // from here.
    const size_t before = fleetsim::Transfers().size();
    const size_t uploads = sim->data().uploads().size();
    // The new content carries the name MDVR_V3.2, which each later transfer reports. That tells
    // the new file from the one uploaded before the stop.
    path = WriteFile("MDVR_V3.2_2026.bin", fleetsim::MakeTestFirmware("MDVR_V3.2"));
    dlg->OnBrowse();
    dlg->OnUpgrade();
    RunToEnd();
    EXPECT_GT(sim->data().uploads().size(), uploads) << "the new file is uploaded";
    const auto sent = fleetsim::Transfers();
    // Three more, not fewer: with a new file, a device that was served before the stop is due
    // again.
    ASSERT_EQ(sent.size(), before + 3) << "every device gets the new file";
    for (size_t i = before; i < sent.size(); ++i) EXPECT_EQ(sent[i].upgradeName, "MDVR_V3.2") << sent[i].device;
}

TEST_F(FirmwareUpgrade, ANoToTheStopQuestionKeepsTheRowsOutcomes) {
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    fleetsim::TransferSwitch fail, slow;
    // D100 fails at once halfway, while the slower D200 and D300 keep the pass running until the
    // question has been answered.
    fail.failAtPercent = 50;
    fail.failCode = 5;
    slow.stepDelayMs = 300;
    fleetsim::SetTransferSwitch("D100", fail);
    for (const char* d : {"D200", "D300"}) fleetsim::SetTransferSwitch(d, slow);
    dlg->OnBrowse();
    dlg->OnUpgrade();
    // Needs both: the failure is on its row and the pass has gone on to another device, so there
    // is an outcome to lose and a pass to stop.
    ASSERT_TRUE(Until([this] { return Cell(0, 3) == ErrorText(5) && dlg->UpgradingDevice(); }));
    const QString progress = Cell(0, 2);
    // Set after the start, so that just the coming question is answered with no.
    AnswerNoToStop(tips, 39918);
    dlg->OnUpgrade();  // "Stop?" answered no
    EXPECT_TRUE(TipShown(39918));
    EXPECT_TRUE(dlg->UpgradingDevice()) << "the pass goes on";
    EXPECT_EQ(Cell(0, 3), ErrorText(5)) << "the recorded failure stays";
    EXPECT_EQ(Cell(0, 2), progress);
    // The kept failure is checked again after the end, since the rest of the pass must not
    // overwrite it either.
    RunToEnd();
    EXPECT_EQ(Cell(0, 3), ErrorText(5));
    EXPECT_EQ(Cell(2, 4), QStringLiteral("SUCCESS"));
}

TEST_F(SendFile, AFileChosenAfterAStopIsTheOneSent) {
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    SelectKind(1);  // any file
    fleetsim::TransferSwitch slow;
    slow.stepDelayMs = 150;
    for (const char* d : {"D100", "D200", "D300"}) fleetsim::SetTransferSwitch(d, slow);
    path = WriteFile("first.dat", std::vector<uint8_t>(3000, 1));
    dlg->OnBrowse();
    dlg->OnSend();
    ASSERT_TRUE(Until([this] { return dlg->Sending(); }));
    dlg->OnSend();  // stop: the tip is answered OK
    ASSERT_FALSE(dlg->Sending());
    const size_t uploads = sim->data().uploads().size();
    const size_t before = fleetsim::Transfers().size();
    path = WriteFile("second.dat", std::vector<uint8_t>(5000, 2));
    dlg->OnBrowse();
    dlg->OnSend();
    ASSERT_TRUE(Until([this] { return TipShown(40056); }, 30000));
    EXPECT_GT(sim->data().uploads().size(), uploads) << "the new file is uploaded";
    const auto sent = fleetsim::Transfers();
    ASSERT_GE(sent.size(), before + 3) << "every device gets the new file";
    // The last transfer belongs to the second send. Its server file name is what the last three
    // must share, and what the transfers before the stop must not have.
    const std::string second = sent.back().serverFileName;
    for (size_t i = sent.size() - 3; i < sent.size(); ++i) EXPECT_EQ(sent[i].serverFileName, second) << sent[i].device;
    for (size_t i = 0; i < before; ++i) EXPECT_NE(sent[i].serverFileName, second) << "a file of its own on the server";
}

TEST_F(SendFile, ACancelledChoiceAfterAStopKeepsTheFileAndItsSend) {
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    SelectKind(1);  // any file
    fleetsim::TransferSwitch slow;
    slow.stepDelayMs = 150;
    for (const char* d : {"D100", "D200", "D300"}) fleetsim::SetTransferSwitch(d, slow);
    path = WriteFile("kept.dat", std::vector<uint8_t>(3000, 4));
    // Taken before the send, so the wait below ends with a transfer of this send.
    const size_t earlier = fleetsim::Transfers().size();
    dlg->OnBrowse();
    dlg->OnSend();
    // the file is on the server and the devices are being served
    ASSERT_TRUE(Until([&] { return fleetsim::Transfers().size() > earlier && dlg->Sending(); }));
    dlg->OnSend();  // stop: the tip is answered OK
    ASSERT_FALSE(dlg->Sending());
    const size_t uploads = sim->data().uploads().size();
    const std::string first = fleetsim::Transfers().back().serverFileName;
    // An empty path is what the chooser gives for a cancelled dialog. The window must keep its
    // file and the state of the stopped send.
    path.clear();  // the file dialog is cancelled
    dlg->OnBrowse();
    EXPECT_FALSE(dlg->GetDlgItemText(CDlgSendFileToDev::IDC_PATH).isEmpty()) << "the chosen file stays";
    dlg->OnSend();
    ASSERT_TRUE(Until([this] { return TipShown(40056); }, 30000));
    EXPECT_EQ(sim->data().uploads().size(), uploads) << "the stopped send resumes: nothing is uploaded again";
    // The name on the server is the same as before the stop, so the resumed send used the file
    // already there.
    EXPECT_EQ(fleetsim::Transfers().back().serverFileName, first);
}

TEST_F(SendFile, ANoToTheStopQuestionKeepsTheRowsOutcomes) {
    dlg->AddDevices(fddevcmd::CmdTarget::Fleet());
    SelectKind(1);
    fleetsim::TransferSwitch refuse, slow;
    refuse.refuse = 9;
    slow.stepDelayMs = 300;
    fleetsim::SetTransferSwitch("D100", refuse);
    for (const char* d : {"D200", "D300"}) fleetsim::SetTransferSwitch(d, slow);
    path = WriteFile("route.dat", std::vector<uint8_t>(3000, 7));
    dlg->OnBrowse();
    dlg->OnSend();
    // D100 has refused and its text is on row 0, while the pass is busy with the next device.
    ASSERT_TRUE(Until([this] { return Cell(0, 2) == ErrorText(9) && dlg->Sending(); }));
    AnswerNoToStop(tips, 40049);
    dlg->OnSend();  // "Stop?" answered no
    EXPECT_TRUE(TipShown(40049));
    EXPECT_TRUE(dlg->Sending()) << "the pass goes on";
    EXPECT_EQ(Cell(0, 2), ErrorText(9)) << "the recorded failure stays";
    // The pass was not stopped, so it reaches its closing tip without another press.
    ASSERT_TRUE(Until([this] { return TipShown(40056); }, 30000));
    EXPECT_EQ(Cell(0, 2), ErrorText(9));
    EXPECT_EQ(Cell(2, 3), QStringLiteral("SUCCESS"));
}
