// A change of language: the restart question, the program's restart with the
// arguments it was started with, and the restarted program's windows in the new
// language.
#include "settings_window_fixture.h"

#include "client/app/client_app.h"
#include "fleetbase/common_settings.h"

#include <cstring>
#include <unistd.h>

namespace fdsettingstest {
namespace {

using fdsettings::CDlgSysParam;

TEST(RestartArguments, TheSameArgumentsAndAnAutomaticLoginOnlyWithAPasswordPassedOn) {
    struct Case {
        std::vector<std::string> args;
        int passwordFd;
        std::vector<std::string> restart;
    };
    const Case cases[] = {
        {{}, -1, {}},
        {{}, 5, {}},
        // no password to pass on: the restarted program's login dialog waits for it
        {{"--server", "10.0.0.5", "--port", "6605", "--user", "ops", "--login"}, -1,
         {"--server", "10.0.0.5", "--port", "6605", "--user", "ops"}},
        {{"--user", "ops", "--password-stdin", "--login"}, -1, {"--user", "ops"}},
        // the password in a pipe: the automatic login stays
        {{"--user", "ops", "--password-stdin", "--login"}, 7, {"--user", "ops", "--login", "--password-fd", "7"}},
        {{"--user", "ops", "--password-fd", "4", "--login"}, 9, {"--user", "ops", "--login", "--password-fd", "9"}},
        {{"--screenshot", "/tmp/a.png", "--server", "h"}, 7, {"--server", "h", "--screenshot", "/tmp/a.png"}},
    };
    for (const Case& c : cases) {
        fdapp::AppOptions options;
        std::string error;
        ASSERT_TRUE(fdapp::ParseAppOptions(c.args, options, error)) << error;
        const auto restart = fdapp::RestartArguments(options, c.passwordFd);
        EXPECT_EQ(restart, c.restart);
        // what the restarted program parses is what this one had, the password input aside
        fdapp::AppOptions again;
        ASSERT_TRUE(fdapp::ParseAppOptions(restart, again, error)) << error;
        EXPECT_EQ(again.prefill.server, options.prefill.server);
        EXPECT_EQ(again.prefill.port, options.prefill.port);
        EXPECT_EQ(again.prefill.user, options.prefill.user);
        EXPECT_EQ(again.prefill.autoLogin, options.prefill.autoLogin && c.passwordFd >= 0);
        EXPECT_EQ(again.passwordFd, options.prefill.autoLogin ? c.passwordFd : -1);
        EXPECT_EQ(again.screenshot, options.screenshot);
        EXPECT_FALSE(again.passwordStdin);
    }
}

// A password read from a descriptor is the line it holds, as on the standard input:
// its line end is not part of it, and nothing after it is.
TEST(RestartArguments, APasswordDescriptorDropsOneTrailingLineEnd) {
    const struct {
        const char* written;
        QString read;
    } cases[] = {{"admin\n", QStringLiteral("admin")}, {"admin", QStringLiteral("admin")},
                 {"ad min\n\n", QStringLiteral("ad min")}, {"\n", QString()}, {"", QString()}};
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.written, std::strlen(c.written)), ssize_t(std::strlen(c.written)));
        close(fds[1]);
        QString read = QStringLiteral("x");
        ASSERT_TRUE(fdapp::ReadPasswordFd(fds[0], read));
        EXPECT_EQ(read, c.read) << c.written;
    }
}

// A restart after a session logs in again by itself as that session, with its password
// through a pipe, also when the password is empty (a user without one); without a
// session a restart does not log in by itself.
TEST(RestartArguments, ASessionLogsInAgainWhateverItsPassword) {
    fdapp::AppOptions started;
    std::string error;
    ASSERT_TRUE(fdapp::ParseAppOptions({"--user", "other", "--login"}, started, error)) << error;
    struct Case {
        fdapp::SessionLogin session;
        bool login;
    } cases[] = {
        {{QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QStringLiteral("admin"), 6605}, true},
        {{QStringLiteral("127.0.0.1"), QStringLiteral("nopass"), QString(), 6605}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session.user.toStdString());
        const fdapp::AppOptions restart = fdapp::SessionRestartOptions(started, c.session);
        const int fd = fdapp::SessionPasswordPipe(restart, c.session);
        EXPECT_EQ(fd >= 0, c.login);
        // what the restarted program reads
        fdapp::AppOptions again;
        ASSERT_TRUE(fdapp::ParseAppOptions(fdapp::RestartArguments(restart, fd), again, error)) << error;
        EXPECT_EQ(again.prefill.autoLogin, c.login) << "the restart does not log in by itself";
        if (!c.login) continue;
        EXPECT_EQ(again.prefill.user, c.session.user);
        QString password = QStringLiteral("x");
        ASSERT_TRUE(fdapp::ReadPasswordFd(again.passwordFd, password));
        EXPECT_EQ(password, c.session.password);
    }
}

TEST_F(SettingsWindowTest, ALanguageChangeRestartsIntoTheNewLanguage) {
    fdapp::CTavoClientApp::LoadLanguage();
    const QString englishTitle = Text(39001);
    // Cancel first: the window stays, and a second save asks again
    answers = {IDCANCEL, IDOK};
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        CComboBox& lang = ComboOf(page, CDlgSysParam::IDC_LANG);
        ASSERT_EQ(lang.GetCount(), 2);
        EXPECT_EQ(lang.GetLBText(1), "Testish");
        EXPECT_EQ(lang.GetCurSel(), 0);
        lang.SetCurSel(1);
        Save(page);
        EXPECT_TRUE(dlg.IsRunningModal());
        EXPECT_EQ(tips.back(), Text(10010));
        Save(page);
        EXPECT_FALSE(dlg.IsRunningModal());  // OK closes the window
    });
    ASSERT_EQ(main.asked, (std::vector<int>{1, 1}));
    EXPECT_EQ(tips[0], Text(39013) + Text(39073));
    EXPECT_EQ(styles[0], 1);
    EXPECT_TRUE(main.restarted);
    // the program starts again and reads the language saved before
    fdapp::CTavoClientApp::LoadLanguage();
    const QString title = Text(39001);
    EXPECT_NE(title, englishTitle);
    EXPECT_TRUE(title.startsWith("T:"));
    main.restarted = false;
    main.asked.clear();
    Open([&](CDlgSystemSet& dlg) {
        EXPECT_EQ(dlg.GetWindowText(), title);
        CDlgSysParam& page = *dlg.GetParamPage();
        EXPECT_EQ(page.GetDlgItemText(CDlgSysParam::IDC_LANG_LABEL), Text(39003));
        EXPECT_EQ(dlg.GetFrame()->GetStrip()->GetTab(0)->GetCaption(), Text(39002));
        EXPECT_EQ(ComboOf(page, CDlgSysParam::IDC_LANG).GetCurSel(), 1);
        // the language of this start, saved again: no question
        Save(page);
    });
    EXPECT_TRUE(main.asked.empty());
    EXPECT_FALSE(main.restarted);
}

// The general page's pending restart stays when the video page is saved without a
// change of its own that needs one (each page has its own pending bit).
TEST_F(SettingsWindowTest, ASaveOnTheVideoPageKeepsTheGeneralPagesPendingRestart) {
    fdapp::CTavoClientApp::LoadLanguage();
    answers = {IDOK};
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        ComboOf(page, CDlgSysParam::IDC_LANG).SetCurSel(1);
        // the restart agreed; the video page saved before the window's close arrives
        uitest::Click(page, fdsettings::kIdSave);
        ASSERT_NE(main.pending, 0u);
        uitest::Click(*dlg.GetVideoPage(), fdsettings::kIdSave);  // nothing there needs a restart
        EXPECT_NE(main.pending, 0u) << "the video page cleared the general page's restart";
        uitest::RunPosted();
    });
    EXPECT_EQ(main.asked, std::vector<int>{1});
    EXPECT_TRUE(main.restarted);
}

TEST_F(SettingsWindowTest, ChangingTheLanguageBackBeforeSavingAsksNothing) {
    fdapp::CTavoClientApp::LoadLanguage();
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        ComboOf(page, CDlgSysParam::IDC_LANG).SetCurSel(1);
        ComboOf(page, CDlgSysParam::IDC_LANG).SetCurSel(0);
        Save(page);
    });
    EXPECT_TRUE(main.asked.empty());
    EXPECT_FALSE(main.restarted);
}

TEST_F(SettingsWindowTest, AnotherSkinStyleAsksTheRestartQuestion) {
    WriteProgram("UIStyle.ini", "[CONFIG]\nUI_COUNT=2\nUI_STYLE=1\n[STYLE1]\nFOLDER=Default\nNAME1=Light\n[STYLE2]\n"
                                "FOLDER=Night\nNAME1=Night\n");
    COMMONINI_Initialize();
    answers = {IDCANCEL};
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        CComboBox& skin = ComboOf(page, CDlgSysParam::IDC_SKIN);
        ASSERT_EQ(skin.GetCount(), 2);
        EXPECT_EQ(skin.GetCurSel(), 0);
        skin.SetCurSel(1);
        Save(page);
    });
    EXPECT_EQ(main.asked, std::vector<int>{1});
    EXPECT_FALSE(main.restarted);  // Cancel, then the close button: no restart, the style saved for the next start
    EXPECT_EQ(COMMONINI_ReadIniInt(37), 2);
    // the next start takes its pictures from the chosen style's folder
    port::FlushProfileCache();
    const fdui::CPathManager next(Program());
    EXPECT_EQ(next.GetUIStyle(), 2);
    EXPECT_EQ(next.GetSkinPath(), Program() + "Theme/Night/");
}

}  // namespace
}  // namespace fdsettingstest
