// The channel-group editor opened from the channel-group pane of the real main window
// passes Esc and Enter on to itself while it is open (so Esc closes it, in full screen
// too, instead of leaving full screen), and gives them back when it closes; a message
// tip shown over it and closed again leaves its keys passed on.
#include "client/app/client_app.h"
#include "client/controls/pass_keys.h"
#include "client/devtree/dialogs/dlg_pane_channel_group.h"
#include "client/devtree/dialogs/dlg_pane_channel_group_add.h"
#include "fleetbase/common_settings.h"
#include "pane_main_fixture.h"

using namespace portui;

namespace {

class ChannelGroupKeys : public fdpanetest::PaneMainFixture {};

TEST_F(ChannelGroupKeys, EditorHoldsEscAndEnterWhileOpenEvenInFullScreen) {
    LogIn();
    CWnd* pane = main->GetPaneNav()->GetPaneChannelGroup();
    ASSERT_NE(pane, nullptr);
    ASSERT_FALSE(fdclient::PassEsc());
    ASSERT_FALSE(fdclient::PassEnter());
    main->ToggleFullScreen();
    uitest::RunPosted();
    const bool fullScreen = COMMONLAYOUT_IsShowLayoutWnd(18) != 0;

    struct Seen {
        bool editor = false, esc = false, enter = false, escAfterNested = false;
    } seen;
    uitest::ScriptNextModal([&](CDialog& d) {
        seen.editor = dynamic_cast<CDlgPaneChannelGroupAdd*>(&d) != nullptr;
        seen.esc = fdclient::PassEsc();
        seen.enter = fdclient::PassEnter();
        // a dialog over the editor that holds the keys too, then closes
        {
            const fdclient::CPassKeysHold nested(true, true);
        }
        seen.escAfterNested = fdclient::PassEsc() && fdclient::PassEnter();
        // Esc reaches the editor: it closes
        uitest::PressKey(d, Qt::Key_Escape);
    });
    pane->SendMessage(WM_COMMAND, CDlgPaneChannelGroup::ID_GROUP_CONFIG, 0);
    uitest::RunPosted();
    EXPECT_TRUE(seen.editor) << "the editor did not open";
    EXPECT_TRUE(seen.esc) << "Esc is not passed on while the editor is open";
    EXPECT_TRUE(seen.enter) << "Enter is not passed on while the editor is open";
    EXPECT_TRUE(seen.escAfterNested) << "a closed dialog over the editor took its keys back";
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    EXPECT_FALSE(fdclient::PassEsc()) << "the keys stay passed on after the editor closed";
    EXPECT_FALSE(fdclient::PassEnter());
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(18) != 0, fullScreen) << "Esc in the editor changed full screen";
}

}  // namespace

namespace {

// The program's key filter (its application object's first look at every key) with
// the main window in full screen: Esc leaves full screen, except while the editor is
// open, where it goes on to the editor.
TEST_F(ChannelGroupKeys, EscInFullScreenGoesToTheOpenEditor) {
    LogIn();
    fdapp::CTavoClientApp app;
    app.SetMainWindow(main.get());
    CWnd* pane = main->GetPaneNav()->GetPaneChannelGroup();
    ASSERT_NE(pane, nullptr);
    if (!COMMONLAYOUT_IsShowLayoutWnd(18)) main->ToggleFullScreen();
    uitest::RunPosted();
    ASSERT_TRUE(COMMONLAYOUT_IsShowLayoutWnd(18)) << "no full screen";
    auto esc = [](CWnd& to) {
        MSG m;
        m.hwnd = to.GetSafeHwnd();
        m.message = WM_KEYDOWN;
        m.wParam = VK_ESCAPE;
        return m;
    };
    BOOL taken = TRUE;
    bool fullAfter = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        MSG m = esc(d);
        taken = app.FilterKey(&m);
        fullAfter = COMMONLAYOUT_IsShowLayoutWnd(18) != 0;
        d.EndDialog(IDCANCEL);
    });
    pane->SendMessage(WM_COMMAND, CDlgPaneChannelGroup::ID_GROUP_CONFIG, 0);
    uitest::RunPosted();
    EXPECT_FALSE(taken) << "the key filter took Esc from the open editor";
    EXPECT_TRUE(fullAfter) << "Esc in the editor left full screen";
    // the editor closed: Esc leaves full screen again
    MSG m = esc(*main);
    EXPECT_TRUE(app.FilterKey(&m));
    uitest::RunPosted();
    EXPECT_FALSE(COMMONLAYOUT_IsShowLayoutWnd(18));
    app.SetMainWindow(nullptr);
}

}  // namespace
