// The recording page's playback window in the real main window: idle, it shows no
// window number (it is the page's one window; the live view numbers its windows).
#include <string>

#include "client/controls/bitmap_slider.h"
#include "client/controls/msg_tip.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/dlg_rec_playback_control.h"
#include "client/record/dlg_rec_search.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_view.h"
#include "client/video/pv_frame_wnd.h"
#include "pane_main_fixture.h"

namespace {

class PlaybackTitle : public fdpanetest::PaneMainFixture {};

TEST_F(PlaybackTitle, IdlePlaybackWindowShowsNoNumber) {
    LogIn();
    fdrecord::CDlgRecPlayback* playback = main->GetDlgRecSearch()->GetOwnPlayback();
    ASSERT_TRUE(playback && playback->view());
    CPVFrameWnd* w = playback->view()->GetFrameWnd(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Mode(), kPVModeIdle);
    EXPECT_EQ(w->Title().LeftText(), std::wstring()) << "the idle playback window reads a number";
    EXPECT_EQ(w->Title().CenterText(), std::wstring());
    // the live view's windows keep their numbers
    CDlgPaneView* live = main->GetPanePreview()->GetCurPageView();
    ASSERT_NE(live, nullptr);
    ASSERT_NE(live->GetFrameWnd(1), nullptr);
    EXPECT_EQ(live->GetFrameWnd(0)->Title().LeftText(), L"1");
    EXPECT_EQ(live->GetFrameWnd(1)->Title().LeftText(), L"2");
}

// The playback bar's volume slider: a modal window coming up while the operator drags
// it (a message tip the program shows) ends the drag where it was; moves afterwards,
// with no button held on the slider, leave the volume alone.
TEST_F(PlaybackTitle, AModalWindowOverAVolumeDragEndsIt) {
    CBitmapSlider::SetAppDirForTesting(FD_BIN_DIR "/");  // the slider's pictures, from the program's folder
    struct Reset {
        ~Reset() { CBitmapSlider::SetAppDirForTesting(std::string()); }
    } reset;
    LogIn();
    fdclient::SetMsgTipHookForTesting(nullptr);  // the program's own tip window shows
    fdrecord::CDlgRecPlayback* playback = main->GetDlgRecSearch()->GetOwnPlayback();
    ASSERT_TRUE(playback && playback->bar());
    CBitmapSlider& volume = playback->bar()->volumeSlider();
    ASSERT_TRUE(volume.GetSafeHwnd());
    const int y = volume.GetClientRect().height() / 2;
    const int low = volume.PosToX(20), high = volume.PosToX(90);
    ASSERT_LT(low, high);
    uitest::MouseDown(volume, QPoint(low, y));
    uitest::MouseMove(volume, QPoint(volume.PosToX(50), y));
    const int dragged = volume.GetPos();
    ASSERT_GT(dragged, 30);
    bool capturedInTip = true;
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        capturedInTip = portui::CWnd::GetCapture() == &volume;
        d.EndDialog(portui::IDOK);
    });
    fdclient::ShowMsgTip(QStringLiteral("a tip over the drag"));
    EXPECT_FALSE(capturedInTip);
    uitest::MouseMove(volume, QPoint(high, y), Qt::NoButton);
    EXPECT_EQ(volume.GetPos(), dragged) << "a move with no button held changed the volume";
}

}  // namespace
