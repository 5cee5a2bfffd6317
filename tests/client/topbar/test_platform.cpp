// Against an in-process fleetsim: a password change that the next login uses, and
// the superior-platform link requests of the top bar.
#include "client/topbar/dlg_modify_usr_psw.h"
#include "client/topbar/dlg_top_tag.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "client/messages/jt809_business.h"
#include "platlink/mng_cmd.h"
#include "topbar_fixture.h"
#include "platform_link.h"
#include "test_download_session.h"

using namespace topbartest;
using namespace fdtopbar;
using namespace portui;

namespace {

class PlatformEnv : public ::testing::Environment {
public:
    // Runs once, after the last test of the program, while the fixture below opens and closes a
    // session for each test.
    void TearDown() override { PLATLINK_UnInitialize(); }
};
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new PlatformEnv);

// Brings up the tip-recording fixture first, then the simulated platform, the login and the
// management work that needs it. TearDown goes the opposite way, so the work stops before the
// session under it closes.
class Platform : public fdtest::SimSession {
protected:
    void SetUp() override {
        ui.SetUp();
        SimSession::SetUp();
        Login();
        PLATLINK_MCStartWork();
    }
    void TearDown() override {
        PLATLINK_MCStopWork();
        platlink::CIMngCmdMgr::Destroy();
        SimSession::TearDown();
        ui.TearDown();
    }
    // The login result of a user and password.
    int TryLogin(const char* password) {
        PLATLINK_LogoutDirSvr();
        std::atomic<int> got{-1};
        // The callback writes into this stack variable, so it is unregistered before the method
        // returns. It keeps the first message only, -1 meaning none yet; later ones cannot change
        // the result. If no answer comes, the wait itself fails the test, so silence does not pass
        // for a refused password.
        PLATLINK_RegLoginMsg(&got, [](int msg, void* user) {
            auto* g = static_cast<std::atomic<int>*>(user);
            if (g->load() < 0) g->store(msg);
        });
        EXPECT_EQ(PLATLINK_LoginDirSvr(sim->address().c_str(), sim->port(), "", "admin", password, 0), 0);
        EXPECT_TRUE(fdtest::WaitFor([&] { return got.load() >= 0; }));
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        return got.load();
    }
    // A second fixture held as a member, because the class already derives from the session one.
    // The empty TestBody makes it possible to create an object of it, and the using lines open its
    // members to Platform, which must call SetUp and TearDown itself since gtest does not know of
    // this object.
    struct Ui : TopbarFixture {
        void TestBody() override {}
        using TopbarFixture::SetUp;
        using TopbarFixture::TearDown;
        using TopbarFixture::tips;
    } ui;
};

}  // namespace

TEST_F(Platform, ChangedPasswordIsTheOneTheNextLoginUses) {
    CDlgModifyUsrPsw dlg;
    dlg.SetUserName(QStringLiteral("admin"));
    // The script is queued before DoModal, which blocks, and runs once the dialog is up. It fills
    // in the old password, the new one and its repeat, then presses OK, whose id is 1.
    uitest::ScriptNextModal([](CDialog& d) {
        d.GetDlgItem(1000)->SetWindowText(QStringLiteral("admin"));
        d.GetDlgItem(1001)->SetWindowText(QStringLiteral("n3w-pass"));
        d.GetDlgItem(1002)->SetWindowText(QStringLiteral("n3w-pass"));
        uitest::Click(d, 1);
        // inputs stay disabled while the change is under way
        EXPECT_FALSE(d.GetDlgItem(1001)->IsWindowEnabled());
    }, 20000);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(ui.tips.size(), 1u);
    EXPECT_EQ(ui.tips[0], Text(33036));
    EXPECT_EQ(TryLogin("n3w-pass"), PLATLINK_LOGIN_OK);
    EXPECT_NE(TryLogin("admin"), PLATLINK_LOGIN_OK);
    // a wrong old password is refused with the platform's text and the dialog stays
    EXPECT_EQ(TryLogin("n3w-pass"), PLATLINK_LOGIN_OK);
    // The logins above ended the session that SetUp started the management work on, so it is
    // started again before the second dialog sends its request.
    PLATLINK_MCStartWork();
    ui.tips.clear();
    CDlgModifyUsrPsw again;
    bool enabledAgain = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        d.GetDlgItem(1000)->SetWindowText(QStringLiteral("wrong-old"));
        d.GetDlgItem(1001)->SetWindowText(QStringLiteral("other-pass"));
        d.GetDlgItem(1002)->SetWindowText(QStringLiteral("other-pass"));
        uitest::Click(d, 1);
        // The fields come back only when the refusal has arrived, so this waits for the platform's
        // answer. The dialog stays open after it, and the script has to end it or DoModal would
        // not return.
        enabledAgain = uitest::RunUntil([&] { return d.GetDlgItem(1001)->IsWindowEnabled() != 0; }, 10000);
        d.EndDialog(IDCANCEL);
    }, 20000);
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_TRUE(enabledAgain);
    ASSERT_EQ(ui.tips.size(), 1u);
    EXPECT_TRUE(ui.tips[0].startsWith(Text(10525)));
    EXPECT_EQ(TryLogin("n3w-pass"), PLATLINK_LOGIN_OK);
}

// A password is digested as the platform's code page holds it: a character that code
// page lacks is never replaced by a stand-in; the change is refused with the field
// named, nothing goes, and the dialog stays for a correction.
TEST_F(Platform, PasswordWithACharacterTheCodePageLacksIsRefusedWithItsField) {
    struct Case {
        const char* what;
        QString oldPwd, newPwd;
        int field;
    };
    const Case cases[] = {
        {"emoji in the new password", QStringLiteral("admin"), QStringLiteral("pass\U0001F600"), 33052},
        {"no-break space in the new password", QStringLiteral("admin"), QStringLiteral("pa\u00A0ss"), 33052},
        {"a-umlaut in the old password", QStringLiteral("adm\u00E4n"), QStringLiteral("n3w-pass"), 33051},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.tips.clear();
        CDlgModifyUsrPsw dlg;
        dlg.SetUserName(QStringLiteral("admin"));
        bool stayed = false, editable = false;
        uitest::ScriptNextModal([&](CDialog& d) {
            d.GetDlgItem(1000)->SetWindowText(c.oldPwd);
            d.GetDlgItem(1001)->SetWindowText(c.newPwd);
            d.GetDlgItem(1002)->SetWindowText(c.newPwd);
            uitest::Click(d, 1);
            // Checked straight after the click, with no waiting: the refusal is made locally, so
            // the fields are already editable, unlike a change that has gone out and keeps them
            // disabled.
            stayed = d.IsWindowVisible() != 0;
            editable = d.GetDlgItem(1001)->IsWindowEnabled() != 0;
            d.EndDialog(IDCANCEL);
        }, 20000);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(editable);
        ASSERT_EQ(ui.tips.size(), 1u);
        // The message has a %s for the field's label, so the third case must name the old password
        // (33051) and the first two the new one (33052).
        EXPECT_EQ(ui.tips[0], Text(40090).replace(QStringLiteral("%s"), Text(c.field)));
    }
    // nothing reached the platform: the password is still the old one
    EXPECT_EQ(TryLogin("admin"), PLATLINK_LOGIN_OK);
}

TEST_F(Platform, SuperiorPlatformLinkRequests) {
    fleetsim::Shell3ResetLink();
    CWnd bar;
    ASSERT_TRUE(bar.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP));
    std::vector<int> results;
    // The reply arrives as a pointer in the LPARAM, and the receiver has to release it after
    // reading the result.
    bar.MapMessage(WM_JT809_REPLY, [&](WPARAM, LPARAM l) {
        auto* m = reinterpret_cast<PLATLINK_MngMsg*>(l);
        results.push_back(m->nResult);
        PLATLINK_MCReleaseMsg(m);
        return LRESULT(0);
    });
    CJT809Business b;
    b.SetNotify(bar.GetSafeHwnd(), WM_JT809_REPLY);
    // Each reply is awaited before the next request, so results line up with kinds. Kind 8 reads
    // the link state: 2 at first, 0 after kind 6 and 2 again after kind 7, while 6 and 7
    // themselves answer 0, which gives 2, 0, 0, 0, 2.
    for (int kind : {8, 6, 8, 7, 8}) {
        const size_t before = results.size();
        ASSERT_EQ(b.SendSimpleRequest(kind), 0);
        ASSERT_TRUE(uitest::RunUntil([&] { return results.size() > before; }, 10000)) << kind;
    }
    EXPECT_EQ(results, (std::vector<int>{2, 0, 0, 0, 2}));
    b.ReleaseHandle();
    bar.DestroyWindow();
}

namespace {

// The least a top bar needs from its host: an administrator's name, no alarm edition and actions
// that do nothing.
struct QuietHost : fdtopbar::ITopTagHost {
    void SwitchLayout(int, int) override {}
    void ToggleFullScreen() override {}
    void RequestRestart() override {}
    QString LoginUserName() const override { return QStringLiteral("admin"); }
    int AccountKind() const override { return 0; }
    std::string WebUrlSession(int) const override { return {}; }
    void RunSystemSet(CWnd*) override {}
    void RunDevConfigFuel(CWnd*) override {}
    fdalarm::IAlarmEdition* AlarmEdition() const override { return nullptr; }
};

}  // namespace

// The top bar's superior-platform requests end in words: the platform's answer, or,
// when it stays silent, the request is given up and said within the business time.
TEST_F(Platform, TopBarSuperiorPlatformRequestsEndInWords) {
    fleetsim::Shell3ResetLink();
    auto& t = platlink::GetTimings();
    // The timings are shared by the whole program, so a copy is kept and put back at the end. With
    // 1 s instead of 8 s, the three silent cases wait about 3 s rather than 24.
    const platlink::Timings saved = t;
    t.mngScanMs = 50;
    t.mngBusinessAnswerMs = 1000;  // 8 s in the program
    QuietHost host;
    CDlgTopTag bar(host);
    ASSERT_TRUE(bar.Create(IDD_DLG_TOP_TAG, nullptr));
    struct Case {
        const char* what;
        UINT command;
        bool silent;
        QString tip;
    };
    const Case cases[] = {
        {"log in, answered", 33253, false, Text(82509)},
        {"log in, silent", 33253, true, QString::fromStdWString(IDIRErrorString(101))},
        {"log out, silent", 33254, true, QString::fromStdWString(IDIRErrorString(101))},
        {"link state, silent", 33255, true, QString::fromStdWString(IDIRErrorString(101))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fleetsim::MngFaults f;
        f.dropReplies = c.silent ? 100 : 0;
        sim->mgr().SetFaults(f);
        // Emptied before each command, so the first tip found belongs to this request and not to
        // the case before.
        ui.tips.clear();
        bar.SendMessage(WM_COMMAND, c.command, 0);
        ASSERT_TRUE(uitest::RunUntil([&] { return !ui.tips.empty(); }, 10000)) << "no word";
        EXPECT_EQ(ui.tips[0], c.tip);
    }
    sim->mgr().SetFaults({});
    bar.DestroyWindow();
    t = saved;
}
