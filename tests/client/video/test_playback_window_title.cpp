// The recording page's playback window in the real main window: idle, it shows no
// window number (it is the page's one window; the live view numbers its windows).
#include <string>

#include "client/record/dlg_rec_playback.h"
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

}  // namespace
