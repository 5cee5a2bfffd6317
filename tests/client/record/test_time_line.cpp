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
