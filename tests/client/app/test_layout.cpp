// Pixel layouts of the main window: the content dialog's panes, the frame's bars
// and the navigation column.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/app/layout_calc.h"
#include "client/app/login_skin.h"

using namespace fdapp;

// Checks the pixel arithmetic behind the main window and the login window by calling the layout
// functions directly, with no window created. Each test passes plain rectangles, sizes or flags to
// a compute function and compares the returned geometry with literal numbers. The tests share no
// state, but several reuse one input and change it step by step, so a flag set early still holds
// in later checks unless the input is rebuilt. Table-driven tests print the case name or input on
// failure, because the assertions sit in a common loop.
TEST(EventPane, HeightFollowsTheClientAndNeverGoesNegative) {
    struct Case {
        // The expected heights fit (height - 52) / 4, held at zero: 496 gives 444 / 4 = 111, while
        // 50 and 0 would come out at or below zero.
        int clientHeight, expected;
    } cases[] = {{496, 111}, {96, 11}, {100, 12}, {80, 7}, {52, 0}, {50, 0}, {0, 0}, {900, 212}};
    for (const auto& c : cases) EXPECT_EQ(EventPaneHeight(c.clientHeight), c.expected) << c.clientHeight;
}

// Layouts 0 and 1 show only video or only the map; 2 and 3 show both, with the map or the video in
// the right pane. The left column is 245 wide, so the main pane starts at 246. Of the remaining
// 1354 pixels a quarter, 338, goes to the right pane, which puts the split at 1262. On 800 pixels
// a quarter would be 138, so the minimum of 284 wins and the split is 516.
TEST(MainLayout, TableOfLayouts) {
    struct Case {
        const char* name;
        MainLayoutInput in;
        QRect video, map, events;
        // The split is expected even where one pane fills the width, so layouts 0 and 1 still list
        // 1262 although no rectangle ends there.
        int x0, split;
    } cases[] = {
        // layout 2 on a 1600-pixel client with the default left width
        {"layout 2, 1600 px", {QRect(0, 0, 1600, 496), 2}, QRect(246, 0, 1262 - 246, 496 - 111),
         QRect(1262, 0, 338, 496), QRect(246, 385, 1262 - 246, 111), 246, 1262},
        {"layout 0", {QRect(0, 0, 1600, 496), 0}, QRect(246, 0, 1354, 385), QRect(), QRect(246, 385, 1354, 111), 246,
         1262},
        {"layout 1", {QRect(0, 0, 1600, 496), 1}, QRect(), QRect(246, 0, 1354, 385), QRect(246, 385, 1354, 111), 246,
         1262},
        {"layout 3", {QRect(0, 0, 1600, 496), 3}, QRect(1262, 0, 338, 496), QRect(246, 0, 1016, 385),
         QRect(246, 385, 1016, 111), 246, 1262},
        // events off: the main pane reaches the bottom
        {"no events", {QRect(0, 0, 1600, 496), 0, 245, false}, QRect(246, 0, 1354, 496), QRect(), QRect(), 246, 1262},
        // narrow: the split pane keeps its minimum of 284 pixels
        {"narrow", {QRect(0, 0, 800, 496), 2}, QRect(246, 0, 800 - 284 - 246, 385), QRect(516, 0, 284, 496),
         QRect(246, 385, 270, 111), 246, 516},
    };
    for (const auto& c : cases) {
        const MainLayout l = ComputeMainLayout(c.in);
        EXPECT_EQ(l.x0, c.x0) << c.name;
        EXPECT_EQ(l.split, c.split) << c.name;
        EXPECT_EQ(l.video, c.video) << c.name;
        EXPECT_EQ(l.map, c.map) << c.name;
        // Events lie under the main pane only. The right pane keeps the full 496 pixels, while the
        // main pane loses the 111 that the events take.
        EXPECT_EQ(l.events, c.events) << c.name;
        // The input's own width can serve as the expected value because no case here sets an
        // edition; editions replace that width, as the next test shows. The height is literal
        // since each case uses a 496-pixel client.
        EXPECT_EQ(l.left, QRect(0, 0, c.in.leftWidth, 496)) << c.name;
    }
}

TEST(MainLayout, EditionsAndFullScreen) {
    MainLayoutInput in{QRect(0, 0, 800, 496), 2};
    in.edition18 = true;
    MainLayout l = ComputeMainLayout(in);
    EXPECT_EQ(l.left.width(), 285);
    // The right pane gets 310 pixels here, where the same 800-pixel client without an edition
    // gives it 284.
    EXPECT_EQ(l.split, 800 - 310);
    in = MainLayoutInput{QRect(0, 0, 1600, 496), 0};
    in.edition12 = true;
    l = ComputeMainLayout(in);
    EXPECT_EQ(l.left.width(), 300);
    // This edition leaves 5 pixels between the left column and the main pane, instead of the usual
    // 1.
    EXPECT_EQ(l.x0, 305);
    // full screen: the main pane fills everything; the left column and events go
    in = MainLayoutInput{QRect(0, 0, 1600, 496), 2};
    // Layout 2 normally has a map pane, so an empty map proves that full screen overrides the
    // layout type.
    in.fullScreen = true;
    l = ComputeMainLayout(in);
    EXPECT_EQ(l.video, QRect(0, 0, 1600, 496));
    EXPECT_TRUE(l.map.isEmpty());
    EXPECT_TRUE(l.left.isEmpty());
    EXPECT_TRUE(l.events.isEmpty());
}

TEST(MainLayout, SecondMonitorSendsThePaneAway) {
    MainLayoutInput in{QRect(0, 0, 1600, 496), 1};
    // The pane that the layout type does not show in the main window goes to the second monitor:
    // layout 1 keeps the map and sends the video, layout 0 the reverse. The pane that stays has
    // the same rectangle as without a second monitor.
    in.secondMonitor = true;
    MainLayout l = ComputeMainLayout(in);
    EXPECT_TRUE(l.videoOnSecond);
    EXPECT_FALSE(l.mapOnSecond);
    EXPECT_EQ(l.map, QRect(246, 0, 1354, 385));
    in.layoutType = 0;
    l = ComputeMainLayout(in);
    EXPECT_TRUE(l.mapOnSecond);
    EXPECT_EQ(l.video, QRect(246, 0, 1354, 385));
    EXPECT_EQ(l.events, QRect(246, 385, 1354, 111));
}

TEST(MonitorRect, MarginsAndTheEmptyFallback) {
    const QRect m(1920, 0, 1280, 1024);
    // QRect built from two points includes both corners, so the monitor's right edge is 1920 +
    // 1279 = 3199 and its bottom 1023 before the margins come off.
    EXPECT_EQ(DeflateMonitor(m, 10, 20, 30, 40), QRect(QPoint(1930, 20), QPoint(1920 + 1279 - 30, 1023 - 40)));
    EXPECT_EQ(DeflateMonitor(m, 0, 0, 0, 0), m);
    // Margins of 700 + 700 exceed the width of 1280, so nothing would be left and the whole
    // monitor is returned.
    EXPECT_EQ(DeflateMonitor(m, 700, 0, 700, 0), m);
}

TEST(FrameLayout, Arrangements) {
    const QRect c(0, 0, 1000, 700);
    FrameLayout f = ComputeFrameLayout(c, 60, false, false, false, false);
    EXPECT_EQ(f.topBar, QRect(1, 1, 998, 60));
    // The content starts below the bar at 1 + 60 = 61 and is 616 high, so it ends where the bottom
    // bar starts, at 677. That bar's 22 pixels leave one border pixel at the bottom.
    EXPECT_EQ(f.content, QRect(1, 61, 998, 700 - 61 - 23));
    EXPECT_EQ(f.bottomBar, QRect(1, 677, 998, 22));
    EXPECT_TRUE(f.realStrip.isEmpty());
    f = ComputeFrameLayout(c, 60, true, false, false, false);
    EXPECT_EQ(f.realStrip, QRect(1, 81, 998, 24));
    // The content starts right under the strip, 81 + 24 = 105, and 30 pixels stay free below it
    // instead of 23.
    EXPECT_EQ(f.content, QRect(1, 105, 998, 700 - 105 - 30));
    f = ComputeFrameLayout(c, 60, false, true, true, false);
    // With these two flags set the bar is 48 high, although 60 is passed in.
    EXPECT_EQ(f.topBar.height(), 48);
    f = ComputeFrameLayout(c, 60, false, false, false, true);
    EXPECT_EQ(f.content, c);
    EXPECT_TRUE(f.topBar.isEmpty() && f.bottomBar.isEmpty());
}

TEST(NavLayout, ToolPaneHeights) {
    NavLayoutInput in{QRect(0, 0, 245, 600)};
    in.toolTabs = 2;
    NavLayout l = ComputeNavLayout(in);
    EXPECT_EQ(l.tools.height(), 204);
    EXPECT_EQ(l.tree.height(), 600 - 204);
    in.toolTabs = 1;  // one tab: no tab row
    // The 22 pixels less than with two tabs are the tab row.
    EXPECT_EQ(ComputeNavLayout(in).tools.height(), 182);
    in.toolsExpanded = false;
    // Collapsed, 21 pixels remain as long as there is a tab to show.
    EXPECT_EQ(ComputeNavLayout(in).tools.height(), 21);
    in.toolTabs = 0;  // collapsed and nothing to show: the tree reaches the bottom
    l = ComputeNavLayout(in);
    EXPECT_EQ(l.tools.height(), 0);
    // QRect::bottom() is the last row inside, so 599 means the tree takes all 600 rows.
    EXPECT_EQ(l.tree.bottom(), 599);
}

TEST(LoginSkin, EditionsPlaceTheWindowAndTheControls) {
    // the template places of the controls that the editions move
    const std::map<portui::UINT, QRect> resource = {
        {1018, QRect(45, 57, 82, 15)},  {1384, QRect(135, 54, 195, 22)}, {1019, QRect(45, 84, 82, 15)},
        {1013, QRect(135, 81, 195, 18)}, {1020, QRect(45, 111, 82, 15)}, {1096, QRect(135, 108, 195, 22)},
        {1410, QRect(135, 132, 195, 15)}, {1411, QRect(135, 150, 195, 15)}, {1, QRect(135, 177, 90, 24)},
        {1003, QRect(240, 177, 90, 24)}, {1005, QRect(330, 6, 22, 22)}, {1092, QRect(354, 6, 22, 22)},
        {1004, QRect(378, 6, 22, 22)}};
    struct Case {
        const char* name;
        LoginEditions e;
        QSize window;
        bool centred, links;
        std::vector<portui::UINT> hidden;
        // Holds only the top-left corners worth checking; sizes are covered only by the
        // containment check below.
        std::vector<std::pair<portui::UINT, QPoint>> corners;  // where some controls go
    };
    LoginEditions e5, e12, e18s, e18, e23, e25, plain;
    e5.e5 = true;
    e12.e12 = true;
    // Edition 18 has two forms: with sub0 the window is 450 by 280, without it 1366 by 768.
    e18s.e18 = e18s.sub0 = true;
    e18.e18 = true;
    e23.e23 = true;
    e25.e25 = true;
    // Expected corners are template corners plus a shift. In edition 5 the user label moves from
    // (45, 57) by (345, 149) to (390, 206). In edition 23 the offsets 90 and 120 are the login
    // button's template distance from the user label, 135 - 45 and 177 - 57.
    const Case cases[] = {
        {"standard", plain, QSize(), false, false, {}, {}},
        // w = 365, h = 169: the user row by (345, 149), the password row by (345, 158)
        {"5", e5, QSize(1095, 678), false, false, {}, {{1018, {390, 206}}, {1013, {480, 239}}, {1411, {470, 323}},
                                                       {1, {400, 356}}, {1004, {1073, 0}}}},
        {"12", e12, QSize(600, 300), true, false, {1005, 1004, 1092},
         {{1384, {65, 180}}, {1013, {240, 180}}, {1096, {415, 180}}, {1003, {480, 260}}, {1, {360, 260}}}},
        {"18/0", e18s, QSize(450, 280), false, false, {1020, 1096, 1004, 1092}, {{1018, {40, 93}}}},
        {"18", e18, QSize(1366, 768), true, false, {1004, 1092}, {}},
        // the user label's corner at the centre; login and exit 78 further left
        {"23", e23, QSize(674, 387), true, false, {}, {{1018, {337, 193}}, {1, {337 + 90 - 78, 193 + 120}},
                                                       {1004, {650, 2}}}},
        {"25", e25, QSize(582, 300), false, true, {1004, 1092, 1588, 1589, 1590}, {{1005, {530, 17}}, {1018, {375, 68}}}},
    };
    for (const Case& c : cases) {
        const LoginSkin s = ComputeLoginSkin(c.e, resource);
        EXPECT_EQ(s.window, c.window) << c.name;
        EXPECT_EQ(s.centred, c.centred) << c.name;
        EXPECT_EQ(s.links, c.links) << c.name;
        // Vectors compare element by element, so the order of the hidden ids matters as well as
        // their set.
        EXPECT_EQ(s.hidden, c.hidden) << c.name;
        for (const auto& [id, corner] : c.corners) {
            // Stops here on a missing id, because at() on the next line would throw.
            ASSERT_TRUE(s.place.count(id)) << c.name << " " << id;
            EXPECT_EQ(s.place.at(id).topLeft(), corner) << c.name << " " << id;
        }
        // every shown control stays inside the window
        if (c.window.isValid())
            for (const auto& [id, r] : s.place) {
                // Hidden controls may lie outside the window, so they are left out of the
                // containment check.
                if (std::find(s.hidden.begin(), s.hidden.end(), id) != s.hidden.end()) continue;
                EXPECT_TRUE(QRect(QPoint(0, 0), c.window).contains(r)) << c.name << " " << id;
            }
    }
    // pictures and colours of the editions that have their own
    EXPECT_EQ(ComputeLoginSkin(e12, resource).loginExit.normal, QStringLiteral("dl_buttom_on.jpg"));
    EXPECT_EQ(ComputeLoginSkin(e18s, resource).settings.normal, QStringLiteral("config_btn.jpg"));
    EXPECT_EQ(ComputeLoginSkin(e18, resource).loginExit.pressed, QStringLiteral("dlg_login_btn_dl_unenable.jpg"));
    EXPECT_EQ(ComputeLoginSkin(e18, resource).drawings.size(), 11u);  // eight pictures, the panel, its icon and title
    // Relies on the order of the drawings: the coloured one has to come first.
    EXPECT_EQ(ComputeLoginSkin(e18s, resource).drawings.at(0).colour, QColor(252, 127, 43));
    EXPECT_TRUE(ComputeLoginSkin(e5, resource).boldTahoma);
    EXPECT_TRUE(ComputeLoginSkin(plain, resource).loginExit.normal.isEmpty());
}

// Edition 21 resizes the borderless main window at its edges: 20 pixels either side
// of an edge, corners first.
TEST(FrameLayout, EditionBorderHitTest) {
    const QRect client(100, 50, 800, 600);  // screen coordinates; right edge 900, bottom 650
    struct Case {
        QPoint p;
        // The codes equal the Windows hit-test values, from HTLEFT (10) to HTBOTTOMRIGHT (17).
        int hit;
    } cases[] = {
        {{890, 55}, 14},   // 10 inside the right edge, 5 below the top: top right
        {{130, 80}, -2},   // 30 inside every edge: the default hit test
        {{105, 60}, 13},   {{95, 640}, 16},   {{100, 300}, 10},  {{910, 660}, 17}, {{880, 300}, 11},
        {{500, 30}, 12},   {{500, 670}, 15},  {{121, 300}, -2},  {{500, 71}, -2},
    };
    // The 20-pixel limit is inclusive: x = 880 still hits the right edge at 900, and y = 30 the
    // top at 50. One pixel further, x = 121 or y = 71, falls through to the default.
    for (const Case& c : cases)
        EXPECT_EQ(fdapp::EditionBorderHit(client, c.p), c.hit) << c.p.x() << "," << c.p.y();
}

TEST(FrameLayout, ScaledFontFollowsTheScreenDpi) {
    EXPECT_EQ(fdapp::ScaledFontTenths(96, 90), 90);
    // The size shrinks as the DPI grows, but not in proportion: 90 * 96 / 120 would be 72, not 66.
    // A plain ratio therefore cannot replace the function.
    EXPECT_EQ(fdapp::ScaledFontTenths(120, 90), 66);
    EXPECT_EQ(fdapp::ScaledFontTenths(144, 90), 40);
    EXPECT_EQ(fdapp::ScaledFontTenths(192, 90), 30);
}
