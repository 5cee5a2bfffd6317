/*
 * Computes pane rectangles from plain inputs, with no state kept between calls. ComputeFrameLayout
 * cuts the main window into bars and content, ComputeMainLayout arranges the panes of the content
 * dialog, and ComputeNavLayout splits the navigation column. Right and bottom edges are mostly
 * taken as left + width and top + height, one past the last pixel, because QRect::right() and
 * bottom() name the last pixel itself.
 */
#include "layout_calc.h"

#include <algorithm>

namespace fdapp {

int EventPaneHeight(int clientHeight) {
    // three quarters of what is above the 96-pixel minimum go to the panes above;
    // a very low window would give a negative height: none then.
    int h = clientHeight - 3 * ((clientHeight - 96) / 4) - 85;
    // A height of 496 gives 496 - 300 - 85 = 111. A height of 50 gives -46 / 4 = -11 (truncated),
    // so 50 + 33 - 85 = -2 becomes 0.
    return std::max(h, 0);
}

MainLayout ComputeMainLayout(const MainLayoutInput& in) {
    MainLayout out;
    const int L = in.client.left(), T = in.client.top();
    const int R = in.client.left() + in.client.width(), B = in.client.top() + in.client.height();
    // Edition 18 wins when both flags are set; leftWidth counts only when neither is.
    const int width = in.edition18 ? 285 : in.edition12 ? 300 : in.leftWidth;
    out.left = QRect(L, T, width, B - T);
    out.x0 = L + width + (in.edition12 ? 5 : 1);
    const int x0 = out.x0;
    if (in.showEvents)
        out.eventHeight = in.eventHeight > 0 ? std::min(in.eventHeight, B - T) : EventPaneHeight(B - T);
    // E is the top of the event pane. A dragged height is capped at the client height, so E cannot
    // rise above T.
    const int E = B - out.eventHeight;
    const int t = in.layoutType;
    int w2 = static_cast<int>((R - x0) * 0.25);
    // The side pane takes a quarter of the content but has a minimum: 1600 pixels give 400, while
    // 1000 give 250, raised to 284 (310 in edition 18).
    w2 = std::max(w2, in.edition18 ? 310 : 284);
    const int S = R - w2;
    out.split = S;
    // These remember which rectangles the full-screen step at the end must enlarge and clear. They
    // stay null for the system page, which full screen therefore leaves as it is.
    QRect* main = nullptr;
    QRect* secondary = nullptr;
    bool oneMonitorSplit = false;
    if (in.secondMonitor) {
        if (t == 0 || t == 2) {
            out.mapOnSecond = true;
            out.video = QRect(x0, T, R - x0, E - T);
            main = &out.video;
        } else if (t == 1 || t == 3) {
            out.videoOnSecond = true;
            out.map = QRect(x0, T, R - x0, E - T);
            main = &out.map;
        } else if (t == 6 && in.edition18) {
            out.system = QRect(x0, T, R - x0, E - T);
        }
    } else {
        switch (t) {
        case 0:
            out.video = QRect(x0, T, R - x0, E - T);
            main = &out.video, secondary = &out.map;
            break;
        case 1:
            out.map = QRect(x0, T, R - x0, E - T);
            main = &out.map, secondary = &out.video;
            break;
        case 2:
            out.video = QRect(x0, T, S - x0, E - T);
            // The side pane runs the full height to B, while the main pane stops at E above the
            // events.
            out.map = QRect(S, T, R - S, B - T);
            main = &out.video, secondary = &out.map;
            oneMonitorSplit = true;
            break;
        case 3:
            out.videoFullScreen = true;
            out.map = QRect(x0, T, S - x0, E - T);
            out.video = QRect(S, T, R - S, B - T);
            main = &out.map, secondary = &out.video;
            oneMonitorSplit = true;
            break;
        case 6:
            if (in.edition18) out.system = QRect(x0, T, R - x0, E - T);
            break;
        default:
            break;
        }
    }
    // In a split the event pane must end at S, or it would run under the full-height side pane.
    const int right = oneMonitorSplit ? S : R;
    if (out.eventHeight > 0) out.events = QRect(x0, E, right - x0, B - E);
    // Full screen replaces the rectangles only; x0, split and eventHeight keep their windowed
    // values.
    if (in.fullScreen && main) {
        out.left = QRect();
        out.events = QRect();
        if (secondary) *secondary = QRect();
        *main = QRect(L, T, R - L, B - T);
    }
    return out;
}

FrameLayout ComputeFrameLayout(const QRect& c, int topHeight, bool edition12, bool edition18, bool subEdition0,
                               bool fullScreen) {
    FrameLayout f;
    const int L = c.left(), T = c.top(), R = c.left() + c.width(), B = c.top() + c.height();
    if (fullScreen) {
        f.content = QRect(L, T, R - L, B - T);
        return f;
    }
    if (edition12) {
        f.topBar = QRect(L + 1, T + 1, R - L - 2, 80);
        f.realStrip = QRect(L + 1, T + 81, R - L - 2, 24);
        f.content = QRect(L + 1, T + 105, R - L - 2, B - (T + 105) - 30);
        f.bottomBar = QRect(L + 1, B - 30, R - L - 2, 29);
        return f;
    }
    const int h = edition18 ? (subEdition0 ? 48 : 96) : topHeight;
    f.topBar = QRect(L + 1, T + 1, R - L - 2, h);
    f.content = QRect(L + 1, T + 1 + h, R - L - 2, B - (T + 1 + h) - 23);
    // The bar is 22 high but starts 23 above the bottom, which leaves a one-pixel border. With a
    // 700-pixel client at 0 and a top bar of 60, the content covers 61 to 676 and this bar 677 to
    // 698.
    f.bottomBar = QRect(L + 1, B - 23, R - L - 2, 22);
    return f;
}

NavLayout ComputeNavLayout(const NavLayoutInput& in) {
    NavLayout out;
    const QRect& c = in.client;
    int left = c.left(), right = c.left() + c.width();
    const int bottom = c.top() + c.height();
    if (in.edition12) left += 6, right -= 6;
    int H;
    if (in.toolsExpanded) {
        H = in.edition12 ? 244 : in.edition18 ? 235 : 204;
        const int k = in.toolTabs + (in.edition11 ? 1 : 0);
        if (k == 1) H -= 22;
    } else {
        // Collapsed, the pane keeps a 21-pixel strip if there is a tab to show; editions 12 and 18
        // use their own height even with no tabs.
        H = (in.toolTabs > 0 || in.edition11) ? 21 : 0;
        if (in.edition12) H = 41;
        else if (in.edition18) H = 34;
    }
    H = std::min(H, std::max(0, bottom - c.top()));
    // QRect's two-point constructor takes inclusive corners, hence the -1. With a column of 600
    // and H = 204 the tree covers rows 0 to 395 and the tools start at 396.
    out.tree = QRect(QPoint(left, c.top()), QPoint(right - 1, bottom - H - 1));
    if (in.edition12)
        out.tools = QRect(QPoint(c.left() + 6, bottom - H - 6), QPoint(c.left() + c.width() - 7, bottom - 7));
    else
        out.tools = QRect(QPoint(left, bottom - H), QPoint(c.left() + c.width() - 1, bottom - 1));
    return out;
}

QRect DeflateMonitor(const QRect& m, int left, int top, int right, int bottom) {
    QRect r(QPoint(m.left() + left, m.top() + top), QPoint(m.right() - right, m.bottom() - bottom));
    if (!r.isValid() || r.isEmpty()) return m;
    return r;
}

int EditionBorderHit(const QRect& client, const QPoint& p) {
    constexpr int kBand = 20;
    auto near = [](int v, int edge) { return v >= edge - kBand && v <= edge + kBand; };
    const int left = client.left(), top = client.top(), right = client.left() + client.width(),
              bottom = client.top() + client.height();
    // Corners are decided inside the side bands, before the plain top and bottom tests. For an 800
    // by 600 client at the origin, (10, 590) is near the left and the bottom, so it gives 16.
    if (near(p.x(), left)) return near(p.y(), top) ? 13 : near(p.y(), bottom) ? 16 : 10;
    if (near(p.x(), right)) return near(p.y(), top) ? 14 : near(p.y(), bottom) ? 17 : 11;
    if (near(p.y(), top)) return 12;
    if (near(p.y(), bottom)) return 15;
    return -2;
}

int ScaledFontTenths(int dpi, int ownTenths) {
    switch (dpi) {
    case 96: return ownTenths;
    case 120: return 66;
    case 144: return 40;
    default: return 30;
    }
}

}  // namespace fdapp
