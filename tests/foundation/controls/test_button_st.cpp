// The image button: icons by state, pressed offset, borders, default-button answers,
// transparent background refresh, check-box mode, derived icons, focus on disabling.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "foundation/controls/button_st.h"
#include "foundation/tooltip/system_colours.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;
using namespace fdui;

// A parent window in one plain colour. A test can change the colour to see whether a button shows
// the parent's present pixels or a copy taken earlier.
class Painted : public CWnd {
public:
    QColor fill{10, 120, 10};
    void OnPaint(QPainter& dc) override { dc.fillRect(GetClientRect(), fill); }
};

// A 16 x 16 icon with a coloured square from 2 to 13 and a transparent rim of two pixels. The
// pixel positions tested below follow from this rim.
QImage Icon(QColor c) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(QRect(2, 2, 12, 12), c);
    return img;
}

// Fixture with a visible host window as parent of the buttons. Tests draw a button into an image
// and check single pixels.
class ButtonST : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(host.Create(nullptr, QRect(50, 50, 300, 200), 0, WS_POPUP | WS_VISIBLE));
    }
    void TearDown() override { host.DestroyWindow(); }
    void Make(CButtonST& b, UINT id, DWORD style = 0, QRect r = QRect(10, 10, 40, 40)) {
        // Each button gets a tab stop, which the focus test needs to have somewhere to move on to.
        ASSERT_TRUE(b.Create(&host, r, id, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style));
    }
    // Draws the button off screen with the given item state. Hover is not part of that state; it
    // comes from the button itself, so a test has to move the mouse first.
    QImage Draw(CButtonST& b, UINT state) {
        QImage img(b.GetClientRect().size(), QImage::Format_RGB32);
        // Magenta is used by no button here, so any spot the button leaves unpainted stands out.
        img.fill(Qt::magenta);
        QPainter p(&img);
        DRAWITEMSTRUCT dis;
        dis.dc = &p;
        dis.rcItem = b.GetClientRect();
        dis.itemState = state;
        b.DrawItem(&dis);
        p.end();
        return img;
    }
    Painted host;
};

TEST_F(ButtonST, FlatButtonShowsTheSecondIconAtRestAndTheFirstWhenHoveredOrPressed) {
    CButtonST b;
    Make(b, 1500);
    ASSERT_EQ(b.SetIcons(Icon(Qt::red), Icon(Qt::blue)), 0);
    // icon centred without caption: (40 - 16) / 2 = 12
    QImage rest = Draw(b, 0);
    // The icon starts at 12 and its square two pixels further in, so 14 is the first coloured
    // pixel and 25 the last.
    EXPECT_EQ(rest.pixelColor(14, 14), QColor(Qt::blue));
    EXPECT_EQ(rest.pixelColor(0, 0), ToQColor(GetSysColour(COLOR_BTNFACE)));  // flat: no border at rest
    QImage pressed = Draw(b, ODS_SELECTED);
    EXPECT_EQ(pressed.pixelColor(15, 15), QColor(Qt::red));
    EXPECT_NE(pressed.pixelColor(14, 14), QColor(Qt::red));  // moved one pixel right and down
    // Pressed, the square runs from 15 to 26; at rest this pixel lies just outside it.
    EXPECT_EQ(pressed.pixelColor(26, 26), QColor(Qt::red));
    // hover through the mouse: first icon and a raised border
    MouseMove(b, QPoint(20, 20), Qt::NoButton);
    EXPECT_TRUE(b.IsHover());
    QImage hover = Draw(b, 0);
    EXPECT_EQ(hover.pixelColor(14, 14), QColor(Qt::red));
    EXPECT_EQ(hover.pixelColor(0, 0), ToQColor(GetSysColour(COLOR_BTNHIGHLIGHT)));
    // The leave message is sent by hand, so hover ends without the pointer really moving off.
    b.WindowProc(WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(b.IsHover());
    // pressed offset style 1 moves (0, 2); unknown styles change nothing
    EXPECT_EQ(b.SetPressedOffsetStyle(1), 0);
    EXPECT_EQ(b.PressedOffset(), QPoint(0, 2));
    // A nonzero answer marks the style as refused, and the offset set before stays in force.
    EXPECT_EQ(b.SetPressedOffsetStyle(5), 6);
    EXPECT_EQ(b.PressedOffset(), QPoint(0, 2));
    Render(host).save(QStringLiteral(FD_RENDER_DIR "/button_st.png"));
}

TEST_F(ButtonST, WithDrawBorderOffAFlatButtonNeverDrawsABorder) {
    CButtonST b;
    Make(b, 1501);
    // Without a second icon the first one serves in every state; the border is all this test looks
    // at.
    b.SetIcons(Icon(Qt::red), CButtonST::kNoIcon);
    b.SetDrawBorder(0);
    MouseMove(b, QPoint(20, 20), Qt::NoButton);
    const QColor face = ToQColor(GetSysColour(COLOR_BTNFACE));
    EXPECT_EQ(Draw(b, 0).pixelColor(0, 0), face);
    EXPECT_EQ(Draw(b, ODS_SELECTED).pixelColor(0, 0), face);
    // Opposite corners are both checked, because a border may use different colours on its two
    // sides.
    EXPECT_EQ(Draw(b, ODS_SELECTED).pixelColor(39, 39), face);
}

TEST_F(ButtonST, DefaultButtonAnswersAndNonFlatFrame) {
    CButtonST def, plain;
    Make(def, 1502, CButtonST::BS_DEFPUSHBUTTON);
    Make(plain, 1503, 0, QRect(60, 10, 40, 40));
    EXPECT_TRUE(def.IsDefaultButton());
    EXPECT_EQ(def.SendMessage(CButtonST::WM_GETDLGCODE), CButtonST::DLGC_BUTTON | CButtonST::DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(plain.SendMessage(CButtonST::WM_GETDLGCODE), CButtonST::DLGC_BUTTON | CButtonST::DLGC_UNDEFPUSHBUTTON);
    // The low five bits hold the button type. It reads owner-drawn even for a default button, so
    // the default mark is kept apart from the style.
    EXPECT_EQ(def.GetStyle() & 0x1F, BS_OWNERDRAW);
    // Only after flat mode is off is the frame looked at: black on the left and right edges, at
    // half height.
    def.SetFlat(0);
    QImage img = Draw(def, 0);
    EXPECT_EQ(img.pixelColor(0, 20), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(39, 20), QColor(Qt::black));
    // a style change to a plain push button drops the default mark; stays owner-drawn
    def.SendMessage(CButtonST::BM_SETSTYLE, CButtonST::BS_PUSHBUTTON, 1);
    EXPECT_FALSE(def.IsDefaultButton());
    EXPECT_EQ(def.GetStyle() & 0x1F, BS_OWNERDRAW);
}

TEST_F(ButtonST, RefreshBackgroundTakesTheParentsCurrentPixels) {
    CButtonST b;
    Make(b, 1504);
    b.SetIcons(Icon(Qt::red), CButtonST::kNoIcon);
    b.RefreshBackground(0);
    EXPECT_TRUE(b.IsTransparent());
    // Pixel (2, 2) lies well outside the centred icon and so shows the background alone.
    EXPECT_EQ(Draw(b, 0).pixelColor(2, 2), QColor(10, 120, 10));
    host.fill = QColor(0, 0, 120);
    host.Invalidate();
    EXPECT_EQ(Draw(b, 0).pixelColor(2, 2), QColor(10, 120, 10));  // the cached background stays
    // The new host colour appears only after this second call. Code that changes what lies behind
    // a transparent button has to refresh it, as a repaint of the parent is not enough.
    b.RefreshBackground(1);
    EXPECT_EQ(Draw(b, 0).pixelColor(2, 2), QColor(0, 0, 120));
}

TEST_F(ButtonST, CheckBoxModeTogglesOnClickAndTheParentHearsIt) {
    CButtonST b;
    Make(b, 1505, 0x3 /* auto check box */);
    EXPECT_TRUE(b.IsCheckBoxMode());
    int clicks = 0;
    host.MapControl(1505, BN_CLICKED, [&] { ++clicks; });
    // One click does both: the parent gets one BN_CLICKED and the button turns its check on.
    Click(host, 1505);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b.GetCheckState(), 1);
    EXPECT_EQ(b.SendMessage(CButtonST::BM_GETCHECK), 1);
    b.SendMessage(CButtonST::BM_SETCHECK, BST_UNCHECKED);
    EXPECT_EQ(b.GetCheckState(), 0);
    // The button knows just two states, so indeterminate is stored as checked.
    b.SendMessage(CButtonST::BM_SETCHECK, BST_INDETERMINATE);
    EXPECT_EQ(b.GetCheckState(), 1);
    // a plain button ignores the check state
    CButtonST push;
    Make(push, 1506, 0, QRect(60, 10, 40, 40));
    push.SetCheckState(1);
    EXPECT_EQ(push.GetCheckState(), 0);
}

TEST_F(ButtonST, DerivedIconsAreDarkerOrGreyAndKeepBlackAndTransparency) {
    // One pixel for each rule: a colour, opaque black, and a fully transparent grey.
    QImage src(3, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(200, 100, 40, 255));
    src.setPixel(1, 0, qRgba(0, 0, 0, 255));
    src.setPixel(2, 0, qRgba(80, 80, 80, 0));
    QImage dark = CButtonST::DeriveIcon(src, CButtonST::kDarkerIcon);
    // Each channel drops to three quarters: 200 to 150, 100 to 75 and 40 to 30.
    EXPECT_EQ(dark.pixel(0, 0), qRgba(150, 75, 30, 255));
    EXPECT_EQ(dark.pixel(1, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(dark.pixel(2, 0)), 0);
    QImage grey = CButtonST::DeriveIcon(src, CButtonST::kGrayIcon);
    // The weighted sum is 58.7 + 59.8 + 4.56 = 123.06, cut to 123.
    const int g = static_cast<int>(100 * 0.587 + 200 * 0.299 + 40 * 0.114);
    EXPECT_EQ(grey.pixel(0, 0), qRgba(g, g, g, 255));
    CButtonST b;
    // A derived icon is made from the first, so with an empty first icon the call is refused with
    // 1.
    EXPECT_EQ(b.SetIcons(QImage(), CButtonST::kGrayIcon), 1);  // no icon 0
    EXPECT_EQ(b.SetIcons(src, CButtonST::kDarkerIcon), 0);
    EXPECT_EQ(b.Icon(1).pixel(0, 0), qRgba(150, 75, 30, 255));
}

TEST_F(ButtonST, DisablingTheFocusedButtonMovesTheFocusOn) {
    CButtonST b;
    Make(b, 1507);
    CButtonST next;
    Make(next, 1508, 0, QRect(60, 10, 40, 40));
    // A widget reports focus only in an active window, so the host is activated and the pending
    // events are run first.
    host.widget()->activateWindow();
    RunPosted();
    b.SetFocus();
    RunPosted();
    ASSERT_TRUE(b.widget()->hasFocus());
    b.EnableWindow(FALSE);
    // No events are run in between: the focus has to move within EnableWindow itself.
    EXPECT_FALSE(b.widget()->hasFocus());
    EXPECT_TRUE(next.widget()->hasFocus());
}

TEST_F(ButtonST, CaptionSitsRightOfTheIcon) {
    CButtonST b;
    Make(b, 1509, 0, QRect(10, 60, 120, 30));
    b.SetIcons(Icon(Qt::red), CButtonST::kNoIcon);
    b.SetWindowText(QStringLiteral("Snap"));
    QRect caption = b.GetClientRect();
    const QRect img = b.PlaceImage(QStringLiteral("Snap"), b.GetClientRect(), QSize(16, 16), caption);
    // The icon sits 3 from the left and (30 - 16) / 2 = 7 from the top. PlaceImage also narrows
    // the caption rectangle, which then starts at 3 + 16 = 19.
    EXPECT_EQ(img, QRect(3, 7, 16, 16));
    EXPECT_EQ(caption.left(), 19);
    // Blue occurs in neither the red icon nor the white background, so a blue pixel must be part
    // of the text.
    b.SetColour(CButtonST::kResting, RGB(255, 255, 255), RGB(0, 0, 255));
    QImage shown = Draw(b, 0);
    bool text = false;
    // The search starts at the caption's left edge. One exact match is enough, since smoothed
    // letter edges have mixed colours.
    for (int x = 19; x < 120; ++x)
        for (int y = 0; y < 30; ++y)
            if (shown.pixelColor(x, y) == QColor(0, 0, 255)) text = true;
    EXPECT_TRUE(text);
}

}  // namespace
