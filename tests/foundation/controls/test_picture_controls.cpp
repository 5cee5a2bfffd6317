// The picture static, the transparent background mix-in with its slider and static
// text, and the press-and-hold list.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "foundation/controls/drag_list_ctrl.h"
#include "foundation/controls/st_picture.h"
#include "foundation/controls/transparent_controls.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace {

using namespace portui;
using namespace uitest;
using namespace fdui;

// A parent window painted with a picture: left half red, right half blue.
class PictureHost : public CWnd {
public:
    void OnPaint(QPainter& dc) override {
        const QRect r = GetClientRect();
        dc.fillRect(QRect(0, 0, r.width() / 2, r.height()), QColor(200, 0, 0));
        // The right half takes what the integer division leaves, so an odd width has no bare
        // column. At the fixture's width of 400, red covers x 0 to 199 and blue x 200 to 399; the
        // tests pick their pixels around that border.
        dc.fillRect(QRect(r.width() / 2, 0, r.width() - r.width() / 2, r.height()), QColor(0, 0, 200));
    }
};

class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(host.Create(nullptr, QRect(50, 50, 400, 200), 0, WS_POPUP | WS_VISIBLE));
    }
    // The test body's local controls are already gone when this runs, so the children go before
    // their parent.
    void TearDown() override { host.DestroyWindow(); }
    void Save(const char* name) { Render(host).save(QString::fromLatin1(FD_RENDER_DIR "/") + QString::fromLatin1(name)); }
    fdtest::TempDir dir;
    PictureHost host;
};

// ---- picture static --------------------------------------------------------------

class GridPicture : public CStPicture {
public:
    void DrawOverlay(QPainter& dc, int left, int top, int right, int bottom) override {
        ++overlays;
        // The right bound is taken as exclusive, while a QRect built from two points includes
        // both, hence right - 1. With top 0 and right 100 the bar covers x 0 to 99 in rows 0 and
        // 1.
        dc.fillRect(QRect(QPoint(left, top), QPoint(right - 1, top + 1)), QColor(0, 255, 0));
        (void)bottom;
    }
    int overlays = 0;
};

TEST_F(Pictures, PictureStaticScalesThePictureAndDrawsTheOverlayAbove) {
    GridPicture pic;
    ASSERT_TRUE(pic.Create(&host, QRect(10, 10, 100, 60), 1400, WS_CHILD | WS_VISIBLE));
    // nothing loaded: light blue
    EXPECT_EQ(Render(pic).pixelColor(50, 30), QColor(191, 219, 255));
    // The render above has painted the control, yet the hook was not called: without a picture
    // there is no overlay.
    EXPECT_EQ(pic.overlays, 0);
    EXPECT_EQ(pic.LoadImage(dir.str() + "missing.png"), 0);
    EXPECT_EQ(Render(pic).pixelColor(50, 30), QColor(191, 219, 255));

    // The source is 2:1 and the control 100 by 60, so a stretch that kept the proportions would
    // fill only 100 by 50. The pixel at (95, 55) is covered only when width and height are scaled
    // independently.
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(QColor(250, 200, 0));
    img.save(QString::fromStdString(dir.str() + "snap.png"));
    EXPECT_EQ(pic.LoadImage(dir.str() + "snap.png"), 1);
    EXPECT_EQ(pic.GetImageWidth(), 20);
    EXPECT_EQ(pic.GetImageHeight(), 10);
    QImage shown = Render(pic);
    EXPECT_EQ(shown.pixelColor(95, 55), QColor(250, 200, 0));  // stretched to the client area
    EXPECT_EQ(shown.pixelColor(50, 0), QColor(0, 255, 0));     // the overlay above the picture
    EXPECT_GE(pic.overlays, 1);
    Save("picture_static.png");
}

// ---- transparent background -------------------------------------------------------

TEST_F(Pictures, TransparentBackgroundKeepsWhiteAndShowsTheParentElsewhere) {
    CStatic label;
    // The label spans host x 190 to 209, across the colour border at 200. Its own columns 0 to 9
    // lie over red and 10 to 19 over blue, so column 2 must turn red and column 18 blue.
    ASSERT_TRUE(label.Create(&host, QRect(190, 20, 20, 10), 1401, WS_CHILD | WS_VISIBLE));
    CTransparentWnd mix;
    QImage drawing(20, 10, QImage::Format_RGB32);
    drawing.fill(QColor(240, 240, 240));  // the control's own background
    drawing.setPixelColor(3, 3, Qt::white);
    drawing.setPixelColor(15, 5, Qt::white);
    {
        QPainter p(&drawing);
        mix.DrawTransparent(&label, p);
    }
    EXPECT_TRUE(mix.HasBackgroundCache());
    EXPECT_EQ(drawing.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(drawing.pixelColor(15, 5), QColor(Qt::white));
    EXPECT_EQ(drawing.pixelColor(2, 3), QColor(200, 0, 0));   // left of the parent's middle
    EXPECT_EQ(drawing.pixelColor(18, 8), QColor(0, 0, 200));  // right of it
    // the cache is taken once: a moved control keeps its first background
    label.MoveWindow(0, 20, 20, 10);
    // The first pass replaced the grey with parent pixels, so the drawing needs a fresh fill. The
    // label now covers host x 0 to 19, which is all red; blue at column 18 can come only from the
    // stored background.
    drawing.fill(QColor(240, 240, 240));
    {
        QPainter p(&drawing);
        mix.DrawTransparent(&label, p);
    }
    EXPECT_EQ(drawing.pixelColor(18, 8), QColor(0, 0, 200));
}

TEST_F(Pictures, TransparentStaticDrawsOnlyItsLetters) {
    CTransparentStatic text;
    ASSERT_TRUE(text.Create(&host, QRect(150, 20, 100, 30), 1402, WS_CHILD | WS_VISIBLE));
    text.SetWindowText(QStringLiteral("WWW"));
    // Yellow occurs nowhere in the host's picture, so an exact match can only be a letter. One
    // such pixel is enough, because smoothed glyph edges may blend with the background.
    text.SetTextColor(RGB(255, 255, 0));
    QImage img = Render(host);
    bool letters = false;
    for (int x = 150; x < 250; ++x)
        for (int y = 20; y < 50; ++y)
            if (img.pixelColor(x, y) == QColor(255, 255, 0)) letters = true;
    EXPECT_TRUE(letters);
    EXPECT_EQ(img.pixelColor(248, 45), QColor(0, 0, 200));  // the picture around the letters
    EXPECT_EQ(img.pixelColor(152, 45), QColor(200, 0, 0));
    Save("transparent_static.png");

    // right-aligned style: the text ends at the right edge
    CTransparentStatic right;
    ASSERT_TRUE(right.Create(&host, QRect(10, 100, 300, 30), 1403, WS_CHILD | WS_VISIBLE | CTransparentStatic::SS_RIGHT));
    right.SetWindowText(QStringLiteral("Right"));
    right.SetTextColor(RGB(255, 255, 255));
    QImage r = Render(right);
    // Start values for an empty search: with no white pixel leftmost stays 300 and passes its
    // check, but rightmost stays -1 and fails the one against 285.
    int leftmost = r.width(), rightmost = -1;
    for (int x = 0; x < r.width(); ++x)
        for (int y = 0; y < r.height(); ++y)
            if (r.pixelColor(x, y) == QColor(255, 255, 255)) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(leftmost, 200);
    EXPECT_GT(rightmost, 285);
}

TEST_F(Pictures, SliderChannelShowsTheParentBehindIt) {
    CmySliderControl slider;
    ASSERT_TRUE(slider.Create(&host, QRect(20, 150, 360, 30), 1404, WS_CHILD | WS_VISIBLE));
    slider.SetRange(0, 100);
    slider.SetPos(80);
    QImage img = Render(host);
    EXPECT_TRUE(slider.HasBackgroundCache());
    // the control's corners (outside the groove and the thumb) show the parent's pixels
    EXPECT_EQ(img.pixelColor(21, 151), QColor(200, 0, 0));
    // The slider covers host x 20 to 379 and y 150 to 179, so both samples lie one pixel inside
    // opposite corners, one over each colour.
    EXPECT_EQ(img.pixelColor(378, 178), QColor(0, 0, 200));
    Save("transparent_slider.png");
}

// ---- press and hold --------------------------------------------------------------

TEST_F(Pictures, PressAndHoldSendsOneMessagePerHeldPress) {
    constexpr UINT kHold = 0x1405;
    CDragListCtrl list;
    ASSERT_TRUE(list.Create(&host, QRect(10, 10, 200, 100), 1405, WS_CHILD | WS_VISIBLE | LVS_REPORT));
    list.InsertColumn(0, QStringLiteral("File"), LVCFMT_LEFT, 150);
    list.InsertItem(0, QStringLiteral("a.mp4"));
    int holds = 0;
    host.MapMessage(kHold, [&](WPARAM w, LPARAM l) -> LRESULT {
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(l, 0);
        ++holds;
        return 0;
    });
    // message 0: nothing is sent
    MouseDown(list, QPoint(20, 40));
    // The press starts the hold timer even while no message is set, so the timer can be fired here
    // and must stay silent.
    EXPECT_TRUE(FireTimer(list, CDragListCtrl::kHoldTimer));
    EXPECT_EQ(holds, 0);
    MouseUp(list, QPoint(20, 40));

    list.m_uPressHoldMsg = kHold;
    // released before 300 ms: the timer is gone, nothing is sent
    MouseDown(list, QPoint(20, 40));
    MouseUp(list, QPoint(20, 40));
    EXPECT_FALSE(list.HasTimer(CDragListCtrl::kHoldTimer));
    EXPECT_EQ(holds, 0);
    // held: exactly one message for the press
    MouseDown(list, QPoint(20, 40));
    EXPECT_TRUE(FireTimer(list, CDragListCtrl::kHoldTimer));
    // The timer is gone after firing once; if it kept running, a longer press would send the
    // message again.
    EXPECT_FALSE(list.HasTimer(CDragListCtrl::kHoldTimer));
    EXPECT_EQ(holds, 1);
    // and through the real timer
    MouseUp(list, QPoint(20, 40));
    MouseDown(list, QPoint(20, 40));
    // The count goes on from 1, so the second press brings it to 2. The limit of 5000 ms leaves
    // wide room over the 300 ms hold.
    EXPECT_TRUE(RunUntil([&] { return holds == 2; }, 5000));
    MouseUp(list, QPoint(20, 40));
}

}  // namespace
