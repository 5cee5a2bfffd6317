// The progress slider (filled part, thumb colours) and the bitmap slider (mapping,
// equal bounds, keys, mouse and its posted messages).
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "client/controls/bitmap_slider.h"
#include "client/controls/pro_slider_ctrl.h"
#include "client/controls/wnd_slider.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;

TEST(ProSlider, FilledPartOfTheChannel) {
    struct Case {
        QRect channel;
        int pos, high;
        // QRect built from two corner points includes both of them, so the right edge is 9 + 200 *
        // 50 / 100 - 1 = 108. A filled length of zero therefore has its right edge at 8, one less
        // than its left.
        QRect want;
    } cases[] = {
        // horizontal: from x = 9 by width x pos / high, one pixel taller on both sides
        {QRect(5, 10, 200, 4), 50, 100, QRect(QPoint(9, 9), QPoint(108, 14))},
        {QRect(5, 10, 200, 4), 0, 0, QRect(QPoint(9, 9), QPoint(8, 14))},        // high 0 ends at 9
        {QRect(5, 10, 200, 4), 150, 100, QRect(QPoint(9, 9), QPoint(308, 14))},  // not clamped
        // vertical: from y = 9 by height x pos / high
        {QRect(10, 5, 4, 100), 25, 100, QRect(QPoint(6, 9), QPoint(17, 33))},
        {QRect(10, 5, 4, 100), 7, 0, QRect(QPoint(6, 9), QPoint(17, 8))},
    };
    for (const Case& c : cases) EXPECT_EQ(CProSliderCtrl::ProgressRect(c.channel, c.pos, c.high), c.want);
}

TEST(ProSlider, ThumbAndBackgroundColours) {
    App();
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 300, 60), 0, WS_POPUP));
    CProSliderCtrl slider;
    ASSERT_TRUE(slider.Create(&parent, QRect(10, 10, 250, 30), 77));
    slider.SetRange(0, 100);
    slider.SetProgressRange(0, 100);
    slider.m_bOwnThumb = 1;
    // SetProgressPos returns the position it replaces: 0 at first, then 40.
    EXPECT_EQ(slider.SetProgressPos(40), 0);
    EXPECT_EQ(slider.SetProgressPos(60), 40);
    // The setter hands back the previous colour, here the one the thumb has before any is set.
    EXPECT_EQ(slider.SetThumbColor(RGB(1, 2, 3)), RGB(48, 48, 49));
    EXPECT_EQ(slider.GetCurrentThumbColor(), RGB(1, 2, 3));

    // a timer turns the thumb and the background grey; the next move resets the thumb only
    slider.SetBkColor(RGB(255, 255, 255));
    // The interval of 100000 ms keeps the timer from going off by itself during the test;
    // FireTimer triggers it by hand.
    slider.SetTimer(5, 100000);
    ASSERT_TRUE(FireTimer(slider, 5));
    EXPECT_EQ(slider.GetCurrentThumbColor(), RGB(230, 230, 229));
    EXPECT_EQ(slider.GetBkColor(), RGB(230, 230, 229));
    slider.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(240, 1));
    // The thumb goes back to its initial colour, not to the RGB(1, 2, 3) set earlier.
    EXPECT_EQ(slider.GetCurrentThumbColor(), RGB(48, 48, 49));
    EXPECT_EQ(slider.GetBkColor(), RGB(230, 230, 229));

    // the control paints its own channel: the progress colour shows in the filled part
    slider.SetProgressColor(RGB(200, 0, 0));
    // Position 100 of 100 fills the channel, which gives the pixel search below the largest area
    // to hit.
    slider.SetProgressPos(100);
    parent.widget()->show();
    const QImage shot = Render(slider);
    // One pixel of exactly the progress colour is enough, so the test does not depend on where the
    // channel lies inside the control.
    bool red = false;
    for (int x = 0; x < shot.width() && !red; ++x)
        for (int y = 0; y < shot.height() && !red; ++y) red = shot.pixelColor(x, y) == QColor(200, 0, 0);
    EXPECT_TRUE(red);
}

// Gives each test a slider with id 31 on a picture 108 pixels wide. The margins of 4 on both sides
// leave 100 pixels of travel for the range 0 to 100, so one pixel is one position and x = position
// + 4.
class BitmapSlider : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(parent_.Create(nullptr, QRect(0, 0, 300, 60), 0, WS_POPUP));
        // The 10 by 10 size is only a start; SetBitmapChannel resizes the control to its picture.
        ASSERT_TRUE(slider_.Create(&parent_, QRect(5, 5, 10, 10), 31));
        QImage channel(108, 12, QImage::Format_RGB32);
        channel.fill(Qt::gray);
        QImage active(108, 12, QImage::Format_RGB32);
        active.fill(Qt::blue);
        ASSERT_TRUE(slider_.SetBitmapChannel(channel, active, false));
        slider_.m_nMarginLeft = 4;
        slider_.m_nMarginRight = 4;
    }
    // Delivers the queued messages and returns the two slider notifications the parent got. The
    // spy has to exist before RunPosted, or the messages would pass unseen. Each call empties the
    // queue, so the next one reports only what was posted since.
    std::vector<Message> Posted() {
        MessageSpy spy(parent_.GetSafeHwnd(), {WM_SLIDER_TRACKING, WM_SLIDER_CHANGED});
        RunPosted();
        return spy.messages();
    }

    // Declared before the slider, so the parent is destroyed after it.
    CWnd parent_;
    CBitmapSlider slider_;
};

TEST_F(BitmapSlider, TakesTheChannelSizeAndMapsPositions) {
    EXPECT_EQ(slider_.widget()->size(), QSize(108, 12));
    EXPECT_EQ(slider_.PosToX(0), 4);
    EXPECT_EQ(slider_.PosToX(50), 54);
    EXPECT_EQ(slider_.PosToX(100), 104);
    EXPECT_EQ(slider_.XToPos(54), 50);
    EXPECT_EQ(slider_.XToPos(4), 0);
}

TEST_F(BitmapSlider, EqualBoundsOrNoWidthMapToTheMinimum) {
    // Equal bounds leave no span to divide by: position 30 maps to the left margin 4, and x = 80
    // maps back to 30.
    slider_.SetRangeMin(30, 30);
    EXPECT_EQ(slider_.PosToX(30), 4);
    EXPECT_EQ(slider_.XToPos(80), 30);
    slider_.SetPos(99);
    EXPECT_EQ(slider_.GetPos(), 30);
    // A whole drag from x = 60 to 90 must also leave the position at the only value in the range.
    MouseDown(slider_, QPoint(60, 5));
    MouseMove(slider_, QPoint(90, 5));
    MouseUp(slider_, QPoint(90, 5));
    EXPECT_EQ(slider_.GetPos(), 30);
    slider_.Invalidate(FALSE);
    (void)Render(slider_);  // paints without a fault

    slider_.SetRangeMin(0, 100);
    // Margins of 60 + 60 = 120 exceed the 108 pixels of the picture, so no travel is left.
    // Positions then map to the left margin and x values to the minimum.
    slider_.m_nMarginLeft = 60;
    slider_.m_nMarginRight = 60;  // wider than the picture
    EXPECT_EQ(slider_.PosToX(50), 60);
    EXPECT_EQ(slider_.XToPos(70), 0);
}

TEST_F(BitmapSlider, KeysMoveWithinTheRangeAndPostChanged) {
    struct Case {
        int start;
        UINT vk;
        int want;
    } cases[] = {
        {5, VK_PRIOR, 0},   // page size 10 below the minimum
        {5, VK_NEXT, 15},
        {95, VK_NEXT, 100},
        {40, VK_HOME, 0},
        {40, VK_END, 100},
        {40, VK_LEFT, 39},
        {40, VK_UP, 39},
        {40, VK_RIGHT, 41},
        {40, VK_DOWN, 41},
    };
    // The setter returns the old page size, 20. With 10, page up from 5 would reach -5 and stops
    // at 0, and page down from 95 would reach 105 and stops at 100.
    EXPECT_EQ(slider_.SetPageSize(10), 20);
    for (const Case& c : cases) {
        slider_.SetPos(c.start);
        // Flushes whatever SetPos may have queued, so that Posted below sees only the message
        // caused by the key.
        RunPosted();
        slider_.SendMessage(WM_KEYDOWN, c.vk, 0);
        EXPECT_EQ(slider_.GetPos(), c.want) << c.vk;
        auto got = Posted();
        ASSERT_EQ(got.size(), 1u) << c.vk;
        EXPECT_EQ(got[0].message, WM_SLIDER_CHANGED);
        // The parent can tell sliders apart by wParam, the control id from SetUp; lParam carries
        // the position after clamping.
        EXPECT_EQ(got[0].wParam, 31u);
        EXPECT_EQ(got[0].lParam, c.want);
    }
}

TEST_F(BitmapSlider, PressTracksAndReleaseAlwaysReportsChanged) {
    // With the left margin of 4, x = 54 is position 50.
    MouseDown(slider_, QPoint(54, 5));
    auto got = Posted();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_SLIDER_TRACKING);
    EXPECT_EQ(got[0].lParam, 50);
    // The mouse has not moved since the press, yet the release still posts the changed message.
    MouseUp(slider_, QPoint(54, 5));
    got = Posted();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_SLIDER_CHANGED);
    EXPECT_EQ(got[0].lParam, 50);

    slider_.EnableSlider(false);
    // On an enabled slider x = 100 would mean position 96; a disabled one keeps 50 and posts
    // nothing.
    MouseDown(slider_, QPoint(100, 5));
    MouseUp(slider_, QPoint(100, 5));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(slider_.GetPos(), 50);
}

TEST_F(BitmapSlider, NewRangeDoesNotClampUntilSetPos) {
    slider_.SetPos(80);
    // The position stays at 80 although the maximum is now 50. Only SetPos applies the bounds, so
    // setting the position to itself brings it down to 50.
    slider_.SetRangeMin(0, 50, true);
    EXPECT_EQ(slider_.GetPos(), 80);
    slider_.SetPos(slider_.GetPos());
    EXPECT_EQ(slider_.GetPos(), 50);
}

TEST(BitmapSliderMask, TransparentColourFromAPixelOrGiven) {
    QImage img(4, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 255));
    img.setPixel(1, 0, qRgb(10, 20, 30));
    img.setPixel(2, 0, qRgb(255, 0, 255));
    img.setPixel(3, 0, qRgb(10, 20, 30));
    // The colour comes from the pixel at 0, 0, so both magenta pixels turn transparent.
    QImage byPixel = CBitmapSlider::BuildMask(img, CBitmapSlider::kPixelColour, 0, 0);
    EXPECT_EQ(qAlpha(byPixel.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(byPixel.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(byPixel.pixel(2, 0)), 0);
    // A given colour wins over the pixel at 0, 0, which stays opaque here. Its red and blue
    // differ, so swapping them would make the check fail.
    QImage byColour = CBitmapSlider::BuildMask(img, RGB(10, 20, 30), 0, 0);
    EXPECT_EQ(qAlpha(byColour.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(byColour.pixel(3, 0)), 0);
}

TEST(BitmapSliderResources, LoadsTheVolumePicturesByNumber) {
    App();
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 300, 60), 0, WS_POPUP));
    CBitmapSlider slider;
    ASSERT_TRUE(slider.Create(&parent, QRect(0, 0, 5, 5), 1));
    // Must come before the calls that load pictures by number, since it sets the folder they start
    // from.
    CBitmapSlider::SetAppDirForTesting(FD_PROGRAM_DIR "/");
    EXPECT_TRUE(slider.SetBitmapChannel(345, 346, true));
    EXPECT_GT(slider.widget()->width(), 5);
    // One picture that cannot be loaded fails the call, even though 345 loaded just before.
    EXPECT_FALSE(slider.SetBitmapChannel(345, 999999, true));
    EXPECT_TRUE(slider.SetBitmapChannel(0, 0, false));
}

// The skinned slider: a release on the channel jumps the thumb there, a press held on
// the thumb drags, and positions past the range keep the thumb in the channel.
TEST(SkinnedSlider, ClickJumpsDragFollowsAndTheThumbStaysInTheChannel) {
    uitest::App();
    portui::CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 200, 40), 0, portui::WS_POPUP));
    int released = 0, moving = 0;
    parent.MapMessage(portui::WM_USER + 10, [&](portui::WPARAM, portui::LPARAM) { return ++released, portui::LRESULT(0); });
    parent.MapMessage(portui::WM_USER + 11, [&](portui::WPARAM, portui::LPARAM) { return ++moving, portui::LRESULT(0); });
    fdclient::CWndSlider s;
    s.m_nRange = 255;
    s.m_uReleaseMsg = portui::WM_USER + 10;
    s.m_uMovingMsg = portui::WM_USER + 11;
    ASSERT_TRUE(s.Create(&parent, QRect(0, 0, 100, 30), 5));
    s.SetPos(127);
    // Measure works out the geometry for the current position, so it is repeated before the thumb
    // rectangle is read after a change.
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
    // The press alone does not start a drag; the timer does, and it also sends the first moving
    // message.
    s.SendMessage(portui::WM_LBUTTONDOWN, portui::MK_LBUTTON, portui::MAKELPARAM(thumb.x(), thumb.y()));
    ASSERT_TRUE(uitest::FireTimer(s, fdclient::CWndSlider::kTimerDrag));
    EXPECT_TRUE(s.dragging());
    EXPECT_EQ(moving, 1);
    s.SetPos(3);
    EXPECT_EQ(s.GetPos(), 130) << "ignored while dragging";
    // x = 200 is about 510 units at 0.392 pixels each, far past the range of 255.
    s.SendMessage(portui::WM_MOUSEMOVE, portui::MK_LBUTTON, portui::MAKELPARAM(200, 7));
    EXPECT_EQ(s.GetPos(), 255) << "clamped to the range";
    EXPECT_EQ(moving, 2);
    // This release is outside the control too, but it ends a drag and so is reported, unlike the
    // earlier one.
    s.SendMessage(portui::WM_LBUTTONUP, 0, portui::MAKELPARAM(200, 7));
    EXPECT_FALSE(s.dragging());
    EXPECT_EQ(released, 2);
    // past the range: the thumb ends at the channel's right end
    s.SetPos(400);
    s.Measure(s.GetClientRect());
    EXPECT_EQ(s.thumbRect().right() + 1, s.channelRect().right() + 1);
}

}  // namespace
