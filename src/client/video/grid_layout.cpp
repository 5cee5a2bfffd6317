/*
 * Computes window rectangles and page positions for a grid of numbered windows. PlaceGrid and
 * PlaceBigAndRing number their cells from a given first index, while ChangePage moves first and
 * selected in a PageState that the caller owns. Placing and visibility tests share Wrap, so a page
 * may run past the last window and go on with window 0. In PageState, column takes precedence over
 * zoom, and zoom over the plain grid.
 */
#include "grid_layout.h"

#include <algorithm>

namespace gridlayout {

int LayoutCount(int code) {
    switch (code) {
    case 1: case 2: case 3: case 4: case 6: case 8: case 10: return code * code;
    case 11: return 6;
    case 12: return 8;
    case 13: return 2;
    default: return 0;
    }
}

int InitialCode(int stored, int n) {
    if (stored == 11 || stored == 12 || stored == 13) return stored;
    return std::min(stored, n);
}

namespace {
// C++ keeps the sign of the dividend in %, so count is added back: -4 with count 16 gives 12.
int Wrap(int i, int count) { return count > 0 ? ((i % count) + count) % count : 0; }
}  // namespace

std::vector<Placed> PlaceGrid(int L, int T, int R, int B, int c, int r, int g, int first, int count) {
    std::vector<Placed> out;
    if (c <= 0 || r <= 0) return out;
    // Integer division leaves spare pixels at the right and bottom: 100 across 3 columns gives w =
    // 33 and 1 unused.
    const int w = (R - L) / c, v = (B - T) / r, h = g / 2;
    if (w == 0 || v == 0) return out;
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) {
            const int left = j == 0 ? L + g : L + w * j + h;
            const int right = j == c - 1 ? L + w * (j + 1) - g : L + w * (j + 1) - h;
            const int top = i == 0 ? T + g : T + v * i + h;
            const int bottom = i == r - 1 ? T + v * (i + 1) - g : T + v * (i + 1) - h;
            // QRect takes its bottom-right point as included, hence the - 1.
            out.push_back({Wrap(first + c * i + j, count), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
        }
    return out;
}

std::vector<Placed> PlaceBigAndRing(int L, int T, int R, int B, int n, int g, int first, int count) {
    std::vector<Placed> out;
    if (n < 2) return out;
    const int w = (R - L) / n, v = (B - T) / n, h = g / 2;
    auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
    int k = first;
    // The big window keeps the whole gap g at its bottom, since the lower row starts at B - v with
    // none of its own.
    out.push_back({Wrap(k++, count), rect(L + g, T + g, L + w * (n - 1) - h, T + v * (n - 1) - g)});
    for (int i = 0; i <= n - 2; ++i) {
        const int top = i == 0 ? T + g : T + v * i + h;
        const int bottom = i == n - 2 ? T + v * (i + 1) - g : T + v * (i + 1) - h;
        out.push_back({Wrap(k++, count), rect(L + w * (n - 1) + h, top, R - g, bottom)});
    }
    for (int i = 0; i <= n - 1; ++i) {
        const int left = i == 0 ? L + g : L + w * i + h;
        const int right = i == n - 1 ? L + w * (i + 1) - g : L + w * (i + 1) - h;
        out.push_back({Wrap(k++, count), rect(left, B - v, right, B - g)});
    }
    return out;
}

bool IsShown(const PageState& s, int index) {
    const int shown = s.column ? 4 : s.zoom ? 1 : s.layoutCount;
    if (s.zoom && !s.column) return index == s.selected;
    for (int i = 0; i < shown; ++i)
        if (index == Wrap(s.first + i, s.count)) return true;
    return false;
}

void EnsureSelectionShown(PageState& s) {
    if (!IsShown(s, s.selected)) s.selected = Wrap(s.first, s.count);
}

bool ChangePage(PageState& s, bool forward) {
    if (!(s.column || s.zoom || s.layoutCount < s.count)) return false;
    if (s.column) {
        if (forward) {
            s.first += 4;
            if (s.first >= s.count) s.first = 0;
        } else {
            s.first -= 4;
            if (s.first < 0) s.first = s.count - 4;
        }
    } else if (s.zoom) {
        s.selected = forward ? (s.selected + 1 >= s.count ? 0 : s.selected + 1)
                             : (s.selected - 1 < 0 ? s.count - 1 : s.selected - 1);
        // Tests the grid behind the zoom, so first moves only when the selection leaves that page:
        // with 4 of 16 shown from 0, going from 3 to 4 sets first to 4.
        PageState probe = s;
        probe.zoom = false;
        if (!IsShown(probe, s.selected)) {
            if (forward) {
                s.first += s.layoutCount;
                if (s.first >= s.count) s.first -= s.count;
            } else {
                s.first -= s.layoutCount;
                if (s.first < 0) s.first += s.count;
            }
        }
        return true;
    } else if (forward) {
        s.first += s.layoutCount;
        // Wraps by count instead of restarting at 0: 16 windows shown 9 at a time start at 0, 9,
        // then 2.
        if (s.first >= s.count) s.first -= s.count;
    } else {
        s.first -= s.layoutCount;
        if (s.first < 0) s.first += s.count;
    }
    EnsureSelectionShown(s);
    return true;
}

}  // namespace gridlayout
