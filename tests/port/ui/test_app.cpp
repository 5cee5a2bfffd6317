// The application object's own lifetime: Run and the last window, Quit under modal
// loops, window objects that outlive the application. Each case makes its own
// application (no testing library here).
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <memory>

#include "port/ui/portui.h"
#include "port/winmsg.h"

using namespace portui;

namespace {

std::unique_ptr<CWinApp> MakeApp() {
    static int argc = 1;
    static char name[] = "fleetdesk-app-test";
    static char* argv[] = {name, nullptr};
    return std::make_unique<CWinApp>(argc, argv);
}

DlgTemplate SmallDialog() {
    DlgTemplate t;
    t.id = 77;
    t.cx = 100;
    t.cy = 50;
    t.items.push_back({static_cast<UINT>(IDOK), CtlKind::DefButton, "OK", 10, 30, 40, 14});
    return t;
}

}  // namespace

TEST(AppLifetime, RunReturnsWhenTheLastWindowIsDestroyed) {
    auto app = MakeApp();
    CWnd login, main;
    ASSERT_TRUE(login.Create(nullptr, QRect(0, 0, 100, 100), 0, WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(main.Create(nullptr, QRect(0, 0, 100, 100), 0, WS_POPUP | WS_VISIBLE));
    // the first window closing leaves the other: the loop goes on
    QTimer::singleShot(0, [&] { login.SendMessage(WM_CLOSE, 0, 0); });
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(main.IsWindowVisible());
        main.SendMessage(WM_CLOSE, 0, 0);
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });  // safety net
    EXPECT_EQ(app->Run(), 0);
}

TEST(AppLifetime, WindowObjectsOutlivingTheApplication) {
    auto app = MakeApp();
    auto* top = new CWnd;
    ASSERT_TRUE(top->Create(nullptr, QRect(0, 0, 100, 100), 0, WS_POPUP | WS_VISIBLE));
    auto* child = new CWnd;
    ASSERT_TRUE(child->Create(top, QRect(0, 0, 10, 10), 3));
    HWND h = top->m_hWnd;
    app.reset();  // the windows end with the application
    EXPECT_FALSE(port::IsWindow(h));
    EXPECT_EQ(top->widget(), nullptr);
    delete child;  // late destruction is harmless
    delete top;
}

TEST(AppLifetime, QuitDuringModalLoops) {
    auto app = MakeApp();
    CDialog outer(SmallDialog(), nullptr);
    INT_PTR inner = 0;
    QTimer::singleShot(0, [&] {
        CDialog nested(SmallDialog(), nullptr);
        QTimer::singleShot(0, [&] { app->Quit(3); });
        inner = nested.DoModal();
    });
    EXPECT_EQ(outer.DoModal(), -1);
    EXPECT_EQ(inner, -1);
    EXPECT_TRUE(CWinApp::IsQuitting());
    CDialog later(SmallDialog(), nullptr);
    EXPECT_EQ(later.DoModal(), -1);  // after quit: refused at once
    CWinApp::ResetQuit();
    QTimer::singleShot(0, [&] { later.EndDialog(IDOK); });
    EXPECT_EQ(later.DoModal(), IDOK);
}
