/*
 * Keeps the tabs in one vector and paints them as a strip, with TabRect giving the geometry for
 * both painting and hit testing. Changes ask for a repaint only when the widget exists, so tabs
 * can be added before the window is created. A click runs through HitTest and SetCurSel and then
 * notifies the parent, while a direct SetCurSel call stays silent.
 */
#include "event_tab_bar.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

using namespace portui;

// Adding a tab selects nothing: current_ stays -1 until SetCurSel is called.
int CEventTabBar::InsertItem(const QString& text, CWnd* list) {
    items_.push_back(Item{text, list, kNormalColor});
    if (widget()) Invalidate();
    return int(items_.size()) - 1;
}

// Returns the former index. The first successful selection also returns -1, so -1 alone does not
// mean the index was refused.
int CEventTabBar::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) return -1;
    const int old = current_;
    current_ = index;
    if (widget()) Invalidate();
    return old;
}

CWnd* CEventTabBar::GetItemWnd(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[size_t(index)].list : nullptr;
}

QString CEventTabBar::GetItemText(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[size_t(index)].text : QString();
}

void CEventTabBar::SetTabColor(int index, COLORREF colour) {
    if (index < 0 || index >= GetItemCount() || items_[size_t(index)].colour == colour) return;
    items_[size_t(index)].colour = colour;
    if (widget()) Invalidate();
}

COLORREF CEventTabBar::GetTabColor(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[size_t(index)].colour : kNormalColor;
}

// Adds up the widths of the tabs before it: a first text 40 pixels wide gives a tab of 64 at x 2,
// so the second starts at 68. The gap of 2 belongs to no tab.
QRect CEventTabBar::TabRect(int index) const {
    if (index < 0 || index >= GetItemCount() || !widget()) return {};
    QFontMetrics fm(QFont{});
    int x = 2;
    const int h = GetClientRect().height();
    for (int i = 0; i < GetItemCount(); ++i) {
        const int w = fm.horizontalAdvance(items_[size_t(i)].text) + 24;
        if (i == index) return QRect(x, 2, w, h - 2);
        x += w + 2;
    }
    return {};
}

int CEventTabBar::HitTest(QPoint client) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (TabRect(i).contains(client)) return i;
    return -1;
}

void CEventTabBar::OnPaint(QPainter& dc) {
    const QRect client = GetClientRect();
    dc.fillRect(client, QColor(236, 239, 243));
    dc.setPen(QColor(190, 196, 204));
    dc.drawLine(client.bottomLeft(), client.bottomRight());
    for (int i = 0; i < GetItemCount(); ++i) {
        const QRect r = TabRect(i);
        const bool cur = i == current_;
        dc.fillRect(r, cur ? QColor(255, 255, 255) : QColor(225, 229, 235));
        dc.setPen(QColor(190, 196, 204));
        // The current tab's lower border falls one pixel below the client area and is cut off, so
        // the tab looks open towards its list.
        dc.drawRect(r.adjusted(0, 0, -1, cur ? 0 : -1));
        dc.setPen(ToQColor(items_[size_t(i)].colour));
        // tab texts are our own words; drawn as plain text
        dc.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, items_[size_t(i)].text);
    }
}

void CEventTabBar::OnLButtonDown(UINT flags, QPoint p) {
    CWnd::OnLButtonDown(flags, p);
    const int hit = HitTest(p);
    if (hit < 0 || hit == current_) return;
    SetCurSel(hit);
    NMHDR hdr;
    hdr.hwndFrom = m_hWnd;
    hdr.idFrom = GetDlgCtrlID();
    hdr.code = TCN_SELCHANGE;
    // The header lives on the stack, which works because SendMessage returns only after the parent
    // has handled it.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}
