// The PTZ page of the tool pane in the real main window: its speed slider is the
// skinned slider with the skin's four pictures; a click on its channel or a drag of
// its thumb sets the speed the page's commands carry.
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "client/controls/msg_tip.h"
#include "client/controls/wnd_slider.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_ptz.h"
#include "client/video/video_platform.h"
#include "device_video_commands.h"
#include "foundation/controls/cx_button_kinds.h"
#include "platlink/platlink.h"
#include "pane_main_fixture.h"

using namespace portui;

namespace {

class PtzSpeed : public fdpanetest::PaneMainFixture {
protected:
    // The PTZ page the tool pane's PTZ tab shows.
    CDlgPanePtz* ShowPtz() {
        cam->SendMessage(WM_COMMAND, 1007, 0);
        uitest::RunPosted();
        CDlgPanePtz* found = nullptr;
        for (QWidget* w : cam->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            auto* page = dynamic_cast<CDlgPanePtz*>(CWnd::FromWidget(w));
            if (page && page->IsWindowVisible()) found = page;
        }
        return found;
    }
};

TEST_F(PtzSpeed, SpeedSliderIsTheSkinnedSliderAndSetsTheSpeed) {
    LogIn();
    CDlgPanePtz* ptz = ShowPtz();
    ASSERT_NE(ptz, nullptr);
    auto* slider = dynamic_cast<fdclient::CWndSlider*>(ptz->GetDlgItem(CDlgPanePtz::kSliderId));
    ASSERT_NE(slider, nullptr) << "the speed slider is not the skinned slider";
    EXPECT_EQ(slider->m_nRange, 255);
    EXPECT_EQ(slider->m_nMarginLeft, 10);
    EXPECT_EQ(slider->m_nMarginRight, 10);
    EXPECT_EQ(ptz->Speed(), 127);
    for (int picture : {1, 2, 3, 4, 5}) EXPECT_TRUE(slider->HasPicture(picture)) << "picture " << picture;

    const QRect client = slider->GetClientRect();
    ASSERT_EQ(client.width(), 180);
    slider->Measure(client);
    // a click on the channel (160 pixels wide, from x 10) puts the thumb there; one
    // beside the channel changes nothing
    struct Case {
        int x, y, speed;
    } clicks[] = {{90, 7, 128}, {10, 7, 0}, {169, 7, 253}, {50, 7, 64}, {175, 7, 64}, {90, 18, 64}};
    for (const Case& c : clicks) {
        SCOPED_TRACE(c.x);
        uitest::MouseDown(*slider, QPoint(c.x, c.y));
        uitest::MouseUp(*slider, QPoint(c.x, c.y));
        EXPECT_EQ(ptz->Speed(), c.speed);
        EXPECT_FALSE(slider->dragging());
    }

    // held on the thumb past the drag timer: the thumb follows the mouse to the end
    slider->Measure(client);
    const QPoint thumb = slider->thumbRect().center();
    uitest::MouseDown(*slider, thumb);
    ASSERT_TRUE(uitest::FireTimer(*slider, fdclient::CWndSlider::kTimerDrag));
    EXPECT_TRUE(slider->dragging());
    uitest::MouseMove(*slider, QPoint(400, thumb.y()));
    EXPECT_EQ(ptz->Speed(), 255);
    uitest::MouseMove(*slider, QPoint(10 + 40, thumb.y()));
    EXPECT_EQ(ptz->Speed(), 64);
    uitest::MouseUp(*slider, QPoint(10 + 40, thumb.y()));
    EXPECT_FALSE(slider->dragging());
    EXPECT_EQ(ptz->Speed(), 64);
}

// A modal window coming up in the middle of a drag (a message tip the program shows)
// takes the mouse: the drag ends where it was, and a press still waiting for the drag
// timer starts none. Moves after it, with no button held on the slider, leave the
// speed alone, and the speed set afterwards is taken.
TEST_F(PtzSpeed, AModalWindowOverADragEndsIt) {
    LogIn();
    fdclient::SetMsgTipHookForTesting(nullptr);  // the program's own tip window shows
    CDlgPanePtz* ptz = ShowPtz();
    ASSERT_NE(ptz, nullptr);
    auto* slider = dynamic_cast<fdclient::CWndSlider*>(ptz->GetDlgItem(CDlgPanePtz::kSliderId));
    ASSERT_NE(slider, nullptr);
    slider->Measure(slider->GetClientRect());
    const int y = slider->thumbRect().center().y();

    // dragging: the tip comes up, the operator answers it
    uitest::MouseDown(*slider, slider->thumbRect().center());
    ASSERT_TRUE(uitest::FireTimer(*slider, fdclient::CWndSlider::kTimerDrag));
    uitest::MouseMove(*slider, QPoint(10 + 40, y));
    ASSERT_EQ(ptz->Speed(), 64);
    bool dragInTip = true;
    uitest::ScriptNextModal([&](CDialog& d) {
        dragInTip = slider->dragging();
        d.EndDialog(IDOK);
    });
    fdclient::ShowMsgTip(QStringLiteral("a tip over the drag"));
    EXPECT_FALSE(dragInTip) << "the drag went on under the modal tip";
    EXPECT_FALSE(slider->dragging());
    EXPECT_NE(CWnd::GetCapture(), slider);
    uitest::MouseMove(*slider, QPoint(150, y), Qt::NoButton);
    EXPECT_EQ(ptz->Speed(), 64) << "a move with no button held moved the speed";
    ptz->SetSpeed(200);
    EXPECT_EQ(ptz->Speed(), 200) << "the speed set after the tip was ignored";

    // pressed on the thumb; the drag timer comes while the tip is up
    slider->Measure(slider->GetClientRect());
    uitest::MouseDown(*slider, slider->thumbRect().center());
    bool startedInTip = true;
    uitest::ScriptNextModal([&](CDialog& d) {
        uitest::FireTimer(*slider, fdclient::CWndSlider::kTimerDrag);
        startedInTip = slider->dragging();
        d.EndDialog(IDOK);
    });
    fdclient::ShowMsgTip(QStringLiteral("a tip over the press"));
    EXPECT_FALSE(startedInTip) << "a drag started under the modal tip";
    EXPECT_FALSE(slider->dragging());
    uitest::MouseMove(*slider, QPoint(20, y), Qt::NoButton);
    EXPECT_EQ(ptz->Speed(), 200);
}

// A direction held on the PTZ pad moves the camera until it is let go. A modal window
// coming up while it is held (a message tip the program shows) takes the mouse and the
// button's release: the move stops then, instead of going on with no button held.
TEST_F(PtzSpeed, AModalWindowOverAHeldDirectionStopsTheMove) {
    // the platform client's commands, as the program finds them in its library
    VideoPlatformLink& link = VideoPlatform();
    link.sendPtz = &PLATLINK_MCSendPtz;
    link.releaseMsg = &PLATLINK_MCReleaseMsg;
    link.releaseHandle = &PLATLINK_MCReleaseHandle;
    LogIn();
    fdclient::SetMsgTipHookForTesting(nullptr);  // the program's own tip window shows
    ASSERT_EQ(main->GetPanePreview()->OpenPreview(fleetbase::VehicleId(1), 0, 0, -1), 1);
    CDlgPanePtz* ptz = ShowPtz();
    ASSERT_NE(ptz, nullptr);
    auto* left = dynamic_cast<fdui::CCxPTZButton*>(ptz->GetDlgItem(1024));
    ASSERT_NE(left, nullptr);
    uitest::MouseDown(*left, left->GetClientRect().center());
    ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::PtzCommands(sim->mgr()).size() == 1; }, 10000))
        << "the held direction sent nothing";
    uitest::ScriptNextModal(uitest::EndWith(IDOK));
    fdclient::ShowMsgTip(QStringLiteral("a tip over the held button"));
    EXPECT_TRUE(uitest::RunUntil([&] { return fleetsim::PtzCommands(sim->mgr()).size() == 2; }, 5000))
        << "the camera goes on moving";
    const auto sent = fleetsim::PtzCommands(sim->mgr());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, 0);   // left
    EXPECT_EQ(sent[1].command, 19);  // stop
    // the release that comes later sends one more stop at most, never a move
    uitest::MouseUp(*left, left->GetClientRect().center());
    uitest::RunPosted(200);
    for (const auto& c : fleetsim::PtzCommands(sim->mgr())) EXPECT_TRUE(c.command == 0 || c.command == 19);
}

}  // namespace
