/*
 * Runs a list view that draws its own rows, sorts by text keys and shows cell tips. Attach
 * prepares the window once it exists: it switches on owner drawing and binds the custom header.
 * Custom draw then paints the alternating bands, and DrawItem paints the cells over them, with the
 * text colour looked up from the status column. Header clicks pass through OnColumnClick, which
 * either sorts the rows here or, for an owner-data list, posts the request to the owner window.
 * Mouse moves record the cell text that TipFilter shows.
 */
#include "foundation/controls/xlist_ctrl.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QToolTip>

#include "foundation/controls/draw_helpers.h"
#include "foundation/controls/global_font.h"

namespace fdui {

using namespace portui;

namespace {
constexpr int kTextUnits = 512;  // cell texts are read up to this many units

// The limit leaves at most 511 units. Sorting and drawing read cells through here, while tips take
// the full text.
QString CellText(const CListCtrl& list, int row, int col) {
    QString t = list.GetItemText(row, col);
    if (t.size() > kTextUnits - 1) t.truncate(kTextUnits - 1);
    return t;
}

struct SortContext {
    const CListSortKeys* keys;
    bool ascending;
};
// SortItemsEx passes row indices, which are also the indices the keys were built with. Descending
// order swaps the arguments, so equal rows still compare as equal.
int CompareByKeys(LPARAM a, LPARAM b, LPARAM data) {
    const auto* c = reinterpret_cast<const SortContext*>(data);
    return c->ascending ? c->keys->Compare(static_cast<int>(a), static_cast<int>(b))
                        : c->keys->Compare(static_cast<int>(b), static_cast<int>(a));
}
}  // namespace

// Shows the text of the cell last found under the mouse when the view asks for a tip.
class CXListCtrl::TipFilter : public QObject {
public:
    explicit TipFilter(CXListCtrl* list) : list_(list) {}
    bool enabled = true;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Returning true stops the event here even when there is nothing to show, so the view does
        // not answer it with a tip of its own.
        if (!enabled || list_->tipText_.isEmpty() || !w) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), list_->tipText_, w);
        return true;
    }

private:
    CXListCtrl* list_;
};

CXListCtrl::CXListCtrl()
    : selected_(RGB(222, 242, 255)),
      even_(RGB(255, 255, 255)),
      odd_(RGB(242, 245, 249)),
      checkFill_(RGB(222, 227, 233)),
      checkFrame_(RGB(118, 127, 142)) {
    // These keys must match the words SetItemStatus writes, because the row colour is found by the
    // cell's text.
    statusColors_[QStringLiteral("Normal")] = RGB(0, 0, 0);
    statusColors_[QStringLiteral("Offline")] = RGB(0, 0, 0);
    statusColors_[QStringLiteral("Online")] = RGB(0, 153, 0);
    statusColors_[QStringLiteral("Warning")] = RGB(255, 0, 0);
    statusColors_[QStringLiteral("ConfirmedWarning")] = RGB(237, 35, 235);
    MapReflect(NM_CUSTOMDRAW, [this](NMHDR* hdr, LRESULT* result) {
        *result = OnCustomDraw(hdr);
        return TRUE;
    });
    MapReflect(LVN_COLUMNCLICK, [this](NMHDR* hdr, LRESULT* result) {
        OnColumnClick(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
        *result = 0;
        return TRUE;
    });
}

CXListCtrl::~CXListCtrl() = default;

void CXListCtrl::SetRowColors(COLORREF even, COLORREF odd) {
    even_ = even;
    odd_ = odd;
    if (widget()) Invalidate();
}
void CXListCtrl::SetSelectedRowColor(COLORREF color) {
    selected_ = color;
    if (widget()) Invalidate();
}
void CXListCtrl::SetHeaderTextColor(COLORREF color) {
    header_.m_clrText = color;
    if (header_.widget()) header_.Invalidate();
}
void CXListCtrl::SetHeaderHeightFactor(float factor) {
    // The factor is stored even when the header has no window yet; ApplyHeightFactor then returns
    // at once and Attach applies it later.
    header_.m_fHeightFactor = factor;
    header_.ApplyHeightFactor();
}

void CXListCtrl::SetKeyColumns(int keyColumn, int statusColumn) {
    keyColumn_ = keyColumn;
    statusColumn_ = statusColumn;
}

int CXListCtrl::InsertColumnEx(int column, const QString& title, int format, int width, int subItem) {
    // The header appends titles in call order and ignores the column index, so columns must be
    // inserted from left to right for each title to land on its own item.
    header_.AddColumn(title, format);
    return InsertColumn(column, title, format, width, subItem);
}

// Reads the leading digits of the key cell: "42abc" gives 42. A text without leading digits gives
// 0, and so does a number above 4294967295, so 0 cannot be told apart from a missing key.
uint32_t CXListCtrl::GetItemKey(int item) const {
    QString t = GetItemText(item, keyColumn_);
    uint64_t v = 0;
    int digits = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c.unicode() - u'0');
        // Checking after each digit also keeps the 64-bit sum from wrapping on a long run of
        // digits.
        if (v > UINT32_MAX) return 0;  // not a key this list wrote
        ++digits;
    }
    return digits ? static_cast<uint32_t>(v) : 0;
}
void CXListCtrl::SetItemKey(int item, uint32_t key) { SetItemText(item, keyColumn_, QString::number(key)); }

void CXListCtrl::SetItemStatus(int item, int kind) {
    const char* text = "Normal";
    switch (kind) {
        case 1: text = "Online"; break;
        case 2: text = "Offline"; break;
        case 3: text = "Warning"; break;
        case 4: text = "ConfirmedWarning"; break;
        default: break;
    }
    SetItemText(item, statusColumn_, QString::fromLatin1(text));
}
void CXListCtrl::SetItemWarning(int item, bool on) {
    SetItemText(item, statusColumn_, on ? QStringLiteral("Warning") : QString());
    // The whole row is redrawn because the status text sets the text colour of all its cells.
    RedrawItems(item, item);
}
void CXListCtrl::SetStatusColor(const QString& text, COLORREF color) { statusColors_[text] = color; }
COLORREF CXListCtrl::GetStatusColor(const QString& text) const {
    auto it = statusColors_.find(text);
    // A text without an entry gets 0, which is black.
    return it == statusColors_.end() ? 0 : it->second;
}

// ---- attaching ----------------------------------------------------------------------

void CXListCtrl::Attach() {
    // PreSubclassWindow and OnCreate may both arrive here for one window; the flag makes the
    // second call do nothing. OnDestroy clears it so that a new window is attached again.
    if (attached_ || !widget()) return;
    attached_ = true;
    ModifyStyle(0, LVS_OWNERDRAWFIXED);
    // The header must be bound before its height factor can take effect, since that needs the
    // header's widget.
    header_.SubclassDlgItem(0, this);
    if (m_nRowHeight > 0) SetItemHeight(18);
    if (header_.m_fHeightFactor != 1.0f) header_.ApplyHeightFactor();
}
void CXListCtrl::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    Attach();
}
int CXListCtrl::OnCreate() {
    int r = CListCtrl::OnCreate();
    if (r != -1) Attach();
    return r;
}

void CXListCtrl::OnDestroy() {
    // Destroying the filter also removes it from the viewport, and the next window gets a new one
    // on its first mouse move.
    tip_.reset();  // the tip goes with the window
    lastTipItem_ = lastTipSub_ = -1;
    tipText_.clear();
    attached_ = false;
    CListCtrl::OnDestroy();
}

void CXListCtrl::OnSize(UINT type, int cx, int cy) {
    CListCtrl::OnSize(type, cx, cy);
    if (m_bHideHScroll)
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget()))
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---- tips ---------------------------------------------------------------------------

bool CXListCtrl::EnableTips(bool on) {
    // the choice is kept even before the tip exists: it is made on the first move
    tipsEnabled_ = on ? 1 : 0;
    if (tip_) {
        tip_->enabled = on;
        if (!on) QToolTip::hideText();
    }
    return on;
}

void CXListCtrl::OnMouseMove(UINT flags, QPoint p) {
    if (!tip_) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget())) {
            tip_ = std::make_unique<TipFilter>(this);
            tip_->enabled = tipsEnabled_ != 0;
            // Tool tip events of a scroll area arrive at its viewport, not at the area itself.
            area->viewport()->installEventFilter(tip_.get());
        }
    }
    if (tipsEnabled_) {
        LVHITTESTINFO hit;
        hit.pt = p;
        SubItemHitTest(&hit);
        int sub = hit.iItem >= 0 ? hit.iSubItem : -1;
        // The text is read only when the pointer enters another cell, so a cell that changes under
        // a resting pointer keeps its old tip until then.
        if (hit.iItem != lastTipItem_ || sub != lastTipSub_) {
            lastTipItem_ = hit.iItem;
            lastTipSub_ = sub;
            tipText_ = hit.iItem >= 0 ? GetItemText(hit.iItem, hit.iSubItem) : QString();
            QToolTip::hideText();  // the new text shows at the next hover
        }
    }
    CListCtrl::OnMouseMove(flags, p);
}

// ---- sorting ------------------------------------------------------------------------

void CXListCtrl::OnColumnClick(int column) {
    // A new column starts ascending and a repeated click flips the direction: with column 2 sorted
    // ascending, a click on 2 gives 0, the next gives 1, and a click on 5 gives 1.
    const int ascending = (column != sortColumn_ || !sortAscending_) ? 1 : 0;
    if (GetStyle() & LVS_OWNERDATA) {
        // The sort state is not changed here. It moves on when SortOwnerRows or SortByColumn
        // records it; until then another click on the same column posts the same direction.
        if (m_hOwnerDataWnd && m_uOwnerDataMsg)
            port::PostMessage(m_hOwnerDataWnd, m_uOwnerDataMsg, static_cast<WPARAM>(column), ascending);
        return;
    }
    if (!sortEnabled_) return;
    SortByColumn(column, ascending != 0);
}

// Records the state and sets the arrow before the checks, so an owner-data list shows the arrow
// although its rows are not sorted here.
void CXListCtrl::SortByColumn(int column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending ? 1 : 0;
    if (header_.widget()) header_.SetSortArrow(column, ascending);
    if (GetStyle() & LVS_OWNERDATA) return;
    if (column < 0 || column >= GetColumnCount()) return;
    CListSortKeys keys;
    // The texts are read once, before any row moves. Keys and context live on the stack, which
    // works because SortItemsEx finishes sorting before it returns.
    keys.Build(GetItemCount(), [&](int row) { return CellText(*this, row, column); });
    SortContext context{&keys, ascending};
    SortItemsEx(&CompareByKeys, reinterpret_cast<UINT_PTR>(&context));
}

void CXListCtrl::ReSort() {
    // -1 means that no sort column is set.
    if (sortColumn_ == -1) return;
    if (GetStyle() & LVS_OWNERDATA) {
        if (m_hOwnerDataWnd && m_uOwnerDataMsg)
            port::PostMessage(m_hOwnerDataWnd, m_uOwnerDataMsg, static_cast<WPARAM>(sortColumn_), sortAscending_);
        return;
    }
    SortByColumn(sortColumn_, sortAscending_ != 0);
}

// Moves no rows: it updates the sort state and arrow and returns the row order, which the caller
// has to apply to its own data.
std::vector<int> CXListCtrl::SortOwnerRows(int column, bool ascending, int rowCount,
                                           const std::function<QString(int)>& textOf) {
    sortColumn_ = column;
    sortAscending_ = ascending ? 1 : 0;
    if (header_.widget()) header_.SetSortArrow(column, ascending);
    CListSortKeys keys;
    keys.Build(rowCount, textOf);
    std::vector<int> order = keys.Order(ascending);
    if (widget()) Invalidate();
    return order;
}

// Works without prepared keys: it reads both cells at each comparison and takes column and
// direction from the list's current sort state. A null list makes all rows equal.
int CXListCtrl::CompareRows(LPARAM data1, LPARAM data2, LPARAM list) {
    auto* self = reinterpret_cast<CXListCtrl*>(list);
    if (!self) return 0;
    QString t1 = CellText(*self, static_cast<int>(data1), self->sortColumn_);
    QString t2 = CellText(*self, static_cast<int>(data2), self->sortColumn_);
    return self->sortAscending_ ? CompareSortTexts(t1, t2) : CompareSortTexts(t2, t1);
}

// ---- drawing ------------------------------------------------------------------------

int CXListCtrl::GetItemCheck(int item) { return GetCheck(item) ? 1 : 0; }

// The parity is that of the absolute row number, so a row keeps its colour while scrolling, and
// bands and cells agree.
QColor CXListCtrl::RowColor(int row) const { return ToQColor(row % 2 ? odd_ : even_); }

void CXListCtrl::PaintBands(QPainter& dc, const QRect& client) {
    dc.fillRect(client, ToQColor(odd_));
    const int h = std::max(1, GetItemHeight());
    const int top = GetTopIndex();
    int y = client.top();
    QRect first;
    // The bands start at the first visible row's real position; an empty list starts them below a
    // visible header instead.
    if (GetItemCount() > 0 && GetItemRect(top, &first, LVIR_BOUNDS)) y = first.top();
    else if (auto* header = GetHeaderCtrl(); header && header->widget() && header->IsWindowVisible())
        y = header->GetWindowRect().height();
    // Two bands more than a full page cover rows that are only partly visible: a page of 10 paints
    // 12 bands.
    for (int i = 0; i <= GetCountPerPage() + 1; ++i) {
        const int row = top + i;
        dc.fillRect(QRect(client.left(), y + i * h, client.width(), h), RowColor(row));
    }
}

LRESULT CXListCtrl::OnCustomDraw(NMHDR* hdr) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            if (cd->nmcd.dc) PaintBands(*cd->nmcd.dc, GetClientRect());
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            const int row = static_cast<int>(cd->nmcd.dwItemSpec);
            // DrawItem does not read the colours set here; it works out its own.
            cd->clrText = statusColumn_ >= 0 ? GetStatusColor(CellText(*this, row, statusColumn_)) : 0;
            cd->clrTextBk = row % 2 ? RGB(0, 255, 200) : RGB(255, 0, 255);
            return CDRF_DODEFAULT;
        }
        default: return CDRF_DODEFAULT;
    }
}

void CXListCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->dc) return;
    QPainter& dc = *dis->dc;
    const int row = static_cast<int>(dis->itemID);
    const QFont& font = CGlobalFont::GetNormalFont()->qfont();
    const int fontHeight = QFontMetrics(font).height();
    const COLORREF textColor = statusColumn_ >= 0 ? GetStatusColor(CellText(*this, row, statusColumn_)) : 0;
    const bool checkBoxes = (GetExtendedStyle() & LVS_EX_CHECKBOXES) != 0;
    const int columns = GetColumnCount();
    for (int i = 0; i < columns; ++i) {
        QRect label;
        if (!GetSubItemRect(row, i, LVIR_LABEL, &label)) continue;
        const QString text = CellText(*this, row, i);
        QRect cell = label;
        // The first column's background begins two pixels left of its label rectangle.
        if (i == 0) cell.setLeft(cell.left() - 2);
        if (dis->itemState & ODS_SELECTED) dc.fillRect(cell, ToQColor(selected_));
        else dc.fillRect(cell, RowColor(row));
        dc.setFont(font);
        // Lowers the text by a quarter of the spare height: a row of 18 with a font of 14 moves it
        // down by 1.
        QRect shifted = label.translated(1, (label.height() - fontHeight) / 4);
        if (checkBoxes && i == 0) {
            DrawCheckBox(dc, cell, text, GetItemCheck(row), textColor);
        } else {
            dc.setPen(ToQColor(textColor));
            // Saving the painter keeps this cell's clip from cutting off the next column.
            dc.save();
            dc.setClipRect(cell);
            // a text wider than its column ends in an ellipsis, never cut inside a letter or word
            const QRect at = shifted.translated(3, 0);
            // Counts from the shifted text start to the cell's edge: a label from 2 to 99 starts
            // its text at 6 and leaves 94 pixels.
            const int width = std::max(0, cell.right() + 1 - at.left());
            dc.drawText(at, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
            dc.restore();
        }
    }
}

void CXListCtrl::DrawCheckBox(QPainter& dc, const QRect& r, const QString& text, int state, COLORREF textColor) {
    const int top = r.top() + 2;
    const int bottom = r.bottom() + 1 - 2;
    // The box keeps two pixels free above and below, so a row height of 18 gives a side of 14; a
    // very low row gives 0, not a negative size.
    const int size = std::max(0, bottom - top);
    int left = r.left() + 6;
    // Without text the box is centred, less one pixel: a cell 30 wide with a box of 14 puts it 7
    // pixels from the left.
    if (text.isEmpty()) left = r.left() + r.width() / 2 - size / 2 - 1;
    const QRect box(left, top, size, size);
    dc.fillRect(box, ToQColor(checkFill_));
    dc.setPen(ToQColor(checkFrame_));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(box.adjusted(0, 0, -1, -1));
    if (state == 1) {
        dc.setPen(QPen(ToQColor(RGB(63, 79, 106)), 1));
        // The tick's offsets are fixed and do not scale with the box. The long arm runs from x 9
        // down to x 6, and the short arm climbs from x 5 to x 3.
        const int x0 = box.left() + 9, y0 = box.top() + 3;
        // seven strokes of three pixels each
        for (int k = 0; k <= 3; ++k) dc.drawLine(x0 - k, y0 + k, x0 - k, y0 + k + 2);
        for (int k = 0; k <= 2; ++k) dc.drawLine(x0 - 4 - k, y0 + 4 - k, x0 - 4 - k, y0 + 4 - k + 2);
    }
    if (!text.isEmpty()) {
        dc.setPen(ToQColor(textColor));
        // The width is chosen so that the text ends at the cell's last pixel: with a box from 6 to
        // 19 and a right edge of 99, it starts at 28 and is 72 wide.
        QRect t(box.right() + 1 + 8, r.top(), std::max(0, r.right() - (box.right() + 8)), r.height());
        dc.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    dc.fontMetrics().elidedText(text, Qt::ElideRight, t.width()));
    }
}

}  // namespace fdui
