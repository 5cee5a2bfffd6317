// The view of the report list: paints the visible rows itself (custom draw and owner
// draw hooks), keeps the selection in the rows' state bits and turns the operator's
// input into the list's notifications.
#include "port/ui/listview.h"
#include "port/ui/view_paint.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <utility>

namespace portui {
namespace {

// Every row is as high as the list says; the model is never asked for a size.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListView* v) : QStyledItemDelegate(v), view_(v) {}
    // QTreeView lays out rows by this hint while RowRect and RowAt compute positions from
    // RowHeight(); the two must agree, or clicks and painting would land on different rows. The
    // width is 0 because the header sets the column widths.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, view_->RowHeight()}; }

private:
    ListView* view_;
};

// The in-place label editor: Enter keeps, Esc cancels, focus loss keeps.
class LabelEdit : public QLineEdit {
public:
    LabelEdit(ListView* view, QWidget* parent) : QLineEdit(parent), view_(view) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // EndEdit hides this widget and schedules its deletion, so the handler returns straight
        // after it and the key does not reach QLineEdit.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return view_->EndEdit(false);
        if (e->key() == Qt::Key_Escape) return view_->EndEdit(true);
        QLineEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // EndEdit clears view_->editor before it hides the edit, so the focus loss caused by
        // hiding fails this test and the edit does not end twice.
        if (view_->editor == this) view_->EndEdit(false);
    }

private:
    ListView* view_;
};

Qt::Alignment AlignOf(int fmt) {
    int f = fmt & HDF_JUSTIFYMASK;
    return (f == LVCFMT_RIGHT ? Qt::AlignRight : f == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}

UINT KeyFlags(Qt::KeyboardModifiers m) {
    UINT f = 0;
    if (m & Qt::AltModifier) f |= LVKF_ALT;
    if (m & Qt::ControlModifier) f |= LVKF_CONTROL;
    if (m & Qt::ShiftModifier) f |= LVKF_SHIFT;
    return f;
}

}  // namespace

// ---- header -----------------------------------------------------------------------

HeaderView::HeaderView(ListView* list) : QHeaderView(Qt::Horizontal, list), list_(list) {
    setSectionsClickable(true);
    setSectionsMovable(false);
    setStretchLastSection(false);
    // Lets a column be narrowed down to nothing; drawRow skips columns without width.
    setMinimumSectionSize(0);
    setHighlightSections(false);
}

QSize HeaderView::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    if (fixedHeight > 0) s.setHeight(fixedHeight);
    return s;
}

void HeaderView::paintEvent(QPaintEvent* e) {
    CWnd* wnd = CWnd::FromWidget(this);
    if (wnd) {
        // the window's own painting first; the usual painting when it asks for it
        QPainter painter(viewport());
        // The painter and this request live inside the block so that the painter has ended before
        // QHeaderView::paintEvent opens its own on the same viewport; Qt allows one active painter
        // per device.
        DefaultRequest request;
        wnd->WindowProc(WM_PAINT, 0, reinterpret_cast<LPARAM>(&painter));
        if (!request.Asked()) return;
    }
    QHeaderView::paintEvent(e);
}

// An owner-drawn section goes to the attached CHeaderCtrl. When no such control is attached, it
// falls through to PaintItem like a normal one.
void HeaderView::paintSection(QPainter* p, const QRect& rect, int logical) const {
    if (logical < 0 || logical >= list_->model_.ColumnCount()) return;
    const ListColumn& c = list_->model_.Column(logical);
    if (c.fmt & HDF_OWNERDRAW) {
        if (auto* h = dynamic_cast<CHeaderCtrl*>(CWnd::FromWidget(this))) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_HEADER;
            dis.itemID = static_cast<UINT>(logical);
            dis.hwndItem = h->m_hWnd;
            dis.dc = p;
            dis.rcItem = rect;
            dis.itemData = static_cast<UINT_PTR>(c.lParam);
            // Whatever pen, clip or transform the handler sets must not carry over to the next
            // section.
            p->save();
            h->DrawItem(&dis);
            p->restore();
            return;
        }
    }
    PaintItem(p, rect, logical);
}

// Fills the section from both ends and gives the text what is left. For a section at 0, 100 wide,
// with a check box and a sort arrow: the margins leave 6 to 93, the box takes 6 to 18 and the
// content moves to 25, the arrow takes 83 to 92 and the right end moves to 79, so the text is
// elided to 55 pixels.
void HeaderView::PaintItem(QPainter* p, const QRect& rect, int logical) const {
    const ListColumn& c = list_->model_.Column(logical);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logical;
    opt.state |= QStyle::State_Raised;
    if (isEnabled()) opt.state |= QStyle::State_Enabled;
    if (c.fmt & HDF_SORTUP) opt.sortIndicator = QStyleOptionHeader::SortUp;
    else if (c.fmt & HDF_SORTDOWN) opt.sortIndicator = QStyleOptionHeader::SortDown;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
    QRect r = rect.adjusted(6, 0, -6, 0);
    if (c.fmt & HDF_CHECKBOX) {
        QStyleOptionButton box;
        // mousePressEvent tests clicks against the same 13-pixel box, 6 pixels in and centred
        // vertically; a change of size or place here has to be made there too.
        box.rect = QRect(r.left(), r.top() + (r.height() - 13) / 2, 13, 13);
        box.state = QStyle::State_Enabled | ((c.fmt & HDF_CHECKED) ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, this);
        r.setLeft(r.left() + 13 + 6);
    } else if ((c.fmt & HDF_IMAGE) && images && c.image >= 0 && c.image < images->GetImageCount()) {
        // Reached only for an image index within the list; with any other index no room is
        // reserved and the text starts at the margin.
        QSize s = images->GetImageSize();
        images->Draw(*p, c.image, QPoint(r.left(), r.top() + (r.height() - s.height()) / 2));
        r.setLeft(r.left() + s.width() + 6);
    }
    if (opt.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader arrow = opt;
        arrow.rect = QRect(r.right() - 10, r.top(), 10, r.height());
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, p, this);
        r.setRight(r.right() - 14);
    }
    p->setPen(palette().color(QPalette::ButtonText));
    p->drawText(r, static_cast<int>(AlignOf(c.fmt)), fontMetrics().elidedText(c.title, Qt::ElideRight, r.width()));
}

void HeaderView::mousePressEvent(QMouseEvent* e) {
    int logical = logicalIndexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && logical >= 0 && logical < list_->model_.ColumnCount()) {
        ListColumn& c = list_->model_.Column(logical);
        QRect box(sectionViewportPosition(logical) + 6, (height() - 13) / 2, 13, 13);
        if ((c.fmt & HDF_CHECKBOX) && box.contains(e->position().toPoint())) {
            // The mark is flipped before the notification, so item.fmt already tells the new
            // state. The early return keeps the press from QHeaderView, so it starts neither a
            // resize nor a column click.
            c.fmt ^= HDF_CHECKED;
            viewport()->update();
            NMHEADER nm;
            nm.hdr.code = HDN_ITEMSTATEICONCLICK;
            nm.iItem = logical;
            HDITEM item;
            item.mask = HDI_FORMAT;
            item.fmt = c.fmt;
            // Points to a local, so the receiver can use it only during the call.
            nm.pitem = &item;
            // from the header to the list, which hands header notifications on to its parent
            if (CWnd* h = CWnd::FromWidget(this)) SendCtlNotify(h, &nm.hdr);
            return;
        }
    }
    pressed_ = -1;
    if (e->button() == Qt::LeftButton && logical >= 0) {
        // a press at an item's edge starts a resize, not a click
        int x = e->position().toPoint().x(), left = sectionViewportPosition(logical);
        // Four pixels at either end count as the edge. For a section at 100, 80 wide, these are x
        // 100 to 103 and 177 to 179. The left end of the first visible position is excluded, as
        // there is no column before it to resize.
        bool edge = (x - left < 4 && visualIndex(logical) > 0) || left + sectionSize(logical) - x < 4;
        if (!edge) pressed_ = logical;
    }
    QHeaderView::mousePressEvent(e);
}

void HeaderView::mouseReleaseEvent(QMouseEvent* e) {
    // Cleared before anything else runs, so one press can lead to one click at most.
    int pressed = std::exchange(pressed_, -1);
    QHeaderView::mouseReleaseEvent(e);
    // a click is a press and a release on the same item, not a resize
    if (e->button() == Qt::LeftButton && pressed >= 0 && logicalIndexAt(e->position().toPoint()) == pressed)
        list_->ColumnClicked(pressed);
}

// ---- list view ----------------------------------------------------------------------

ListView::ListView(DWORD style, QWidget* parent) : QTreeView(parent) {
    header_ = new HeaderView(this);
    setHeader(header_);
    setModel(&model_);
    // rows added, removed or put in another order: a row number asked for before names
    // another row now (or none)
    const auto rowsChanged = [this] { ++rowsVersion_; };
    connect(&model_, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(&model_, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    setItemDelegate(new RowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    // Qt's selection is switched off because selection and focus are kept as LVIS_ bits in the
    // model; with both at work, the tree would track a second selection that the notifications
    // know nothing of.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With per-item scrolling the vertical bar's value is the number of the top row. SettleRange,
    // ScrollRowIntoView, keyPressEvent and BeginEdit count on that when they read or set it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setAutoScroll(false);
    setFocusPolicy(Qt::StrongFocus);
    // The model's way to the owner: the request is copied into a notification, sent, and moved
    // back with whatever the handler filled in. Without an owner window the item returns as it was
    // asked, so the asker's preset values stand.
    model_.askOwner = [this](LVITEM& item) {
        NMLVDISPINFO nm;
        nm.hdr.code = LVN_GETDISPINFO;
        nm.item = item;
        Notify(&nm.hdr);
        item = std::move(nm.item);
    };
    // Column widths are kept in the model as well, so a width dragged by the operator has to be
    // copied back there.
    connect(header_, &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        if (col >= 0 && col < model_.ColumnCount()) model_.Column(col).width = width;
    });
    headerWrapper_ = std::make_unique<CHeaderCtrl>();
    headerWrapper_->Attach(header_, 0);
    // The style is taken from the argument here, since Style() needs an owner window and answers 0
    // without one.
    model_.SetOwnerData(style & LVS_OWNERDATA);
    header_->setVisible(!(style & LVS_NOCOLUMNHEADER));
}

ListView::~ListView() {
    // An open editor goes first, while the members it reaches through its view pointer still
    // exist.
    if (editor) delete editor.data();
    editWrapper.reset();
    headerWrapper_.reset();
    // The model is a member and is destroyed before the QTreeView base, so the base has to let go
    // of it here.
    setModel(nullptr);
}

// Without an owner window this is 0, which the callers read as no style bits set.
DWORD ListView::Style() const {
    CWnd* o = Owner();
    return o ? o->GetStyle() : 0;
}

void ListView::SyncStyle(DWORD s) {
    model_.SetOwnerData(s & LVS_OWNERDATA);
    bool hide = s & LVS_NOCOLUMNHEADER;
    // Tests isHidden rather than visibility: in a list that is not shown yet the header is not
    // visible either, although nobody has hidden it.
    if (header_->isHidden() != hide) header_->setHidden(hide);
}

// Brings the scroll range up to date with the row count before a caller sets the bar, because
// QScrollBar cuts a value to its current range. With a viewport 100 high and rows of 18, a page is
// 5 whole rows, so 20 rows give a last top row of 15.
void ListView::SettleRange() {
    const int page = std::max(1, viewport()->height() / RowHeight());
    const int last = std::max(0, model_.Count() - page);
    QScrollBar* bar = verticalScrollBar();
    // Only while the vertical bar is there and stays: the viewport keeps its size then.
    // A bar that comes or goes changes the viewport's width, and with it whether the
    // horizontal bar takes a share of its height: the layout works that out. A hidden
    // list is laid out when it shows, with the size it has then (see showEvent).
    const bool shown = bar->isVisibleTo(this) || verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    // A visible list may take the short way only if the bar is already there and still needed; a
    // hidden one may take it unless the bar is switched off.
    const bool settled = isVisible() ? shown && last > 0 : verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    if (!settled || verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        (void)indexAt(QPoint(0, 0));  // runs a pending layout (scroll ranges, rows)
        return;
    }
    // Set directly, without a full layout, which keeps repeated calls on a long list cheap.
    if (bar->minimum() != 0 || bar->maximum() != last) bar->setRange(0, last);
}

// Scrolls as little as possible: a row above the top becomes the top row, a row below the page
// becomes the last whole one.
void ListView::ScrollRowIntoView(int row, bool partialOk) {
    // While the list is hidden its size may still change, so the row is remembered for showEvent
    // together with the current rowsVersion_; a visible list needs no second try.
    revealRow_ = isVisible() ? -1 : row;
    revealPartial_ = partialOk;
    revealRows_ = rowsVersion_;
    SettleRange();
    const int top = verticalScrollBar()->value();
    const int h = RowHeight();
    const int full = std::max(1, viewport()->height() / h);
    // True for the one row that is cut off at the bottom. With top 10, height 100 and rows of 18,
    // rows 10 to 14 are whole and row 15 shows 10 pixels: partialOk leaves it there, otherwise the
    // top becomes 15 - 5 + 1 = 11.
    const bool partial = row == top + full && viewport()->height() % h != 0;
    if (row < top) verticalScrollBar()->setValue(row);
    else if (row >= top + full && !(partialOk && partial)) verticalScrollBar()->setValue(row - full + 1);
}

void ListView::showEvent(QShowEvent* e) {
    QTreeView::showEvent(e);
    // Taken out at once, so a later show does not jump back to the row after the operator has
    // scrolled. The version check drops the request if rows were added, removed or reordered
    // since, as the number may then mean another row.
    const int row = std::exchange(revealRow_, -1);
    if (row >= 0 && revealRows_ == rowsVersion_ && model_.Valid(row)) {
        ScrollRowIntoView(row, revealPartial_);
        // the bars settle a turn later (see CListCtrl::EnsureVisible)
        QTimer::singleShot(0, this, [this, row, partial = revealPartial_, rows = rowsVersion_] {
            if (rowsVersion_ == rows && model_.Valid(row)) ScrollRowIntoView(row, partial);
        });
    }
}

// A height set on the list wins outright. Otherwise it is the font height plus 4 or the image
// height plus 2, whichever is larger, and at least 18: a font of 15 with images of 16 gives
// max(19, 18) = 19.
int ListView::RowHeight() const {
    if (itemHeight > 0) return itemHeight;
    int h = fontMetrics().height() + 4;
    if (smallImages) h = std::max(h, smallImages->GetImageSize().height() + 2);
    return std::max(h, 18);
}

// In viewport coordinates, computed without checking that the row exists. With rows of 18 and an
// offset of 36, row 3 starts at 54 - 36 = 18; rows scrolled out above get a negative top. The
// width covers the viewport even when the columns are narrower, so drawRow cuts it back to the
// columns.
QRect ListView::RowRect(int row) const {
    int h = RowHeight();
    int width = std::max(header_->length(), viewport()->width() + horizontalOffset());
    return QRect(-horizontalOffset(), row * h - verticalOffset(), width, h);
}

QRect ListView::CellRect(int row, int col) const {
    QRect r = RowRect(row);
    // The header's viewport position already includes the horizontal scrolling, so no offset is
    // subtracted here.
    return QRect(header_->sectionViewportPosition(col), r.top(), header_->sectionSize(col), r.height());
}

// The inverse of RowRect: with rows of 18 and an offset of 36, y 40 gives 76 / 18 = row 4. Returns
// -1 above the viewport and below the last row.
int ListView::RowAt(int y) const {
    if (y < 0) return -1;
    int row = (y + verticalOffset()) / RowHeight();
    return row < model_.Count() ? row : -1;
}

// Takes client coordinates, in which the header lies above the rows, and returns -1 unless a row
// and a column are hit. LVHT_ABOVE and LVHT_ONITEMSTATEICON share the value 0x8, so a caller must
// check the row before it reads the flags, as mousePressEvent does.
int ListView::HitTestAt(QPoint client, UINT* flags, int* col) const {
    QPoint vp = ClientToViewport(client);
    if (col) *col = -1;
    auto set = [flags](UINT f) {
        if (flags) *flags = f;
    };
    if (vp.y() < 0) return set(LVHT_ABOVE), -1;
    if (vp.y() >= viewport()->height()) return set(LVHT_BELOW), -1;
    int row = RowAt(vp.y());
    if (row < 0) return set(LVHT_NOWHERE), -1;
    int c = header_->logicalIndexAt(vp.x());
    if (c < 0) return set(vp.x() < 0 ? LVHT_TOLEFT : LVHT_NOWHERE), -1;
    if (col) *col = c;
    // State icon and item image exist in column 0 alone; elsewhere the whole cell counts as label.
    if (c != 0) return set(LVHT_ONITEMLABEL), row;
    int x = vp.x() - header_->sectionViewportPosition(0);
    // These steps follow the layout of DrawCell. With check boxes and images 16 wide, x up to 17
    // is the state icon, 18 to 33 the image and the rest the label.
    int left = 2;
    if ((exStyle & LVS_EX_CHECKBOXES) || stateImages) {
        int w = stateImages ? stateImages->GetImageSize().width() : 16;
        if (x < left + w) return set(LVHT_ONITEMSTATEICON), row;
        left += w;
    }
    if (smallImages) {
        if (x < left + smallImages->GetImageSize().width()) return set(LVHT_ONITEMICON), row;
    }
    return set(LVHT_ONITEMLABEL), row;
}

// The row's state with the bits of callbackMask answered by the owner. With a mask of 0xF000, a
// stored 0x2 and an answer of 0x2000 the result is 0x2002. Each call may send a notification, so
// it costs more than model_.State.
UINT ListView::FullState(int row) const {
    UINT s = model_.State(row);
    if (model_.callbackMask && model_.Valid(row) && model_.askOwner) {
        LVITEM it;
        it.mask = LVIF_STATE;
        it.iItem = row;
        it.stateMask = model_.callbackMask;
        // Preset with the stored bits, so an owner that does not answer leaves them as they are.
        it.state = s & model_.callbackMask;
        model_.askOwner(it);
        s = (s & ~model_.callbackMask) | (it.state & model_.callbackMask);
    }
    return s;
}

void ListView::ColumnClicked(int col) {
    if (Style() & LVS_NOSORTHEADER) return;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iSubItem = col;
    Notify(&nm.hdr);
}

LRESULT ListView::Notify(NMHDR* hdr) {
    CWnd* o = Owner();
    // The 0 without an owner reads as "not refused", so state changes still go through.
    return o ? SendCtlNotify(o, hdr) : 0;
}

// Program and operator changes of a row's state meet here. Bits outside the mask keep their value:
// old 0x3 with state 0 and mask 0x2 gives 0x1. A change that would alter nothing sends no
// notification and returns false, just as a refused one does.
bool ListView::ChangeState(int row, UINT state, UINT mask) {
    if (!model_.Valid(row)) return false;
    UINT old = FullState(row);
    UINT next = (old & ~mask) | (state & mask);
    if (next == old) return false;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGING;
    nm.iItem = row;
    nm.uChanged = LVIF_STATE;
    nm.uOldState = old;
    nm.uNewState = next;
    nm.lParam = model_.ownerData() ? 0 : static_cast<LPARAM>(model_.Data(row));
    if (Notify(&nm.hdr)) return false;
    // The handler of LVN_ITEMCHANGING may have deleted rows, so the number is checked again before
    // it is used to write.
    if (!model_.Valid(row)) return false;
    // Built from the stored state, not from next: next may contain bits the owner answered, and
    // those must not be written into the model as if they were its own.
    model_.SetStateBits(row, (model_.State(row) & ~mask) | (state & mask));
    nm.hdr.code = LVN_ITEMCHANGED;
    Notify(&nm.hdr);
    UpdateRows(row, row);
    return true;
}

// Clears the other rows first and selects afterwards, so a single-selection list does not pass
// through a moment with two selected rows. A row of -1 just clears. The count is read anew on each
// turn because a handler may remove rows.
void ListView::SelectOnly(int row) {
    for (int r = 0; r < model_.Count(); ++r)
        if (r != row && (model_.State(r) & LVIS_SELECTED)) ChangeState(r, 0, LVIS_SELECTED);
    if (row >= 0) ChangeState(row, LVIS_SELECTED, LVIS_SELECTED);
}

// The ends may come in either order: from 5 to 2 selects rows 2 to 5 and clears the rest. Without
// an anchor (-1) the range is the target row alone. Rows already as wanted are passed over and
// send nothing.
void ListView::SelectRange(int from, int to) {
    if (from < 0) from = to;
    int lo = std::min(from, to), hi = std::max(from, to);
    for (int r = 0; r < model_.Count(); ++r) {
        bool want = r >= lo && r <= hi;
        if (want != bool(model_.State(r) & LVIS_SELECTED)) ChangeState(r, want ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
}

// Focus has no variable of its own; it is the first row with the bit, found by a scan.
int ListView::FocusRow() const { return model_.FirstWith(LVIS_FOCUSED); }

void ListView::SetFocusRow(int row) {
    int old = FocusRow();
    if (old == row) return;
    // The old row gives up the bit before the new one gets it, because FocusRow takes the first
    // row that has it.
    if (old >= 0) ChangeState(old, 0, LVIS_FOCUSED);
    if (row >= 0) ChangeState(row, LVIS_FOCUSED, LVIS_FOCUSED);
}

LRESULT ListView::NotifyItem(int code, int row, int col, QPoint client, Qt::KeyboardModifiers mods) {
    NMITEMACTIVATE nm;
    nm.hdr.code = code;
    nm.iItem = row;
    // A hit outside the columns comes as -1 and is reported as sub-item 0; iItem stays -1 to tell
    // the parent that no row was hit.
    nm.iSubItem = std::max(col, 0);
    nm.ptAction = client;
    nm.uKeyFlags = KeyFlags(mods);
    if (model_.Valid(row)) {
        // Old and new state are equal because the click itself changes nothing at this point; the
        // selection was dealt with on the press.
        nm.uNewState = nm.uOldState = FullState(row);
        if (!model_.ownerData()) nm.lParam = static_cast<LPARAM>(model_.Data(row));
    }
    return Notify(&nm.hdr);
}

void ListView::ContextMenu(QPoint client) {
    CWnd* o = Owner();
    if (!o) return;
    QPoint g = mapToGlobal(client);
    bool passOn = false;
    {
        DefaultRequest request;
        o->WindowProc(WM_CONTEXTMENU, o->m_hWnd, MAKELPARAM(g.x(), g.y()));
        // Copied out of the block, so the request object is gone before the parent's handler runs.
        passOn = request.Asked();
    }
    // a control that does not take it hands it on to its parent, as the platform does
    if (passOn && Owner() == o)
        if (CWnd* p = o->GetParent()) p->SendMessage(WM_CONTEXTMENU, o->m_hWnd, MAKELPARAM(g.x(), g.y()));
}

// Cuts the range to the rows on screen, so a change over a huge list costs one small rectangle.
// With top row 50, height 100 and rows of 18, the bottom is 50 + 5 + 1 = 56, and a change of rows
// 0 to 99999 repaints 50 to 56. The extra row covers one cut off at the bottom.
void ListView::UpdateRows(int first, int last) {
    if (!updatesEnabled()) return;
    int top = RowAt(0);
    if (top < 0) top = 0;
    int bottom = top + viewport()->height() / RowHeight() + 1;
    if (last < top || first > bottom) return;
    QRect r = RowRect(std::max(first, top)).united(RowRect(std::min(last, bottom)));
    viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
}

// ---- painting -----------------------------------------------------------------------

void ListView::paintEvent(QPaintEvent* e) {
    // The full list structure is used although only its nmcd part is passed on: nmcd is its first
    // member, so a handler can cast the notification to NMLVCUSTOMDRAW at this stage too.
    NMLVCUSTOMDRAW cd;
    PaintWithCustomDraw(
        viewport(), rect(), cd.nmcd, cdItems_, [this](NMHDR* hdr) { return Notify(hdr); },
        [this, e] { QTreeView::paintEvent(e); });
}

// Paints one row in fixed order: item pre-paint, then either DrawItem or the cells with their grid
// lines, then item post-paint if it was asked for. The style option is ignored, as geometry and
// state come from the list itself.
void ListView::drawRow(QPainter* p, const QStyleOptionViewItem&, const QModelIndex& index) const {
    // drawRow is const in Qt, but a notification goes out through the non-const Notify.
    auto* self = const_cast<ListView*>(this);
    const int row = index.row();
    const QPoint vp = viewport()->pos();
    const DWORD style = Style();
    const UINT state = FullState(row);
    // The label editor counts as the list's own focus, so the selection does not fade while a
    // label is being edited.
    const bool focused = hasFocus() || (editor && editor->hasFocus());
    const bool showSel = focused || (style & LVS_SHOWSELALWAYS);
    const QRect rowRect = RowRect(row).intersected(QRect(-horizontalOffset(), RowRect(row).top(), header_->length(), RowHeight()));
    COLORREF text = textColor, bk = textBkColor;
    bool subitems = false, post = false;
    UINT cdis = 0;
    if (state & LVIS_SELECTED) cdis |= CDIS_SELECTED;
    if ((state & LVIS_FOCUSED) && focused) cdis |= CDIS_FOCUS;
    NMLVCUSTOMDRAW cd;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dc = p;
    cd.nmcd.dwItemSpec = static_cast<UINT_PTR>(row);
    cd.nmcd.uItemState = cdis;
    cd.nmcd.lItemlParam = model_.ownerData() ? 0 : static_cast<LPARAM>(model_.Data(row));
    // Handlers work in client coordinates, the painter in viewport ones. Under a header 24 high, a
    // row at viewport y 18 is reported at 42, and the shift of -24 puts what is drawn at 42 back
    // on 18.
    auto notify = [&](DWORD stage, int col, const QRect& r) {
        cd.nmcd.dwDrawStage = stage;
        cd.nmcd.rc = r.translated(vp);
        cd.iSubItem = col;
        // Set again for each stage, so a sub-item starts from the row's colours and not from those
        // a handler chose for the cell before it.
        cd.clrText = text;
        cd.clrTextBk = bk;
        p->save();
        p->translate(-vp);
        LRESULT res = self->Notify(&cd.nmcd.hdr);
        p->restore();
        return res;
    };
    if (cdItems_) {
        LRESULT res = notify(CDDS_ITEMPREPAINT, 0, rowRect);
        post = res & CDRF_NOTIFYPOSTPAINT;
        if (res & CDRF_SKIPDEFAULT) {
            // A handler that paints the row itself still gets the post-paint stage it asked for.
            if (post) notify(CDDS_ITEMPOSTPAINT, 0, rowRect);
            return;
        }
        subitems = res & CDRF_NOTIFYSUBITEMDRAW;
        // Colours set at the item stage become the defaults for the row's cells.
        text = cd.clrText;
        bk = cd.clrTextBk;
    }
    if (style & LVS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_LISTVIEW;
        dis.itemID = static_cast<UINT>(row);
        dis.itemState = ((state & LVIS_SELECTED) ? ODS_SELECTED : 0) | (cdis & CDIS_FOCUS ? ODS_FOCUS : 0);
        dis.dc = p;
        dis.rcItem = rowRect.translated(vp);
        if (auto* list = dynamic_cast<CListCtrl*>(Owner())) {
            dis.CtlID = list->GetDlgCtrlID();
            dis.hwndItem = list->m_hWnd;
            dis.itemData = model_.ownerData() ? 0 : model_.Data(row);
            p->save();
            p->translate(-vp);
            list->DrawItem(&dis);
            p->restore();
        }
    } else {
        // Goes by visual position and translates to the column index, because the header may show
        // columns in another order than the model holds them.
        for (int v = 0; v < header_->count(); ++v) {
            int col = header_->logicalIndex(v);
            if (col < 0 || header_->isSectionHidden(col) || header_->sectionSize(col) <= 0) continue;
            QRect cell = CellRect(row, col);
            // Cells scrolled out sideways are skipped before their sub-item notification and
            // before their text is asked of the owner.
            if (cell.right() < 0 || cell.left() > viewport()->width()) continue;
            COLORREF cellText = text, cellBk = bk;
            if (subitems) {
                LRESULT res = notify(CDDS_ITEMPREPAINT | CDDS_SUBITEM, col, cell);
                if (res & CDRF_SKIPDEFAULT) continue;
                cellText = cd.clrText;
                cellBk = cd.clrTextBk;
            }
            // Without LVS_EX_FULLROWSELECT the highlight covers column 0 alone; a list without
            // focus shows it only with LVS_SHOWSELALWAYS.
            bool highlight = (state & LVIS_SELECTED) && showSel && ((exStyle & LVS_EX_FULLROWSELECT) || col == 0);
            if (!highlight && cellBk != CLR_DEFAULT && cellBk != CLR_NONE) p->fillRect(cell, ToQColor(cellBk));
            DrawCell(p, row, col, cell, state, cellText, highlight);
        }
        if (exStyle & LVS_EX_GRIDLINES) {
            p->setPen(palette().color(QPalette::Midlight));
            for (int v = 0; v < header_->count(); ++v) {
                QRect cell = CellRect(row, header_->logicalIndex(v));
                p->drawLine(cell.topRight(), cell.bottomRight());
            }
            p->drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
        }
    }
    if (post) notify(CDDS_ITEMPOSTPAINT, 0, rowRect);
}

// Lays out column 0 from the left: state image or check box, small image, text. In a cell at 0
// with a check box and images 16 wide, the content starts at 2, moves to 18 after the box and 36
// after the image, and the text begins at 38. HitTestAt and the editor's place in BeginEdit depend
// on these widths.
void ListView::DrawCell(QPainter* p, int row, int col, const QRect& cell, UINT state, COLORREF text,
                        bool highlight) const {
    const bool active = hasFocus();
    QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    if (highlight) p->fillRect(cell, palette().color(group, QPalette::Highlight));
    QRect r = cell.adjusted(2, 0, -2, 0);
    if (col == 0) {
        // The state image number sits in bits 12 to 15: 0x2000 gives 2, which the check box shows
        // as checked; other numbers show as unchecked.
        int index = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
        if (stateImages) {
            QSize s = stateImages->GetImageSize();
            if (index > 0 && index < stateImages->GetImageCount())
                stateImages->Draw(*p, index, QPoint(r.left(), r.top() + (r.height() - s.height()) / 2));
            // The room is taken even when no image was drawn, so texts line up from row to row.
            r.setLeft(r.left() + s.width());
        } else if (exStyle & LVS_EX_CHECKBOXES) {
            QStyleOptionButton box;
            box.rect = QRect(r.left() + 1, r.top() + (r.height() - 13) / 2, 13, 13);
            box.state = QStyle::State_Enabled | (index == 2 ? QStyle::State_On : QStyle::State_Off);
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, this);
            r.setLeft(r.left() + 16);
        }
        if (smallImages) {
            int image = model_.Image(row);
            QSize s = smallImages->GetImageSize();
            if (image >= 0 && image < smallImages->GetImageCount())
                smallImages->Draw(*p, image, QPoint(r.left(), r.top() + (r.height() - s.height()) / 2));
            r.setLeft(r.left() + s.width() + 2);
        }
    }
    QString s = model_.Text(row, col);
    if (s.isEmpty() || r.width() <= 0) return;
    // The highlight colour goes before any colour set by the list or a custom draw handler;
    // CLR_DEFAULT and CLR_NONE mean the palette's text colour.
    QColor colour = highlight ? palette().color(group, QPalette::HighlightedText)
                    : (text != CLR_DEFAULT && text != CLR_NONE) ? ToQColor(text)
                                                                : palette().color(QPalette::Text);
    p->setPen(colour);
    r.adjust(2, 0, -2, 0);
    p->drawText(r, static_cast<int>(AlignOf(model_.Column(col).fmt)), fontMetrics().elidedText(s, Qt::ElideRight, r.width()));
}

// Repaints just the changed rows that are on screen. SetText and RowsChanged in the model arrive
// here through their signal.
void ListView::dataChanged(const QModelIndex& tl, const QModelIndex& br, const QList<int>&) {
    if (tl.isValid() && br.isValid()) UpdateRows(tl.row(), br.row());
    else viewport()->update();
}

// ---- input --------------------------------------------------------------------------

void ListView::mousePressEvent(QMouseEvent* e) {
    QPoint client = ViewportToClient(e->position().toPoint());
    UINT flags = 0;
    int col = -1;
    int row = HitTestAt(client, &flags, &col);
    if (editor) EndEdit(false);
    setFocus(Qt::MouseFocusReason);
    // These five values describe the press for the move and release handlers, which decide by them
    // between a drag, a click and the end of a double click.
    pressRow_ = row;
    pressPos_ = e->position().toPoint();
    pressButton_ = e->button();
    dragSent_ = false;
    afterDouble_ = false;
    const bool single = Style() & LVS_SINGLESEL;
    const auto mods = e->modifiers();
    if (e->button() == Qt::LeftButton) {
        if (row >= 0 && (flags & LVHT_ONITEMSTATEICON) && (exStyle & LVS_EX_CHECKBOXES)) {
            int index = static_cast<int>((FullState(row) & LVIS_STATEIMAGEMASK) >> 12);
            // State image 2 is checked and 1 unchecked, so 2 becomes 1 and anything else,
            // including 0 for a row never set, becomes 2. The return leaves selection and focus
            // alone.
            ChangeState(row, INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
            return;
        }
        if (row < 0) {
            // A click beside the rows clears the selection, except with Ctrl held, so that a
            // missed Ctrl+click does not lose a multiple selection.
            if (!(mods & Qt::ControlModifier)) SelectOnly(-1);
            return;
        }
        if (!single && (mods & Qt::ShiftModifier) && mark >= 0) {
            // The mark stays where it is, so a further Shift+click spans again from the same
            // anchor; the two branches below move it to the clicked row.
            SelectRange(mark, row);
        } else if (!single && (mods & Qt::ControlModifier)) {
            ChangeState(row, FullState(row) ^ LVIS_SELECTED, LVIS_SELECTED);
            mark = row;
        } else {
            SelectOnly(row);
            mark = row;
        }
        SetFocusRow(row);
    } else if (e->button() == Qt::RightButton) {
        if (row < 0) SelectOnly(-1);
        else if (!(FullState(row) & LVIS_SELECTED)) {
            // Only for a row that is not yet selected: a right click inside a multiple selection
            // keeps it, so a menu can act on all of its rows.
            SelectOnly(row);
            mark = row;
            SetFocusRow(row);
        }
    }
}

void ListView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton) || pressRow_ < 0 || dragSent_) return;
    // Small movements of the hand during a click stay below Qt's drag distance and do not start a
    // drag.
    if ((e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    dragSent_ = true;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_BEGINDRAG;
    nm.iItem = pressRow_;
    // The point of the press, not the current one, because by now the pointer may be over another
    // row.
    nm.ptAction = ViewportToClient(pressPos_);
    if (model_.Valid(pressRow_) && !model_.ownerData()) nm.lParam = static_cast<LPARAM>(model_.Data(pressRow_));
    Notify(&nm.hdr);
}

void ListView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != pressButton_) return;
    pressButton_ = Qt::NoButton;
    // The exchange comes first so that the flag is cleared in either case. The release after a
    // double click or a drag sends no click.
    if (std::exchange(afterDouble_, false) || dragSent_) return;
    QPoint client = ViewportToClient(e->position().toPoint());
    int col = -1;
    int row = HitTestAt(client, nullptr, &col);
    if (e->button() == Qt::LeftButton) {
        NotifyItem(NM_CLICK, row, col, client, e->modifiers());
    } else if (e->button() == Qt::RightButton) {
        // The handler may destroy the list, for instance by closing its window, so the pointer is
        // tested before the menu step. A nonzero answer suppresses the context menu.
        QPointer<ListView> alive(this);
        if (NotifyItem(NM_RCLICK, row, col, client, e->modifiers()) == 0 && alive) ContextMenu(client);
    }
}

void ListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QPoint client = ViewportToClient(e->position().toPoint());
    int col = -1;
    int row = HitTestAt(client, nullptr, &col);
    // Qt sends the double click in place of the second press, so the button is noted here for the
    // release to match. One double click thus gives NM_CLICK, NM_DBLCLK and then a silent release.
    pressButton_ = e->button();
    afterDouble_ = true;
    if (e->button() == Qt::LeftButton) {
        if (row >= 0 && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
            SelectOnly(row);
            mark = row;
            SetFocusRow(row);
        }
        NotifyItem(NM_DBLCLK, row, col, client, e->modifiers());
    } else if (e->button() == Qt::RightButton) {
        NotifyItem(NM_RDBLCLK, row, col, client, e->modifiers());
    }
}

void ListView::keyPressEvent(QKeyEvent* e) {
    UINT vk = VkFromQtKey(e->key());
    if (vk) {
        NMLVKEYDOWN nm;
        nm.hdr.code = LVN_KEYDOWN;
        nm.wVKey = vk;
        QPointer<ListView> alive(this);
        // The answer is not used: the list goes on to handle the key itself.
        Notify(&nm.hdr);
        if (!alive) return;
    }
    // Row count and focus are read after the notification, since its handler may have changed
    // both.
    const int n = model_.Count();
    const int focus = FocusRow();
    const int page = std::max(1, viewport()->height() / RowHeight());
    const bool single = Style() & LVS_SINGLESEL;
    const auto mods = e->modifiers();
    int target = -1;
    switch (e->key()) {
        case Qt::Key_Up: target = focus < 0 ? 0 : std::max(focus - 1, 0); break;
        case Qt::Key_Down: target = focus < 0 ? 0 : std::min(focus + 1, n - 1); break;
        // A page step keeps one row in common: with a page of 5 and focus on row 10, Page Up goes
        // to 6 and Page Down to 14.
        case Qt::Key_PageUp: target = std::max(focus - page + 1, 0); break;
        case Qt::Key_PageDown: target = std::min(std::max(focus, 0) + page - 1, n - 1); break;
        case Qt::Key_Home: target = 0; break;
        case Qt::Key_End: target = n - 1; break;
        case Qt::Key_Space:
            if (focus < 0) return;
            if (mods & Qt::ControlModifier) ChangeState(focus, FullState(focus) ^ LVIS_SELECTED, LVIS_SELECTED);
            else if (exStyle & LVS_EX_CHECKBOXES) {
                int index = static_cast<int>((FullState(focus) & LVIS_STATEIMAGEMASK) >> 12);
                ChangeState(focus, INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            NMHDR hdr;
            hdr.code = NM_RETURN;
            Notify(&hdr);
            return;
        }
        case Qt::Key_A:
            // Without Ctrl, or in a single-selection list, the key falls through to the default
            // and is left to the parent.
            if ((mods & Qt::ControlModifier) && !single) {
                for (int r = 0; r < n; ++r) ChangeState(r, LVIS_SELECTED, LVIS_SELECTED);
                return;
            }
            [[fallthrough]];
        default: e->ignore(); return;
    }
    // Also covers the empty list, where Home yields 0 and End yields -1.
    if (target < 0 || target >= n) return;
    SettleRange();
    // Shift extends from the mark; a plain key moves selection and mark along; Ctrl alone moves
    // the focus and leaves the selection as it is.
    if (!single && (mods & Qt::ShiftModifier)) SelectRange(mark, target);
    else if (!(mods & Qt::ControlModifier)) {
        SelectOnly(target);
        mark = target;
    }
    SetFocusRow(target);
    ForgetReveal();
    int top = verticalScrollBar()->value();
    // The target becomes the top row when it lies above the page and the last whole row when it
    // lies below: with a page of 5, target 12 gives top 8.
    if (target < top) verticalScrollBar()->setValue(target);
    else if (target >= top + page) verticalScrollBar()->setValue(target - page + 1);
}

void ListView::focusInEvent(QFocusEvent* e) {
    QTreeView::focusInEvent(e);
    // The colour of selected rows depends on the focus, and so does whether they are highlighted
    // at all, so the visible rows are painted anew.
    viewport()->update();
}
void ListView::focusOutEvent(QFocusEvent* e) {
    QTreeView::focusOutEvent(e);
    viewport()->update();
}

// ---- label editing ------------------------------------------------------------------

CEdit* ListView::BeginEdit(int row) {
    if (!model_.Valid(row) || model_.ColumnCount() == 0) return nullptr;
    // Just one label is edited at a time; a running edit ends as if confirmed.
    if (editor) EndEdit(false);
    NMLVDISPINFO nm;
    nm.hdr.code = LVN_BEGINLABELEDIT;
    nm.item.mask = LVIF_TEXT;
    nm.item.iItem = row;
    nm.item.pszText = model_.Text(row, 0);
    if (!model_.ownerData()) nm.item.lParam = static_cast<LPARAM>(model_.Data(row));
    QPointer<ListView> alive(this);
    // The order of the tests matters: after the notification the view may be gone, so alive has to
    // be checked before model_ is touched. The handler may also have removed the row.
    if (Notify(&nm.hdr) || !alive || !model_.Valid(row)) return nullptr;
    SettleRange();
    int top = verticalScrollBar()->value();
    int page = std::max(1, viewport()->height() / RowHeight());
    ForgetReveal();
    // The row has to be scrolled into the page before the edit is placed, because CellRect depends
    // on the scroll position.
    if (row < top || row >= top + page) verticalScrollBar()->setValue(row < top ? row : row - page + 1);
    auto* e = new LabelEdit(this, viewport());
    editor = e;
    editRow = row;
    e->setText(model_.Text(row, 0));
    // With check boxes the edit starts at 18, behind the margin of 2 and the box's 16, so the box
    // stays visible.
    e->setGeometry(CellRect(row, 0).adjusted((exStyle & LVS_EX_CHECKBOXES) ? 18 : 2, 0, 0, 0));
    e->show();
    e->setFocus();
    e->selectAll();
    editWrapper = std::make_unique<CEdit>();
    editWrapper->Attach(e, 0);
    // The list owns the wrapper; the pointer is good until EndEdit or the destructor resets it.
    return editWrapper.get();
}

// Ends the edit once, whether Enter, Esc, focus loss or a click in the list led here; without an
// open editor it does nothing.
void ListView::EndEdit(bool cancel) {
    if (!editor) return;
    QLineEdit* e = editor.data();
    QString text = e->text();
    int row = std::exchange(editRow, -1);
    // Must come before hide(): hiding takes the focus away, and the edit's focusOutEvent would
    // otherwise enter this method again.
    editor = nullptr;
    editWrapper.reset();
    e->hide();
    // The call may come from the edit's own key or focus handler, so it cannot be deleted on the
    // spot.
    e->deleteLater();
    NMLVDISPINFO nm;
    nm.hdr.code = LVN_ENDLABELEDIT;
    nm.item.mask = LVIF_TEXT;
    nm.item.iItem = row;
    // A null text tells the parent that the edit was cancelled, so an emptied label has to be sent
    // as an empty but non-null string.
    if (!cancel) nm.item.pszText = text.isNull() ? QStringLiteral("") : text;
    if (model_.Valid(row) && !model_.ownerData()) nm.item.lParam = static_cast<LPARAM>(model_.Data(row));
    QPointer<ListView> alive(this);
    LRESULT keep = Notify(&nm.hdr);
    // Stores the text from the notification, so a handler's correction is kept. With owner data
    // SetText refuses, and the owner has to store the label itself.
    if (alive && !cancel && keep && model_.Valid(row)) model_.SetText(row, 0, nm.item.pszText);
    if (alive) setFocus();
}

QWidget* MakeListWidget(DWORD style, QWidget* parent) { return new ListView(style, parent); }

}  // namespace portui
