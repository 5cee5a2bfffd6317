// The login window against fleetsim: refused logins, cancel, forced logout, the stored
// password, the settings button, the login picture and where the edition skins place it.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app_fixture.h"
#include "client/app/dlg_pane_cam.h"
#include "client/app/dlg_pane_nav.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/app_texts.h"
#include "client/app/dlg_countdown_tip.h"
#include "client/app/dlg_real_bottom.h"
#include "client/app/wiring.h"
#include "client/alarm/play_wav.h"
#include "client/controls/dlg_dev_combobox.h"
#include "client/menus/menu_manager.h"
#include "client/video/video_record.h"
#include "client/app/client_app.h"
#include "client/settings/window/page_base.h"
#include "client/devcmd/transfer/dlg_equipment_promote.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "device_transfers.h"
#include "client/controls/fit_texts.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/map/track_cache.h"
#include "client/map/ui/dlg_pane_track_back_control.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/record/dlg_brix_res_and_back.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_info.h"
#include "client/shell/vehicle_running.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_view.h"
#include "client/video/pv_frame_wnd.h"
#include "client/settings/window/dlg_sys_param.h"
#include "client/settings/window/dlg_sys_video.h"
#include "client/settings/window/dlg_system_set.h"
#include "client/settings/window/dlg_system_setup.h"
#include "client/topbar/dlg_logo_setup.h"
#include "client/topbar/plugin_report_mgr.h"
#include "client/topbar/topbar_files.h"
#include "fleetbase/settings/privilege.h"
#include "foundation/controls/path_manager.h"
#include "fleetbase/settings/secret_store.h"
#include "port/codepage.h"
#include "port/winmsg.h"
#include "port/ini.h"
#include "port/paths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

extern char** environ;

using namespace fdapptest;
using namespace portui;

TEST_F(AppFixture, RefusedLoginsShowTheirTexts) {
    fleetsim::Fleet fleet = SampleFleet();
    for (auto& u : fleet.users)
        if (u.name == "locked") u.loginResult = 2;  // the locked user: refused with result 2
    StartSim(std::move(fleet));
    struct Case {
        const char *user, *password;
        int text;
    } cases[] = {{"admin", "wrong", 10118},
                 {"locked", "locked", 10119},
                 // longer than the login carries: refused naming the field, never sent
                 // cut to another user's name
                 {"a_user_name_of_thirty_two_chars_", "x", 90050}};
    // the program's own skin (its pictures and the login's buttons), for the picture
    fdui::CPathManager::SetAppDirForTesting(std::string(FD_BUILD_DIR) + "/bin/");
    for (const auto& c : cases) {
        tips.clear();
        auto main = MakeMain(c.user, c.password);
        onTip = [this, &c] {
            // a picture of the dialog with the refused login, for a reviewer
            if (login && c.text == 10118) {
                const std::string screens = std::string(FD_BUILD_DIR) + "/screens";
                QDir().mkpath(QString::fromStdString(screens));
                uitest::Render(*login).save(QString::fromStdString(screens + "/app_login.png"));
            }
            // the operator gives up after the tip
            if (login) login->PostMessage(WM_COMMAND, 1003, 0);
        };
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000)) << c.user;
        ASSERT_EQ(tips.size(), 1u) << c.user;
        if (c.text == 90050) {
            QString want = Text(90050).replace(QStringLiteral("%s"), Text(10101));
            want.replace(want.indexOf(QStringLiteral("%d")), 2, QStringLiteral("32"));
            want.replace(want.indexOf(QStringLiteral("%d")), 2, QStringLiteral("31"));
            EXPECT_EQ(tips[0], want) << c.user;
            EXPECT_NE(sim->stats().lastUser, std::string(c.user).substr(0, 31)) << "sent cut";
        } else {
            EXPECT_EQ(tips[0], Text(c.text)) << c.user;
        }
        EXPECT_FALSE(main->started());
        EXPECT_LE(sim->stats().lastUser.size(), 31u);
        onTip = nullptr;
        login = nullptr;
    }
    fdui::CPathManager::SetAppDirForTesting(port::GetAppDir());
}

// A character the code page the login goes out in has no place for is refused before
// anything is sent, naming its field and putting the caret in it; never sent as a
// stand-in the server would answer as a wrong password.
TEST_F(AppFixture, ALoginTextOutsideTheCodePageIsRefusedNamingItsField) {
    StartSim(SampleFleet());
    struct Case {
        const char *user, *password;
        int label;
        UINT field;
    } cases[] = {{"ad\xF0\x9F\x98\x80min", "admin", 10101, 1384}, {"admin", "ad\xF0\x9F\x98\x80min", 10102, 1013}};
    for (const Case& c : cases) {
        tips.clear();
        auto main = MakeMain(c.user, c.password);
        bool focused = false;
        onTip = [this, &c, &focused] {
            if (!login) return;
            // the tip shows before the caret moves: looked at once the tip is gone
            QTimer::singleShot(0, [this, &c, &focused] {
                const CWnd* f = CWnd::GetFocus();
                focused = f && f == login->GetDlgItem(c.field);
                login->PostMessage(WM_COMMAND, 1003, 0);
            });
        };
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000)) << c.label;
        ASSERT_EQ(tips.size(), 1u) << c.label;
        EXPECT_EQ(tips[0], Text(40090).replace(QStringLiteral("%s"), Text(c.label)));
        EXPECT_TRUE(focused) << c.label;
        EXPECT_EQ(sim->stats().loginRequests, 0) << "nothing was sent";
        EXPECT_FALSE(main->started());
        onTip = nullptr;
        login = nullptr;
    }
}

// A user name or a server that fits its box in characters but not the login in the
// bytes of its code page (a Chinese character takes two) is refused naming the field and
// its bytes, nothing sent; never sent cut, nor ended as a failed login with no reason.
TEST_F(AppFixture, ALoginTextLongerInBytesThanTheLoginCarriesIsRefusedNamingIt) {
    StartSim(SampleFleet());
    std::string wideUser;
    for (int i = 0; i < 16; ++i) wideUser += "\xE7\xAE\xA1";  // 16 characters, 32 bytes in CP936
    const std::string longServer = std::string(76, 'a') + ".example";  // 84 bytes
    struct Case {
        std::string server, user;
        int label;
        UINT field;
        int bytes, most;
    } cases[] = {{"127.0.0.1", wideUser, 10101, 1384, 32, 31}, {longServer, "admin", 10107, 1096, 84, 79}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tips.clear();
        fdapp::IMainWindowWatch* watch = this;
        auto main = std::make_unique<fdapp::CCorvanaDlg>(nullptr, watch);
        fdapp::LoginPrefill p;
        p.server = QString::fromStdString(c.server);
        p.port = sim->port();
        p.user = QString::fromStdString(c.user);
        p.password = QStringLiteral("admin");
        p.autoLogin = true;
        main->SetPrefill(p);
        uitest::ScriptNextModal([](portui::CDialog&) {}, 60000);
        bool focused = false;
        onTip = [this, &c, &focused] {
            if (!login) return;
            QTimer::singleShot(0, [this, &c, &focused] {
                const CWnd* f = CWnd::GetFocus();
                focused = f && f == login->GetDlgItem(c.field);
                login->PostMessage(WM_COMMAND, 1003, 0);
            });
        };
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000));
        ASSERT_EQ(tips.size(), 1u);
        QString want = Text(40095).replace(QStringLiteral("%s"), Text(c.label));
        want.replace(want.indexOf(QStringLiteral("%d")), 2, QString::number(c.bytes));
        want.replace(want.indexOf(QStringLiteral("%d")), 2, QString::number(c.most));
        EXPECT_EQ(tips[0], want);
        EXPECT_TRUE(focused);
        EXPECT_EQ(sim->stats().loginRequests, 0) << "something was sent";
        EXPECT_FALSE(main->started());
        onTip = nullptr;
        login = nullptr;
    }
}

TEST_F(AppFixture, CancelWhileLoggingInReturnsToIdle) {
    StartSim(SampleFleet());
    sim->SetSilent(true);  // the server never answers, and the client waits long for it
    platlink::GetTimings().loginReplyWaitMs = 30000;
    platlink::GetTimings().loginSendWaitMs = 30000;
    auto main = MakeMain("admin", "admin");
    // the login dialog runs in a nested loop: the checks run from a timer inside it
    bool checked = false, idle = false, enabled = false;
    qint64 cancelMs = -1;
    QString caption;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (checked || !login || !login->IsLoggingIn()) return;
        checked = true;
        QElapsedTimer clock;
        clock.start();
        login->SendMessage(WM_COMMAND, 1, 0);  // the login button cancels
        cancelMs = clock.elapsed();
        idle = !login->IsLoggingIn();
        caption = login->GetDlgItemText(1);
        enabled = login->GetDlgItem(1384)->IsWindowEnabled();
        login->PostMessage(WM_COMMAND, 1003, 0);
    });
    poll.start();
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000));
    ASSERT_TRUE(checked);
    EXPECT_TRUE(idle);
    EXPECT_LT(cancelMs, 100);
    EXPECT_EQ(caption, Text(10103));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(tips.empty());
}

TEST_F(AppFixture, ForcedLogoutClosesAfterTheTip) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000));
    int lastSeconds = -1;
    QString notice;
    uitest::ScriptNextModal(
        [&](CDialog& d) {
            notice = d.GetDlgItemText(1076);
            lastSeconds = static_cast<fdapp::CDlgCountdownTip&>(d).SecondsLeft();
        },
        30000);
    ASSERT_TRUE(sim->SendPush(11));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(lastSeconds, 10);
    EXPECT_EQ(notice, Text(50009));
    // the tip counted its ten seconds down before the window closed
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 9000);
}

namespace {
class MemoryKeychain : public ISecretStore {
public:
    bool Store(const std::wstring& k, const std::wstring& s) override {
        m[k] = s;
        return true;
    }
    std::optional<std::wstring> Find(const std::wstring& k) override {
        auto it = m.find(k);
        if (it == m.end()) return std::nullopt;
        return it->second;
    }
    bool Erase(const std::wstring& k) override { return m.erase(k), true; }
    bool Persistent() const override { return true; }
    std::map<std::wstring, std::wstring> m;
};
}  // namespace

TEST_F(AppFixture, AutomaticLoginWithAPasswordFromAnOlderBuild) {
    StartSim(SampleFleet());
    auto keychain = std::make_shared<MemoryKeychain>();
    COMMONSECRET_SetStore(keychain);
    // what an older build left: the password in clear in the stored logins
    port::AppProfile::WriteString("Nuvix-Ostrel-IP", "#1", "127.0.0.1");
    port::AppProfile::WriteString("Nuvix-Ostrel-User", "#1", "admin");
    port::AppProfile::WriteString("user-psw-ip", "#1", "admin,admin,127.0.0.1");
    COMMONINI_WriteIniInt(13, sim->port());
    COMMONINI_WriteIniInt(43, 1);
    auto main = std::make_unique<fdapp::CCorvanaDlg>();
    uitest::ScriptNextModal([](portui::CDialog&) {}, 60000);
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started() || !main->m_hWnd; }, 30000));
    EXPECT_TRUE(main->started()) << (tips.empty() ? "" : tips[0].toStdString());
    const std::string key = "admin@127.0.0.1:" + std::to_string(sim->port());
    EXPECT_EQ(keychain->m[std::wstring(key.begin(), key.end())], L"admin");
    fdapp::FlushLoginStore();
    EXPECT_EQ(port::AppProfile::GetString("user-psw-ip", "#1"), "admin,,127.0.0.1");
    COMMONINI_WriteIniInt(43, 0);
    COMMONSECRET_SetStore(nullptr);
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}

TEST_F(AppFixture, WithoutASecretStoreRememberIsOffAndSaysWhy) {
    StartSim(SampleFleet());
    COMMONSECRET_SetStore(nullptr);  // the in-memory default keeps nothing across runs
    auto main = MakeMain("admin", "wrong");
    bool enabled = true;
    QString caption, tip;
    onTip = [&] {
        if (!login) return;
        enabled = login->GetDlgItem(1410)->IsWindowEnabled();
        caption = login->GetDlgItemText(1410);
        tip = login->GetDlgItem(1410)->widget()->toolTip();
        login->PostMessage(WM_COMMAND, 1003, 0);
    };
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(caption, Text(10139)) << "the caption stays whole";
    EXPECT_EQ(tip, Text(10150)) << "the tip says why the box is off";
}

TEST_F(AppFixture, WebPortIsAskedOfTheDirectoryServer) {
    StartSim(SampleFleet());
    const int webPort = sim->StartWeb(true);
    ASSERT_GT(webPort, 0);
    struct Case {
        bool silent;
        bool closeFirst;  // the dialog goes before the answer arrives
        int want;
    } cases[] = {{false, false, webPort}, {true, false, -1}, {false, true, 0}};
    for (const auto& c : cases) {
        tips.clear();
        sim->SetSilent(c.silent);
        COMMONINI_WriteIniInt(13, sim->port());
        fdapp::CDlgLogin dlg(nullptr);
        dlg.Prefill(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(), false);
        ASSERT_TRUE(dlg.Create(fdapp::IDD_LOGIN, nullptr));
        dlg.QueryWebPort();
        if (c.closeFirst) {
            dlg.DestroyWindow();
            uitest::RunUntil([] { return false; }, 300);  // the worker's answer finds no window
            EXPECT_TRUE(tips.empty());
            continue;
        }
        ASSERT_TRUE(uitest::RunUntil([&] { return dlg.lastWebPort() != 0; }, 15000));
        EXPECT_EQ(dlg.lastWebPort(), c.want);
        // no answer: the operator is told, nothing is opened
        EXPECT_EQ(tips.size(), c.want < 0 ? 1u : 0u);
        if (c.want < 0 && !tips.empty()) {
            EXPECT_EQ(tips[0], Text(10141));
        }
        dlg.DestroyWindow();
    }
    sim->SetSilent(false);
}

TEST_F(AppFixture, SettingsButtonTakesServerAndPortFromTheLoginSettings) {
    COMMONINI_WriteIniInt(13, 6605);
    fdapp::CDlgLogin dlg(nullptr);
    dlg.Prefill(QStringLiteral("10.0.0.1"), QStringLiteral("admin"), QString(), false);
    ASSERT_TRUE(dlg.Create(fdapp::IDD_LOGIN, nullptr));
    QString seenServer;
    uitest::ScriptNextModal([&](portui::CDialog& set) {
        // the settings dialog starts with the typed server
        seenServer = set.GetDlgItemText(1578);
        set.SetDlgItemText(1578, QStringLiteral("127.0.0.9"));
        set.SetDlgItemText(1001, QStringLiteral("7001"));
        uitest::PressButton(1)(set);
    });
    dlg.SendMessage(WM_COMMAND, 1005, 0);
    EXPECT_EQ(seenServer, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7001);
    EXPECT_EQ(dlg.GetDlgItemText(1014), QStringLiteral("7001"));
    EXPECT_EQ(dlg.GetDlgItemText(1096), QStringLiteral("127.0.0.9"));
    // cancelled: nothing changes
    uitest::ScriptNextModal([](portui::CDialog& set) {
        set.SetDlgItemText(1001, QStringLiteral("7002"));
        uitest::PressButton(2)(set);
    });
    dlg.SendMessage(WM_COMMAND, 1005, 0);
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7001);
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    dlg.DestroyWindow();
    COMMONINI_WriteIniInt(13, 6605);
}

// The login picture the logo setup stores is the one the login window draws; without
// it the skin's own.
TEST_F(AppFixture, TheLoginWindowDrawsTheLoginPictureOfTheLogoSetup) {
    fdui::CPathManager::SetAppDirForTesting(std::string(FD_BUILD_DIR) + "/bin/");
    const char* oldHome = std::getenv("FLEETDESK_HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    ::setenv("FLEETDESK_HOME", (dir.path() / "home/").string().c_str(), 1);
    auto drawn = [] {
        fdapp::CDlgLogin dlg(nullptr);
        EXPECT_TRUE(dlg.Create(fdapp::IDD_LOGIN, nullptr));
        const QImage bg = dlg.widget() ? dlg.widget()->property("fd_bg").value<QImage>() : QImage();
        dlg.DestroyWindow();
        return bg;
    };
    const QImage skin = drawn();
    ASSERT_FALSE(skin.isNull());
    QImage mine(skin.size(), QImage::Format_RGB32);
    mine.fill(QColor(200, 30, 40));
    const QString chosen = QString::fromStdString((dir.path() / "mine.png").string());
    ASSERT_TRUE(mine.save(chosen, "PNG"));
    {
        fdtopbar::CDlgLogoSetup setup;
        setup.SetChooserForTesting([&] { return chosen; });
        uitest::ScriptNextModal([&](portui::CDialog&) {
            setup.OnChooseLoginLogo();
            setup.OnOK();
        });
        EXPECT_EQ(setup.DoModal(), IDOK);
    }
    const QImage shown = drawn();
    EXPECT_EQ(shown.size(), skin.size());
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(200, 30, 40));
    std::filesystem::remove(fdtopbar::UserLoginPicturePath());
    EXPECT_EQ(drawn().pixel(0, 0), skin.pixel(0, 0));
    if (oldHome) ::setenv("FLEETDESK_HOME", keptHome.c_str(), 1);
    else ::unsetenv("FLEETDESK_HOME");
    fdui::CPathManager::SetAppDirForTesting(port::GetAppDir());
}

TEST_F(AppFixture, EditionSkinsPlaceTheLoginWindow) {
    fdui::CPathManager::SetAppDirForTesting(std::string(FD_BUILD_DIR) + "/bin/");
    auto editions = [this](long mask, long sub) {
        const std::string path = dir.path().string() + "/Versions.ini";
        port::WriteProfileString("VERSIONS", "Client", std::to_string(mask), path);
        port::WriteProfileString("VERSIONS_SUB", "Client", std::to_string(sub), path);
        port::FlushProfileCache();
        fleetbase::CVersionsMgr::Instance().Load(path);
    };
    struct Case {
        const char* name;
        long mask, sub;
        QSize size;
        std::vector<UINT> hidden;
        UINT placed;
        QPoint at;
    } cases[] = {{"25", 1L << 25, 1, QSize(582, 300), {1004, 1092}, 1005, QPoint(530, 17)},
                 {"12", 1L << 12, 0, QSize(600, 300), {1005, 1004, 1092}, 1384, QPoint(65, 180)},
                 {"18", 1L << 18, 0, QSize(1366, 768), {1004, 1092}, 1005, QPoint(930, 216)}};
    for (const Case& c : cases) {
        editions(c.mask, c.sub);
        fdapp::CDlgLogin dlg(nullptr);
        ASSERT_TRUE(dlg.Create(fdapp::IDD_LOGIN, nullptr)) << c.name;
        dlg.ShowWindow(SW_SHOW);
        uitest::RunPosted(100);
        EXPECT_EQ(dlg.GetClientRect().size(), c.size) << c.name;
        for (UINT id : c.hidden) EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowVisible()) << c.name << " " << id;
        const QRect r = dlg.GetDlgItem(c.placed)->GetWindowRect();
        EXPECT_EQ(dlg.ScreenToClient(r.topLeft()), c.at) << c.name;
        EXPECT_EQ(!dlg.LinkArea(0).isEmpty(), c.mask == (1L << 25)) << c.name;
        // a picture of each edition's login, for a reviewer
        const std::string screens = std::string(FD_BUILD_DIR) + "/screens";
        QDir().mkpath(QString::fromStdString(screens));
        uitest::Render(dlg).save(QString::fromStdString(screens + "/app_login_edition" + c.name + ".png"));
        dlg.DestroyWindow();
    }
    editions(0, 0);
    fdui::CPathManager::SetAppDirForTesting(port::GetAppDir());
}

TEST_F(AppFixture, CheckBoxesCoupleAsTheOperatorClicksThem) {
    COMMONSECRET_SetStore(std::make_shared<MemoryKeychain>());
    fdapp::CDlgLogin dlg(nullptr);
    dlg.Prefill(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(), false);
    ASSERT_TRUE(dlg.Create(fdapp::IDD_LOGIN, nullptr));
    dlg.ShowWindow(SW_SHOW);
    uitest::RunPosted(200);
    EXPECT_FALSE(dlg.IsRememberChecked());
    EXPECT_FALSE(dlg.IsAutoChecked());
    struct Step {
        UINT box;
        bool remember, autoLogin;  // after the click
    } steps[] = {
        {1411, true, true},    // automatic login checks remember too
        {1411, true, false},   // unchecking it leaves remember
        {1411, true, true},
        {1410, false, false},  // unchecking remember unchecks automatic login
        {1410, true, false},   // checking remember alone
    };
    for (const Step& s : steps) {
        uitest::Click(dlg, s.box);
        uitest::RunPosted(200);
        EXPECT_EQ(dlg.IsRememberChecked(), s.remember) << s.box;
        EXPECT_EQ(dlg.IsAutoChecked(), s.autoLogin) << s.box;
    }
    dlg.DestroyWindow();
    COMMONSECRET_SetStore(nullptr);
}

// Settings ▸ System settings of the logged-in main window, a new largest picture count saved: a restart
// the operator declines does not happen when the settings window and then the main
// window close; one agreed to closes the main window for a restart that logs in again
// as the session that logged in (not as the command line said) with its password.
TEST_F(AppFixture, ASettingsRestartHappensOnlyWhenAgreedAndLogsInAsTheSession) {
    StartSim(SampleFleet());
    const int countBefore = COMMONINI_ReadIniInt(80);  // the largest picture count
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "agreed" : "declined");
        tips.clear();
        fdapp::SetMsgTipRunner([this, agree](const QString& text, int) {
            tips.push_back(text);
            return agree ? IDOK : IDCANCEL;
        });
        fdapp::CTavoClientApp app;
        fdapp::IMainWindowWatch* watch = this;
        auto main = std::make_unique<fdapp::CCorvanaDlg>(&app, watch);
        fdapp::LoginPrefill p;
        p.server = QStringLiteral("127.0.0.1");
        p.port = sim->port();
        p.user = QStringLiteral("admin");
        p.password = QStringLiteral("admin");
        p.autoLogin = true;
        main->SetPrefill(p);
        uitest::ScriptNextModal([](portui::CDialog&) {}, 60000);
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
        bool saved = false, stayed = false;
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& dlg = dynamic_cast<fdsettings::CDlgSystemSet&>(d);
            fdsettings::CDlgSysVideo& page = *dlg.GetVideoPage();
            portui::CComboBox* count = fdsettings::Combo(page, fdsettings::CDlgSysVideo::IDC_COUNT);
            if (!count || count->GetCount() < 2) return;
            // another count chosen as the operator does, saved
            count->SetCurSel(count->GetCurSel() == 0 ? 1 : 0);
            page.SendMessage(WM_COMMAND, MAKEWPARAM(fdsettings::CDlgSysVideo::IDC_COUNT, CBN_SELCHANGE),
                             LPARAM(count->GetSafeHwnd()));
            page.SendMessage(WM_COMMAND, MAKEWPARAM(fdsettings::kIdSave, BN_CLICKED), 0);  // its save button
            uitest::RunPosted();
            saved = true;
            stayed = dlg.IsRunningModal();
            // declined: the operator closes the window with its close button
            if (dlg.IsRunningModal()) dlg.PostMessage(WM_CLOSE);
        });
        main->GetDlgOtherSet()->SendMessage(WM_COMMAND, 1347, 0);
        uitest::RunPosted();
        ASSERT_TRUE(saved) << "the picture count list has fewer than two counts";
        ASSERT_FALSE(tips.empty());
        EXPECT_TRUE(tips[0].startsWith(Text(39013))) << "the restart question first: " << tips[0].toStdString();
        EXPECT_EQ(stayed, !agree);
        EXPECT_NE(COMMONINI_ReadIniInt(80), countBefore) << "the count is saved whatever the answer";
        if (!agree) {
            EXPECT_TRUE(main->GetSafeHwnd()) << "the declined restart closed the main window";
            main->SendMessage(WM_CLOSE);
            uitest::RunPosted();
            EXPECT_FALSE(app.restart()) << "the declined restart happened when the main window closed";
        } else {
            EXPECT_TRUE(uitest::RunUntil([&] { return !main->GetSafeHwnd(); }, 10000));
            EXPECT_TRUE(app.restart());
            // the restart's arguments: the session's own login, whatever the command line named
            fdapp::AppOptions started;
            std::string error;
            ASSERT_TRUE(fdapp::ParseAppOptions({"--server", "10.9.9.9", "--port", "7000", "--user", "other"}, started,
                                               error));
            const fdapp::SessionLogin session = fdapp::CurrentSessionLogin();
            EXPECT_EQ(session.password, QStringLiteral("admin"));
            const auto args = fdapp::RestartArguments(fdapp::SessionRestartOptions(started, session), 9);
            EXPECT_EQ(args, (std::vector<std::string>{"--server", "127.0.0.1", "--port", std::to_string(sim->port()),
                                                      "--user", "admin", "--login", "--password-fd", "9"}));
        }
        COMMONINI_WriteIniInt(80, countBefore);
    }
}

// A login that cannot reach its server says which server and why: a port where nothing
// takes logins is refused at once (however long the platform client would wait), a
// server that never answers is named when the tries are over.
TEST_F(AppFixture, AFailedLoginNamesTheServerAndWhetherItRefusedOrNeverAnswered) {
    StartSim(SampleFleet());
    int closedPort = 0;
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), len), 0);
        ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
        closedPort = ntohs(a.sin_port);
        close(s);
    }
    struct Case {
        const char* what;
        bool refused;
        int text;
    } cases[] = {{"nothing listens", true, 10158}, {"the server is silent", false, 10159}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tips.clear();
        login = nullptr;
        const int port = c.refused ? closedPort : sim->port();
        // refused: the platform client alone would wait far longer than the test
        platlink::GetTimings().loginReplyWaitMs = c.refused ? 60000 : 300;
        sim->SetSilent(!c.refused);
        fdapp::IMainWindowWatch* watch = this;
        auto main = std::make_unique<fdapp::CCorvanaDlg>(nullptr, watch);
        fdapp::LoginPrefill p;
        p.server = QStringLiteral("127.0.0.1");
        p.port = port;
        p.user = QStringLiteral("admin");
        p.password = QStringLiteral("admin");
        p.autoLogin = true;
        main->SetPrefill(p);
        uitest::ScriptNextModal([](portui::CDialog&) {}, 60000);
        onTip = [this] {
            if (login) login->PostMessage(WM_COMMAND, 1003, 0);  // the operator gives up after the tip
        };
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000)) << "the login did not end";
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], Text(c.text).arg(QStringLiteral("127.0.0.1:%1").arg(port)));
        onTip = nullptr;
    }
    sim->SetSilent(false);
}

// The program refuses a data root given as a relative folder before it touches
// anything: it would follow whatever folder the program was started in.
TEST(ProgramStart, ARelativeDataRootIsRefusedAndNothingIsMade) {
    const std::string program = std::string(FD_BIN_DIR) + "/fleetdesk";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is built with the program";
    fdtest::TempDir work;
    const std::string errFile = work.path().string() + "/../" + work.path().filename().string() + ".stderr";
    // in the empty folder, with the relative root, its errors to a file
    std::vector<std::string> env{"FLEETDESK_HOME=relative/dir"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "FLEETDESK_HOME=", 15) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = "--user", arg2 = "admin";
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, work.path().c_str());
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_EQ(rc, 0);
    // a program that went on would wait for its login: ended after a generous limit
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    ASSERT_TRUE(ended) << "the program did not end by itself";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(errFile);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(errFile);
    EXPECT_NE(err.find("fleetdesk: FLEETDESK_HOME must be an absolute folder, not \"relative/dir\""), std::string::npos)
        << err;
    EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "nothing is made under the working folder";
}

namespace {

// How far the text of an area stands out from its background: the background is the
// area's middle brightness, the text its pixel farthest from it.
int TextContrast(const QImage& image, const QRect& area) {
    std::vector<int> lum;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            lum.push_back((c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000);
        }
    if (lum.empty()) return -1;
    std::vector<int> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const int background = sorted[sorted.size() / 2];
    int far = 0;
    for (int l : lum) far = std::max(far, std::abs(l - background));
    return far;
}

// The area of a dialog's control in the dialog's picture.
QRect ControlArea(CWnd& dlg, UINT id) {
    CWnd* w = dlg.GetDlgItem(id);
    if (!w || !w->widget() || !dlg.widget()) return {};
    return QRect(w->widget()->mapTo(dlg.widget(), QPoint(0, 0)), w->widget()->size());
}

// The operator's choice of style, as the settings keep it, read by the skin of the
// program folder; taken back at the end.
class ChosenStyle {
public:
    explicit ChosenStyle(int style) {
        std::ofstream(file_) << "[CONFIG]\nUI_STYLE=" << style << "\n";
        fdui::CPathManager::SetAppDirForTesting(std::string(FD_BUILD_DIR) + "/bin/");
    }
    ~ChosenStyle() {
        std::filesystem::remove(file_);
        fdui::CPathManager::SetAppDirForTesting(port::GetAppDir());
    }

private:
    std::string file_ = port::GetDataRoot() + "UIStyle.ini";
};

}  // namespace

// Each style's texts stand out from what they are drawn on: the message tip's text and
// the login window's labels and button captions.
TEST_F(AppFixture, TextsStandOutFromTheirBackgroundInEachStyle) {
    StartSim(SampleFleet());
    constexpr int kEnough = 100;  // of 255 brightness steps
    for (int style : {1, 2}) {
        ChosenStyle chosen(style);
        ASSERT_EQ(fdui::CPathManager::Get().GetUIStyle(), style);
        // the tip as the program shows it
        fdapp::SetMsgTipRunner(nullptr);
        int tipContrast = -1;
        uitest::ScriptNextModal([&](CDialog& d) {
            const QRect c = d.GetClientRect();
            tipContrast = TextContrast(uitest::Render(d), QRect(QPoint(c.left() + 100, c.top() + 75),
                                                                QPoint(c.right() - 20, c.bottom() - 60)));
            d.EndDialog(IDOK);
        });
        fdapp::ShowMsgTip(QStringLiteral("The vehicle answered: done"), QString(), 0);
        EXPECT_GE(tipContrast, kEnough) << "message tip, style " << style;
        fdapp::SetMsgTipRunner([this](const QString& text, int) {
            tips.push_back(text);
            return 1;
        });
        // the login window of the main window
        auto main = MakeMain("admin", "admin");
        std::map<UINT, int> contrast;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!contrast.empty() || !login || !login->IsWindowVisible()) return;
            const QImage picture = uitest::Render(*login);
            for (UINT id : {1018u, 1019u, 1020u, 1410u, 1411u, 1u, 1003u}) contrast[id] = TextContrast(picture, ControlArea(*login, id));
            login->PostMessage(WM_COMMAND, 1003, 0);
        });
        poll.start();
        fdapp::LoginPrefill waiting;  // the login waits for the operator
        waiting.server = QStringLiteral("127.0.0.1");
        waiting.port = sim->port();
        waiting.user = QStringLiteral("admin");
        main->SetPrefill(waiting);
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000)) << style;
        ASSERT_FALSE(contrast.empty()) << style;
        for (const auto& [id, value] : contrast) EXPECT_GE(value, kEnough) << "login control " << id << ", style " << style;
        login = nullptr;
    }
}
