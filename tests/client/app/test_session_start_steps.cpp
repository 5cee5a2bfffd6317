// The session's start over its loop turns (settings, alarm work, pages, window shown)
// against fleetsim: what happens to the window between two of those turns.
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "client/alarm/alarm_plugin_mgr.h"
#include "client/app/dlg_countdown_tip.h"
#include "client/app/dlg_pane_nav.h"
#include "client/app/wiring.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/video/dlg_pane_preview.h"
#include "port/codepage.h"
#include "port/ui/dialog.h"

using namespace fdapptest;
using namespace portui;

namespace {

class SessionStartSteps : public AppFixture {
protected:
    void Started() override {
        ++startedCalls;
        if (onStarted) onStarted();
    }
    // runs in the turn the window is shown, before it is drawn
    std::function<void()> onStarted;

    // `act` runs in the loop between the start's turn `after` and the next one (1: the
    // settings are read, 2: the alarm work runs, 3: the pages are started). The login
    // dialog's end is the first turn: each turn queues the next when it runs, so a
    // call that queues itself again in every turn lands between two of them.
    void ActBetweenTurns(int after, std::function<void()> act) {
        uitest::ClearModalScripts();
        uitest::ScriptNextModal([this, after, act](CDialog& d) { Tick(d.GetSafeHwnd(), 0, after, act); }, 60000);
    }

    // The window was closed: the session logged out of the platform, and nothing of
    // its start ran later.
    void ExpectEndedCleanly(fdapp::CCorvanaDlg& main, int logoutsBefore, const char* what) {
        EXPECT_TRUE(uitest::RunUntil([&] { return !main.m_hWnd; }, 15000)) << what;
        EXPECT_TRUE(uitest::RunUntil([&] { return sim->stats().logouts > logoutsBefore; }, 5000))
            << what << ": the session did not log out of the platform";
        uitest::RunPosted();
        EXPECT_FALSE(main.started()) << what;
        EXPECT_EQ(startedCalls, 0) << what << ": the window was shown after its session ended";
    }

    int startedCalls = 0;

private:
    void Tick(HWND login, int turns, int after, std::function<void()> act) {
        QTimer::singleShot(0, qApp, [this, login, turns, after, act] {
            // while the login dialog is there, the start has not begun
            if (turns == 0 && CWnd::FromHandle(login)) return Tick(login, 0, after, act);
            if (turns + 1 == after) return act();
            Tick(login, turns + 1, after, act);
        });
    }
};

// Where each turn leaves the window (checked at the act, so that a case acts where it says).
void ExpectAfterTurn(fdapp::CCorvanaDlg& main, int turn) {
    EXPECT_FALSE(main.started()) << "after turn " << turn;
    EXPECT_EQ(main.Wiring() != nullptr, turn >= 2) << "after turn " << turn;
    fdapp::CDlgPaneNav* nav = main.GetPaneNav();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->started(), turn >= 3) << "after turn " << turn;
}

}  // namespace

// Closing the main window between two turns of its start (the operator's close, the
// program's own end) ends the session as a started one ends: logged out of the
// platform, nothing of the start acting on the window afterwards.
TEST_F(SessionStartSteps, ClosingBetweenTheTurnsEndsTheSessionCleanly) {
    StartSim(SampleFleet());
    for (int turn = 1; turn <= 3; ++turn) {
        SCOPED_TRACE(turn);
        startedCalls = 0;
        int logoutsBefore = 0;  // (the login itself ends an earlier session first)
        auto main = MakeMain("admin", "admin");
        bool acted = false;
        ActBetweenTurns(turn, [&] {
            acted = true;
            ExpectAfterTurn(*main, turn);
            logoutsBefore = sim->stats().logouts;
            main->SendMessage(WM_CLOSE);
        });
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return acted; }, 30000)) << "the login did not finish";
        ExpectEndedCleanly(*main, logoutsBefore, "closed between the turns");
        main.reset();
        uitest::RunPosted();
    }
}

// The platform ends the session (another login of the user) while the start is
// between its turns: the operator is told and the window closes, logged out, instead
// of the session starting without a platform session under it.
TEST_F(SessionStartSteps, AForcedLogoutBetweenTheTurnsEndsTheSession) {
    StartSim(SampleFleet());
    for (int turn = 1; turn <= 3; ++turn) {
        SCOPED_TRACE(turn);
        startedCalls = 0;
        auto main = MakeMain("admin", "admin");
        bool acted = false;
        bool tipShown = false;
        ActBetweenTurns(turn, [&] {
            acted = true;
            ExpectAfterTurn(*main, turn);
            // the notice's countdown is not waited out
            uitest::ScriptNextModal([&](CDialog& d) {
                tipShown = true;
                d.EndDialog(IDOK);
            });
            const auto kicks = [&] {
                int n = 0;
                for (const fleetsim::Ack& a : sim->stats().acks) n += a.command == 12;
                return n;
            };
            const int before = kicks();
            ASSERT_TRUE(sim->SendPush(11));
            // the platform client has taken the push (it answers once it has told its
            // listener) before the start goes on
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (kicks() == before && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_GT(kicks(), before) << "the platform client did not answer the push";
        });
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return acted; }, 30000)) << "the login did not finish";
        EXPECT_TRUE(uitest::RunUntil([&] { return tipShown; }, 15000)) << "the forced logout was not told";
        // (the platform ended the session itself; a start whose last turn was queued
        // before the platform's word may show the window before the notice)
        EXPECT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 15000)) << "forced out between the turns";
        uitest::RunPosted();
        main.reset();
        uitest::ClearModalScripts();
        uitest::RunPosted();
    }
}

// The platform's link lost between the start's turns (and not back): the session shows
// itself offline once it is shown, the device tree's vehicles as not online, instead
// of the online line of a start that heard nothing; a link lost and back again shows
// online.
TEST_F(SessionStartSteps, ALinkLostBetweenTheTurnsIsShownWhenTheSessionShows) {
    StartSim(SampleFleet());
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "lost and back" : "lost");
        startedCalls = 0;
        auto main = MakeMain("admin", "admin");
        bool acted = false;
        ActBetweenTurns(2, [&] {
            acted = true;
            ExpectAfterTurn(*main, 2);
            // what the platform client's login listener posts to the window
            main->PostMessage(fdapp::kMsgLoginState, 2);
            if (back) main->PostMessage(fdapp::kMsgLoginState, 0);
        });
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "the login did not finish";
        uitest::RunPosted();
        ASSERT_TRUE(acted);
        auto* tree = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->IsServerLost(), !back);
        EXPECT_EQ(main->offlineLines(), back ? 0 : 1);
        main.reset();
        uitest::ClearModalScripts();
        uitest::RunPosted();
    }
}

// The panes with the most to draw wait for the window's first picture and then draw a
// turn each: all of them are held when the session shows, and all draw soon after.
TEST_F(SessionStartSteps, ThePanesDrawAfterTheWindowsFirstPicture) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "the login did not finish";
    std::vector<QPointer<QWidget>> panes;
    for (CWnd* pane : {main->GetPaneDev(), main->GetPaneEvent(), static_cast<CWnd*>(main->GetPanePreview()), main->GetPaneMap()})
        if (pane && pane->widget()) panes.emplace_back(pane->widget());
    ASSERT_EQ(panes.size(), 4u);
    for (const QPointer<QWidget>& pane : panes) EXPECT_FALSE(pane->updatesEnabled()) << pane->metaObject()->className();
    EXPECT_TRUE(uitest::RunUntil(
        [&] { return std::all_of(panes.begin(), panes.end(), [](const QPointer<QWidget>& p) { return !p || p->updatesEnabled(); }); },
        5000))
        << "a pane never drew";
    for (const QPointer<QWidget>& pane : panes) EXPECT_TRUE(pane && pane->updatesEnabled());
    main.reset();
    uitest::RunPosted();
}

// Whatever the window does in the turn it is shown, before its first picture (made
// small, hidden, full screen, closed), every held pane draws soon after or is gone
// with the window: none stays blank.
TEST_F(SessionStartSteps, NoPaneStaysBlankWhateverTheWindowDoesBeforeItsFirstPicture) {
    StartSim(SampleFleet());
    struct Case {
        const char* name;
        std::function<void(fdapp::CCorvanaDlg&)> act;
    } cases[] = {
        {"made small", [](fdapp::CCorvanaDlg& m) { m.ShowWindow(SW_MINIMIZE); }},
        {"hidden", [](fdapp::CCorvanaDlg& m) { m.ShowWindow(SW_HIDE); }},
        {"full screen", [](fdapp::CCorvanaDlg& m) { m.ToggleFullScreen(); }},
        {"closed", [](fdapp::CCorvanaDlg& m) { m.DestroyWindow(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto main = MakeMain("admin", "admin");
        std::vector<QPointer<QWidget>> panes;
        onStarted = [&] {
            for (CWnd* pane : {main->GetPaneDev(), main->GetPaneEvent(), static_cast<CWnd*>(main->GetPanePreview()),
                               main->GetPaneMap()})
                if (pane && pane->widget()) panes.emplace_back(pane->widget());
            c.act(*main);
        };
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return startedCalls > 0; }, 30000)) << "the login did not finish";
        onStarted = nullptr;
        ASSERT_EQ(panes.size(), 4u);
        EXPECT_TRUE(uitest::RunUntil(
            [&] { return std::all_of(panes.begin(), panes.end(), [](const QPointer<QWidget>& p) { return !p || p->updatesEnabled(); }); },
            3000))
            << "a pane never drew";
        main.reset();
        uitest::RunPosted();
        startedCalls = 0;
    }
}

// The alarm plug-ins, made ready while the login dialog waits, start only with the
// session, with the user's own alarm action folder: not before it is known.
TEST_F(SessionStartSteps, TheAlarmPluginsStartWithTheUsersActionFolder) {
    StartSim(SampleFleet());
    CAlarmPluginMgr& plugins = CAlarmPluginMgr::Instance();
    plugins.UnloadAll();  // (a session earlier in this test program started them)
    auto main = MakeMain("admin", "admin");
    bool acted = false;
    ActBetweenTurns(1, [&] {
        acted = true;
        EXPECT_FALSE(plugins.Started()) << "started before the session's alarm work";
    });
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "the login did not finish";
    EXPECT_TRUE(acted);
    const std::u16string folder = port::WideToUtf16(COMMONCONFIG_GetArmActionPath());
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(plugins.Started());
    EXPECT_EQ(plugins.ActionPath(), folder);
    main.reset();
    uitest::ClearModalScripts();
    uitest::RunPosted();
}
