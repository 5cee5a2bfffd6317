// The event pane's user map objects against the simulated platform: Delete on a row
// ends in words on both platform generations: the object leaves the list with the
// platform's word, or the platform's refusal or silence is said and the row stays.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "client/alarm/ui/dlg_pane_event.h"
#include "client/controls/msg_tip.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "platlink/mng_cmd.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "port/ui/testing/uitest.h"
#include "server.h"
#include "temp_dir.h"

namespace {

using namespace portui;

// Runs the event pane's Delete key against a simulated platform server, once for each platform
// generation. SetUp logs in, starts the command worker and creates the pane; the test adds map
// objects directly to the pane, presses Delete through a list notification and waits for the tip
// that reports the outcome. The answer arrives after the key press has returned, so each step
// clears the tips first and polls for a new one before looking at the rows. Settings, timings and
// the tip hook are shared by the process and are put back in TearDown.
class PaneMapObjects : public ::testing::TestWithParam<bool> {  // the newer platform generation
protected:
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONAPP_SetLoginInfo(L"127.0.0.1", 1, L"", L"admin", L"admin");
        COMMONCONFIG_Initialize(1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        // Records the tip's words in place of the tip window, so the test can compare them. The
        // hook captures the fixture and must be removed before the fixture is destroyed.
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return 1;
        });
        fleetsim::Fleet fleet;
        fleetsim::User admin;
        admin.name = "admin";
        admin.password = "admin";
        fleet.users.push_back(admin);
        sim = std::make_unique<fleetsim::Server>(fleet);
        ASSERT_TRUE(sim->Start());
        // Registered before the login starts, so a quick success cannot be missed. The callback
        // captures nothing and gets the fixture through its user pointer.
        PLATLINK_RegLoginMsg(this, [](int msg, void* user) {
            if (msg == PLATLINK_LOGIN_OK) static_cast<PaneMapObjects*>(user)->loggedIn = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(uitest::RunUntil([this] { return loggedIn.load(); }, 10000));
        COMMONSVRVER_SetSvrVer(GetParam() ? 2 : 1);
        PLATLINK_MCStartWork();
        ASSERT_TRUE(pane_.Create(CDlgPaneEvent::IDD, nullptr));
        pane_.MoveWindow(0, 0, 900, 300);
        pane_.ShowWindow(SW_SHOW);
        pane_.SendMessage(CDlgPaneEvent::kMsgBuildTabs);
    }
    void TearDown() override {
        pane_.DestroyWindow();
        PLATLINK_MCStopWork();
        platlink::CIMngCmdMgr::Destroy();
        PLATLINK_LogoutDirSvr();
        // The registered user pointer is this fixture, which is gone after the test.
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        if (sim) sim->Stop();
        fdclient::SetMsgTipHookForTesting(nullptr);
        COMMONSVRVER_SetSvrVer(1);
        // The test shortens these process-wide timings; left in place they would apply to later
        // tests too.
        platlink::GetTimings() = platlink::Timings{};
    }
    static QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
    // Adds a three-point object; the longitude and latitude lists pair up by position, so the
    // first point is 114.05, 22.53.
    void AddMarker(int id, const char* name) {
        _tagGPSMapMarker m{};
        m.nID = id;
        m.nClass = 2;
        std::strcpy(m.szName, name);
        std::strcpy(m.szLongitude, "114.05,114.06,114.07");
        std::strcpy(m.szLatitude, "22.53,22.55,22.53");
        pane_.AddMapMarker(m);
    }
    // The operator selects the row and presses Delete.
    void PressDelete(int row) {
        pane_.MyMapList().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        NMLVKEYDOWN key{};
        key.hdr.hwndFrom = pane_.MyMapList().m_hWnd;
        key.hdr.idFrom = CDlgPaneEvent::IDC_MYMAP_LIST;
        key.hdr.code = LVN_KEYDOWN;
        key.wVKey = VK_DELETE;
        // Sends the pane the notification a list gives its parent for a key, with the list's id
        // both in the header and as WPARAM.
        pane_.SendMessage(WM_NOTIFY, CDlgPaneEvent::IDC_MYMAP_LIST, LPARAM(&key));
    }

    // Declared first and so destroyed last, after the server and the pane.
    fdtest::TempDir home_;
    std::unique_ptr<fleetsim::Server> sim;
    // Atomic so the login callback may set it from another thread while SetUp polls it.
    std::atomic<bool> loggedIn{false};
    std::vector<QString> tips;
    CDlgPaneEvent pane_;
};

TEST_P(PaneMapObjects, DeleteEndsInWords) {
    AddMarker(4711, "Depot");
    AddMarker(4712, "Gate");
    ASSERT_EQ(pane_.MyMapList().GetItemCount(), 2);
    // answered: the chosen object leaves, the other stays
    PressDelete(1);
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips[0], Text(10031));
    ASSERT_EQ(pane_.MyMapList().GetItemCount(), 1);
    // Row 1 was 4712, so 4711 remaining shows that the selected row was removed and not the first
    // one.
    EXPECT_EQ(pane_.MyMapList().GetItemText(0, 0), QStringLiteral("4711"));
    // refused: said, the row stays
    fleetsim::MngFaults refuse;
    refuse.results = {5};
    sim->mgr().SetFaults(refuse);
    tips.clear();
    PressDelete(0);
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    // Only success is ruled out here; the refusal's exact words are not pinned.
    EXPECT_NE(tips[0], Text(10031));
    EXPECT_EQ(pane_.MyMapList().GetItemCount(), 1);
    // never answered: the time-out is said, the row stays, and Delete works again after it
    auto& t = platlink::GetTimings();
    // A resend every 300 ms leaves room for about two before the time-out at 700 ms. The 100
    // dropped replies outlast them, so no resend gets an answer and the time-out is what ends the
    // request.
    t.mngScanMs = 50;
    t.mngResendMs = 300;
    t.mngTimeoutMs = 700;
    fleetsim::MngFaults silent;
    silent.dropReplies = 100;
    sim->mgr().SetFaults(silent);
    tips.clear();
    PressDelete(0);
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 20000));
    EXPECT_EQ(tips[0], QString::fromStdWString(IDIRErrorString(101)));
    EXPECT_EQ(pane_.MyMapList().GetItemCount(), 1);
    // Lets replies through again; this last Delete succeeds only if the timed-out request no
    // longer blocks a new one for the same object.
    sim->mgr().SetFaults({});
    tips.clear();
    PressDelete(0);
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips[0], Text(10031));
    EXPECT_EQ(pane_.MyMapList().GetItemCount(), 0);
}

// Bool() yields false and true, which SetUp maps to server versions 1 and 2.
INSTANTIATE_TEST_SUITE_P(BothGenerations, PaneMapObjects, ::testing::Bool());

}  // namespace
