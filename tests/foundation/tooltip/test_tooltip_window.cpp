// The tool tip window: relayed messages, timers and states, placement on the virtual
// screen, the window shape and the painted frame.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "foundation/tooltip/system_colours.h"
#include "foundation/tooltip/tooltip.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;

// Drives a tool tip through its life without a real mouse, monitor or waiting: the cursor, the
// virtual screen and shadow support are plain fields returned by the overrides. A relayed mouse
// move finds the tool under the point and starts the show timer; firing that timer by hand shows
// the tip, in state 2, and starts the hide timer. Further input or the hide timer brings it back
// to state 0. Tests must set the cursor before relaying a message, because the tip compares the
// two.
class TestTip : public CPPToolTip {
public:
    QPoint cursor;
    QRect screen{0, 0, 1920, 1080};
    bool shadow = true;

protected:
    QPoint CursorPos() const override { return cursor; }
    QRect VirtualScreen() const override { return screen; }
    bool CanShowShadow() const override { return shadow; }
};

// The host holds two buttons side by side and a grandchild inside the first. Members are destroyed
// in reverse order, so the tip goes before the windows it serves.
class TipWindow : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        ASSERT_TRUE(host.Create(nullptr, QRect(100, 100, 400, 300), 0, WS_POPUP | WS_VISIBLE));
        ASSERT_TRUE(one.Create(&host, QRect(10, 10, 80, 30), 1001, WS_CHILD | WS_VISIBLE));
        ASSERT_TRUE(two.Create(&host, QRect(200, 10, 80, 30), 1002, WS_CHILD | WS_VISIBLE));
        ASSERT_TRUE(inner.Create(&one, QRect(2, 2, 20, 20), 1003, WS_CHILD | WS_VISIBLE));
        // Messages posted while the windows were created are handled here, so they cannot disturb
        // a test later on.
        uitest::RunPosted();
    }
    // Placement 0 puts the body below and to the right of the cursor, which the position checks
    // rely on.
    void Make(UINT behaviour, bool shadow = true) {
        tip.shadow = shadow;
        ASSERT_TRUE(tip.Create(&host, FALSE));
        tip.SetDefaultPlacement(0);
        tip.SetDefaultBehaviourFlags(behaviour);
        tip.AddTool(&one, QStringLiteral("<b>First</b> button"));
        tip.AddTool(&two, QStringLiteral("Second"));
    }
    QPoint Screen(CWnd& w, QPoint client) { return w.ClientToScreen(client); }
    // The cursor is set first so that it agrees with the message. The message names the host and
    // not a button, so the tool has to be found from the position.
    void Move(QPoint screen) {
        tip.cursor = screen;
        MSG m{host.GetSafeHwnd(), WM_MOUSEMOVE, 0, 0, screen};
        tip.RelayEvent(&m);
    }
    void Send(UINT message) {
        MSG m{host.GetSafeHwnd(), message, 0, 0, tip.cursor};
        tip.RelayEvent(&m);
    }
    // A tip that has no widget counts as hidden.
    bool Visible() { return tip.widget() && tip.widget()->isVisible(); }

    CWnd host, one, two, inner;
    TestTip tip;
};

// Follows one full cycle twice: schedule, show, hide by a small move, show again, and finally hide
// when the display time ends.
TEST_F(TipWindow, ShowsAfterTheDelayAndAgainAfterEachRest) {
    Make(CPPToolTip::PPTOOLTIP_MULTIPLE_SHOW);
    Move(Screen(one, QPoint(40, 15)));
    EXPECT_TRUE(tip.HasTimer(CPPToolTip::TIMER_SHOW));
    EXPECT_FALSE(Visible());
    ASSERT_TRUE(uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW));
    EXPECT_TRUE(Visible());
    EXPECT_EQ(tip.State(), 2);
    EXPECT_TRUE(tip.HasTimer(CPPToolTip::TIMER_HIDE));
    EXPECT_EQ(tip.DisplayedToolWindow(), one.GetSafeHwnd());

    Move(Screen(one, QPoint(41, 15)));  // a move over the same button hides and schedules it again
    EXPECT_FALSE(Visible());
    EXPECT_EQ(tip.State(), 0);
    EXPECT_TRUE(tip.HasTimer(CPPToolTip::TIMER_SHOW));
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    EXPECT_TRUE(Visible());

    Move(Screen(one, QPoint(41, 15)));  // the same position again: ignored
    EXPECT_TRUE(Visible());

    ASSERT_TRUE(uitest::FireTimer(tip, CPPToolTip::TIMER_HIDE));  // display time over
    EXPECT_FALSE(Visible());
    EXPECT_EQ(tip.State(), 0);
}

TEST_F(TipWindow, RelaysTheHostsOwnInput) {
    Make(1);
    // Nothing is relayed by hand in this test: the input goes to the button and the tip picks it
    // up itself. The fake cursor therefore has to be set directly.
    tip.cursor = Screen(one, QPoint(20, 10));
    uitest::MouseMove(one, QPoint(20, 10), Qt::NoButton);
    EXPECT_TRUE(tip.HasTimer(CPPToolTip::TIMER_SHOW));
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    ASSERT_TRUE(Visible());
    uitest::PressKey(one, Qt::Key_A);
    EXPECT_FALSE(Visible());
}

TEST_F(TipWindow, ACursorThatMovedOnShowsNothing) {
    Make(1);
    Move(Screen(one, QPoint(40, 15)));
    // The cursor moves without a message, so the pending tip was scheduled for a place the mouse
    // has already left.
    tip.cursor += QPoint(3, 0);
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(tip.State(), 0);
}

TEST_F(TipWindow, WithoutRepeatTheTipStaysHiddenUntilTheToolIsLeft) {
    Make(0);
    Move(Screen(one, QPoint(40, 15)));
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    ASSERT_TRUE(Visible());
    // The first move hides the tip. The next one, still on the same button, must not schedule it
    // again.
    Move(Screen(one, QPoint(45, 15)));
    EXPECT_FALSE(Visible());
    Move(Screen(one, QPoint(50, 15)));
    EXPECT_FALSE(tip.HasTimer(CPPToolTip::TIMER_SHOW));
    Move(Screen(host, QPoint(150, 200)));  // no tool here: forgotten
    EXPECT_EQ(tip.DisplayedToolWindow(), 0u);
    // Leaving the button cleared the displayed tool, so the same position that was refused before
    // now starts the timer.
    Move(Screen(one, QPoint(50, 15)));
    EXPECT_TRUE(tip.HasTimer(CPPToolTip::TIMER_SHOW));
    Move(Screen(two, QPoint(10, 10)));  // another tool is scheduled in its place
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    // Both tools use the same timer, so only the text shows that the second one took over.
    EXPECT_EQ(tip.DisplayedTool().text, QStringLiteral("Second"));
}

TEST_F(TipWindow, KeysButtonsAndWheelHideAtOnce) {
    Make(1);
    int step = 0;
    for (UINT message : {WM_KEYDOWN, WM_SYSKEYDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_MOUSEWHEEL, WM_LBUTTONDBLCLK,
                         WM_LBUTTONDOWN, 0x00A1u}) {
        // The position changes each round because a repeated one is ignored and would schedule
        // nothing. It stays inside the button, which is 80 wide.
        Move(Screen(one, QPoint(30 + ++step, 15)));
        uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
        ASSERT_TRUE(Visible()) << message;
        Send(WM_LBUTTONUP);  // changes nothing
        EXPECT_TRUE(Visible());
        Send(message);
        EXPECT_FALSE(Visible()) << message;
        EXPECT_EQ(tip.State(), 0) << message;
    }
}

TEST_F(TipWindow, ToolsByWindowAndBounds) {
    Make(1);
    tip.AddTool(&one, QStringLiteral("replaced"));
    // A tool added again without bounds replaces the record the window already had.
    ASSERT_EQ(tip.ToolsOf(one.GetSafeHwnd())->size(), 1u);
    EXPECT_EQ(tip.ToolsOf(one.GetSafeHwnd())->front().text, QStringLiteral("replaced"));
    const QRect left(0, 0, 40, 30), right(40, 0, 40, 30), all(0, 0, 80, 30);
    tip.AddTool(&two, QStringLiteral("left"), &left, 1);
    tip.AddTool(&two, QStringLiteral("right"), &right, 2);
    tip.AddTool(&two, QStringLiteral("all"), &all, 3);
    // The three bounded records join the one that Make added.
    EXPECT_EQ(tip.ToolsOf(two.GetSafeHwnd())->size(), 4u);
    HWND wnd = 0;
    CPPToolTip::ToolInfo info;
    // The point is in the host's client coordinates: the button starts at x 200, so 250 is 50
    // inside it. Both "right" and "all" cover that spot.
    ASSERT_TRUE(tip.FindToolAt(QPoint(250, 20), wnd, info));  // x 50 inside the button
    EXPECT_EQ(info.text, QStringLiteral("right"));             // first record that holds the point
    EXPECT_FALSE(tip.FindToolAt(QPoint(150, 200), wnd, info));  // the host itself has no tool
    tip.AddTool(&inner, QStringLiteral("grandchild"));
    // The grandchild covers 12 to 31 in host coordinates, so the point lies on it, yet its parent
    // is the window reported.
    ASSERT_TRUE(tip.FindToolAt(QPoint(15, 15), wnd, info));  // the search starts at the direct child
    EXPECT_EQ(wnd, one.GetSafeHwnd());
    two.ShowWindow(SW_HIDE);
    // A hidden window gives no tool, even though its records are still registered.
    EXPECT_FALSE(tip.FindToolAt(QPoint(250, 20), wnd, info));
}

TEST_F(TipWindow, EmptyTextShowsNothingButRunsTheStates) {
    Make(1);
    tip.AddTool(&two, QString());
    Move(Screen(two, QPoint(10, 10)));
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    EXPECT_FALSE(Visible());
    // The state and the hide timer advance as if a tip were shown, so a tool with empty text goes
    // through the same cycle as the others.
    EXPECT_EQ(tip.State(), 2);
    EXPECT_TRUE(tip.HasTimer(CPPToolTip::TIMER_HIDE));
}

// Each case gives a wanted placement and the one that results after fitting. At x 1900 a body 108
// wide would reach 2008, past 1920, so 0 turns into 1; near the bottom it turns into 16, and in
// the corner both add up to 17. Two cases use a screen with a negative origin, so limits must come
// from the rectangle and not from zero.
TEST_F(TipWindow, PlacementStaysOnTheVirtualScreen) {
    Make(1);
    struct Case {
        QRect screen;
        QPoint anchor;
        UINT code;
        int width;
        UINT want;
    } cases[] = {
        {{0, 0, 1920, 1080}, {500, 500}, 0, 100, 0},
        {{0, 0, 1920, 1080}, {1900, 500}, 0, 100, 1},
        {{0, 0, 1920, 1080}, {500, 1070}, 0, 100, 16},
        {{0, 0, 1920, 1080}, {1915, 1075}, 0, 100, 17},
        {{0, 0, 1920, 1080}, {5, 500}, 1, 100, 0},
        {{0, 0, 1920, 1080}, {5, 5}, 16, 100, 0},
        {{0, 0, 1920, 1080}, {1900, 500}, 32, 100, 48},
        {{0, 0, 1920, 1080}, {3, 500}, 48, 100, 32},
        {{0, 0, 1920, 1080}, {500, 1075}, 32, 100, 33},
        {{0, 0, 1920, 1080}, {960, 5}, 2, 100, 2},
        {{0, 0, 1920, 1080}, {960, 500}, 0, 3000, 2},
        {{-1280, -200, 3200, 1280}, {-1275, -195}, 17, 100, 0},
        {{-1280, -200, 3200, 1280}, {1915, 1075}, 0, 100, 17},
    };
    for (const Case& c : cases) {
        tip.screen = c.screen;
        // The text sits 4 pixels inside the body on all sides, so the body is 8 wider than the
        // text.
        QRect body(0, 0, c.width + 8, 40), text(4, 4, c.width, 32), window;
        QPoint offset;
        const UINT code = tip.FitPlacement(c.code, c.anchor, offset, body, window, text);
        EXPECT_EQ(code, c.want) << c.anchor.x() << "," << c.anchor.y();
        // The offset runs from the window's corner to the anchor, so subtracting it gives the
        // place on the screen.
        const QRect placed(c.anchor - offset, window.size());
        EXPECT_GE(placed.left(), c.screen.left());
        EXPECT_GE(placed.top(), c.screen.top());
        // A tip wider than the screen cannot keep its right edge inside. The left edge is still
        // checked for it, so the start of the text stays visible.
        if (c.width < c.screen.width()) {
            EXPECT_LE(placed.right(), c.screen.right());
        }
        EXPECT_LE(placed.bottom(), c.screen.bottom());
        // Fitting may shift the rectangles, but they must stay nested: text in body, body in
        // window.
        EXPECT_TRUE(window.contains(body));
        EXPECT_TRUE(body.contains(text));
    }
}

TEST_F(TipWindow, BodyBelowTheCursorWithItsShadow) {
    Make(1);
    const QPoint at = Screen(one, QPoint(40, 15));
    Move(at);
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    ASSERT_TRUE(Visible());
    EXPECT_EQ(tip.FinalPlacement(), 0u);
    EXPECT_EQ(tip.widget()->geometry().topLeft(), at);  // tail margin 0: the point is the corner
    EXPECT_EQ(tip.BodyRect().top(), 16);
    const QRegion region = tip.WindowRegion();
    // The body starts at row 16, so row 8 belongs to the space kept for the tail.
    EXPECT_FALSE(region.contains(QPoint(2, 8)));  // the tail space is no part of the window
    EXPECT_TRUE(region.contains(QPoint(2, 20)));
    EXPECT_TRUE(region.contains(tip.BodyRect().bottomRight() + QPoint(6, 6)));  // the shadow
    // The shadow adds 6 pixels beyond the body.
    EXPECT_EQ(tip.WindowRect().width(), tip.BodyRect().width() + 6);

    QImage frame(tip.WindowRect().size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency lets the alpha checks below tell painted pixels from
    // untouched ones.
    frame.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&frame);
        tip.PaintTip(&p, 0);
    }
    const QRect body = tip.BodyRect();
    EXPECT_EQ(frame.pixel(body.left(), body.top() + 5), ToQColor(GetSysColour(COLOR_INFOTEXT)).rgba());  // border
    EXPECT_EQ(frame.pixel(body.left() + 2, body.bottom() - 1), ToQColor(GetSysColour(COLOR_INFOBK)).rgba());
    EXPECT_EQ(qAlpha(frame.pixel(body.left() + 1, 4)), 0);  // nothing in the tail space
    // Three pixels past the edge is the middle of the shadow, which is 6 wide.
    const QRgb shade = frame.pixel(body.right() + 3, body.center().y());
    EXPECT_GT(qAlpha(shade), 40);  // the shadow darkens the screen behind to about half
    EXPECT_LT(qAlpha(shade), 200);
}

TEST_F(TipWindow, WithoutCompositorTheBodyIsDrawnAlone) {
    Make(1, false);
    Move(Screen(one, QPoint(40, 15)));
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    ASSERT_TRUE(Visible());
    EXPECT_FALSE(tip.ShadowShown());
    // Without the shadow the window needs no extra width, and a point that would lie in the shadow
    // falls outside the region.
    EXPECT_EQ(tip.WindowRect().width(), tip.BodyRect().width());
    EXPECT_FALSE(tip.WindowRegion().contains(tip.BodyRect().bottomRight() + QPoint(3, 3)));
}

TEST_F(TipWindow, ClickOnALinkInTheTip) {
    std::vector<std::string> opened;
    // The opener is static and refers to a local vector, so it must be removed before the vector
    // goes out of scope.
    CPPHtmlDrawer::SetUrlOpener([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    // The second flag keeps the tip open while the mouse is over it. Without that, moving to the
    // link would hide the tip before the click.
    Make(CPPToolTip::PPTOOLTIP_MULTIPLE_SHOW | CPPToolTip::PPTOOLTIP_NOCLOSE_OVER);
    tip.AddTool(&two, QStringLiteral("<a href=\"https://example.com/help\">Help</a>"));
    Move(Screen(two, QPoint(10, 10)));
    uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW);
    ASSERT_TRUE(Visible());
    QImage frame(tip.WindowRect().size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&frame);
        tip.PaintTip(&p, 0);  // the draw pass records where the link lies
    }
    ASSERT_FALSE(tip.Drawer().HotAreas().empty());
    const HtmlHotArea& a = tip.Drawer().HotAreas().front();
    // Hot areas are in the widget's coordinates, while relayed messages carry screen positions.
    const QPoint onLink = tip.widget()->mapToGlobal(QPoint((a.left + a.right) / 2, (a.top + a.bottom) / 2));
    Move(onLink);  // over the tip with "hover keeps": still shown
    EXPECT_TRUE(Visible());
    // The press both opens the link and hides the tip.
    Send(WM_LBUTTONDOWN);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/help"}));
    EXPECT_FALSE(Visible());
    CPPHtmlDrawer::SetUrlOpener(nullptr);
}

TEST_F(TipWindow, GeometryAndSettings) {
    Make(1);
    EXPECT_EQ(tip.GeometryValue(2), 4);
    EXPECT_EQ(tip.GeometryValue(5), 16);
    EXPECT_EQ(tip.GeometryValue(6), 0);
    tip.SetGeometryValue(9, 5);  // ignored
    // An index that cannot be set reads back as 0.
    EXPECT_EQ(tip.GeometryValue(9), 0);
    // the animation timer runs only while a tip is shown: idle tips cost no wake-ups
    EXPECT_FALSE(tip.HasTimer(CPPToolTip::TIMER_ANIMATION));
    Move(Screen(one, QPoint(40, 15)));
    ASSERT_TRUE(uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW));
    ASSERT_TRUE(Visible());
    EXPECT_TRUE(tip.HasTimer(CPPToolTip::TIMER_ANIMATION));
    ASSERT_TRUE(uitest::FireTimer(tip, CPPToolTip::TIMER_HIDE));
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(tip.HasTimer(CPPToolTip::TIMER_ANIMATION));
    tip.SetTiming(CPPToolTip::TIME_ANIMATION, 50);  // hidden: still none
    EXPECT_FALSE(tip.HasTimer(CPPToolTip::TIMER_ANIMATION));
    Move(Screen(two, QPoint(40, 15)));
    ASSERT_TRUE(uitest::FireTimer(tip, CPPToolTip::TIMER_SHOW));
    EXPECT_TRUE(tip.HasTimer(CPPToolTip::TIMER_ANIMATION));
    // Destroyed while shown, so the running animation timer has to be stopped here and not by the
    // usual hiding.
    tip.DestroyWindow();
    EXPECT_FALSE(tip.HasTimer(CPPToolTip::TIMER_ANIMATION));
    MSG m{0, WM_MOUSEMOVE, 0, 0, QPoint(1, 1)};
    EXPECT_EQ(tip.RelayEvent(&m), 0);  // no window: ignored
}

}  // namespace
