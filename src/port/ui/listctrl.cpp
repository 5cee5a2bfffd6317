// The report list's operations.
#include "port/ui/listctrl.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <numeric>

#include "port/ui/listview.h"

namespace portui {

// ---- list ---------------------------------------------------------------------------

namespace {
// The way from the wrapper to the Qt view that holds the rows and the drawing state; the list's
// operations start here, directly or through the macros below. It gives null when there is no
// widget or when the widget is not exactly a ListView: typeid, unlike dynamic_cast, also rejects
// derived classes. Callers answer null with a neutral value such as FALSE, 0 or -1, so a list
// without its view can still be called.
ListView* ViewOf(const CWnd* w) {
    QWidget* widget = w->widget();
    return widget && typeid(*widget) == typeid(ListView) ? static_cast<ListView*>(widget) : nullptr;
}
}  // namespace
// Declares v and first hands the view the window's current style, so that the operation works with
// style bits changed since the last call. Plain getters and setters that do not depend on the
// style call ViewOf directly.
#define VIEW                      \
    ListView* v = ViewOf(this);   \
    if (v) v->SyncStyle(GetStyle())
// Declares v and m in the calling method and returns fail when there is no view. It expands to
// several statements, so it must stand on its own and not as the body of an unbraced if.
#define MODEL_OR(fail) \
    VIEW;              \
    if (!v) return fail; \
    ListModel& m = v->model_

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

QWidget* CListCtrl::CreateWidget(QWidget* parent) { return MakeListWidget(style_, parent); }

QAbstractItemModel* CListCtrl::GetModel() const {
    ListView* v = ViewOf(this);
    return v ? &v->model_ : nullptr;
}

// Handles the list's own WM_NOTIFY messages when they are handed back to it: reflect_ looks for a
// handler in this object. FALSE reports the message as not handled here.
BOOL CListCtrl::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY || !lParam) return FALSE;
    return reflect_.Dispatch(reinterpret_cast<NMHDR*>(lParam), result);
}

// The header's parent is the list, so header notifications arrive here and not at the window that
// owns the list. Those that the base class leaves unhandled are passed on to the list's parent,
// whose answer becomes the result. Notifications of other children are left alone.
BOOL CListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (CWnd::OnNotify(wParam, lParam, result)) return TRUE;
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    CHeaderCtrl* header = GetHeaderCtrl();
    if (!hdr || !header || hdr->hwndFrom != header->m_hWnd) return FALSE;
    CWnd* parent = GetParent();
    if (!parent) return FALSE;
    *result = parent->SendMessage(WM_NOTIFY, wParam, lParam);
    return TRUE;
}

// An override can draw the row itself; this default leaves the drawing to the parent.
void CListCtrl::DrawItem(DRAWITEMSTRUCT* dis) { SendMessageToParent(WM_DRAWITEM, dis->CtlID, reinterpret_cast<LPARAM>(dis)); }

// A negative subItem takes the requested column number and a negative width becomes 100 pixels.
// The model returns the position the column really got, and the width and the return value use
// that one.
int CListCtrl::InsertColumn(int col, const QString& title, int format, int width, int subItem) {
    MODEL_OR(-1);
    if (col < 0) return -1;
    ListColumn c;
    c.title = title;
    c.fmt = format;
    c.subItem = subItem < 0 ? col : subItem;
    col = m.InsertColumn(col, c);
    int w = width >= 0 ? width : 100;
    m.Column(col).width = w;
    v->header()->resizeSection(col, w);
    return col;
}
// Fields whose mask bit is not set are not read; they get the defaults of the overload above, with
// left alignment and an empty title.
int CListCtrl::InsertColumn(int col, const LVCOLUMN* column) {
    if (!column) return -1;
    return InsertColumn(col, (column->mask & LVCF_TEXT) ? column->pszText : QString(),
                        (column->mask & LVCF_FMT) ? column->fmt : LVCFMT_LEFT,
                        (column->mask & LVCF_WIDTH) ? column->cx : -1, (column->mask & LVCF_SUBITEM) ? column->iSubItem : -1);
}
BOOL CListCtrl::GetColumn(int col, LVCOLUMN* column) const {
    MODEL_OR(FALSE);
    if (!column || col < 0 || col >= m.ColumnCount()) return FALSE;
    if (column->mask & LVCF_TEXT) column->pszText = m.Column(col).title;
    if (column->mask & LVCF_FMT) column->fmt = m.Column(col).fmt;
    // The width is taken from the header's section, which is the one that follows the user's
    // dragging.
    if (column->mask & LVCF_WIDTH) column->cx = v->header()->sectionSize(col);
    if (column->mask & LVCF_SUBITEM) column->iSubItem = m.Column(col).subItem;
    return TRUE;
}
BOOL CListCtrl::SetColumn(int col, const LVCOLUMN* column) {
    MODEL_OR(FALSE);
    if (!column || col < 0 || col >= m.ColumnCount()) return FALSE;
    if (column->mask & LVCF_TEXT) m.Column(col).title = column->pszText;
    if (column->mask & LVCF_FMT) m.Column(col).fmt = column->fmt;
    if (column->mask & LVCF_SUBITEM) m.Column(col).subItem = column->iSubItem;
    if (column->mask & LVCF_WIDTH) v->header()->resizeSection(col, std::max(column->cx, 0));
    // The title and format were written straight into the model's column, so both the header and
    // the rows are asked to repaint.
    v->header()->viewport()->update();
    v->viewport()->update();
    return TRUE;
}
BOOL CListCtrl::DeleteColumn(int col) {
    MODEL_OR(FALSE);
    return m.DeleteColumn(col);
}
int CListCtrl::GetColumnCount() const {
    MODEL_OR(0);
    return m.ColumnCount();
}
QString CListCtrl::GetColumnTitle(int col) const {
    MODEL_OR({});
    return col >= 0 && col < m.ColumnCount() ? m.Column(col).title : QString();
}
int CListCtrl::GetColumnWidth(int col) const {
    MODEL_OR(0);
    return col >= 0 && col < m.ColumnCount() ? v->header()->sectionSize(col) : 0;
}
// Takes a width in pixels or one of the two LVSCW_ values, which measure the text first. With a
// widest text of 80 pixels, column 0 of a check box list gets 80 + 12 + 16 = 108; if the title is
// 100 pixels wide, LVSCW_AUTOSIZE_USEHEADER raises that to 116. Other negative widths become 0.
BOOL CListCtrl::SetColumnWidth(int col, int width) {
    MODEL_OR(FALSE);
    if (col < 0 || col >= m.ColumnCount()) return FALSE;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        // widest text of the rows (owner data: the visible page), or of the header
        int w = 0;
        // Asking an owner data list for text may cost a call to the owner per row, so only the
        // rows in view are measured, plus one for a partly visible row at the bottom.
        int first = m.ownerData() ? std::max(GetTopIndex(), 0) : 0;
        int last = m.ownerData() ? std::min(m.Count(), first + GetCountPerPage() + 1) : m.Count();
        for (int r = first; r < last; ++r) w = std::max(w, v->fontMetrics().horizontalAdvance(m.Text(r, col)));
        w += 12;
        if (col == 0 && (v->exStyle & LVS_EX_CHECKBOXES)) w += 16;
        if (width == LVSCW_AUTOSIZE_USEHEADER) w = std::max(w, v->header()->fontMetrics().horizontalAdvance(m.Column(col).title) + 16);
        width = w;
    }
    v->header()->resizeSection(col, std::max(width, 0));
    return TRUE;
}
// Null also when the header widget has no CHeaderCtrl attached to it.
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
    ListView* v = ViewOf(this);
    return v ? dynamic_cast<CHeaderCtrl*>(CWnd::FromWidget(v->header())) : nullptr;
}

// Rows can be inserted only into a list that stores its own rows and has at least one column. The
// row returned is the position the model chose, which can differ from the one asked for.
int CListCtrl::InsertItem(int row, const QString& text) {
    MODEL_OR(-1);
    if (row < 0 || m.ownerData() || m.ColumnCount() == 0) return -1;
    row = m.InsertRow(row, text);
    // State image 1 is the unchecked box, so a new row shows an empty check box.
    if (row >= 0 && (v->exStyle & LVS_EX_CHECKBOXES)) m.SetStateBits(row, INDEXTOSTATEIMAGEMASK(1));
    // The selection mark stays with its row: with the mark on 4, an insertion at 2 moves it to 5.
    if (v->mark >= row) ++v->mark;
    return row;
}
int CListCtrl::InsertItem(int row, const QString& text, int image) {
    int r = InsertItem(row, text);
    // A valid row proves that the view exists, so it is not tested again.
    if (r >= 0) ViewOf(this)->model_.SetImage(r, image);
    return r;
}
int CListCtrl::InsertItem(const LVITEM* item) {
    if (!item) return -1;
    int r = InsertItem(item->iItem, (item->mask & LVIF_TEXT) ? item->pszText : QString());
    if (r < 0) return r;
    ListModel& m = ViewOf(this)->model_;
    if (item->mask & LVIF_PARAM) m.SetData(r, static_cast<UINT_PTR>(item->lParam));
    if (item->mask & LVIF_IMAGE) m.SetImage(r, item->iImage);
    // Only bits in stateMask change. The check box state that InsertItem has just set therefore
    // survives unless the caller's mask includes it.
    if (item->mask & LVIF_STATE) m.SetStateBits(r, (m.State(r) & ~item->stateMask) | (item->state & item->stateMask));
    return r;
}
// The owner hears LVN_DELETEITEM while the row still exists, so it can read the row and release
// what its data points to. Owner data lists have no stored data to pass along.
BOOL CListCtrl::DeleteItem(int row) {
    MODEL_OR(FALSE);
    if (!m.Valid(row)) return FALSE;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_DELETEITEM;
    nm.iItem = row;
    if (!m.ownerData()) nm.lParam = static_cast<LPARAM>(m.Data(row));
    v->Notify(&nm.hdr);
    // The notification runs the owner's code, which may have destroyed the view, so it is looked
    // up again before the row is removed.
    if (!ViewOf(this) || !m.DeleteRow(row)) return FALSE;
    // The mark is lost with its own row and moves up when an earlier row goes: mark 5 becomes 4
    // after row 2 is deleted.
    if (v->mark == row) v->mark = -1;
    else if (v->mark > row) --v->mark;
    return TRUE;
}
BOOL CListCtrl::DeleteAllItems() {
    MODEL_OR(FALSE);
    // An open label editor is cancelled first, since its row is about to vanish.
    if (v->editor) v->EndEdit(true);
    if (m.Count() > 0 && !m.ownerData()) {
        NMLISTVIEW nm;
        nm.hdr.code = LVN_DELETEALLITEMS;
        // A nonzero answer to LVN_DELETEALLITEMS means that the owner does not want a notification
        // per row.
        if (!v->Notify(&nm.hdr)) {
            // the owner wants LVN_DELETEITEM for every row
            for (int r = 0; r < m.Count(); ++r) {
                NMLISTVIEW one;
                one.hdr.code = LVN_DELETEITEM;
                one.iItem = r;
                one.lParam = static_cast<LPARAM>(m.Data(r));
                v->Notify(&one.hdr);
            }
        }
    }
    if (!ViewOf(this)) return FALSE;
    m.Clear();
    v->mark = -1;
    return TRUE;
}
int CListCtrl::GetItemCount() const {
    MODEL_OR(0);
    return m.Count();
}
BOOL CListCtrl::SetItemCount(int count) { return SetItemCountEx(count, 0); }
// Only for owner data lists, where the count is all the list stores about its rows. A mark beyond
// the new end is cleared. Of the flags, only LVSICF_NOINVALIDATEALL has an effect: it skips the
// repaint.
BOOL CListCtrl::SetItemCountEx(int count, DWORD flags) {
    MODEL_OR(FALSE);
    if (!m.ownerData()) return FALSE;
    m.SetCount(count);
    if (v->mark >= count) v->mark = -1;
    if (!(flags & LVSICF_NOINVALIDATEALL)) v->viewport()->update();
    return TRUE;
}
void CListCtrl::SetCallbackMask(UINT mask) {
    VIEW;
    if (v) v->model_.callbackMask = mask;
}
UINT CListCtrl::GetCallbackMask() const {
    ListView* v = ViewOf(this);
    return v ? v->model_.callbackMask : 0;
}
BOOL CListCtrl::SetItemText(int row, int col, const QString& text) {
    MODEL_OR(FALSE);
    return m.SetText(row, col, text);
}
QString CListCtrl::GetItemText(int row, int col) const {
    MODEL_OR({});
    return m.Text(row, col);
}
BOOL CListCtrl::SetItemData(int row, UINT_PTR data) {
    MODEL_OR(FALSE);
    if (!m.Valid(row) || m.ownerData()) return FALSE;
    m.SetData(row, data);
    return TRUE;
}
UINT_PTR CListCtrl::GetItemData(int row) const {
    MODEL_OR(0);
    return m.Data(row);
}
// The caller fills in iItem, mask, iSubItem for the text, and stateMask for the state; only the
// fields named in mask are written.
BOOL CListCtrl::GetItem(LVITEM* item) const {
    MODEL_OR(FALSE);
    if (!item || !m.Valid(item->iItem)) return FALSE;
    if (item->mask & LVIF_TEXT) item->pszText = m.Text(item->iItem, item->iSubItem);
    if (item->mask & LVIF_PARAM) item->lParam = static_cast<LPARAM>(m.Data(item->iItem));
    if (item->mask & LVIF_IMAGE) item->iImage = m.Image(item->iItem);
    if (item->mask & LVIF_STATE) item->state = v->FullState(item->iItem) & item->stateMask;
    return TRUE;
}
BOOL CListCtrl::SetItem(const LVITEM* item) {
    MODEL_OR(FALSE);
    if (!item || !m.Valid(item->iItem)) return FALSE;
    // The text goes first: if the model refuses it, the other fields stay unchanged. iSubItem
    // matters only for the text; data, image and state belong to the whole row.
    if ((item->mask & LVIF_TEXT) && !m.SetText(item->iItem, item->iSubItem, item->pszText)) return FALSE;
    if (item->mask & LVIF_PARAM) m.SetData(item->iItem, static_cast<UINT_PTR>(item->lParam));
    if (item->mask & LVIF_IMAGE) m.SetImage(item->iItem, item->iImage);
    if (item->mask & LVIF_STATE) v->ChangeState(item->iItem, item->state, item->stateMask);
    return TRUE;
}
// Changes only the bits in mask. Row -1 means all rows; any other row must exist.
BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask) {
    MODEL_OR(FALSE);
    if (row == -1) {
        for (int r = 0; r < m.Count(); ++r) v->ChangeState(r, state, mask);
        return TRUE;
    }
    if (!m.Valid(row)) return FALSE;
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        // one focused row
        int old = v->FocusRow();
        if (old >= 0 && old != row) v->ChangeState(old, 0, LVIS_FOCUSED);
    }
    v->ChangeState(row, state, mask);
    return TRUE;
}
UINT CListCtrl::GetItemState(int row, UINT mask) const {
    MODEL_OR(0);
    return m.Valid(row) ? v->FullState(row) & mask : 0;
}
// The check state is kept as a state image index, 1 for unchecked and 2 for checked. As it goes
// through SetItemState, row -1 checks or unchecks all rows.
BOOL CListCtrl::SetCheck(int row, BOOL check) { return SetItemState(row, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK); }
// The index sits above bit 12: 0x2000 >> 12 is 2, less 1 is 1, so checked. With no state image the
// unsigned subtraction wraps to a large number, which is not 1, so the result is FALSE.
BOOL CListCtrl::GetCheck(int row) const { return ((GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1; }

// The search leaves out start itself, so -1 begins at row 0 and passing the last result back walks
// through the matches. A row must have all the requested states; with none requested, the next row
// matches. LVNI_ABOVE searches upwards: from 3 it tries 2, 1 and 0.
int CListCtrl::GetNextItem(int start, UINT flags) const {
    MODEL_OR(-1);
    UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
    int step = (flags & LVNI_ABOVE) ? -1 : 1;
    for (int r = start + step; r >= 0 && r < m.Count(); r += step)
        if ((v->FullState(r) & want) == want) return r;
    return -1;
}
int CListCtrl::GetSelectedCount() const {
    MODEL_OR(0);
    int n = 0;
    for (int r = 0; r < m.Count(); ++r)
        if (m.State(r) & LVIS_SELECTED) ++n;
    return n;
}
std::vector<int> CListCtrl::GetSelectedRows() const {
    std::vector<int> rows;
    ListView* v = ViewOf(this);
    if (!v) return rows;
    return v->model_.RowsWith(LVIS_SELECTED);
}
BOOL CListCtrl::SetSelected(int row, bool selected) { return SetItemState(row, selected ? LVIS_SELECTED : 0, LVIS_SELECTED); }
int CListCtrl::GetSelectionMark() const {
    ListView* v = ViewOf(this);
    return v ? v->mark : -1;
}
// Returns the previous mark; a row that does not exist clears the mark to -1.
int CListCtrl::SetSelectionMark(int row) {
    ListView* v = ViewOf(this);
    if (!v) return -1;
    return std::exchange(v->mark, v->model_.Valid(row) ? row : -1);
}

namespace {
// Sorts rows by a comparison of two keys without moving them while the comparator
// runs (it may read the list), then applies the order at once.
BOOL SortBy(ListView* v, const std::function<int(int, int)>& cmp) {
    if (!v || v->model_.ownerData()) return FALSE;
    ListModel& m = v->model_;
    std::vector<int> order(static_cast<size_t>(m.Count()));
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable, so rows that compare equal keep their present order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cmp(a, b) < 0; });
    // The editor belongs to a row number, which is about to mean another row, so the edit is
    // cancelled.
    if (v->editor) v->EndEdit(true);
    int mark = v->mark;
    m.Permute(order);
    // order[i] is the old number of the row now at i. With order {2, 0, 1} and the mark on old row
    // 0, the mark moves to 1.
    if (mark >= 0)
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == mark) v->mark = static_cast<int>(i);
    v->viewport()->update();
    return TRUE;
}
}  // namespace

// The comparison receives the item data of the two rows, not their numbers, and data as its third
// argument.
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, UINT_PTR data) {
    if (!compare) return FALSE;
    ListView* v = ViewOf(this);
    if (!v) return FALSE;
    ListModel& m = v->model_;
    return SortBy(v, [&](int a, int b) {
        return compare(static_cast<LPARAM>(m.Data(a)), static_cast<LPARAM>(m.Data(b)), static_cast<LPARAM>(data));
    });
}
BOOL CListCtrl::SortItems(const std::function<int(LPARAM, LPARAM)>& compare) {
    ListView* v = ViewOf(this);
    if (!v || !compare) return FALSE;
    ListModel& m = v->model_;
    return SortBy(v, [&](int a, int b) { return compare(static_cast<LPARAM>(m.Data(a)), static_cast<LPARAM>(m.Data(b))); });
}
// Here the comparison receives row numbers. They stay valid during the whole sort because SortBy
// moves the rows only at the end, so the comparison can read texts with them.
BOOL CListCtrl::SortItemsEx(PFNLVCOMPARE compare, UINT_PTR data) {
    if (!compare) return FALSE;
    return SortBy(ViewOf(this), [&](int a, int b) { return compare(a, b, static_cast<LPARAM>(data)); });
}

int CListCtrl::HitTest(QPoint client, UINT* flags) const {
    LVHITTESTINFO info;
    info.pt = client;
    int r = HitTest(&info);
    if (flags) *flags = info.flags;
    return r;
}
int CListCtrl::HitTest(LVHITTESTINFO* info) const {
    if (!info) return -1;
    ListView* v = ViewOf(this);
    if (!v) return -1;
    int col = -1;
    int row = v->HitTestAt(info->pt, &info->flags, &col);
    // outside the first column only a full-row list reports its rows
    if (row >= 0 && col != 0 && !(v->exStyle & LVS_EX_FULLROWSELECT)) {
        info->flags = LVHT_NOWHERE;
        row = -1;
    }
    info->iItem = row;
    // This test does not report columns; SubItemHitTest does.
    info->iSubItem = 0;
    return row;
}
int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const {
    if (!info) return -1;
    ListView* v = ViewOf(this);
    if (!v) return -1;
    int col = -1;
    info->iItem = v->HitTestAt(info->pt, &info->flags, &col);
    // A point outside the columns gives -1, which is reported as column 0.
    info->iSubItem = std::max(col, 0);
    return info->iItem;
}
// RowRect and CellRect count from the viewport's corner; the final shift by the viewport's
// position turns the result into coordinates of the list itself, whose header lies above the
// viewport.
BOOL CListCtrl::GetItemRect(int row, QRect* rect, int area) const {
    MODEL_OR(FALSE);
    if (!rect || !m.Valid(row) || m.ColumnCount() == 0) return FALSE;
    QRect r = v->RowRect(row);
    QRect first = v->CellRect(row, 0);
    switch (area) {
        case LVIR_ICON:
            // The icon starts 2 pixels into the cell, after 16 more for a check box: a cell at 0
            // with check boxes and 16 pixel images gives x 18 and width 16. Without an image list
            // the width is 0.
            r = QRect(first.left() + 2 + ((v->exStyle & LVS_EX_CHECKBOXES) ? 16 : 0), r.top(),
                      v->smallImages ? v->smallImages->GetImageSize().width() : 0, r.height());
            break;
        case LVIR_LABEL: r = first; break;
        case LVIR_SELECTBOUNDS:
            if (!(v->exStyle & LVS_EX_FULLROWSELECT)) r = first;
            [[fallthrough]];
        default: r.setWidth(std::max(v->header()->length(), 0)); break;
    }
    *rect = r.translated(v->viewport()->pos());
    return TRUE;
}
BOOL CListCtrl::GetSubItemRect(int row, int col, int area, QRect* rect) const {
    MODEL_OR(FALSE);
    if (!rect || !m.Valid(row) || col < 0 || col >= m.ColumnCount()) return FALSE;
    // The bounds of column 0 mean the whole row, as in the Windows control. Otherwise area is not
    // looked at and the cell is returned.
    if (col == 0 && area == LVIR_BOUNDS) return GetItemRect(row, rect, LVIR_BOUNDS);
    *rect = v->CellRect(row, col).translated(v->viewport()->pos());
    return TRUE;
}
// The vertical scroll bar counts in rows, so its value is the number of the top row.
int CListCtrl::GetTopIndex() const {
    MODEL_OR(0);
    v->SettleRange();
    return m.Count() ? v->verticalScrollBar()->value() : 0;
}
// Counts whole rows: 95 pixels at a row height of 20 give 4. At least 1 while there is a view,
// even if it is lower than a row.
int CListCtrl::GetCountPerPage() const {
    ListView* v = ViewOf(this);
    return v ? std::max(1, v->viewport()->height() / v->RowHeight()) : 0;
}
// The width is in pixels, but the height is converted to rows, and less than one row still scrolls
// by one. At a row height of 20, 45 scrolls 2 rows, 7 scrolls 1 and -7 scrolls -1. The scroll bars
// keep the values within their range.
BOOL CListCtrl::Scroll(QSize size) {
    ListView* v = ViewOf(this);
    if (!v) return FALSE;
    v->SettleRange();
    v->ForgetReveal();
    v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + size.width());
    int rows = size.height() / v->RowHeight();
    if (rows == 0 && size.height() != 0) rows = size.height() > 0 ? 1 : -1;
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() + rows);
    return TRUE;
}
BOOL CListCtrl::EnsureVisible(int row, BOOL partialOk) {
    MODEL_OR(FALSE);
    if (!m.Valid(row)) return FALSE;
    v->ScrollRowIntoView(row, partialOk != FALSE);
    // The scroll bars come and go a turn later (a change of rows that brings the
    // vertical one can bring the horizontal one, which takes a share of the height):
    // the row is brought into view again then, unless the rows changed meanwhile.
    QTimer::singleShot(0, v, [v, row, partialOk, rows = v->RowsVersion()] {
        if (v->RowsVersion() == rows) v->ScrollRowIntoView(row, partialOk != FALSE);
    });
    return TRUE;
}
BOOL CListCtrl::RedrawItems(int first, int last) {
    ListView* v = ViewOf(this);
    if (!v) return FALSE;
    v->UpdateRows(first, last);
    return TRUE;
}
BOOL CListCtrl::Update(int row) { return RedrawItems(row, row); }
// While redraw is off the view does not paint, which spares repaints during bulk changes; turning
// it on paints the rows once for all of them.
void CListCtrl::SetRedraw(BOOL redraw) {
    ListView* v = ViewOf(this);
    if (!v) return;
    v->setUpdatesEnabled(redraw != FALSE);
    if (redraw) v->viewport()->update();
}
int CListCtrl::GetStringWidth(const QString& text) const {
    ListView* v = ViewOf(this);
    return v ? v->fontMetrics().horizontalAdvance(text) : 0;
}
void CListCtrl::SetItemHeight(int height) {
    ListView* v = ViewOf(this);
    if (!v) return;
    v->itemHeight = std::max(height, 0);
    // The row height decides where rows lie, so a repaint alone is not enough.
    v->doItemsLayout();
}
int CListCtrl::GetItemHeight() const {
    ListView* v = ViewOf(this);
    return v ? v->RowHeight() : 0;
}

// The full mask makes this form replace the whole style.
void CListCtrl::SetExtendedStyle(DWORD exStyle) { SetExtendedStyle(0xFFFFFFFF, exStyle); }
// Only the bits in mask change, and the old style is returned: 0x20 with mask 0x4 and exStyle 0x4
// becomes 0x24.
DWORD CListCtrl::SetExtendedStyle(DWORD mask, DWORD exStyle) {
    MODEL_OR(0);
    DWORD old = v->exStyle;
    v->exStyle = (old & ~mask) | (exStyle & mask);
    // When check boxes are switched on, rows without a state image get the unchecked one; rows
    // that already have one keep it.
    if ((v->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (int r = 0; r < m.Count(); ++r)
            if (!(m.State(r) & LVIS_STATEIMAGEMASK)) m.SetStateBits(r, m.State(r) | INDEXTOSTATEIMAGEMASK(1));
    v->viewport()->update();
    return old;
}
DWORD CListCtrl::GetExtendedStyle() const {
    ListView* v = ViewOf(this);
    return v ? v->exStyle : 0;
}
// Any value other than LVSIL_STATE selects the small images. The list given before is returned and
// not deleted here, and the rows are laid out again.
CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
    ListView* v = ViewOf(this);
    if (!v) return nullptr;
    CImageList*& slot = which == LVSIL_STATE ? v->stateImages : v->smallImages;
    CImageList* old = std::exchange(slot, list);
    v->doItemsLayout();
    return old;
}
CImageList* CListCtrl::GetImageList(int which) const {
    ListView* v = ViewOf(this);
    return v ? (which == LVSIL_STATE ? v->stateImages : v->smallImages) : nullptr;
}
// The value is kept as given for GetBkColor, while the palette needs a real colour: CLR_NONE and
// CLR_DEFAULT paint with the application's base colour.
BOOL CListCtrl::SetBkColor(COLORREF c) {
    ListView* v = ViewOf(this);
    if (!v) return FALSE;
    v->bkColor = c;
    QPalette p = v->palette();
    p.setColor(QPalette::Base, c == CLR_NONE || c == CLR_DEFAULT ? QApplication::palette().color(QPalette::Base) : ToQColor(c));
    v->setPalette(p);
    return TRUE;
}
// CLR_DEFAULT is answered with the colour in use; CLR_NONE comes back unchanged.
COLORREF CListCtrl::GetBkColor() const {
    ListView* v = ViewOf(this);
    return v ? (v->bkColor == CLR_DEFAULT ? FromQColor(v->palette().color(QPalette::Base)) : v->bkColor) : 0;
}
BOOL CListCtrl::SetTextColor(COLORREF c) {
    ListView* v = ViewOf(this);
    if (!v) return FALSE;
    v->textColor = c;
    v->viewport()->update();
    return TRUE;
}
COLORREF CListCtrl::GetTextColor() const {
    ListView* v = ViewOf(this);
    return v ? (v->textColor == CLR_DEFAULT ? FromQColor(v->palette().color(QPalette::Text)) : v->textColor) : 0;
}
BOOL CListCtrl::SetTextBkColor(COLORREF c) {
    ListView* v = ViewOf(this);
    if (!v) return FALSE;
    v->textBkColor = c;
    v->viewport()->update();
    return TRUE;
}
// Unlike the two getters above, this one returns CLR_DEFAULT as it is.
COLORREF CListCtrl::GetTextBkColor() const {
    ListView* v = ViewOf(this);
    return v ? v->textBkColor : CLR_DEFAULT;
}

CEdit* CListCtrl::EditLabel(int row) {
    VIEW;
    return v ? v->BeginEdit(row) : nullptr;
}
// The wrapper is handed out only while an edit is open, and the view keeps ownership, so the
// caller must not delete it.
CEdit* CListCtrl::GetEditControl() const {
    ListView* v = ViewOf(this);
    return v && v->editor ? v->editWrapper.get() : nullptr;
}
void CListCtrl::CancelEditLabel() {
    if (ListView* v = ViewOf(this)) v->EndEdit(true);
}

#undef MODEL_OR
#undef VIEW

}  // namespace portui
