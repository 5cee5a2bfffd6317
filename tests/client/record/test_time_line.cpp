// The recording time line: its grid arithmetic, a collapsed pane, sixteen channels,
// the feed from a search and a double click that plays from the clicked time.
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "client/record/rec_playback.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/wnd_record_info.h"
#include "record_fixture.h"

using namespace fdrecord;
using rectest::RecordPage;

namespace {

struct LineWindow {
    portui::CWnd parent;
    CWndRecordInfo line;
    std::vector<std::pair<int, int>> clicks;
    LineWindow(int w, int h) {
        parent.Create(nullptr, QRect(0, 0, w + 20, h + 20), 0, portui::WS_POPUP);
        line.Create(&parent, QRect(0, 0, w, h), CWndRecordInfo::kId);
        parent.MapMessage(WM_RECINFO_DBLCLK, [this](portui::WPARAM s, portui::LPARAM r) {
            clicks.emplace_back(int(s), int(r));
            return portui::LRESULT(0);
        });
    }
    QImage Painted() {
        QImage img(line.GetClientRect().size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        line.Paint(p);
        return img;
    }
};

}  // namespace

TEST(TimeLine, GridIsAMultipleOf48AndShortBarsAreOnePixelWide) {
    uitest::App();
    LineWindow w(1001, 300);  // grid from x = 1: 1000 pixels cut to 960
    const auto g = CWndRecordInfo::GridOf(w.line.GetClientRect(), 4);
    EXPECT_EQ(g.width(), 960);
    const QRect r = w.line.SegmentRect(0, 3600, 3610);
    EXPECT_EQ(r.left(), g.left + 40);
    EXPECT_EQ(r.width(), 1);
    // a double click at the grid's right edge reports the day's end, not 86 399
    w.line.SendMessage(portui::WM_LBUTTONDBLCLK, 0, portui::MAKELPARAM(g.right + 1, g.top + 1));
    ASSERT_EQ(w.clicks.size(), 1u);
    EXPECT_GE(w.clicks[0].first, 86400);
    EXPECT_EQ(w.clicks[0].second, 0);
}

TEST(TimeLine, CollapsedPaneNeitherDividesByZeroNorDraws) {
    uitest::App();
    // a pane without height has rows of 0 pixels, one narrower than 48 a grid of 0
    struct Case { QSize size; bool noRows, noWidth; } cases[] = {
        {QSize(400, 0), true, false}, {QSize(0, 200), false, true}, {QSize(30, 20), true, true}, {QSize(1, 1), true, true}};
    for (const Case& c : cases) {
        LineWindow w(c.size.width(), c.size.height());
        w.line.SetRowCount(16);
        w.line.AddSegment(3, 100, 5000, 1);
        if (c.noWidth) {
            EXPECT_EQ(w.line.TimeFromX(50), 0) << c.size.width() << "x" << c.size.height();
        }
        if (c.noRows) {
            EXPECT_EQ(w.line.RowFromY(50), 0) << c.size.width() << "x" << c.size.height();
        }
        w.Painted();  // must not trap
    }
}

TEST(TimeLine, SixteenChannelsAllGetTheirBarsInTheirColours) {
    uitest::App();
    LineWindow w(960 + 1, 16 * 20 + 100);
    w.line.SetRowCount(16);
    for (int row = 0; row < 16; ++row) w.line.AddSegment(row, 3600, 7200, row % 2);
    w.line.AddSegments({2}, 500, 500, 0);  // begin = end: nothing
    EXPECT_EQ(w.line.segments(2).size(), 1u);
    const QImage img = w.Painted();
    for (int row = 0; row < 16; ++row) {
        const QRect r = w.line.segments(row).at(0).rect;
        const QColor want = row % 2 ? QColor(0xFF, 0, 0) : QColor(0x0F, 0x76, 0x01);
        EXPECT_EQ(img.pixelColor(r.center()), want) << "row " << row;
    }
}

TEST(PlaybackArithmetic, PositionsSeeksAndNotifications) {
    struct Pos { int64_t ms, len; int want; } pos[] = {
        {45000, 90000, 50}, {0, 90000, -1}, {90000, 90000, -1}, {1, 0, -1},
        // 26 hours of a long recording: no overflow of the product
        {int64_t(13) * 3600000, int64_t(26) * 3600000, 50},
    };
    for (const Pos& p : pos) EXPECT_EQ(SliderPosOf(p.ms, p.len, 100), p.want) << p.ms;
    EXPECT_EQ(SeekMsOf(50, 90, 100), 45000);
    EXPECT_EQ(SeekMsOf(1, 90, 100), 0) << "seeks land on whole seconds";
    EXPECT_EQ(SeekMsOf(99, 86400 * 2, 100), int64_t(171072) * 1000);
    struct Code { int msg, want; } codes[] = {{-16, kPbEnded}, {-12, kPbStreamDone}, {0, 0}, {-4, 0}, {-5, 0},
                                             {-7, 0}, {-11, 0}, {-1, kPbFailed}, {3, kPbFailed}};
    for (const Code& c : codes) EXPECT_EQ(PlaybackNotifyCode(c.msg), c.want) << c.msg;
    // a click on the channel: the point under the cursor, not a page step
    EXPECT_EQ(ClickedSliderPos(5, 5, 205, 0, 100), 0);
    EXPECT_NEAR(ClickedSliderPos(105, 5, 205, 0, 100), 50, 1);
}

TEST(PlaybackArithmetic, WithoutASessionNothingHappens) {
    CPlayback p;
    int v = 0;
    std::string text;
    EXPECT_EQ(p.Stop(), 1);
    EXPECT_EQ(p.Pause(1), 1);
    EXPECT_EQ(p.GetPlayPos(v, text), 1);
    EXPECT_EQ(p.SeekToSliderPos(50), 1);
    // no record and no window known yet: the play button's replay starts nothing
    EXPECT_EQ(p.StartPlayback(nullptr, 0, 0, 0, 0, 0), 1);
}

TEST_F(RecordPage, TimeLineShowsTheSearchAndADoubleClickPlaysFromThere) {
    ASSERT_TRUE(SearchAndWait());
    EXPECT_EQ(Info().timeLine().rowCount(), 2) << "the searched vehicle's two channels";
    // channel 1: the normal, the alarm and the long recording; channel 2: two
    EXPECT_EQ(Info().timeLine().segments(0).size(), 3u);
    ASSERT_EQ(Info().timeLine().segments(1).size(), 2u);
    const auto& alarm = Info().timeLine().segments(1)[1];
    EXPECT_EQ(alarm.type, 1);
    // a double click 4 s into channel 2's alarm recording asks the pane to play from there
    const int second = alarm.begin + 4;
    Info().SendMessage(WM_RECINFO_DBLCLK, portui::WPARAM(second), 1);
    uitest::RunPosted();
    auto* bar = page_->GetOwnPlayback()->bar();
    ASSERT_TRUE(uitest::RunUntil([&] { return !media_->sessions().stats().playStarts.empty(); }, 5000));
    EXPECT_EQ(media_->sessions().stats().playStarts.back(), 4000u);
    EXPECT_EQ(bar->beginText(), QString::fromStdWString(FormatSecond(alarm.begin)));
    // a new search clears the line
    page_->SendMessage(kMsgSearchStarts, kFileRecording, 0);
    EXPECT_TRUE(Info().timeLine().segments(0).empty());
}

// The skinned slider: a click on the channel jumps there (rounding half up), a press
// held on the thumb drags, and positions past the range keep the thumb in the channel.
#include "client/record/wnd_slider.h"

TEST(SkinnedSlider, ClickJumpsDragFollowsAndTheThumbStaysInTheChannel) {
    uitest::App();
    portui::CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 200, 40), 0, portui::WS_POPUP));
    int released = 0, moving = 0;
    parent.MapMessage(portui::WM_USER + 10, [&](portui::WPARAM, portui::LPARAM) { return ++released, portui::LRESULT(0); });
    parent.MapMessage(portui::WM_USER + 11, [&](portui::WPARAM, portui::LPARAM) { return ++moving, portui::LRESULT(0); });
    CWndSlider s;
    s.m_nRange = 255;
    s.m_uReleaseMsg = portui::WM_USER + 10;
    s.m_uMovingMsg = portui::WM_USER + 11;
    ASSERT_TRUE(s.Create(&parent, QRect(0, 0, 100, 30), 5));
    s.SetPos(127);
    s.Measure(s.GetClientRect());
    EXPECT_NEAR(s.pixelsPerUnit(), 100.0 / 255, 1e-9);
    // a release on the channel, no drag: 51 / 0.392 = 130.05 -> 130
    s.SendMessage(portui::WM_LBUTTONUP, 0, portui::MAKELPARAM(51, 7));
    EXPECT_EQ(s.GetPos(), 130);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(moving, 0);
    // a release outside the channel without a drag tells nothing
    s.SendMessage(portui::WM_LBUTTONUP, 0, portui::MAKELPARAM(51, 25));
    EXPECT_EQ(released, 1);
    // press on the thumb, the 300 ms timer: dragging; moves follow the mouse
    s.Measure(s.GetClientRect());
    const QPoint thumb = s.thumbRect().center();
    s.SendMessage(portui::WM_LBUTTONDOWN, portui::MK_LBUTTON, portui::MAKELPARAM(thumb.x(), thumb.y()));
    ASSERT_TRUE(uitest::FireTimer(s, CWndSlider::kTimerDrag));
    EXPECT_TRUE(s.dragging());
    EXPECT_EQ(moving, 1);
    s.SetPos(3);
    EXPECT_EQ(s.GetPos(), 130) << "ignored while dragging";
    s.SendMessage(portui::WM_MOUSEMOVE, portui::MK_LBUTTON, portui::MAKELPARAM(200, 7));
    EXPECT_EQ(s.GetPos(), 255) << "clamped to the range";
    EXPECT_EQ(moving, 2);
    s.SendMessage(portui::WM_LBUTTONUP, 0, portui::MAKELPARAM(200, 7));
    EXPECT_FALSE(s.dragging());
    EXPECT_EQ(released, 2);
    // past the range: the thumb ends at the channel's right end
    s.SetPos(400);
    s.Measure(s.GetClientRect());
    EXPECT_EQ(s.thumbRect().right() + 1, s.channelRect().right() + 1);
}
