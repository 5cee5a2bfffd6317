/*
 * Keeps a list of strings, a current index and the shown text, and paints that text in a plain
 * box. Up and Down step through the items by SetCurSel, while Enter, Escape and focus loss end in
 * the virtual hooks that a derived class fills in.
 */
#include "client/controls/pending_adv_combo.h"

#include <QtGui/QPainter>

#include "foundation/tooltip/system_colours.h"

using namespace portui;

PendingAdvComboBox::PendingAdvComboBox(int, CWnd* notify) : notify_(notify) {}

PendingAdvComboBox::~PendingAdvComboBox() {
    // The derived part is already gone here, so a hook called while the window closes reaches this
    // class's empty version.
    if (GetSafeHwnd()) DestroyWindow();
}

int PendingAdvComboBox::AddString(const QString& text) {
    items_.push_back(text);
    return GetCount() - 1;
}

int PendingAdvComboBox::SetCurSel(int index) {
    if (index == -1) {
        current_ = -1;
        text_.clear();
        if (widget()) Invalidate();
        return -1;
    }
    // With no items yet, the index is kept unchecked and the text stays as it was. After
    // SetCurSel(2) and five AddString calls, Down selects item 3.
    if (items_.empty()) {
        current_ = index;
        return -1;
    }
    if (index < 0 || index >= GetCount()) return -1;
    current_ = index;
    text_ = items_[static_cast<size_t>(index)];
    if (widget()) Invalidate();
    return index;
}

int PendingAdvComboBox::FindStringExact(int start, const QString& text) const {
    // The item at start is itself examined, and a negative start means from the first item.
    if (start > GetCount()) return -1;
    for (int i = std::max(start, 0); i < GetCount(); ++i)
        if (items_[static_cast<size_t>(i)] == text) return i;
    return -1;
}

QString PendingAdvComboBox::GetLBText(int index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : QString();
}

void PendingAdvComboBox::OnPaint(QPainter& dc) {
    QRect c = GetClientRect();
    dc.fillRect(c, ToQColor(GetSysColour(COLOR_WINDOW)));
    dc.setPen(ToQColor(GetSysColour(COLOR_BTNSHADOW)));
    dc.drawRect(c.adjusted(0, 0, -1, -1));
    dc.setPen(ToQColor(GetSysColour(COLOR_BTNTEXT)));
    dc.drawText(c.adjusted(3, 1, -2, -1), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void PendingAdvComboBox::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // The arrows stop at either end without wrapping and still reach the base class. Enter and
    // Escape return straight after their hook.
    if (vk == VK_DOWN && current_ + 1 < GetCount()) SetCurSel(current_ + 1);
    else if (vk == VK_UP && current_ > 0) SetCurSel(current_ - 1);
    else if (vk == VK_RETURN) return OnComplete();
    else if (vk == VK_ESCAPE) return OnEscape();
    CWnd::OnKeyDown(vk, repeat, flags);
}

void PendingAdvComboBox::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == '\r' || ch == 0x1B) return;  // handled as keys
    CWnd::OnChar(ch, repeat, flags);
}

void PendingAdvComboBox::OnKillFocus(CWnd* next) {
    CWnd::OnKillFocus(next);
    OnEscape();
}

void PendingAdvComboBox::OnLButtonDown(UINT flags, QPoint p) {
    SetFocus();
    CWnd::OnLButtonDown(flags, p);
}
