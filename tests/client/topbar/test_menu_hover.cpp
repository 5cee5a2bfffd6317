// The top bar's hover menus. This test takes the menu hook over from the test
// helpers (it moves the pointer while a menu is shown) and gives it up at its end, so
// it runs in a program of its own: tests that answer menus through the helpers need
// their hook in place.
#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtWidgets/QMenu>

#include "port/ui/menu_hover.h"
#include "top_bar_fixture.h"

using namespace topbartest;
using namespace fdtopbar;
using namespace portui;

namespace {
class TopBarHover : public TopBar {
protected:
    void TearDown() override {
        SetMenuShownHook(nullptr);  // the test's hook goes with the test
        TopBar::TearDown();
    }
};
}  // namespace

TEST_F(TopBarHover, MenuOpensOnHoverAndClosesWhenThePointerLeavesButtonAndMenu) {
    SetPrivileges(1, "663");
    COMMONINI_WriteIniInt(88, 0);
    Make();
    bar->ApplyUserRights();
    CWnd* settings = bar->GetDlgItem(1016);
    ASSERT_TRUE(settings && settings->IsWindowVisible());
    const QRect button = settings->GetWindowRect();
    std::vector<UINT> items;
    bool stayedInButton = false, stayedInMenu = false, tipWaiting = true;
    SetMenuShownHook([&](QMenu* menu) {
        // the button's tip, due when the pointer came, does not show over its menu
        tipWaiting = uitest::FireTimer(bar->tips().ToolTip(), CPPToolTip::TIMER_SHOW);
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) items.push_back(a->data().toUInt());
        const bool shown = menu->isVisible();
        MoveTo(menu, button.center());
        QCoreApplication::processEvents();
        stayedInButton = shown && menu->isVisible();
        MoveTo(menu, menu->geometry().center());
        QCoreApplication::processEvents();
        stayedInMenu = menu->isVisible();
        // onto another menu button: the pointer left both
        MoveTo(menu, bar->GetDlgItem(1005)->GetWindowRect().center());
    });
    QCursor::setPos(button.center());  // the pointer rests on the button
    MSG move{};
    move.hwnd = settings->m_hWnd;
    move.message = WM_MOUSEMOVE;
    move.pt = button.center();
    bar->PreTranslateMessage(&move);
    ASSERT_TRUE(bar->tips().ToolTip().GetSafeHwnd());
    bar->SendMessage(fdui::WM_MENU_BUTTON_ENTER, 1016, 0);
    EXPECT_FALSE(tipWaiting);
    EXPECT_EQ(items, (std::vector<UINT>{32908, 33029, 33041}));
    EXPECT_TRUE(stayedInButton);
    EXPECT_TRUE(stayedInMenu);
    EXPECT_EQ(bar->openMenu(), -1);  // the menu ended without a click
    EXPECT_TRUE(portui::MenuPointerLeft(QPoint(0, 0), QRect(10, 10, 5, 5), QRect(20, 20, 5, 5)));
    EXPECT_FALSE(portui::MenuPointerLeft(QPoint(12, 12), QRect(10, 10, 5, 5), QRect(20, 20, 5, 5)));
}
