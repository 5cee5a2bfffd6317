// The pane painters rendered offscreen: each is checked where its parts must land
// and saved under the build tree (renders/fbui/) for a look.
#include "fbui_fixture.h"

#include <QtGui/QPainter>

#include <filesystem>
#include <functional>

#include "port/ui/portui.h"

namespace fbuitest {
namespace {

using namespace portui;
using fleetbase::ui::CUIManager;
using fleetbase::ui::Rgb;
namespace ui = fleetbase::ui;

// Every member a colour of its own, far from white and black.
COLORREF Member(int i) { return Rgb(20 + i * 3, 230 - i * 3, 60 + (i * 7) % 150); }
// The colour a pixel must have when a painter used member c.
QColor M(ui::Color c) { return ToColor(Member(c)); }

// Loads a colour file that gives each member its own colour, so a painter that picks the wrong
// member shows up as a wrong pixel. Tests draw through Paint and, for painters that take a window,
// size the area with Window.
class Painters : public FbuiTest {
protected:
    void SetUp() override {
        FbuiTest::SetUp();
        std::string text = "[COLOR]\n";
        for (int i = 0; i < ui::kColorCount; ++i) {
            const COLORREF c = Member(i);
            text += std::string(ui::ColorKeys()[size_t(i)].key) + "=" + std::to_string(c & 0xFF) + "," +
                    std::to_string((c >> 8) & 0xFF) + "," + std::to_string((c >> 16) & 0xFF) + "\n";
        }
        // Has to be in place before COMMONUI_Initialize, which reads the colours from this folder.
        program_.write("Theme/Test/color_config.ini", text);
        StartUp();
        COMMONUI_Initialize(SkinFolder());
        // If the file were not picked up, the palette defaults would load and the pixel checks
        // would fail for an unclear reason; this stops the test first.
        ASSERT_EQ(CUIManager::Instance().Get(ui::kTAVODlg), Member(ui::kTAVODlg));
    }

    // Paints into a canvas of `size` filled with white and saves it.
    QImage Paint(const char* name, QSize size, const std::function<void(QPainter&)>& paint) {
        // A format without alpha, so pixels read back opaque and compare equal to the colours from
        // ToColor. White then marks what a painter left alone.
        QImage canvas(size, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        paint(p);
        // The painter has to let go of the canvas before it is saved and returned.
        p.end();
        // QImage::save does not create missing folders.
        std::filesystem::create_directories(FD_RENDER_DIR);
        canvas.save(QString(FD_RENDER_DIR "/%1.png").arg(name));
        return canvas;
    }
    // A window of the given client size.
    CWnd& Window(int w, int h) {
        // Replaces the previous window, so a reference from an earlier call is no longer valid
        // after this one.
        wnd_ = std::make_unique<CWnd>();
        EXPECT_TRUE(wnd_->Create(nullptr, QRect(0, 0, w, h), 0, WS_POPUP));
        return *wnd_;
    }
    void TearDown() override {
        // Tests that paint into plain rectangles never make a window, so the pointer may be null
        // here.
        if (wnd_) wnd_->DestroyWindow();
        wnd_.reset();
        FbuiTest::TearDown();
    }

    std::unique_ptr<CWnd> wnd_;
};

const QColor kWhite(Qt::white);

TEST_F(Painters, SolidWindowBackgrounds) {
    struct Case {
        const char* name;
        void (*paint)(QPainter&, CWnd*);
        ui::Color colour;
    } cases[] = {
        {"pane_nav", COMMONUI_DrawDlgPaneNav, ui::kDlgPaneNav},
        {"channel_group", COMMONUI_DrawPaneChannelGroup, ui::kPaneChannelGroup},
        {"pane_event", COMMONUI_DrawDlgPaneEvent, ui::kDlgPaneEvent},
        {"pv_frame", COMMONUI_DrawPVFramWnd, ui::kPVFramWnd},
        {"rec_search", COMMONUI_DrawDlgRecSearch, ui::kRecSearch},
        {"playback_control", COMMONUI_DrawDlgRecPlaybackControlBK, ui::kPlaybackBK},
        {"record_info", COMMONUI_DrawWndRecordInfoBK, ui::kRecInfoBK},
    };
    // The canvas is 10 pixels larger than the 60 x 30 window in both directions. The last painted
    // pixel is therefore (59, 29), and column 60 and row 30 must still be white.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWnd& w = Window(60, 30);
        const QImage img = Paint(c.name, QSize(70, 40), [&](QPainter& p) { c.paint(p, &w); });
        EXPECT_EQ(img.pixelColor(0, 0), M(c.colour));
        EXPECT_EQ(img.pixelColor(59, 29), M(c.colour));
        EXPECT_EQ(img.pixelColor(60, 29), kWhite);  // only the client area
        EXPECT_EQ(img.pixelColor(59, 30), kWhite);
        // A null window must leave the canvas untouched.
        const QImage none = Paint("null_window", QSize(20, 20), [&](QPainter& p) { c.paint(p, nullptr); });
        EXPECT_EQ(none.pixelColor(0, 0), kWhite);
    }
}

TEST_F(Painters, FramedBackgrounds) {
    // The frame is one pixel wide: in a 40 x 20 window it covers columns 0 and 39 and rows 0 and
    // 19, and the inner colour runs from (1, 1) to (38, 18).
    CWnd& w = Window(40, 20);
    QImage img = Paint("pane_dev", QSize(50, 30), [&](QPainter& p) { COMMONUI_DrawDlgPaneDev(p, &w); });
    EXPECT_EQ(img.pixelColor(0, 0), M(ui::kDlgPaneDev0));
    EXPECT_EQ(img.pixelColor(39, 19), M(ui::kDlgPaneDev0));
    EXPECT_EQ(img.pixelColor(20, 0), M(ui::kDlgPaneDev0));
    EXPECT_EQ(img.pixelColor(0, 10), M(ui::kDlgPaneDev0));
    EXPECT_EQ(img.pixelColor(1, 1), M(ui::kDlgPaneDev1));
    EXPECT_EQ(img.pixelColor(38, 18), M(ui::kDlgPaneDev1));
    EXPECT_EQ(img.pixelColor(40, 10), kWhite);

    img = Paint("rec_search_info", QSize(50, 30), [&](QPainter& p) { COMMONUI_DrawDlgRecSearchInfoBK(p, &w); });
    // The side lines are a fixed grey that does not come from the colour table, so a skin cannot
    // change them.
    EXPECT_EQ(img.pixelColor(0, 5), QColor(210, 210, 210));
    EXPECT_EQ(img.pixelColor(39, 5), QColor(210, 210, 210));
    EXPECT_EQ(img.pixelColor(5, 5), M(ui::kRecInfoBK));
}

TEST_F(Painters, TopBarGradientAndItsTwoLines) {
    // The canvas is higher than the window because the painter also draws a line at y 40, one row
    // below the window's last row, 39. A caller has to leave room for it.
    CWnd& w = Window(100, 40);
    const QImage img = Paint("top_tag", QSize(110, 50), [&](QPainter& p) { COMMONUI_DrawDlgTopTag(p, &w); });
    EXPECT_EQ(img.pixelColor(50, 0), M(ui::kDlgTopTag0));      // gradient from the top colour
    EXPECT_EQ(img.pixelColor(50, 39), M(ui::kDlgTopTag2));     // last row of the window
    EXPECT_EQ(img.pixelColor(99, 40), M(ui::kDlgTopTag3));     // just below it
    EXPECT_EQ(img.pixelColor(100, 40), kWhite);                // end point left out
    // Halfway down the colour must have moved on, which a solid fill would fail.
    EXPECT_NE(img.pixelColor(50, 20), M(ui::kDlgTopTag0));
}

TEST_F(Painters, RectanglePainters) {
    // Right and bottom are exclusive for the painters: 10 + 80 = 90, so column 89 is the last one
    // painted.
    const QRect r(10, 30, 80, 60);  // edges 10, 30, 90, 90
    QImage img = Paint("dlg_tavo", QSize(100, 100), [&](QPainter& p) { COMMONUI_DrawDlgTAVO(p, r); });
    EXPECT_EQ(img.pixelColor(10, 30), M(ui::kTAVODlg));
    EXPECT_EQ(img.pixelColor(89, 89), M(ui::kTAVODlg));
    EXPECT_EQ(img.pixelColor(90, 89), kWhite);

    img = Paint("pane_cam", QSize(100, 100), [&](QPainter& p) { COMMONUI_DrawDlgPaneCam(p, r); });
    EXPECT_EQ(img.pixelColor(50, 50), M(ui::kDlgPaneCam0));
    // This line does not follow the rectangle's top: it stays at y 21 although the rectangle
    // starts at 30. Its width does follow, from column 10 to 89. GeneratedSkinLayout moves the
    // painter's origin for that reason.
    EXPECT_EQ(img.pixelColor(10, 21), M(ui::kDlgPaneCam1));  // y 21 of the painter, above the rectangle
    EXPECT_EQ(img.pixelColor(89, 21), M(ui::kDlgPaneCam1));
    EXPECT_EQ(img.pixelColor(90, 21), kWhite);
    EXPECT_EQ(img.pixelColor(9, 21), kWhite);

    img = Paint("dlg_bottom", QSize(100, 100), [&](QPainter& p) { COMMONUI_DrawDlgBottom(p, r); });
    // The top row is a line of its own and the gradient fills the rows below it. The tolerance of
    // 3 allows for the first and last gradient rows being slightly mixed.
    EXPECT_EQ(img.pixelColor(50, 30), M(ui::kDlgBottom2));
    EXPECT_NEAR(img.pixelColor(50, 31).red(), M(ui::kDlgBottom0).red(), 3);
    EXPECT_NEAR(img.pixelColor(50, 89).green(), M(ui::kDlgBottom1).green(), 3);

    img = Paint("my_map_info", QSize(100, 100), [&](QPainter& p) { COMMONUI_DrawDlgPaneMyMapInfo(p, r); });
    EXPECT_EQ(img.pixelColor(50, 30), M(ui::kDlgPaneMyMapInfo0));
    EXPECT_EQ(img.pixelColor(50, 31), M(ui::kDlgPaneMyMapInfo1));
    // The last row of the band is still a step short of the end colour, hence the wider tolerance.
    // The band has a fixed height: 30 + 32 = 62 is the first row left white, although the
    // rectangle goes on to 90.
    EXPECT_NEAR(img.pixelColor(50, 61).blue(), M(ui::kDlgPaneMyMapInfo2).blue(), 6);
    EXPECT_EQ(img.pixelColor(50, 62), kWhite);  // band ends at top + 32

    img = Paint("track_control", QSize(100, 100), [&](QPainter& p) { COMMONUI_DrawPaneTrackBackControl(p, r); });
    // The inner area is inset by 1 on the left and by 5 at top and bottom: it starts at (11, 35),
    // and 90 - 5 = 85 is the first row outside it again.
    EXPECT_EQ(img.pixelColor(10, 50), M(ui::kTAVODlg));  // left column outside the inset
    EXPECT_EQ(img.pixelColor(50, 34), M(ui::kTAVODlg));  // top + 4
    EXPECT_EQ(img.pixelColor(11, 35), M(ui::kPaneTrackBackControl0));
    EXPECT_EQ(img.pixelColor(50, 85), M(ui::kTAVODlg));  // bottom - 5

    img = Paint("track_title_flag", QSize(100, 100),
                [&](QPainter& p) { COMMONUI_DrawPaneTrackBackControlTitle(p, r, 1); });
    // The flag selects which member colours the title: set, it starts with the Bottom0 colour, and
    // clear, it has the Title0 colour at both top and bottom.
    EXPECT_EQ(img.pixelColor(50, 30), M(ui::kPaneTrackBackControlBottom0));
    img = Paint("track_title", QSize(100, 100), [&](QPainter& p) { COMMONUI_DrawPaneTrackBackControlTitle(p, r, 0); });
    EXPECT_EQ(img.pixelColor(50, 30), M(ui::kPaneTrackBackControlTitle0));
    EXPECT_EQ(img.pixelColor(50, 89), M(ui::kPaneTrackBackControlTitle0));

    img = Paint("res_search", QSize(100, 100), [&](QPainter& p) { COMMONUI_DrawDlgResSearch(p, r); });
    // One colour draws three lines: the top row, the row 25 below it, and a column one pixel in
    // from the left edge. The column runs past the band, so at y 80 x 11 is line and x 10 is
    // background.
    EXPECT_EQ(img.pixelColor(50, 30), M(ui::kResSearch3));  // top line over the band
    EXPECT_EQ(img.pixelColor(50, 55), M(ui::kResSearch3));  // top + 25
    EXPECT_EQ(img.pixelColor(11, 80), M(ui::kResSearch3));  // left + 1, down the whole height
    EXPECT_EQ(img.pixelColor(10, 80), M(ui::kResSearch0));
    EXPECT_EQ(img.pixelColor(50, 70), M(ui::kResSearch0));
    EXPECT_EQ(img.pixelColor(50, 31), M(ui::kResSearch1));
}

TEST_F(Painters, VideoWindowColoursByFlags) {
    CWnd& w = Window(30, 20);
    // Listed in the order of the four members, so index k selects the expected one. The check adds
    // k to the first member and relies on the four being consecutive; k = 2 is flags 1 and 1,
    // which must give member 2.
    const int flags[][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        const int first = flags[k][0], second = flags[k][1];
        QImage img = Paint("pv_title", QSize(30, 20), [&](QPainter& p) { COMMONUI_DrawPVTitleWnd(p, &w, first, second); });
        EXPECT_EQ(img.pixelColor(5, 5), M(ui::Color(ui::kPVTitleWnd0 + k))) << first << second;
        img = Paint("pv_view", QSize(30, 20), [&](QPainter& p) { COMMONUI_DrawPVViewWnd(p, &w, first, second); });
        EXPECT_EQ(img.pixelColor(5, 5), M(ui::Color(ui::kPVViewWnd0 + k))) << first << second;
        // The colour handed to callers must be the one the painter uses for the same flags.
        EXPECT_EQ(img.pixelColor(5, 5), ToColor(COMMONUI_GetPPViewWndRGB(first, second)));
    }
}

TEST_F(Painters, VideoPageTitleBand) {
    const QRect r(0, 10, 200, 80);
    // Counts pixels in rows y0 up to but not including y1 whose red and green both differ from the
    // background by more than 40. Neighbouring members differ by 3 in each, so members up to 13
    // apart (39) do not count as text.
    auto textPixels = [](const QImage& img, const QColor& except1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - except1.red()) > 40 && std::abs(c.green() - except1.green()) > 40) ++n;
            }
        return n;
    };
    QImage img = Paint("pane_view", QSize(200, 100),
                       [&](QPainter& p) { COMMONUI_DrawDlgPaneView(p, r, 0, "Video page"); });
    // With the top at 10 the title band covers rows 10 to 33, row 34 is a line in its own colour,
    // and the plain background starts at 35.
    EXPECT_EQ(img.pixelColor(5, 10), M(ui::kDlgPaneView1));
    EXPECT_EQ(img.pixelColor(5, 34), M(ui::kDlgPaneView3));  // top + 24
    EXPECT_EQ(img.pixelColor(5, 35), M(ui::kDlgPaneView0));
    // Asks for some text rather than an exact number, since the glyphs depend on the font. Row 34
    // is left out because the line there is not text.
    EXPECT_GT(textPixels(img, M(ui::kDlgPaneView1), 10, 34), 10);  // the title is drawn

    img = Paint("pane_view_hidden", QSize(200, 100),
                [&](QPainter& p) { COMMONUI_DrawDlgPaneView(p, r, 1, "Video page"); });
    // With the flag set there is no band, line or title: the background colour fills the rectangle
    // from its first row to its last.
    for (int y : {10, 20, 34, 89}) EXPECT_EQ(img.pixelColor(100, y), M(ui::kDlgPaneView0)) << y;
    EXPECT_EQ(textPixels(img, M(ui::kDlgPaneView0), 10, 34), 0);

    // layout pane 18 switched on hides the band as the flag does
    COMMONLAYOUT_SetLayoutWnd(18);
    // Without this check a layout call that did nothing would look like a painter error. The pane
    // does not stay on for later tests, because FbuiTest::SetUp resets the layout manager.
    ASSERT_NE(COMMONLAYOUT_IsShowLayoutWnd(18), 0);
    img = Paint("pane_view_layout", QSize(200, 100), [&](QPainter& p) { COMMONUI_DrawDlgPaneView(p, r, 0, "Video"); });
    EXPECT_EQ(img.pixelColor(5, 10), M(ui::kDlgPaneView0));
    EXPECT_EQ(img.pixelColor(5, 34), M(ui::kDlgPaneView0));
}

TEST_F(Painters, VideoPageTitleTextColourByEdition) {
    const QRect r(0, 0, 200, 60);
    QColor pen;
    Paint("pane_view_plain_pen", QSize(200, 60), [&](QPainter& p) {
        // An unusual pen colour, so the test can tell a pen left alone from one the painter set.
        p.setPen(QColor(1, 2, 3));
        COMMONUI_DrawDlgPaneView(p, r, 0, "Title");
        // Read inside the callback, because the painter is gone once Paint returns.
        pen = p.pen().color();
    });
    EXPECT_EQ(pen, QColor(1, 2, 3));

    // White text needs both bits: 18 in the edition mask (262144) and 0 in the sub-edition mask
    // (1). The last case clears the sub-edition and gets the caller's pen back.
    SetEdition(1u << 18, 1u << 0);
    Paint("pane_view_white_title", QSize(200, 60), [&](QPainter& p) {
        p.setPen(QColor(1, 2, 3));
        // The painter restores the font and background mode but not the pen, so in this edition a
        // caller that draws on afterwards has to set its own pen.
        const QFont before = p.font();
        COMMONUI_DrawDlgPaneView(p, r, 0, "Title");
        pen = p.pen().color();
        EXPECT_EQ(p.font(), before);                       // font restored
        EXPECT_EQ(p.backgroundMode(), Qt::TransparentMode);  // the painter's default mode, restored
    });
    EXPECT_EQ(pen, QColor(255, 255, 255));  // the text colour stays white

    SetEdition(1u << 18, 0);
    Paint("pane_view_no_sub", QSize(200, 60), [&](QPainter& p) {
        p.setPen(QColor(1, 2, 3));
        COMMONUI_DrawDlgPaneView(p, r, 0, "Title");
        pen = p.pen().color();
    });
    EXPECT_EQ(pen, QColor(1, 2, 3));
}

// Every painter with the generated skin's colours, laid out roughly as the main window
// places its panes, saved as renders/fbui/skin_panes.png.
TEST_F(Painters, GeneratedSkinLayout) {
    // Replaces the test colours that SetUp loaded.
    COMMONUI_Initialize(QString::fromStdString(FD_PROGRAM_DIR "/Theme/Default/").toStdWString());
    // A missing skin file would fall back to the palette defaults, and this member would then
    // equal its palette 1 value.
    ASSERT_NE(COMMONUI_GetUIColor(1), ui::ColorKeys()[ui::kTreeCtrlBK].palette1);  // the skin's own colours
    const QImage img = Paint("skin_panes", QSize(640, 420), [&](QPainter& p) {
        // Painted first, as the ground that the other panes cover.
        COMMONUI_DrawDlgTAVO(p, QRect(0, 0, 640, 420));
        // The window painters draw from (0, 0) at the window's client size, so the origin is moved
        // to place them. save and restore keep the offsets from adding up. The window lasts until
        // the next call, so paint must not keep the pointer.
        auto inWindow = [&](int x, int y, int w, int h, const std::function<void(CWnd*)>& paint) {
            CWnd& wnd = Window(w, h);
            p.save();
            p.translate(x, y);
            paint(&wnd);
            p.restore();
        };
        // The bar fills rows 1 to 40 and its extra line falls on row 41, so the panes below start
        // at 42.
        inWindow(1, 1, 638, 40, [&](CWnd* w) { COMMONUI_DrawDlgTopTag(p, w); });
        inWindow(1, 42, 60, 330, [&](CWnd* w) { COMMONUI_DrawDlgPaneNav(p, w); });
        inWindow(62, 42, 140, 200, [&](CWnd* w) { COMMONUI_DrawDlgPaneDev(p, w); });
        inWindow(62, 243, 140, 129, [&](CWnd* w) { COMMONUI_DrawPaneChannelGroup(p, w); });
        COMMONUI_DrawDlgPaneView(p, QRect(204, 42, 300, 250), 0, "Video page");
        inWindow(210, 70, 140, 18, [&](CWnd* w) { COMMONUI_DrawPVTitleWnd(p, w, 1, 0); });
        // Starts where the title above it ends: 70 + 18 = 88.
        inWindow(210, 88, 140, 90, [&](CWnd* w) { COMMONUI_DrawPVViewWnd(p, w, 1, 0); });
        inWindow(356, 70, 140, 18, [&](CWnd* w) { COMMONUI_DrawPVTitleWnd(p, w, 0, 1); });
        inWindow(356, 88, 140, 90, [&](CWnd* w) { COMMONUI_DrawPVViewWnd(p, w, 0, 1); });
        inWindow(210, 184, 286, 100, [&](CWnd* w) { COMMONUI_DrawPVFramWnd(p, w); });
        inWindow(204, 294, 300, 78, [&](CWnd* w) { COMMONUI_DrawDlgPaneEvent(p, w); });
        p.save();
        // Moves the fixed line of this painter along with the pane: y 21 lands on row 42 + 21 =
        // 63. Passing the rectangle at (506, 42) instead would put the line in the top bar.
        p.translate(506, 42);
        COMMONUI_DrawDlgPaneCam(p, QRect(0, 0, 132, 80));
        p.restore();
        COMMONUI_DrawDlgPaneMyMapInfo(p, QRect(506, 124, 132, 60));
        COMMONUI_DrawDlgResSearch(p, QRect(506, 186, 132, 90));
        COMMONUI_DrawPaneTrackBackControl(p, QRect(506, 278, 132, 40));
        // Both states of the title, one below the other.
        COMMONUI_DrawPaneTrackBackControlTitle(p, QRect(506, 320, 132, 20), 1);
        COMMONUI_DrawPaneTrackBackControlTitle(p, QRect(506, 342, 132, 20), 0);
        inWindow(1, 374, 200, 44, [&](CWnd* w) { COMMONUI_DrawDlgRecSearchInfoBK(p, w); });
        inWindow(202, 374, 150, 44, [&](CWnd* w) { COMMONUI_DrawDlgRecPlaybackControlBK(p, w); });
        inWindow(353, 374, 100, 44, [&](CWnd* w) { COMMONUI_DrawWndRecordInfoBK(p, w); });
        inWindow(454, 374, 90, 44, [&](CWnd* w) { COMMONUI_DrawDlgRecSearch(p, w); });
        COMMONUI_DrawDlgBottom(p, QRect(545, 374, 94, 45));
    });
    // Row 1 is the first row of the top bar, where its gradient starts. The second point lies
    // inside the navigation pane, which covers columns 1 to 60 and rows 42 to 371.
    EXPECT_EQ(img.pixelColor(100, 1), ToColor(CUIManager::Instance().Get(ui::kDlgTopTag0)));
    EXPECT_EQ(img.pixelColor(30, 200), ToColor(CUIManager::Instance().Get(ui::kDlgPaneNav)));
}

}  // namespace
}  // namespace fbuitest
