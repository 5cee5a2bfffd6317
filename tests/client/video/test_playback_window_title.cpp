// The recording page's playback window in the real main window: idle, it shows no
// window number (it is the page's one window; the live view numbers its windows).
#include <cstring>
#include <string>

#include "client/controls/bitmap_slider.h"
#include "client/controls/msg_tip.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/dlg_rec_playback_control.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_info.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_view.h"
#include "client/video/pv_frame_wnd.h"
#include "pane_main_fixture.h"
#include "port/codepage.h"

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

// A recording played in the playback window (as the search list hands it to the
// page): the window is titled with the file's vehicle and channel; a file of a device
// the fleet does not know is titled with that device, not with the file played before.
TEST_F(PlaybackTitle, AFileOfAnUnknownDeviceNeverKeepsTheTitleBefore) {
    LogIn();
    fdrecord::CDlgRecSearch* search = main->GetDlgRecSearch();
    fdrecord::CDlgRecPlayback* playback = search->GetOwnPlayback();
    ASSERT_TRUE(playback && playback->view());
    CPVFrameWnd* w = playback->view()->GetFrameWnd(0);
    ASSERT_NE(w, nullptr);
    auto play = [&](const char* device) {
        _tagGPSFile file;
        std::strncpy(file.szFileName, "/rec/a.264", sizeof file.szFileName - 1);
        std::strncpy(file.szVehiIDNO, device, sizeof file.szVehiIDNO - 1);
        file.nYear = 2026;
        file.nMonth = 1;
        file.nDay = 2;
        file.nBeginSecond = 3600;
        file.nEndSecond = 3660;
        fdrecord::_tagPlaybackRecInfo info;
        info.file = &file;
        info.channel = 0;
        search->SendMessage(fdrecord::kMsgPlayRecord, reinterpret_cast<portui::WPARAM>(&info), 0);
        const std::wstring title = w->Title().LeftText();
        search->SendMessage(fdrecord::kMsgStopPlay, 0, 0);
        uitest::RunPosted();
        return title;
    };
    const std::wstring known = play("BUS-101");
    EXPECT_NE(known.find(L"Bus 101"), std::wstring::npos) << port::WideToUtf8(known);
    const std::wstring stranger = play("NOPE-9");
    EXPECT_NE(stranger, known) << "the unknown device's file is titled with the file before";
    EXPECT_EQ(stranger, L"NOPE-9");
}

}  // namespace
