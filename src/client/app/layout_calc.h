#pragma once
// Pixel arithmetic of the main window's layouts, free of windows so that the
// numbers can be checked alone: the content dialog's panes, the main window's
// arrangements, the navigation column's split.
#include <QtCore/QRect>

namespace fdapp {

// Inputs of the content dialog's layout.
struct MainLayoutInput {
    QRect client;             // the content dialog's client rectangle
    int layoutType = 0;       // 0 video, 1 map, 2 video and map, 3 map and video, 6 system page
    int leftWidth = 245;      // settings item 69
    bool showEvents = true;   // settings item 114
    int eventHeight = 0;      // > 0: the height the operator dragged the event pane to
    bool edition12 = false;
    bool edition18 = false;
    bool fullScreen = false;  // layout window 18 shown
    bool secondMonitor = false;  // more than one monitor and settings item 90 set
};

// Where the panes go; an empty rectangle means hidden.
struct MainLayout {
    QRect left;       // the navigation container
    QRect video;      // the video area (empty when hidden or on the second monitor)
    QRect map;        // the map manager
    QRect events;     // the event pane
    QRect system;     // the system page
    int x0 = 0;       // where the content starts
    int eventHeight = 0;
    int split = 0;    // S of the split layouts
    bool videoOnSecond = false;
    bool mapOnSecond = false;
    bool videoFullScreen = false;  // the video pages hide their toolbars
};

// The event pane's height for a client height; never negative.
int EventPaneHeight(int clientHeight);
MainLayout ComputeMainLayout(const MainLayoutInput& in);

// The main window's arrangement of bars and pages inside its client rectangle.
struct FrameLayout {
    QRect topBar, content, bottomBar, realStrip;
};
// edition: 12 framed, 18 fixed-top, else standard; topHeight is the top bar's own height.
FrameLayout ComputeFrameLayout(const QRect& client, int topHeight, bool edition12, bool edition18, bool subEdition0,
                               bool fullScreen);

// The navigation column: device tree above, tool pane below.
struct NavLayout {
    QRect tree;
    QRect tools;
};
struct NavLayoutInput {
    QRect client;
    bool toolsExpanded = true;  // layout pane 8
    int toolTabs = 2;           // layout panes 9 to 12 shown (+1 with edition bit 11)
    bool edition11 = false, edition12 = false, edition18 = false;
};
NavLayout ComputeNavLayout(const NavLayoutInput& in);

// A monitor's rectangle less the margins of settings items 109 to 112; the whole
// monitor when that leaves nothing.
QRect DeflateMonitor(const QRect& monitor, int left, int top, int right, int bottom);

// The resize border of the main window's edges (edition 21): `client` in screen
// coordinates; a point within 20 pixels either side of an edge is on that border.
// The hit-test code (HTLEFT .. HTBOTTOMRIGHT), or -2 when no border matched.
int EditionBorderHit(const QRect& client, const QPoint& screen);

// The main window's scaled font height in tenths of a point for a screen DPI: the
// dialog font's own height at 96 DPI, 66 at 120, 40 at 144 and 30 at any other.
int ScaledFontTenths(int dpi, int ownTenths);

}  // namespace fdapp
