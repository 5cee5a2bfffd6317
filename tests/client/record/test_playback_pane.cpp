// Remote playback in the recording page's playback pane against fleetsim's playback
// session: a found recording is played through the result pane's play request into the
// one window of the pane's video view, the first picture is the recording's first
// frame, a seek on the time slider shows the frame at that time, the slider's filled
// part follows the received data, and stop ends the session on the server. The same
// window shows a downloaded picture, and nothing in it starts live video.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include <QtGui/QImage>

#include "client/record/dlg_rec_playback.h"
#include "client/record/media/picture_play.h"
#include "client/video/pv_view_wnd.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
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
        // the program's picture modes, which the main window hands to the page
        page_->SetPictureModes(fdrecord::VideoPictureModes());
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
    CPVFrameWnd& Window() { return *pane_->view()->GetFrameWnd(0); }
    CPVVideoWnd& Video() { return Window().View().Video(); }
    // The colour painted in the middle of the window's video area (its background while
    // no surface covers it) and of its view (where a picture is drawn).
    QColor VideoCentre() {
        const QImage shown = uitest::Render(Video());
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }
    QColor ViewCentre() {
        const QImage shown = uitest::Render(Window().View());
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }
    // A picture file of one colour, as a download leaves it.
    std::wstring PictureFile(const char* name, const QColor& colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = dir_.str() + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return port::Utf8ToWide(path);
    }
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

// The pane's view is the live video view in its playback kind: one window, no page
// toolbar, and its one-window layout is not the one the live pages keep.
TEST_F(PlaybackPane, TheViewIsOneWindowWithoutTheLiveToolbarAndLeavesTheLiveLayoutAlone) {
    ClosePage();
    COMMONINI_WriteIniInt(77, 4);
    OpenPage();
    pane_ = page_->GetOwnPlayback();
    ASSERT_NE(pane_, nullptr);
    frame_.ShowWindow(portui::SW_SHOW);
    CDlgPaneView& view = *pane_->view();
    EXPECT_EQ(view.GetParent(), pane_);
    EXPECT_EQ(view.Role(), 2);
    EXPECT_EQ(view.Layout(), 1);
    EXPECT_EQ(view.WindowCount(), 1);
    EXPECT_TRUE(Window().IsWindowVisible());
    EXPECT_EQ(COMMONINI_ReadIniInt(77), 4) << "the live pages' layout stays";
    std::vector<portui::UINT> toolbar = {1010, 1011, 1012, 1013, 1014, 1015, 1017, 1018, 1089, 1090, 1091, 1092, 1412};
    for (const auto& layout : pvtoolbar::kLayoutButtons) toolbar.push_back(layout.second);
    for (portui::UINT id : toolbar) {
        const fdui::CCxButton* b = view.ToolButton(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_FALSE(b->IsWindowVisible()) << "toolbar button " << id;
    }
    // the window fills the view under its title strip
    const QRect win = Window().GetWindowRect(), all = view.GetWindowRect();
    EXPECT_GT(win.width(), all.width() - 8);
    EXPECT_GT(win.height(), all.height() - 40);
}

TEST_F(PlaybackPane, APlayTitlesTheWindowAndDrawsIntoItsSurfaceOnlyOnceASessionDoes) {
    frame_.ShowWindow(portui::SW_SHOW);
    // before a play the native surface would show whatever the screen held there
    EXPECT_FALSE(Video().IsSurfaceShown());
    EXPECT_EQ(VideoCentre(), QColor(0x20, 0x24, 0x2A)) << "the window paints its own background";
    ASSERT_NE(PlayFirstNormal(), nullptr);
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    const FleetHandle van = fdtest::Vehicle(1);
    ASSERT_TRUE(van);
    EXPECT_EQ(Window().Title().LeftText(), L"Van 1 - " + COMMONVEHICLE_GetDevStr(van, 3, 0));
    EXPECT_EQ(Window().Mode(), kPVModeIdle);
    EXPECT_FALSE(Window().CurrentPlayer()) << "no live player: the session is the pane's";
    EXPECT_TRUE(Video().IsSurfaceShown());
    EXPECT_FALSE(Video().IsImageButtonShown());
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000));
    fdtest::KeepLoadedModules();
}

// A picture replaces the video in the same window; the next play shows the video again.
TEST_F(PlaybackPane, APictureTakesTheWindowUntilTheNextPlay) {
    frame_.ShowWindow(portui::SW_SHOW);
    const QColor red(220, 20, 20), blue(20, 20, 220);
    ASSERT_NE(PlayFirstNormal(), nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000));
    fdtest::KeepLoadedModules();
    pane_->ShowPicture(PictureFile("red.bmp", red));
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kStopped) << "the picture ends the play";
    EXPECT_EQ(Window().Mode(), kPVModePicture);
    EXPECT_FALSE(Video().IsSurfaceShown());
    EXPECT_EQ(ViewCentre(), red);
    // another picture over it; a file that is no picture leaves the one shown
    pane_->ShowPicture(PictureFile("blue.bmp", blue));
    EXPECT_EQ(ViewCentre(), blue);
    const std::string text = dir_.str() + "notes.bmp";
    {
        std::ofstream f(text);
        f << "not a picture";
    }
    pane_->ShowPicture(port::Utf8ToWide(text));
    EXPECT_EQ(Window().Mode(), kPVModePicture);
    EXPECT_EQ(ViewCentre(), blue);
    // back to video
    ASSERT_NE(PlayFirstNormal(), nullptr);
    EXPECT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPlaying);
    EXPECT_EQ(Window().Mode(), kPVModeIdle);
    EXPECT_TRUE(Video().IsWindowVisible());
    EXPECT_TRUE(Video().IsSurfaceShown());
}

// Something that covered the surface goes (a menu, the span dialog, a picture window;
// the window system tells the surface, as the window layer's own test shows): a paused
// play keeps its picture on the surface, but once the play ended nothing draws there
// any more and the window shows its background instead of what the cover left.
TEST_F(PlaybackPane, AnUncoveredSurfaceWithoutASessionShowsTheBackground) {
    frame_.ShowWindow(portui::SW_SHOW);
    fleetsim::Media2Switches sw;
    sw.playSpeedPercent = 100;
    media_->sessions().SetSwitches(sw);
    ASSERT_NE(PlayFirstNormal(), nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000));
    fdtest::KeepLoadedModules();
    ASSERT_NE(Video().Surface(), nullptr);
    uitest::Click(Bar(), CDlgRecPlaybackControl::IDC_PLAY);
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPaused);
    Video().Surface()->OnExpose();
    uitest::RunPosted();
    EXPECT_TRUE(Video().IsSurfaceShown()) << "paused: the last picture is drawn again";
    Bar().PostMessage(WM_PLAYBACK_NOTIFY, kPbEnded, portui::LPARAM(Bar().playback().PlayToken()));
    uitest::RunPosted();
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kStopped);
    Video().Surface()->OnExpose();
    uitest::RunPosted();
    EXPECT_FALSE(Video().IsSurfaceShown());
    EXPECT_EQ(VideoCentre(), QColor(0x20, 0x24, 0x2A));
    // the next play shows the surface again
    ASSERT_NE(PlayFirstNormal(), nullptr);
    EXPECT_TRUE(Video().IsSurfaceShown());
}

// The window's menu offers the display ratio, which the view applies itself, and
// nothing that opens live video; channels and channel groups dropped on it are refused.
TEST_F(PlaybackPane, NothingInThePlaybackWindowStartsLiveVideo) {
    frame_.ShowWindow(portui::SW_SHOW);
    COMMONINI_WriteIniInt(25, 0);
    pane_->ResetDisplayRatio();
    uitest::RunPosted();
    const QPoint centre = Window().View().GetClientRect().center();
    struct RatioCase {
        portui::UINT command;
        int setting;
        double aspect;
    };
    // 16:9 is the window's own command, 4:3 the view's (the window passes it on)
    for (const RatioCase& c : {RatioCase{32911, 2, 16.0 / 9.0}, RatioCase{32912, 1, 4.0 / 3.0}}) {
        uitest::ChooseNextMenu(c.command);
        // on the view's strip beside the video area
        uitest::RightClick(Window().View(), QPoint(1, centre.y()));
        uitest::RunPosted();
        const auto menus = uitest::ShownMenus();
        ASSERT_FALSE(menus.empty());
        const std::vector<portui::UINT>& offered = menus.back();
        for (portui::UINT id : {32910u, 32912u, 32911u})
            EXPECT_NE(std::find(offered.begin(), offered.end(), id), offered.end()) << "ratio " << id;
        for (portui::UINT id : offered) {
            // open, reopen, poll, stream mode, channel switch, sound, talk
            EXPECT_TRUE(id != 32836 && id != 32823 && id != 32818 && id != 32913 && id != 32914 && id != 32819 &&
                        id != 32821 && !(id >= 32972 && id <= 32987))
                << "offered " << id;
        }
        EXPECT_EQ(COMMONINI_ReadIniInt(25), c.setting);
        const QRect video = Video().GetWindowRect();
        ASSERT_GT(video.height(), 0);
        EXPECT_NEAR(double(video.width()) / video.height(), c.aspect, 0.05)
            << "command " << c.command << ": the view shows the new ratio";
    }

    const auto channel =
        uitest::FeedDrop(Window().View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(fleetbase::VehicleId(1), 0)}}, centre);
    EXPECT_EQ(channel, portui::DWORD(portui::DROPEFFECT_NONE));
    QByteArray group(32, '\0');
    group.replace(0, 5, "Group");
    const auto groupDrop = uitest::FeedDrop(Window().View(), {{"V_CHN_GROUP_DRAG", group}}, centre);
    EXPECT_EQ(groupDrop, portui::DWORD(portui::DROPEFFECT_NONE));
    uitest::RunPosted();
    EXPECT_EQ(Window().Mode(), kPVModeIdle);
    EXPECT_FALSE(Video().IsBusy());
}

// A new size of the window's video area (here its display ratio, picked in its menu)
// reaches the pane once the window system has it, so that the paused session fits its
// picture to it.
TEST_F(PlaybackPane, TheSessionIsToldOfTheWindowsNewSize) {
    frame_.ShowWindow(portui::SW_SHOW);
    fleetsim::Media2Switches sw;
    sw.playSpeedPercent = 100;
    media_->sessions().SetSwitches(sw);
    ASSERT_NE(PlayFirstNormal(), nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000));
    fdtest::KeepLoadedModules();
    uitest::Click(Bar(), CDlgRecPlaybackControl::IDC_PLAY);
    ASSERT_EQ(Bar().playState(), CDlgRecPlaybackControl::kPaused);
    uitest::RunPosted();
    uitest::MessageSpy spy(pane_->GetSafeHwnd(), {kMsgPlaybackResized});
    const QRect before = Video().GetWindowRect();
    uitest::ChooseNextMenu(COMMONINI_ReadIniInt(25) == 2 ? 32912 : 32911);
    uitest::RightClick(Window().View(), QPoint(1, Window().View().GetClientRect().center().y()));
    ASSERT_TRUE(uitest::RunUntil([&] { return !spy.Of(kMsgPlaybackResized).empty(); }, 5000));
    EXPECT_NE(Video().GetWindowRect(), before);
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
