// Drags of the real main window's own parts that hold the mouse: the top bar moving the
// restored window, and the event pane sized by its top edge. A modal window coming up
// in the middle of one (a message tip the program shows) takes the mouse and the
// button's release: the drag ends there. The next press drags from where it is
// pressed (the window never jumps by the way the mouse went meanwhile), and moves with
// no button held size nothing.
#include "client/controls/msg_tip.h"
#include "pane_main_fixture.h"

using namespace portui;

namespace {

class DragsUnderModal : public fdpanetest::PaneMainFixture {
protected:
    void TipOverTheDrag() {
        uitest::ScriptNextModal(uitest::EndWith(IDOK));
        fdclient::ShowMsgTip(QStringLiteral("a tip over the drag"));
    }
};

TEST_F(DragsUnderModal, TheTopBarsNextPressDragsFromWhereItIsPressed) {
    LogIn();
    fdclient::SetMsgTipHookForTesting(nullptr);  // the program's own tip window shows
    CWnd* bar = main->GetDlgTopTag();
    ASSERT_NE(bar, nullptr);
    const QPoint at(bar->GetClientRect().width() / 2, 3);
    // a double click on the bar restores the window, which a drag then moves
    bar->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x(), at.y()));
    uitest::RunPosted();
    uitest::MouseDown(*bar, at);
    ASSERT_EQ(CWnd::GetCapture(), bar) << "the restored window's bar does not drag";
    uitest::MouseMove(*bar, at + QPoint(10, 0));
    uitest::RunPosted();
    TipOverTheDrag();
    EXPECT_NE(CWnd::GetCapture(), bar);
    // a new press further on, then a move of 5
    const QPoint before = main->GetWindowRect().topLeft();
    uitest::MouseDown(*bar, at + QPoint(200, 0));
    EXPECT_EQ(CWnd::GetCapture(), bar) << "the press after the tip starts no drag";
    uitest::MouseMove(*bar, at + QPoint(205, 0));
    uitest::RunPosted();
    EXPECT_EQ(main->GetWindowRect().topLeft(), before + QPoint(5, 0)) << "the window jumped";
    uitest::MouseUp(*bar, at + QPoint(205, 0));
}

TEST_F(DragsUnderModal, TheEventPaneSizedWhenATipCameIsNotSizedByMovesAfterIt) {
    LogIn();
    fdclient::SetMsgTipHookForTesting(nullptr);  // the program's own tip window shows
    CWnd* pane = main->GetPaneEvent();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->IsWindowVisible());
    const QPoint edge(pane->GetClientRect().width() / 2, 1);  // on the top edge's grip
    uitest::MouseDown(*pane, edge);
    ASSERT_EQ(CWnd::GetCapture(), pane) << "the top edge does not size the pane";
    TipOverTheDrag();
    const int height = pane->GetClientRect().height();
    uitest::MouseMove(*pane, edge + QPoint(0, -60), Qt::NoButton);
    uitest::RunPosted();
    EXPECT_EQ(pane->GetClientRect().height(), height) << "a move with no button held sized the pane";
}

}  // namespace
