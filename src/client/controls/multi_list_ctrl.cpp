// The multi-column list: rows, cells, check counts, header states and the operations.
#include "multi_list_ctrl.h"

#include <QtCore/QEvent>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include <functional>
#include <new>

#include "multi_list_ctrl_row.h"
#include "x_combo.h"
#include "x_edit.h"
#include "xlist_messages.h"
#include "foundation/tooltip/system_colours.h"

using namespace portui;

namespace {
// Read in place of a cell that has no record, so that looking at an untouched cell creates
// nothing.
const CMultiListCtrl::Cell kPlainCell;

// Runs `fn` on every left press on the watched widgets (the list's scroll bars).
class PressWatch : public QObject {
public:
    PressWatch(std::function<void()> fn, QObject* parent) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) fn_();
        // The press is only observed; false lets it go on to the scroll bar.
        return false;
    }

private:
    std::function<void()> fn_;
};
}  // namespace

CMultiListCtrl::CMultiListCtrl() {
    ReadColours();
    // registered once per process
    (void)xlist::WmComboSelection(), (void)xlist::WmEditEnd(), (void)xlist::WmCheckboxClicked();
    MapReflect(NM_CUSTOMDRAW, [this](NMHDR* hdr, LRESULT* result) {
        *result = OnCustomDraw(hdr);
        return TRUE;
    });
    MapReflect(LVN_COLUMNCLICK, [this](NMHDR* hdr, LRESULT* result) {
        OnColumnClick(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
        *result = 0;
        return FALSE;  // and on to the parent
    });
    MapMessage(xlist::WmComboComplete(), [this](WPARAM, LPARAM) {
        // Completion and escape of the combo only start a timer here, so the combo is still open
        // when its message returns. The edit's messages below end the edit at once.
        SetTimer(kTimerComboTake, 7);
        return 0;
    });
    MapMessage(xlist::WmComboEscape(), [this](WPARAM, LPARAM) {
        SetTimer(kTimerComboCancel, 10);
        return 0;
    });
    MapMessage(xlist::WmEditKillFocus(), [this](WPARAM, LPARAM) {
        EndEdit(true);
        return 0;
    });
    MapMessage(xlist::WmEditEscape(), [this](WPARAM, LPARAM) {
        EndEdit(false);
        return 0;
    });
    MapMessage(ReselectMessage(), [this](WPARAM, LPARAM) {
        // The selection is read when the message arrives, not when it was posted, so a row chosen
        // in between is the one kept.
        const int row = GetCurSel();
        if (row >= 0) SetCurSel(row, TRUE);
        return 0;
    });
}

// The editors are released first, while the list's window still exists.
CMultiListCtrl::~CMultiListCtrl() {
    combo_.reset();
    edit_.reset();
    if (GetSafeHwnd()) DestroyWindow();
}

void CMultiListCtrl::ReadColours() {
    face_ = GetSysColour(COLOR_BTNFACE);
    highlight_ = GetSysColour(COLOR_HIGHLIGHT);
    highlightText_ = GetSysColour(COLOR_HIGHLIGHTTEXT);
    window_ = GetSysColour(COLOR_WINDOW);
    windowText_ = GetSysColour(COLOR_WINDOWTEXT);
}

void CMultiListCtrl::OnSysColorChange() {
    ReadColours();
    header_.OnSysColorChange();
    Invalidate();
}

// ---- header and lifetime --------------------------------------------------------------

void CMultiListCtrl::SubclassHeader() {
    // Both PreSubclassWindow and OnCreate come here. Once the header is attached a further call
    // does nothing, so the scroll bars are not connected twice; OnDestroy clears the flag.
    if (headerSubclassed_) return;
    if (header_.SubclassDlgItem(0, this)) headerSubclassed_ = 1;
    if (auto* view = dynamic_cast<QTreeView*>(widget())) {
        // a press on the scroll bars (or a scroll by other means, which would leave the
        // edit over another row) ends an open edit as a focus loss would
        auto end = [this] {
            if (edit_) edit_->EndAsFocusLoss();
        };
        // The view is the context of these connections and the parent of the watcher, so both end
        // with it and do not outlive the widget.
        QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, end);
        QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, view, end);
        auto* watch = new PressWatch(end, view);
        view->verticalScrollBar()->installEventFilter(watch);
        view->horizontalScrollBar()->installEventFilter(watch);
    }
}

void CMultiListCtrl::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    SubclassHeader();
}

int CMultiListCtrl::OnCreate() {
    if (CListCtrl::OnCreate() == -1) return -1;
    SubclassHeader();
    return 0;
}

// The timers stop and the editors go before the rows are freed, so neither is left pointing at a
// row without a record. The base class comes last, because FreeAllRows still works on the list's
// items.
void CMultiListCtrl::OnDestroy() {
    KillTimer(kTimerComboCancel);
    KillTimer(kTimerComboTake);
    combo_.reset();
    edit_.reset();
    FreeAllRows();
    headerSubclassed_ = 0;
    CListCtrl::OnDestroy();
}

// The item data is set to 0 before the records are freed; otherwise RowOf would hand out dangling
// pointers for rows that are still in the list. The check counts fall to 0 with the records.
void CMultiListCtrl::FreeAllRows() {
    if (GetSafeHwnd())
        for (int r = 0, n = CListCtrl::GetItemCount(); r < n; ++r) CListCtrl::SetItemData(r, 0);
    rows_.clear();
    std::fill(checked_.begin(), checked_.end(), 0);
}

// ---- rows -------------------------------------------------------------------------

CMultiListCtrl::Row* CMultiListCtrl::RowOf(int row) const {
    if (row < 0 || row >= CListCtrl::GetItemCount()) return nullptr;
    // The list's own item data holds the pointer to the Row record. Code in this class therefore
    // has to use the CListCtrl version for the record, while GetItemData and SetItemData here
    // carry the caller's value in Row::data.
    return reinterpret_cast<Row*>(CListCtrl::GetItemData(row));
}

// A row keeps the column count that InsertItem recorded, and the header's present count applies as
// well. After a row was inserted with 3 columns and a fourth is added, column 3 is still out of
// range for that row.
bool CMultiListCtrl::InRange(int row, int col) const {
    const Row* r = RowOf(row);
    return r && col >= 0 && col < r->columns && col < GetColumns();
}

const CMultiListCtrl::Cell* CMultiListCtrl::CellAt(int row, int col) const {
    if (!InRange(row, col)) return nullptr;
    // Null means the cell is out of range; a cell in range without a record gives the shared plain
    // cell. EditableCell differs in that it makes the record, so use it only for writing.
    const Cell* c = RowOf(row)->Find(col);
    return c ? c : &kPlainCell;
}

size_t CMultiListCtrl::CountCellRecords() const {
    // Counts the records that were made, not rows times columns.
    size_t n = 0;
    for (const auto& r : rows_) n += r->cells.size();
    return n;
}

CMultiListCtrl::Cell* CMultiListCtrl::EditableCell(int row, int col) {
    return InRange(row, col) ? RowOf(row)->Make(col) : nullptr;
}

int CMultiListCtrl::GetColumns() const {
    CHeaderCtrl* h = GetHeaderCtrl();
    return h ? h->GetItemCount() : 0;
}

int CMultiListCtrl::InsertItem(int row, const QString& text) {
    if (row < 0) return -1;
    const int index = CListCtrl::InsertItem(row, text);
    if (index < 0) return index;
    // without its record the row stays, as a row without cells
    std::unique_ptr<Row> rec(new (std::nothrow) Row);
    if (!rec) return -1;
    rec->columns = GetColumns();
    // The record's index in rows_, which lets DeleteItem find it without a search. It has to stay
    // right whenever records move.
    rec->slot = rows_.size();
    CListCtrl::SetItemData(index, reinterpret_cast<UINT_PTR>(rec.get()));
    rows_.push_back(std::move(rec));
    return index;
}

BOOL CMultiListCtrl::DeleteItem(int row) {
    Row* r = RowOf(row);
    if (r) {
        // An editor on this row is closed before the row goes, with the same false that the edit's
        // Escape message passes.
        if (edit_ && editRow_ == row) EndEdit(false);
        if (combo_ && comboRow_ == row) CloseCombo(false);
        for (const auto& [col, cell] : r->cells)
            if (cell.checkState == 1 && col < static_cast<int>(checked_.size())) --checked_[static_cast<size_t>(col)];
    }
    if (!CListCtrl::DeleteItem(row)) return FALSE;
    // an editor open on a later row follows its row up
    if (edit_ && editRow_ > row) {
        // With the edit on row 5 and row 2 deleted, it now belongs to row 4. Only its top edge is
        // moved; left edge and size stay as they were placed.
        --editRow_;
        QRect item;
        if (GetItemRect(editRow_, &item, LVIR_BOUNDS) && edit_->widget()) {
            QRect r = edit_->widget()->geometry();  // where it was placed over its row
            r.moveTop(item.top());
            edit_->MoveWindow(r);
        }
    }
    if (combo_ && comboRow_ > row) --comboRow_;
    if (r) {
        // the last record takes the freed slot
        const size_t slot = r->slot;
        // With 5 records and slot 1 freed, the record from slot 4 moves to slot 1 and must be told
        // its new slot, or its own deletion would drop a wrong record. When the freed slot is the
        // last, the swap changes nothing.
        std::swap(rows_[slot], rows_.back());
        rows_[slot]->slot = slot;
        rows_.pop_back();
    }
    if (r) {
        const int n = CListCtrl::GetItemCount();
        // Losing an unchecked row can leave only checked ones: of 3 rows with 2 checked, deleting
        // the third turns the header state from 1 to 2. An emptied list keeps its header states,
        // as 0 checked of 0 rows would count as all checked.
        for (int c = 0; c < static_cast<int>(checked_.size()); ++c)
            if (n > 0 && GetHeaderCheckedState(c) > 0) SetHeaderFromCount(c);
    }
    return TRUE;
}

BOOL CMultiListCtrl::DeleteAllItems() {
    if (edit_) EndEdit(false);
    if (combo_) CloseCombo(false);
    // The records go while the items still exist, so that their item data can be cleared first.
    FreeAllRows();
    return CListCtrl::DeleteAllItems();
}

BOOL CMultiListCtrl::SetItemText(int row, int col, const QString& text) {
    if (!InRange(row, col)) return FALSE;
    BOOL ok = CListCtrl::SetItemText(row, col, text);
    UpdateSubItem(row, col);
    return ok;
}

UINT_PTR CMultiListCtrl::GetItemData(int row) const {
    const Row* r = RowOf(row);
    return r ? r->data : 0;
}

BOOL CMultiListCtrl::SetItemData(int row, UINT_PTR value) {
    Row* r = RowOf(row);
    // A row inserted while the list had no columns refuses the value.
    if (!r || r->columns < 1) return FALSE;
    r->data = value;
    return TRUE;
}

// ---- check boxes ------------------------------------------------------------------

void CMultiListCtrl::SetCheckState(Row* r, int col, int state) {
    Cell* c = r->Make(col);
    // checked_[col] equals the number of rows in state 1, so an unchanged state must not be
    // counted again. Changes of checkState should go through here; states other than 0 and 1 are
    // stored but not counted.
    if (c->checkState == state) return;
    if (checked_.size() <= static_cast<size_t>(col)) checked_.resize(static_cast<size_t>(col) + 1, 0);
    if (c->checkState == 1) --checked_[static_cast<size_t>(col)];
    if (state == 1) ++checked_[static_cast<size_t>(col)];
    c->checkState = state;
}

void CMultiListCtrl::SetHeaderFromCount(int col) {
    // State 2 means every row is checked, 1 that at least one is not.
    SetHeaderCheckedState(col, CountCheckedItems(col) == CListCtrl::GetItemCount() ? 2 : 1);
}

BOOL CMultiListCtrl::SetCheckbox(int row, int col, int state) {
    if (!InRange(row, col)) return FALSE;
    SetCheckState(RowOf(row), col, state);
    UpdateSubItem(row, col);
    // A header state of 0 or less is left alone, so checking a cell does not give its column a
    // header state.
    if (GetHeaderCheckedState(col) > 0) SetHeaderFromCount(col);
    return TRUE;
}

// Gives -1 outside the list and the plain cell's state where no record was made.
int CMultiListCtrl::GetCheckbox(int row, int col) const {
    const Cell* c = CellAt(row, col);
    return c ? c->checkState : -1;
}

int CMultiListCtrl::CountCheckedItems(int col) const {
    if (col < 0 || col >= GetColumns() || static_cast<size_t>(col) >= checked_.size()) return 0;
    return checked_[static_cast<size_t>(col)];
}

// The state is kept as the header item's image index; -1 means there is no such column.
int CMultiListCtrl::GetHeaderCheckedState(int col) const {
    CHeaderCtrl* h = GetHeaderCtrl();
    if (!h || col < 0 || col >= h->GetItemCount()) return -1;
    HDITEM item;
    item.mask = HDI_IMAGE;
    h->GetItem(col, &item);
    return item.iImage;
}

BOOL CMultiListCtrl::SetHeaderCheckedState(int col, int state) {
    CHeaderCtrl* h = GetHeaderCtrl();
    if (!h || col < 0 || col >= h->GetItemCount()) return FALSE;
    HDITEM item;
    item.mask = HDI_IMAGE;
    item.iImage = state;
    return h->SetItem(col, &item);
}

// ---- cell settings ------------------------------------------------------------------

BOOL CMultiListCtrl::SetEdit(int row, int col) {
    Cell* c = EditableCell(row, col);
    if (!c) return FALSE;
    c->edit = 1;
    UpdateSubItem(row, col);
    return TRUE;
}

// Stores the limits and the range check flag of the cell's edit; nothing is repainted, as the
// shown text does not change.
BOOL CMultiListCtrl::SetItemColors(int row, int col, int minimum, int maximum, int rangeCheck) {
    Cell* c = EditableCell(row, col);
    if (!c) return FALSE;
    c->editMin = minimum;
    c->editMax = maximum;
    c->rangeCheck = rangeCheck;
    return TRUE;
}

BOOL CMultiListCtrl::SetItemToolTipText(int row, int col, const QString& text) {
    Cell* c = EditableCell(row, col);
    if (!c) return FALSE;
    c->toolTip = text;
    return TRUE;
}

QString CMultiListCtrl::GetItemToolTipText(int row, int col) const {
    const Cell* c = CellAt(row, col);
    return c ? c->toolTip : QString();
}

// The caller's list is sorted in place and the cell keeps the pointer to it, so the list has to
// live as long as the cell uses it. Disabling leaves the text and the earlier choices as they are.
BOOL CMultiListCtrl::SetComboBox(int row, int col, BOOL enable, QStringList* choices, int visibleChoices,
                                 int initialChoice, BOOL sort) {
    if (!InRange(row, col) || !choices) return FALSE;
    // An index outside the choices falls back to 0. It applies after sorting: with "b", "a", index
    // 0 and sort set, the cell shows "a".
    if (initialChoice < 0 || initialChoice >= choices->size()) initialChoice = 0;
    Cell* c = EditableCell(row, col);
    c->combo = enable;
    if (enable) {
        if (sort && !choices->isEmpty())
            std::stable_sort(choices->begin(), choices->end(), [](const QString& a, const QString& b) {
                return QString::compare(a, b, Qt::CaseInsensitive) < 0;
            });
        c->visibleChoices = visibleChoices;
        c->choices = choices;
        c->initialChoice = initialChoice;
        CListCtrl::SetItemText(row, col, choices->isEmpty() ? QString() : choices->at(initialChoice));
    }
    UpdateSubItem(row, col);
    return TRUE;
}

QString CMultiListCtrl::GetComboText(int row, int col) const {
    return InRange(row, col) ? CListCtrl::GetItemText(row, col) : QString();
}

// ---- selection and geometry ---------------------------------------------------------

int CMultiListCtrl::SetCurSel(int row, BOOL ensureVisible) {
    BOOL ok = SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (ensureVisible) EnsureVisible(row, FALSE);
    return ok;
}

int CMultiListCtrl::GetCurSel() const { return GetNextItem(-1, LVNI_SELECTED); }

BOOL CMultiListCtrl::GetSubItemRect(int row, int col, int area, QRect* rect) const {
    if (!rect || !InRange(row, col)) return FALSE;
    BOOL ok = CListCtrl::GetSubItemRect(row, col, area, rect);
    if (ok && col == 0) {
        // the list reports the whole row for column 0: end it where the next shown column starts
        for (int c = 1; c < GetColumns(); ++c) {
            // Hidden columns have width 0 and are passed over: with column 1 hidden and column 2
            // starting at x = 120, column 0 ends at 119.
            if (GetColumnWidth(c) == 0) continue;
            QRect next;
            if (CListCtrl::GetSubItemRect(row, c, LVIR_BOUNDS, &next)) rect->setRight(next.left() - 1);
            break;
        }
    }
    return ok;
}

void CMultiListCtrl::UpdateSubItem(int row, int col) {
    if (!InRange(row, col) || !widget()) return;
    QRect r;
    if (!GetSubItemRect(row, col, LVIR_BOUNDS, &r)) return;
    auto* view = dynamic_cast<QTreeView*>(widget());
    if (!view) return;
    // only a cell on screen is repainted (the rectangle comes from the scroll position,
    // without laying the rows out again)
    QRect vp = r.adjusted(-2, -2, 2, 2).translated(-view->viewport()->pos()) & view->viewport()->rect();
    // The cell's rectangle was widened by 2 pixels on each side, moved into viewport coordinates
    // and cut to the viewport, so an empty one means the cell is scrolled out of sight.
    if (!vp.isEmpty()) view->viewport()->update(vp);
}

BOOL CMultiListCtrl::SetColumnWidthPadded(int col, int width) {
    SetColumnWidth(col, width);
    // The width is read back, so that the padding is added to what the list made of the request:
    // 80 with an item spacing of 6 becomes 92.
    const int w = GetColumnWidth(col);
    return SetColumnWidth(col, w + 2 * header_.GetItemSpacing());
}
