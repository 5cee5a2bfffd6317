/*
 * Painting helpers and placement of child windows in parent coordinates. The painting functions
 * draw straight on the painter they are given, and the placement functions take sizes from client
 * rectangles and move the windows at once. LayoutButtonRowV only packs its arguments for
 * LayoutButtonRow.
 */
#include "foundation/controls/draw_helpers.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <vector>

namespace fdui {

using portui::ToQColor;

void FillRectColor(QPainter& dc, const QRect& rect, COLORREF color) { dc.fillRect(rect, ToQColor(color)); }

void DrawLine(QPainter& dc, QPoint from, QPoint to, COLORREF color) {
    // The caller's pen is put back afterwards, so a line does not change what is drawn next.
    QPen old = dc.pen();
    dc.setPen(QPen(ToQColor(color), 1));
    dc.drawLine(from, to);
    dc.setPen(old);
}

void FillWindowRect(QPainter& dc, portui::CWnd* wnd, COLORREF color) {
    if (!wnd || !wnd->GetSafeHwnd()) return;
    FillRectColor(dc, wnd->GetClientRect(), color);
}

void GradientFillV(QPainter* dc, const QRect& rect, COLORREF top, COLORREF bottom) {
    if (!dc || rect.isEmpty()) return;
    if (top == bottom) {
        dc->fillRect(rect, ToQColor(top));
        return;
    }
    // The gradient ends at top plus height, one past the last pixel row, because QRect::bottom()
    // is one less than that.
    QLinearGradient g(QPointF(rect.left(), rect.top()), QPointF(rect.left(), rect.top() + rect.height()));
    g.setColorAt(0, ToQColor(top));
    g.setColorAt(1, ToQColor(bottom));
    dc->fillRect(rect, g);
}

void LayoutButtonRow(portui::CWnd* const* wnds, int count, portui::CWnd* parent, int bottomMargin) {
    if (!wnds || count <= 0 || !parent) return;
    int gap = count == 3 ? 15 : count == 2 ? 30 : 5;
    int total = 0;
    for (int i = 0; i < count; ++i) total += (wnds[i] ? wnds[i]->GetClientRect().width() : 0) + gap;
    QRect pc = parent->GetClientRect();
    // The total holds one gap too many, after the last window, so one is added back. Three windows
    // of 80 in a parent 400 wide give a total of 285 and an offset of (400 - 285 + 15) / 2 = 65 on
    // each side.
    int offset = (pc.width() - total + gap) / 2;
    if (offset <= 0) return;
    int baseline = pc.top() + pc.height() - bottomMargin;
    int x = pc.left() + offset;
    for (int i = 0; i < count; ++i) {
        if (!wnds[i]) continue;
        QRect c = wnds[i]->GetClientRect();
        // The baseline is the common lower edge, so windows of different heights line up at the
        // bottom.
        wnds[i]->MoveWindow(x, baseline - c.height(), c.width(), c.height(), portui::TRUE);
        x += c.width() + gap;
    }
}

void LayoutButtonRowV(portui::CWnd* parent, std::initializer_list<portui::CWnd*> wnds) {
    std::vector<portui::CWnd*> v(wnds);
    LayoutButtonRow(v.data(), static_cast<int>(v.size()), parent, 12);
}

void MoveWindowTo(int x, int y, portui::CWnd* wnd) {
    if (!wnd || !wnd->GetSafeHwnd()) return;
    QRect r = wnd->GetClientRect();
    wnd->MoveWindow(x, y, r.width(), r.height(), portui::TRUE);
}

}  // namespace fdui
