// The operator's password change from the top bar's system menu in the real main
// window: once the platform has made it, the program asks for its restart, and the
// restart logs in again as the session, which now holds the new password, not the one
// it logged in with.
#include "client/app/client_app.h"
#include "client/topbar/dlg_modify_usr_psw.h"
#include "pane_main_fixture.h"

using namespace portui;

namespace {

class PasswordChange : public fdpanetest::PaneMainFixture {};

TEST_F(PasswordChange, TheSessionARestartLogsInAsHoldsTheNewPassword) {
    // an operator who may change the own password (the administrator's account kind may not)
    fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");
    StartSim(fdapptest::SampleFleet());
    main = MakeMain("operator", "op2024");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    PLATLINK_MCStartWork();
    working = true;
    ASSERT_EQ(fdapp::CurrentSessionLogin().password, QStringLiteral("op2024"));
    ASSERT_NE(main->GetDlgTopTag(), nullptr);

    bool shown = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        shown = dynamic_cast<fdtopbar::CDlgModifyUsrPsw*>(&d) != nullptr;
        d.GetDlgItem(1000)->SetWindowText(QStringLiteral("op2024"));
        d.GetDlgItem(1001)->SetWindowText(QStringLiteral("n3w-pass"));
        d.GetDlgItem(1002)->SetWindowText(QStringLiteral("n3w-pass"));
        uitest::Click(d, IDOK);
    }, 20000);
    // the system menu's "change password"
    main->GetDlgTopTag()->SendMessage(WM_COMMAND, 32910, 0);
    EXPECT_TRUE(shown) << "no password dialog";
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    const fdapp::SessionLogin session = fdapp::CurrentSessionLogin();
    EXPECT_EQ(session.user, QStringLiteral("operator"));
    EXPECT_EQ(session.password, QStringLiteral("n3w-pass")) << "the restart would log in with the old password";
}

}  // namespace
