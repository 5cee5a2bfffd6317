// Remote playback in the recording page's playback pane against fleetsim's playback
// session: a found recording is played through the result pane's play request, the
// first picture is the recording's first frame, a seek on the time slider shows the
// frame at that time, the slider's filled part follows the received data, and stop
// ends the session on the server.
#include <unistd.h>

#include <cstdio>

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "client/record/dlg_rec_playback.h"
#include "port/codepage.h"
#include "port/ui/testing/uitest.h"
#include "record_fixture.h"
#include "temp_dir.h"
#include "viddecoder/viddecoder.h"

using namespace fdrecord;
using rectest::RecordPage;

namespace {

// The bitmap the decoder makes of one key frame of the recording.
std::string KeyFrameBitmap(const fleetsim::Recording& r, size_t frame, const std::string& path) {
    VIDDEC_PlayHandle h = 0;
    if (VIDDEC_OpenPlayHandle(0, &h) != 0 || !h) return {};
    const auto& f = r.frames.at(frame);
    const int rc = VIDDEC_IFrameToBMP(h, r.bytes.data() + f.offset + 32, int32_t(f.length), path.c_str());
    VIDDEC_ClosePlayHandle(h);
    return rc == 0 ? rectest::ReadAll(path) : std::string();
}

class PlaybackPane : public RecordPage {
protected:
    void SetUp() override {
        RecordPage::SetUp();
        if (HasFatalFailure()) return;
        pane_ = page_->GetOwnPlayback();
        ASSERT_NE(pane_, nullptr);
        ASSERT_EQ(page_->GetPlaybackPane(), pane_);
    }
    void TearDown() override {
        // what the display and decoder libraries keep stays reachable for the leak check
        fdtest::KeepLoadedModules();
        RecordPage::TearDown();
    }
    CDlgRecPlaybackControl& Bar() { return *pane_->bar(); }
    // Searches the day and plays the normal recording of the first channel.
    std::shared_ptr<const fleetsim::Recording> PlayFirstNormal() {
        if (!SearchAndWait()) return nullptr;
        for (int i = 0; i < Info().results().size(); ++i) {
            const CRecResult& r = *Info().results().At(i);
            if (r.Name().rfind("N-", 0) == 0 && r.Channel() == 0 && r.file.nEndSecond - r.file.nBeginSecond == 10) {
                Info().PlayRecord(i, 0);
                uitest::RunPosted();
                return SimRecording(r.Name());
            }
        }
        return nullptr;
    }
    // The picture the session shows now, as the capture writes it; empty while none.
    std::string Shown() {
        const std::string path = dir_.str() + "shown.bmp";
        ::unlink(path.c_str());
        if (Bar().playback().CaptureBMP(&path) != 0) return {};
        return rectest::ReadAll(path);
    }
    fleetsim::Media2Stats Stats() { return media_->sessions().stats(); }

    CDlgRecPlayback* pane_ = nullptr;
    fdtest::TempDir dir_;
};

TEST_F(PlaybackPane, FirstPictureIsTheFirstFrameAndASeekShowsTheFrameAtItsTime) {
    // key frames only: a shown key frame stays a second, long enough to look at it
    uitest::Click(Bar(), CDlgRecPlaybackControl::IDC_IFRAME);
    ASSERT_EQ(Bar().iframeFlag(), 1);
    fleetsim::Media2Switches sw;
    sw.playSpeedPercent = 100;
    media_->sessions().SetSwitches(sw);
    auto rec = PlayFirstNormal();
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    EXPECT_EQ(Bar().beginText(), QString::fromStdWString(FormatSecond(int(rec->begin))));
    EXPECT_EQ(Bar().endText(), QString::fromStdWString(FormatSecond(int(rec->end))));
    const std::string first = KeyFrameBitmap(*rec, 0, dir_.str() + "first.bmp");
    ASSERT_FALSE(first.empty());
    std::string shown;
    ASSERT_TRUE(uitest::RunUntil([&] { return !(shown = Shown()).empty(); }, 10000));
    EXPECT_EQ(shown, first) << "the first picture is the recording's first frame";

    // the middle of the 10 s file is second 5: the key frame there shows the clip's
    // other key picture
    const std::string middle = KeyFrameBitmap(*rec, 125, dir_.str() + "middle.bmp");
    ASSERT_FALSE(middle.empty());
    ASSERT_NE(middle, first);
    Bar().timeSlider().SetPos(50);
    Bar().SendMessage(portui::WM_HSCROLL, portui::MAKEWPARAM(portui::SB_ENDSCROLL, 50),
                      portui::LPARAM(Bar().timeSlider().m_hWnd));
    EXPECT_FALSE(Bar().tracking());
    ASSERT_TRUE(uitest::RunUntil([&] { return Shown() == middle; }, 5000)) << "the picture at 00:00:05";
    EXPECT_EQ(Stats().controls.back(), std::make_pair(2u, 5000u)) << "the seek asked for 5 000 ms";
}

TEST_F(PlaybackPane, TheVideoSurfaceShowsOnlyOnceASessionDrawsIntoIt) {
    // before a play the native surface would show whatever the screen held there
    ASSERT_NE(pane_->view(), nullptr);
    auto hidden = [&] { return pane_->view()->surface().widget()->isHidden(); };
    EXPECT_TRUE(hidden());
    const QImage idle = pane_->view()->widget()->grab().toImage();
    const QPoint middle(idle.width() / 2, idle.height() / 2);
    EXPECT_EQ(idle.pixelColor(middle), QColor(0x20, 0x20, 0x20)) << "the view paints its own background";
    ASSERT_NE(PlayFirstNormal(), nullptr);
    EXPECT_FALSE(hidden());
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000));
    fdtest::KeepLoadedModules();
    // a picture replaces the video; back to video, the surface shows again
    Bar().StopPlay();
    const std::string picture = dir_.str() + "picture.bmp";
    ASSERT_TRUE(QImage(16, 16, QImage::Format_RGB32).save(QString::fromStdString(picture)));
    pane_->ShowPicture(port::Utf8ToWide(picture));
    EXPECT_TRUE(pane_->view()->pictureMode());
    EXPECT_TRUE(hidden());
    pane_->view()->SetIdle();
    EXPECT_FALSE(hidden());
}

// Something that covered the surface goes (a menu, the span dialog, a picture window;
// the window system tells the surface, as the window layer's own test shows): a paused
// play keeps its picture on the surface, but once the play ended nothing draws there
// any more and the view shows its background instead of what the cover left.
TEST_F(PlaybackPane, AnUncoveredSurfaceWithoutASessionShowsTheBackground) {
    fleetsim::Media2Switches sw;
    sw.playSpeedPercent = 100;
    media_->sessions().SetSwitches(sw);
    ASSERT_NE(PlayFirstNormal(), nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000));
    fdtest::KeepLoadedModules();
    auto hidden = [&] { return pane_->view()->surface().widget()->isHidden(); };
    uitest::Click(Bar(), CDlgRecPlaybackControl::IDC_PLAY);
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPaused);
    pane_->view()->surface().OnExpose();
    uitest::RunPosted();
    EXPECT_FALSE(hidden()) << "paused: the last picture is drawn again";
    Bar().PostMessage(WM_PLAYBACK_NOTIFY, kPbEnded, portui::LPARAM(Bar().playback().PlayToken()));
    uitest::RunPosted();
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kStopped);
    pane_->view()->surface().OnExpose();
    uitest::RunPosted();
    EXPECT_TRUE(hidden());
    const QImage after = pane_->view()->widget()->grab().toImage();
    EXPECT_EQ(after.pixelColor(after.width() / 2, after.height() / 2), QColor(0x20, 0x20, 0x20));
    // the next play shows the surface again
    ASSERT_NE(PlayFirstNormal(), nullptr);
    EXPECT_FALSE(hidden());
}

TEST_F(PlaybackPane, ProgressFollowsTheReceivedDataAndStopEndsTheSession) {
    fleetsim::Media2Switches sw;
    sw.playPaceMs = 25;  // the data arrives a little faster than it plays
    media_->sessions().SetSwitches(sw);
    ASSERT_NE(PlayFirstNormal(), nullptr);
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    // the display side's modules are loaded now: they stay until the process ends
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000));
    fdtest::KeepLoadedModules();
    ASSERT_TRUE(uitest::RunUntil([&] { return Stats().playsActive == 1; }, 5000));
    // on the way the filled part runs ahead of the thumb; at the end of the data it is full
    bool between = false;
    ASSERT_TRUE(uitest::RunUntil([&] {
        const int p = Bar().timeSlider().GetProgressPos();
        if (p > 0 && p < 100) between = true;
        return p == 100;
    }, 15000));
    EXPECT_TRUE(between);
    EXPECT_TRUE(Bar().flowText().isEmpty()) << "the speed text goes with the end of the data";
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying) << "play goes on from the received data";

    uitest::Click(Bar(), CDlgRecPlaybackControl::IDC_STOP);
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kStopped);
    EXPECT_EQ(Bar().timeSlider().GetPos(), 0);
    EXPECT_FALSE(Bar().playback().HasSession());
    ASSERT_TRUE(uitest::RunUntil([&] { return Stats().playsActive == 0; }, 5000)) << "fleetsim sees the session end";
    EXPECT_GE(Stats().playsEnded, 1);
}

TEST_F(PlaybackPane, SpeedTextAndPauseWhileTheDataFlows) {
    fleetsim::Media2Switches sw;
    sw.playSpeedPercent = 100;
    media_->sessions().SetSwitches(sw);
    ASSERT_NE(PlayFirstNormal(), nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return Bar().flowText().endsWith(" KB/S"); }, 5000));
    uitest::Click(Bar(), CDlgRecPlaybackControl::IDC_PLAY);
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPaused);
    uitest::Click(Bar(), CDlgRecPlaybackControl::IDC_PLAY);
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
}

TEST_F(PlaybackPane, ANewPlayEndsTheRunningSessionAndKeepsPlaying) {
    fleetsim::Media2Switches sw;
    sw.playSpeedPercent = 100;
    media_->sessions().SetSwitches(sw);
    auto first = PlayFirstNormal();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return Stats().playsActive == 1; }, 5000));
    // the other channel's recording, while the first one plays
    int other = -1;
    for (int i = 0; i < Info().results().size(); ++i) {
        const CRecResult& r = *Info().results().At(i);
        if (r.Name() != first->name && r.file.nEndSecond - r.file.nBeginSecond <= 3600) other = i;
    }
    ASSERT_GE(other, 0);
    Info().PlayRecord(other, Info().results().At(other)->Channel());
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    // the first session ends on the server; what it says on its way out stops nothing
    ASSERT_TRUE(uitest::RunUntil([&] { return Stats().playsEnded >= 1; }, 5000));
    uitest::RunUntil([] { return false; }, 500);
    EXPECT_EQ(Stats().playsActive, 1);
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    EXPECT_TRUE(Bar().playback().HasSession());
}

TEST_F(PlaybackPane, TheEndOfAReplacedPlayDoesNotStopTheNewOne) {
    fleetsim::Media2Switches sw;
    sw.playStall = true;  // neither play ends by itself
    media_->sessions().SetSwitches(sw);
    ASSERT_NE(PlayFirstNormal(), nullptr);
    const uint64_t first = Bar().playback().PlayToken();
    Info().PlayRecord(0, Info().results().At(0)->Channel());
    uitest::RunPosted();
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    const uint64_t second = Bar().playback().PlayToken();
    ASSERT_NE(first, second);
    // the first play's end, posted by its session before it was replaced
    Bar().PostMessage(WM_PLAYBACK_NOTIFY, kPbEnded, portui::LPARAM(first));
    Bar().PostMessage(WM_PLAYBACK_NOTIFY, kPbFailed, portui::LPARAM(first));
    uitest::RunPosted();
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    EXPECT_TRUE(Bar().playback().HasSession());
    Bar().PostMessage(WM_PLAYBACK_NOTIFY, kPbEnded, portui::LPARAM(second));
    uitest::RunPosted();
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kStopped) << "its own end stops it";
}

TEST_F(PlaybackPane, AStalledServerLeavesThePlayRunningUntilStopped) {
    fleetsim::Media2Switches sw;
    sw.playStall = true;
    media_->sessions().SetSwitches(sw);
    ASSERT_NE(PlayFirstNormal(), nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return Stats().playsActive == 1; }, 5000));
    uitest::RunUntil([] { return false; }, 1500);
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    EXPECT_EQ(Bar().timeSlider().GetProgressPos(), 0);
    page_->SendMessage(kMsgStopPlay, 0, 0);
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kStopped);
    ASSERT_TRUE(uitest::RunUntil([&] { return Stats().playsActive == 0; }, 5000));
}

}  // namespace
