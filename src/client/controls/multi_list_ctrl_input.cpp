// The multi-column list: drawing of the cells, mouse input, in-place editors and tips.
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>

#include "multi_list_ctrl.h"
#include "multi_list_ctrl_row.h"
#include "x_combo.h"
#include "x_edit.h"
#include "xlist_messages.h"

using namespace portui;

namespace {

constexpr DWORD ES_AUTOHSCROLL = 0x80;

// Null when the wrapped widget is missing or not a QTreeView, so callers check the result before
// using the viewport.
QTreeView* ViewOf(const CWnd* w) { return dynamic_cast<QTreeView*>(w->widget()); }

Qt::Alignment AlignOfFormat(int fmt) {
    const int j = fmt & HDF_JUSTIFYMASK;
    return (j == LVCFMT_CENTER ? Qt::AlignHCenter : j == LVCFMT_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
           Qt::AlignVCenter;
}

// Tips over the cells: the view's help events asked of the list.
class TipFilter : public QObject {
public:
    // Being a child of the view, the filter is destroyed together with it.
    explicit TipFilter(CMultiListCtrl* list, QObject* parent) : QObject(parent), list_(list) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* help = static_cast<QHelpEvent*>(event);
        auto* viewport = static_cast<QWidget*>(watched);
        // The event's position is relative to the viewport, while the list's hit test takes
        // coordinates of the whole list widget, so the point is mapped first.
        const QPoint client = viewport->mapTo(list_->widget(), help->pos());
        const int id = list_->OnToolHitTest(client);
        const QString text = id > 0 ? list_->OnToolTipText(id, client) : QString();
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, viewport);
        // Tool tip events are consumed even when there is no text, so the view does not go on to
        // show a tip of its own.
        return true;
    }

private:
    CMultiListCtrl* list_;
};

}  // namespace

// ---- drawing ------------------------------------------------------------------------

LRESULT CMultiListCtrl::OnCustomDraw(NMHDR* hdr) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            if (!cd->nmcd.dc) return CDRF_DODEFAULT;
            const int row = static_cast<int>(cd->nmcd.dwItemSpec), col = cd->iSubItem;
            COLORREF fg = windowText_, bk = window_;
            const bool selected = GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED;
            // Without full-row select only column 0 shows the selection; the other cells keep the
            // window colours.
            if (selected && ((GetExtendedStyle() & LVS_EX_FULLROWSELECT) || col == 0)) {
                const bool focused = widget() && widget()->hasFocus();
                if (focused) fg = highlightText_, bk = highlight_;
                else if (GetStyle() & LVS_SHOWSELALWAYS) fg = windowText_, bk = face_;
            }
            cd->clrText = fg;
            cd->clrTextBk = bk;
            QRect cell;
            if (!GetSubItemRect(row, col, LVIR_BOUNDS, &cell)) cell = cd->nmcd.rc;  // a cell without a record
            QPainter& dc = *cd->nmcd.dc;
            dc.save();
            const Cell* c = CellAt(row, col);
            const QString text = CListCtrl::GetItemText(row, col);
            if (c && c->checkState != -1) DrawCheckCell(dc, cell, c->checkState, text, fg, bk);
            else DrawTextCell(dc, cell, col, text, fg, bk);
            dc.restore();
            // The cell is complete at this point; default drawing would paint over it.
            return CDRF_SKIPDEFAULT;
        }
        case CDDS_POSTPAINT:
            if (CListCtrl::GetItemCount() == 0 && cd->nmcd.dc) {
                // an empty list shows window colour (and a blank text) below the header
                QRect area = GetClientRect();
                CHeaderCtrl* h = GetHeaderCtrl();
                QRect first;
                const int headerBottom = h && h->GetItemRect(0, &first) && h->widget() && h->widget()->isVisible()
                                             ? h->widget()->geometry().top() + first.bottom() + 1
                                             : 0;
                // The fill starts ten pixels under the header: with a visible header covering 0 to
                // 23, headerBottom is 24 and the area begins at 34. With no visible header it
                // begins at 10.
                area.setTop(headerBottom + 10);
                if (!area.isEmpty()) {
                    QPainter& dc = *cd->nmcd.dc;
                    dc.fillRect(area, ToQColor(window_));
                    dc.setPen(ToQColor(windowText_));
                    dc.drawText(area, Qt::AlignHCenter | Qt::TextWordWrap, QStringLiteral(" "));
                }
            }
            return CDRF_DODEFAULT;
        default: return CDRF_DODEFAULT;
    }
}

void CMultiListCtrl::DrawCheckCell(QPainter& dc, const QRect& cell, int state, const QString& text, COLORREF fg,
                                   COLORREF bk) const {
    dc.fillRect(cell, ToQColor(bk));
    const int size = cell.height() - 1;
    QRect box(cell.left() + 9, cell.top(), size, size);
    // A box without text is centred instead of indented by 9. In a cell at left 0, 100 wide and 20
    // high, size is 19 and the box starts at 50 - 9 - 1 = 40.
    if (text.isEmpty()) box.moveLeft(cell.left() + cell.width() / 2 - size / 2 - 1);
    dc.fillRect(box, ToQColor(window_));
    dc.setPen(ToQColor(xlist::kBoxFrame));
    dc.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // so the frame is shrunk to stay inside the box.
    dc.drawRect(box.adjusted(0, 0, -1, -1));
    if (state == 1) xlist::DrawTick(dc, box.topLeft());
    if (!text.isEmpty()) {
        QRect r = cell;
        r.setLeft(box.right() + 1 + 4);
        if (r.width() <= 0) return;
        dc.setPen(ToQColor(fg));
        dc.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, dc.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    }
}

void CMultiListCtrl::DrawTextCell(QPainter& dc, const QRect& cell, int col, const QString& text, COLORREF fg,
                                  COLORREF bk) const {
    dc.fillRect(cell, ToQColor(bk));
    if (text.isEmpty()) return;
    HDITEM item;
    item.mask = HDI_FORMAT;
    if (CHeaderCtrl* h = GetHeaderCtrl()) h->GetItem(col, &item);
    const QRect r = cell.adjusted(5, 0, -5, 0);
    if (r.width() <= 0) return;
    dc.setPen(ToQColor(fg));
    dc.drawText(r, static_cast<int>(AlignOfFormat(item.fmt)), dc.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
}

// ---- mouse ---------------------------------------------------------------------------

bool CMultiListCtrl::CellAtPoint(QPoint client, int* row, int* col) const {
    LVHITTESTINFO hit;
    hit.pt = client;
    const int r = SubItemHitTest(&hit);
    if (r < 0 || !(hit.flags & LVHT_ONITEMLABEL)) return false;
    *row = r;
    *col = -1;
    for (int c = 0; c < GetColumns(); ++c) {
        QRect rect;
        // The rectangle for column 0 can span the whole row, which would make it claim every
        // press. It is cut off just before the next column of non-zero width: if column 1 is
        // hidden and column 2 starts at 100, the right edge becomes 99.
        if (CListCtrl::GetSubItemRect(r, c, LVIR_BOUNDS, &rect) && c == 0) {
            for (int k = 1; k < GetColumns(); ++k) {
                if (GetColumnWidth(k) == 0) continue;
                QRect next;
                if (CListCtrl::GetSubItemRect(r, k, LVIR_BOUNDS, &next)) rect.setRight(next.left() - 1);
                break;
            }
        }
        if (rect.contains(client) && GetColumnWidth(c) > 0) {
            *col = c;
            break;
        }
    }
    return *col >= 0;
}

// Replays the press on the viewport so that the list view handles it before an in-place editor is
// opened over the cell. The event is sent synchronously, and passing_ makes OnLButtonDown give it
// straight to the base class if it comes back here.
void CMultiListCtrl::PassPressOn(UINT flags, QPoint p) {
    QTreeView* view = ViewOf(this);
    if (!view) return;
    QWidget* vp = view->viewport();
    const QPoint local = vp->mapFrom(view, p);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(vp->mapToGlobal(local)), Qt::LeftButton,
                      Qt::LeftButton,
                      (flags & MK_CONTROL ? Qt::ControlModifier : Qt::NoModifier) |
                          (flags & MK_SHIFT ? Qt::ShiftModifier : Qt::NoModifier));
    passing_ = true;
    // The handle is saved beforehand because handlers of the press may destroy this list; passing_
    // is touched afterwards only if the handle still maps to this object.
    const HWND self = GetSafeHwnd();
    QApplication::sendEvent(vp, &press);
    if (CWnd::FromHandle(self) == this) passing_ = false;
}

void CMultiListCtrl::OnLButtonDown(UINT flags, QPoint p) {
    if (passing_) return CListCtrl::OnLButtonDown(flags, p);
    int row = -1, col = -1;
    if (!CellAtPoint(p, &row, &col)) {
        LVHITTESTINFO hit;
        hit.pt = p;
        if (SubItemHitTest(&hit) >= 0 && !RowOf(hit.iItem)) return;  // a row without cells ignores presses
        // A press outside the cells dismisses an open drop-down through the timer, after this
        // press has been dealt with.
        if (combo_) SetTimer(kTimerComboCancel, 10);
        return CListCtrl::OnLButtonDown(flags, p);
    }
    Row* r = RowOf(row);
    if (!r) return;  // a row without cells ignores presses
    const Cell* c = CellAt(row, col);
    // A check box takes precedence over a drop-down or edit set on the same cell.
    if (c && (c->checkState == 0 || c->checkState == 1)) {
        // The state changes before the message goes out, so a parent that queries the cell in its
        // handler sees the new value.
        SetCheckState(r, col, c->checkState == 0 ? 1 : 0);
        UpdateSubItem(row, col);
        const HWND self = GetSafeHwnd();
        SendToParent(xlist::WmCheckboxClicked(), row, col);
        // The parent's handler may have destroyed the list; no member may be used after that.
        if (CWnd::FromHandle(self) != this) return;
        // A state above 0 means the header carries a check box, which has to follow the column's
        // count.
        if (GetHeaderCheckedState(col) > 0) SetHeaderFromCount(col);
        return CListCtrl::OnLButtonDown(flags, p);
    }
    if (c && c->combo) {
        PassPressOn(flags, p);
        OpenCombo(row, col);
        return;  // handed on already
    }
    if (c && c->edit) {
        PassPressOn(flags, p);
        OpenEdit(row, col);
        return;
    }
    CListCtrl::OnLButtonDown(flags, p);
}

void CMultiListCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // the list view handles the key first; then the selected row is selected, focused
    // and scrolled into view again
    CListCtrl::OnKeyDown(vk, repeat, flags);
    // Posted rather than sent, so it is handled after the current key message.
    PostMessage(ReselectMessage());
}

UINT CMultiListCtrl::ReselectMessage() {
    // Registered once, on first use; the same string yields the same message number.
    static const UINT message = RegisterWindowMessage(QStringLiteral("fleetdesk.multilist.reselect"));
    return message;
}

void CMultiListCtrl::OnColumnClick(int col) {
    const int state = GetHeaderCheckedState(col);
    // Header states are 1 for unchecked and 2 for checked; at 0 or below the column has no header
    // box and the click does nothing here.
    if (state <= 0) return;
    const bool wasUnchecked = state == 1;
    SetHeaderCheckedState(col, wasUnchecked ? 2 : 1);
    // Painted at once so the header responds before the loop below, which may go through many
    // rows.
    if (CHeaderCtrl* h = GetHeaderCtrl(); h && h->widget()) h->widget()->repaint();
    const int target = wasUnchecked ? 1 : 0;
    for (int row = 0, n = CListCtrl::GetItemCount(); row < n; ++row) {
        Row* r = RowOf(row);
        // A row holds only the cells it was inserted with, so it may be shorter than the header.
        if (!r || col >= r->columns) continue;
        const Cell* c = r->Find(col);
        // Skips cells without a check box and those already in the target state. The parent gets
        // no message for the cells changed here.
        if (!c || c->checkState == -1 || c->checkState == target) continue;
        SetCheckState(r, col, target);
        UpdateSubItem(row, col);
    }
}

void CMultiListCtrl::SendToParent(UINT message, int row, int col) {
    if (CWnd* parent = GetParent()) parent->SendMessage(message, static_cast<WPARAM>(row), static_cast<LPARAM>(col));
}

// ---- drop-down ----------------------------------------------------------------------------

void CMultiListCtrl::OpenCombo(int row, int col) {
    const Cell* c = CellAt(row, col);
    if (!c || !c->combo || !c->choices || GetColumnWidth(col) < 5) return;
    QRect rect;
    if (!GetSubItemRect(row, col, LVIR_BOUNDS, &rect)) return;
    // The popup needs screen coordinates. With the list's origin at (300,200), a cell at (50,40)
    // sized 80 by 20 first grows up to top 39, moves to (350,239), then loses one pixel on the
    // left, ending 79 wide from 351.
    rect.setTop(rect.top() - 1);
    rect.moveTopLeft(ClientToScreen(rect.topLeft()));
    rect.setLeft(rect.left() + 1);
    // A choice already waiting to be taken is stored; otherwise the older drop-down closes without
    // changing its cell.
    if (combo_) CloseCombo(HasTimer(kTimerComboTake));  // one still waiting for its timer goes first
    combo_ = std::make_unique<CXCombo>(this);
    if (!combo_->CreateEx(0, nullptr, rect, 0, WS_POPUP | WS_VISIBLE | CBS_DROPDOWNLIST)) {
        combo_.reset();
        return;
    }
    comboRow_ = row;
    comboCol_ = col;
    // Empty strings are left out, so indexes count the added entries: for "A", "", "B" the index
    // of "B" is 1, not 2.
    for (const QString& s : *c->choices)
        if (!s.isEmpty()) combo_->AddString(s);
    combo_->SetDropItemCount(c->visibleChoices);
    Cell* cell = RowOf(row)->Make(col);
    int index = 0;
    // The initial choice works once: it is written to the cell and reset to -1, so later openings
    // start from the cell's text.
    if (cell->initialChoice != -1 && cell->initialChoice < combo_->GetCount()) {
        index = cell->initialChoice;
        CListCtrl::SetItemText(row, col, combo_->GetLBText(index));
        cell->initialChoice = -1;
    } else {
        const QString text = CListCtrl::GetItemText(row, col);
        if (text.isEmpty()) {
            index = 0;
            CListCtrl::SetItemText(row, col, combo_->GetLBText(0));
        } else {
            // A text that is not among the choices gives -1, which becomes the first entry; the
            // cell keeps its text until a choice is taken.
            index = std::max(combo_->FindStringExact(-1, text), 0);
        }
    }
    combo_->SetCurSel(index);
    combo_->SetFocus();
}

void CMultiListCtrl::CloseCombo(bool take) {
    if (!combo_) return;
    // Ownership moves to a local first, so a nested call during the teardown finds combo_ null and
    // returns.
    std::unique_ptr<CXCombo> combo = std::move(combo_);
    // its other timer would find the next drop-down; its focus loss reports nothing more
    KillTimer(kTimerComboTake);
    KillTimer(kTimerComboCancel);
    combo->Detach();
    const int row = comboRow_, col = comboCol_;
    // Choice and text must be read before the window is destroyed.
    const int choice = combo->GetCurSel();
    const QString text = choice != -1 ? combo->GetLBText(choice) : QString();
    combo->DestroyWindow();
    combo.reset();
    // The range is checked again because the row may have been deleted while the drop-down was
    // open.
    if (take && choice != -1 && InRange(row, col)) {
        CListCtrl::SetItemText(row, col, text);
        UpdateSubItem(row, col);
        SendToParent(xlist::WmComboSelection(), row, col);
    } else {
        UpdateSubItem(row, col);
    }
}

void CMultiListCtrl::OnTimer(UINT_PTR id) {
    if (id == kTimerComboTake || id == kTimerComboCancel) {
        // Window timers repeat until killed; these are meant to fire once.
        KillTimer(id);
        if (combo_) CloseCombo(id == kTimerComboTake);
        else UpdateSubItem(comboRow_, comboCol_);
        return;
    }
    CListCtrl::OnTimer(id);
}

// ---- in-place edit ------------------------------------------------------------------------

void CMultiListCtrl::OpenEdit(int row, int col) {
    const Cell* c = CellAt(row, col);
    if (!c || !c->edit || GetColumnWidth(col) < 5 || !EnsureVisible(row, TRUE)) return;
    // An editor still open elsewhere is ended first and its text kept, since there is one edit_
    // and one saved position.
    if (edit_) EndEdit(true);
    int offset = 0;
    for (int k = 0; k < col; ++k) offset += GetColumnWidth(k);
    QRect item;
    if (!GetItemRect(row, &item, LVIR_BOUNDS)) return;
    const QRect client = GetClientRect();
    // If the cell's left edge lies outside the client area, the list scrolls sideways by that
    // distance, and the row rectangle is read again because scrolling moved it.
    if (item.left() + offset < 0 || item.left() + offset > client.right()) {
        Scroll(QSize(item.left() + offset, 0));
        GetItemRect(row, &item, LVIR_BOUNDS);
    }
    HDITEM fmt;
    fmt.mask = HDI_FORMAT;
    if (CHeaderCtrl* h = GetHeaderCtrl()) h->GetItem(col, &fmt);
    QRect rect = item;
    rect.setBottom(item.bottom() + 1);
    rect.setLeft(item.left() + offset + 2);
    // Leaves two pixels free on both sides: a cell from 50 to 149 gets an editor from 52 to 147.
    // The client edge limits it further.
    rect.setRight(std::min(rect.left() + GetColumnWidth(col) - 4 - 1, client.right()));
    textBeforeEdit_ = CListCtrl::GetItemText(row, col);
    editRow_ = row;
    editCol_ = col;
    edit_ = std::make_unique<CXEdit>(this, textBeforeEdit_);
    edit_->SetValueRange(c->editMin, c->editMax, c->rangeCheck);
    if (!edit_->Create(this, rect, kEditId, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL)) {
        edit_.reset();
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(edit_->widget())) line->setAlignment(AlignOfFormat(fmt.fmt));
    edit_->SetFocus();
}

// Closes the editor and writes either the typed or the earlier text. The parent is told only when
// keep is true, even if the text is unchanged.
void CMultiListCtrl::EndEdit(bool keep) {
    if (!edit_) return;
    // As with the drop-down, edit_ is emptied first so that a repeated call while the window goes
    // away does nothing.
    std::unique_ptr<CXEdit> edit = std::move(edit_);
    edit->MarkEnded();
    QString text = edit->GetWindowText();
    // Clearing the field counts as no change: the earlier text is put back.
    if (text.isEmpty()) text = textBeforeEdit_;
    edit->DestroyWindow();
    edit.reset();
    const int row = editRow_, col = editCol_;
    if (!InRange(row, col)) return;
    CListCtrl::SetItemText(row, col, keep ? text : textBeforeEdit_);
    UpdateSubItem(row, col);
    if (keep) SendToParent(xlist::WmEditEnd(), row, col);
}

// ---- tips ---------------------------------------------------------------------------------

void CMultiListCtrl::EnableToolTips(BOOL enable) {
    toolTips_ = enable;
    QTreeView* view = ViewOf(this);
    if (!view) return;
    // The pointer check keeps repeated enabling from installing a second filter.
    if (enable && !tipFilter_) {
        auto* filter = new TipFilter(this, view);
        view->viewport()->installEventFilter(filter);
        tipFilter_ = filter;
    } else if (!enable && tipFilter_) {
        // Deleting the filter also removes it from the viewport, and the QPointer turns null, so
        // tips can be enabled again later.
        delete tipFilter_.data();
    }
}

int CMultiListCtrl::OnToolHitTest(QPoint client) const {
    int row = -1, col = -1;
    if (!CellAtPoint(client, &row, &col)) return -1;
    // Row 2, column 3 gives 2004. Adding 1 keeps the first cell's id above 0, which stands for no
    // tip; ids stay distinct for up to 1000 columns.
    return row * 1000 + col + 1;
}

QString CMultiListCtrl::OnToolTipText(int id, QPoint client) const {
    if (id == 0) return {};
    int row = -1, col = -1;
    // The cell is looked up again from the point; the id serves only for the zero check.
    if (!CellAtPoint(client, &row, &col)) return {};
    QString tip = GetItemToolTipText(row, col);
    tip.truncate(79);  // the notification's text buffer holds 80 characters
    return tip;
}
