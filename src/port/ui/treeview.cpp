// The tree's view: paints rows itself (buttons, state image, image, label, colours,
// custom draw), keeps the caret in the items and turns input into notifications.
#include "port/ui/treeview.h"
#include "port/ui/view_paint.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

namespace portui {
namespace {

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(TreeView* v) : QStyledItemDelegate(v), view_(v) {}
    // The width is left at 0 because rows paint themselves past the column. As a result scrollTo
    // has to widen the column from the text it measures.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, view_->RowHeight()}; }

private:
    TreeView* view_;
};

uint32_t H(const TreeNode* n) { return n ? n->handle : 0; }

}  // namespace

TreeView::TreeView(DWORD style, QWidget* parent) : QTreeView(parent) {
    // The base class supplies layout and scrolling only. Selection, editing and double-click
    // expansion are switched off below because the items' state bits and this class's event
    // handlers do that work.
    setModel(&model_);
    setItemDelegate(new RowDelegate(this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    setAnimated(false);
    setAutoScroll(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setIndentation(19);
    setRootIsDecorated(style & TVS_LINESATROOT);
    model_.reattached = [this] { Restore(); };
}

TreeView::~TreeView() {
    // model_ is a member and is destroyed before the QTreeView base. The hook and the base's model
    // pointer are cleared first so that neither reaches an object that is already gone.
    model_.reattached = nullptr;
    setModel(nullptr);
}

DWORD TreeView::Style() const {
    CWnd* o = Owner();
    return o ? o->GetStyle() : 0;
}

void TreeView::SyncStyle(DWORD style) {
    bool decorated = style & TVS_LINESATROOT;
    if (rootIsDecorated() != decorated) setRootIsDecorated(decorated);
}

int TreeView::RowHeight() const {
    // A height set explicitly wins outright. Otherwise the tallest of font, images and state
    // images counts, with 16 as the floor: a font height of 15 gives 17, and images 32 high raise
    // that to 32.
    if (itemHeight > 0) return itemHeight;
    int h = fontMetrics().height() + 2;
    if (images) h = std::max(h, images->GetImageSize().height());
    if (stateImages) h = std::max(h, stateImages->GetImageSize().height());
    return std::max(h, 16);
}

LRESULT TreeView::Notify(NMHDR* hdr) {
    CWnd* o = Owner();
    // Without an owner the answer is 0, which callers take as leave to go on. The handler may
    // delete items or the view itself, so callers look items up again by handle and hold a
    // QPointer where they go on using the view.
    return o ? SendCtlNotify(o, hdr) : 0;
}

TVITEM TreeView::ItemOf(const TreeNode* n) const {
    TVITEM it;
    if (!n) return it;
    // The mask promises handle, state and parameter only; the text is not filled in. This is a
    // copy of the moment, so it has to be built again after the state changes.
    it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    it.hItem = TreeModel::Handle(n);
    it.state = n->state;
    it.stateMask = 0xFFFF;
    it.lParam = static_cast<LPARAM>(n->data);
    return it;
}

// The parts of a row from the left: indentation, button, state image, image, label.
TreeView::Layout TreeView::LayoutOf(const TreeNode* n, const QRect& row) const {
    Layout l;
    // Lines at the root shift everything one step to the right to make room for top-level buttons.
    // With an indentation of 19, an item whose Level() is 1 then starts at 38 from the row's left,
    // with its button in the 19 pixels before that.
    int level = n->Level() + (rootIsDecorated() ? 1 : 0);
    int x = row.left() + level * indentation();
    if (level > 0) l.button = QRect(x - indentation(), row.top(), indentation(), row.height());
    // The state image's index sits in the bits from 12 up, so a state of 0x2000 means image 2.
    // Index 0 means no state image, and no room is kept for one.
    int stateIndex = static_cast<int>((n->state & TVIS_STATEIMAGEMASK) >> 12);
    if (stateImages && stateIndex > 0) {
        QSize s = stateImages->GetImageSize();
        l.state = QRect(x, row.top() + (row.height() - s.height()) / 2, s.width(), s.height());
        x += s.width();
    }
    // Room is kept whenever the tree has an image list, even if this item's image number is out of
    // range, so labels on one level line up.
    if (images) {
        QSize s = images->GetImageSize();
        l.icon = QRect(x, row.top() + (row.height() - s.height()) / 2, s.width(), s.height());
        x += s.width() + 2;
    }
    // The label is measured in the font drawRow uses, bold included, or the hit area and the
    // highlight would not fit the text. Of the 6 extra pixels, drawRow puts 3 before the text.
    QFont f = font();
    if (n->state & TVIS_BOLD) f.setBold(true);
    l.label = QRect(x, row.top(), QFontMetrics(f).horizontalAdvance(n->text) + 6, row.height());
    return l;
}

QRect TreeView::NodeRowRect(const TreeNode* n) const {
    QModelIndex i = model_.IndexOf(n);
    if (!i.isValid()) return {};
    QRect r = visualRect(i);
    // a row deeper than the column is wide has a negative width: it is still a row
    if (r.height() <= 0) return {};
    // The rectangle spans the visible width whatever the scroll position. Scrolled by 40 in a
    // viewport 200 wide, it starts at -40 and is at least 240 wide, so it reaches the right edge.
    return QRect(-horizontalOffset(), r.top(), std::max(viewport()->width() + horizontalOffset(), r.right() + 1), r.height());
}

TreeNode* TreeView::HitTestAt(QPoint client, UINT* flags) const {
    auto set = [flags](UINT f) {
        if (flags) *flags = f;
    };
    // client is relative to the whole widget while the base class works in viewport coordinates.
    // Points outside the viewport return no item, only the side they lie on.
    QPoint vp = client - viewport()->pos();
    if (vp.y() < 0) return set(TVHT_ABOVE), nullptr;
    if (vp.y() >= viewport()->height()) return set(TVHT_BELOW), nullptr;
    if (vp.x() < 0) return set(TVHT_TOLEFT), nullptr;
    if (vp.x() >= viewport()->width()) return set(TVHT_TORIGHT), nullptr;
    QModelIndex i = indexAt(vp);
    if (!i.isValid()) return set(TVHT_NOWHERE), nullptr;
    auto* n = static_cast<TreeNode*>(i.internalPointer());
    // rows are all of one height: the row's rectangle follows from the point
    const int h = RowHeight(), offset = verticalOffset();
    // Rounds the point down to a whole row in content coordinates. With y 50, an offset of 36 and
    // rows of 18, 86 / 18 is 4 and 4 * 18 - 36 is 36, so the row covers 36 to 53.
    QRect row(-horizontalOffset(), (vp.y() + offset) / h * h - offset, viewport()->width() + horizontalOffset(), h);
    Layout l = LayoutOf(n, row);
    // The tests run from left to right and each relies on the ones before it having failed, so
    // their order matters. A button area without a button counts as indentation.
    if (l.button.contains(vp)) set(n->HasButton() ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT);
    else if (vp.x() < (l.state.isValid() ? l.state.left() : l.icon.isValid() ? l.icon.left() : l.label.left()))
        set(TVHT_ONITEMINDENT);
    else if (l.state.isValid() && vp.x() <= l.state.right()) set(TVHT_ONITEMSTATEICON);
    else if (l.icon.isValid() && vp.x() <= l.icon.right() + 2) set(TVHT_ONITEMICON);
    else if (vp.x() <= l.label.right()) set(TVHT_ONITEMLABEL);
    else set(TVHT_ONITEMRIGHT);
    return n;
}

bool TreeView::SelectNode(TreeNode* n, UINT action) {
    // A null n clears the selection. Choosing the present caret again counts as success and sends
    // nothing.
    if (n == caret) return true;
    uint32_t newHandle = H(n);
    NMTREEVIEW nm;
    nm.hdr.code = TVN_SELCHANGING;
    nm.action = action;
    nm.itemOld = ItemOf(caret);
    nm.itemNew = ItemOf(n);
    QPointer<TreeView> alive(this);
    // Any answer but 0 to TVN_SELCHANGING refuses the change, and at this point neither the caret
    // nor a state bit has been touched.
    if (Notify(&nm.hdr) || !alive) return false;
    // the handler may have deleted items
    n = newHandle ? model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(newHandle))) : nullptr;
    if (newHandle && !n) return false;
    // The caret is read after the notification, not before, because the handler may have moved it
    // or deleted its item.
    TreeNode* old = caret;
    if (old) old->state &= ~TVIS_SELECTED;
    caret = n;
    if (n) {
        n->state |= TVIS_SELECTED;
        // The new caret's closed parents are opened and it is scrolled into view. After that the
        // base class's current index can follow the caret, which moveCursor needs as its starting
        // point.
        ShowNode(n);
        if (!model_.detached()) setCurrentIndex(model_.IndexOf(n));
    }
    viewport()->update();
    nm.hdr.code = TVN_SELCHANGED;
    // Both items are copied again, so TVN_SELCHANGED reports the old one without TVIS_SELECTED and
    // the new one with it.
    nm.itemOld = ItemOf(old);
    nm.itemNew = ItemOf(n);
    Notify(&nm.hdr);
    return true;
}

bool TreeView::ExpandNode(TreeNode* n, UINT code, bool notify) {
    if (!n || n == model_.root()) return false;
    bool expanded = n->state & TVIS_EXPANDED;
    // Any code other than expand or collapse toggles. If the item is already in the wanted state,
    // the function returns false and sends nothing.
    bool expand = code == TVE_EXPAND ? true : code == TVE_COLLAPSE ? false : !expanded;
    if (expand == expanded) return false;
    if (expand && !n->HasButton()) return false;
    uint32_t handle = n->handle;
    // The notifications below run the owner's code, which may delete this item. The handle finds
    // it again, or gives null if it is gone.
    auto again = [&] { return model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(handle))); };
    NMTREEVIEW nm;
    nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    if (notify) {
        nm.hdr.code = TVN_ITEMEXPANDING;
        nm.itemNew = ItemOf(n);
        QPointer<TreeView> alive(this);
        // TVN_ITEMEXPANDING goes out before the check for children, so an owner can fill a branch
        // at the moment it is opened. A nonzero answer refuses the change.
        if (Notify(&nm.hdr) || !alive || !(n = again())) return false;
    }
    if (expand && n->children.empty()) {
        // the owner made no children: the button goes
        n->buttonWithoutChildren = false;
        model_.Changed(n);
        return false;
    }
    // TVIS_EXPANDEDONCE is set on the first opening and stays set when the branch closes.
    if (expand) n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else n->state &= ~TVIS_EXPANDED;
    if (!expand && caret) {
        // a caret inside the collapsed branch moves to the branch
        for (TreeNode* p = caret->parent; p; p = p->parent)
            if (p == n) {
                SelectNode(n, TVC_UNKNOWN);
                break;
            }
    }
    // SelectNode may have sent notifications, so the item is looked up once more before it is
    // used.
    if (!(n = again())) return false;
    // While the model is detached only the state bit changes; Restore opens the branch from that
    // bit when the rows are back.
    if (!model_.detached()) setExpanded(model_.IndexOf(n), expand);
    viewport()->update();
    if (notify) {
        nm.hdr.code = TVN_ITEMEXPANDED;
        nm.itemNew = ItemOf(n);
        Notify(&nm.hdr);
    }
    return true;
}

void TreeView::ShowNode(TreeNode* n) {
    // the rows as the items' states have them: every branch still to open is opened
    if (!restoring_.empty() && !model_.detached()) RestoreSome(restoreSerial_, true);
    // Opens closed parents without notifying the owner, unlike ExpandNode. The state bits are set
    // even when detached, so that Restore finds them.
    for (TreeNode* p = n->parent; p && p != model_.root(); p = p->parent)
        if (!(p->state & TVIS_EXPANDED)) {
            p->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
            if (!model_.detached()) setExpanded(model_.IndexOf(p), true);
        }
    // Without rows there is nothing to scroll to.
    if (model_.detached()) return;
    const QModelIndex index = model_.IndexOf(n);
    scrollTo(index);
    // what came into view may bring the horizontal scroll bar, which covers the last
    // row: placed again on the viewport that is left
    updateGeometries();
    const QRect r = visualRect(index);
    // If the scroll bar has cut the row off, a second scroll brings it fully into the smaller
    // viewport.
    if (r.top() < 0 || r.bottom() >= viewport()->height()) scrollTo(index);
}

void TreeView::NodeRemoved(TreeNode* n) {
    // Must run before the model removes n, because it climbs the parent links that removal clears.
    // A caret or drop target that is n itself or lies anywhere below it is forgotten.
    for (TreeNode* p = caret; p; p = p->parent)
        if (p == n) {
            caret = nullptr;
            break;
        }
    for (TreeNode* p = dropHilite; p; p = p->parent)
        if (p == n) {
            dropHilite = nullptr;
            break;
        }
}

namespace {
// Rows under the branches to open again above which the opening is spread over turns,
// and the rows a turn opens (the view lays out about a thousand rows a millisecond).
constexpr size_t kRestoreAtOnceRows = 20000;
constexpr size_t kRestoreShareRows = 4000;
}  // namespace

void TreeView::Restore() {
    // after the model came back: expansion and the caret from the items' states
    ++restoreSerial_;
    // With the serial raised, a share still waiting on a timer returns at once, so the old list
    // can be thrown away and rebuilt from the start.
    restoring_.clear();
    restoreNext_ = 0;
    size_t rows = 0;
    // Children are pushed in reverse so that they come off the stack in display order. The list
    // then holds each parent before its children, and rows near the top open first.
    std::vector<TreeNode*> stack(model_.root()->children.rbegin(), model_.root()->children.rend());
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        if (n->children.empty() || !(n->state & TVIS_EXPANDED)) continue;
        restoring_.push_back(n->handle);
        // Only the direct children of open branches are counted: these are the rows the view will
        // have to lay out.
        rows += n->children.size();
        stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
    // Kept as a handle because the opening may last several turns, in which the caret's item can
    // be deleted.
    restoreCaret_ = caret ? caret->handle : 0;
    if (rows <= kRestoreAtOnceRows) {
        // a small tree: every branch now, laid out once
        for (uint32_t h : restoring_)
            if (TreeNode* n = model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(h))))
                setExpanded(model_.IndexOf(n), true);
        // An empty list is the sign that nothing is left to open; ShowNode and keyPressEvent test
        // for it.
        restoring_.clear();
        if (caret) setCurrentIndex(model_.IndexOf(caret));
        return;
    }
    RestoreSome(restoreSerial_);
}

void TreeView::RestoreSome(uint32_t serial, bool all) {
    // (the model went or came back again, or a reading of the rows opened the rest)
    if (serial != restoreSerial_ || model_.detached() || restoring_.empty()) return;
    // what is open so far is laid out first: the share below then opens on its own rows
    (void)indexAt(QPoint(0, 0));
    size_t rows = 0;
    // The limit is checked before each branch, so a turn opens at least one however large it is.
    // With branches of 3000, 2500 and 2500 rows, the first two open now, 5500 in all, and the
    // third waits for the next turn.
    while (restoreNext_ < restoring_.size() && (all || rows < kRestoreShareRows)) {
        TreeNode* n = model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(restoring_[restoreNext_++])));
        // a branch deleted or closed meanwhile stays as it is now
        if (!n || !(n->state & TVIS_EXPANDED)) continue;
        // under a branch closed meanwhile it is opened all the same (the view only
        // notes it, nothing is laid out): it shows open when its parent opens again
        bool shown = true;
        for (TreeNode* p = n->parent; p && p != model_.root(); p = p->parent)
            if (!(p->state & TVIS_EXPANDED)) shown = false;
        setExpanded(model_.IndexOf(n), true);
        if (shown) rows += n->children.size();
    }
    if (restoreNext_ < restoring_.size()) {
        // With this as its context the timer is dropped if the view is destroyed. The captured
        // serial ends the chain if Restore has started a new list in the meantime.
        QTimer::singleShot(0, this, [this, serial] { RestoreSome(serial); });
        return;
    }
    restoring_.clear();
    restoring_.shrink_to_fit();
    restoreNext_ = 0;
    // The current index is set only if the caret is still the one noted in Restore. If it moved in
    // between, SelectNode has already set the index for the new caret.
    if (TreeNode* c = restoreCaret_ ? model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(restoreCaret_))) : nullptr;
        c && c == caret)
        setCurrentIndex(model_.IndexOf(caret));
}

void TreeView::ContextMenu(QPoint client) {
    CWnd* o = Owner();
    if (!o) return;
    // WM_CONTEXTMENU carries screen coordinates, so the point is converted once and used for both
    // messages.
    QPoint g = mapToGlobal(client);
    bool passOn = false;
    {
        DefaultRequest request;
        o->WindowProc(WM_CONTEXTMENU, o->m_hWnd, MAKELPARAM(g.x(), g.y()));
        // The owner's WindowProc sees the message first. It goes on to the parent only if request
        // reports that the default handling was asked for, so a menu already shown is not offered
        // a second time.
        passOn = request.Asked();
    }
    if (passOn && Owner() == o)
        if (CWnd* p = o->GetParent()) p->SendMessage(WM_CONTEXTMENU, o->m_hWnd, MAKELPARAM(g.x(), g.y()));
}

// ---- painting -----------------------------------------------------------------------

void TreeView::paintEvent(QPaintEvent* e) {
    // Brings the rows back before painting, since a detached model reports none and the tree would
    // show empty. It comes first so that no reset happens in the middle of a paint.
    model_.Flush();
    SyncStyle(Style());
    NMTVCUSTOMDRAW cd;
    PaintWithCustomDraw(
        viewport(), rect(), cd.nmcd, cdItems_, [this](NMHDR* hdr) { return Notify(hdr); },
        [this, e] { QTreeView::paintEvent(e); });
}

void TreeView::drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The base declares this function const, but Notify is not, hence the cast.
    auto* self = const_cast<TreeView*>(this);
    auto* n = static_cast<TreeNode*>(index.internalPointer());
    const QPoint vp = viewport()->pos();
    const DWORD style = Style();
    const bool focused = hasFocus();
    const QRect row(-horizontalOffset(), option.rect.top(), viewport()->width() + horizontalOffset(), option.rect.height());
    // The item's own colour comes before the tree's, and a custom draw handler may replace either
    // further down.
    COLORREF text = n->textColor != CLR_DEFAULT ? n->textColor : textColor;
    COLORREF bk = n->bkColor;
    bool post = false;
    NMTVCUSTOMDRAW cd;
    if (cdItems_) {
        cd.nmcd.hdr.code = NM_CUSTOMDRAW;
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.dc = p;
        cd.nmcd.rc = row.translated(vp);
        cd.nmcd.dwItemSpec = n->handle;
        cd.nmcd.uItemState = ((n->state & TVIS_SELECTED) ? CDIS_SELECTED : 0) | (n == caret && focused ? CDIS_FOCUS : 0);
        cd.nmcd.lItemlParam = static_cast<LPARAM>(n->data);
        cd.clrText = text;
        cd.clrTextBk = bk;
        cd.iLevel = n->Level();
        uint32_t handle = n->handle;
        p->save();
        // The handler is given client coordinates, so the painter is shifted to match. With the
        // viewport at (1, 1), a row at 36 is reported as 37 and still lands on 36. save and
        // restore also undo any pen or font the handler set.
        p->translate(-vp);
        LRESULT r = self->Notify(&cd.nmcd.hdr);
        p->restore();
        // the handler may not delete items while the tree paints; check all the same
        n = model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(handle)));
        if (!n) return;
        post = r & CDRF_NOTIFYPOSTPAINT;
        if (!(r & CDRF_SKIPDEFAULT)) {
            text = cd.clrText;
            bk = cd.clrTextBk;
        } else {
            // An owner that draws the whole item itself still gets the stage after painting if it
            // asked for it.
            if (post) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
                p->save();
                p->translate(-vp);
                self->Notify(&cd.nmcd.hdr);
                p->restore();
            }
            return;
        }
    }
    const Layout l = LayoutOf(n, row);
    // The background goes down first because the button, the pictures and the text are painted
    // over it.
    if (bk != CLR_DEFAULT && bk != CLR_NONE) p->fillRect((style & TVS_FULLROWSELECT) ? row : l.label, ToQColor(bk));
    if (l.button.isValid() && n->HasButton() && (style & TVS_HASBUTTONS)) {
        QRect box(0, 0, 9, 9);
        box.moveCenter(l.button.center());
        p->setPen(palette().color(QPalette::Mid));
        p->fillRect(box, palette().color(QPalette::Base));
        // A one-pixel pen draws a rectangle's right and bottom lines just outside its size, so it
        // is shrunk by one to keep the frame within the 9 by 9 box.
        p->drawRect(box.adjusted(0, 0, -1, -1));
        p->setPen(palette().color(QPalette::Text));
        int cy = box.center().y(), cx = box.center().x();
        p->drawLine(box.left() + 2, cy, box.right() - 2, cy);
        // The horizontal stroke alone is the minus of an open branch; the vertical one added for a
        // closed branch makes it a plus.
        if (!(n->state & TVIS_EXPANDED)) p->drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
    }
    // l.state is valid only when LayoutOf found a state image list, so the pointer needs no test
    // of its own. The same goes for l.icon and images.
    if (l.state.isValid()) stateImages->Draw(*p, static_cast<int>((n->state & TVIS_STATEIMAGEMASK) >> 12), l.state.topLeft());
    if (l.icon.isValid()) {
        int image = (n->state & TVIS_SELECTED) ? n->selImage : n->image;
        if (image >= 0 && image < images->GetImageCount()) images->Draw(*p, image, l.icon.topLeft());
    }
    // Without focus the selection shows only under TVS_SHOWSELALWAYS, while a drop target is
    // highlighted in either case.
    const bool selected = ((n->state & TVIS_SELECTED) && (focused || (style & TVS_SHOWSELALWAYS))) ||
                          (n->state & TVIS_DROPHILITED);
    QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
    // Even with full row selection the highlight begins at the label, which leaves the button and
    // the pictures on their own background.
    QRect label = (style & TVS_FULLROWSELECT) ? QRect(l.label.left(), row.top(), row.right() - l.label.left(), row.height()) : l.label;
    if (selected) p->fillRect(label, palette().color(group, QPalette::Highlight));
    if (n == caret && focused) {
        QPen pen(palette().color(QPalette::Text), 1, Qt::DotLine);
        p->setPen(pen);
        p->drawRect(label.adjusted(0, 0, -1, -1));
    }
    QFont f = font();
    if (n->state & TVIS_BOLD) f.setBold(true);
    p->setFont(f);
    // The highlight's text colour wins over the item's or the handler's colour, so the text stays
    // readable on the selection.
    p->setPen(selected ? palette().color(group, QPalette::HighlightedText)
                       : (text != CLR_DEFAULT && text != CLR_NONE) ? ToQColor(text)
                                                                   : palette().color(QPalette::Text));
    // a name that runs past the visible edge ends in an ellipsis there
    QString shown = n->text;
    // The 3 is the margin in front of the text. In a viewport 200 wide, a label starting at 150
    // has 47 pixels of room; with no room at all the name is left uncut.
    const int room = viewport()->width() - (l.label.left() + 3);
    if (l.label.right() > viewport()->width() && room > 0)
        shown = QFontMetrics(f).elidedText(n->text, Qt::ElideRight, room);
    p->drawText(l.label.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (post) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        p->save();
        p->translate(-vp);
        self->Notify(&cd.nmcd.hdr);
        p->restore();
    }
}

void TreeView::dataChanged(const QModelIndex&, const QModelIndex&, const QList<int>&) {
    // Repaints the whole viewport instead of the changed row. With updates switched off, no
    // repaint is asked for.
    if (updatesEnabled()) viewport()->update();
}

// ---- input --------------------------------------------------------------------------

LRESULT TreeView::NotifyMouse(int code, TreeNode* n, QPoint client, UINT flags) {
    NMMOUSE nm;
    nm.hdr.code = code;
    // A click beside the items is reported as well, with 0 for the item and its data.
    nm.dwItemSpec = H(n);
    nm.dwItemData = n ? n->data : 0;
    nm.pt = client;
    nm.dwHitInfo = static_cast<LPARAM>(flags);
    return Notify(&nm.hdr);
}

void TreeView::mousePressEvent(QMouseEvent* e) {
    model_.Flush();
    QPoint client = e->position().toPoint() + viewport()->pos();
    UINT flags = 0;
    TreeNode* n = HitTestAt(client, &flags);
    setFocus(Qt::MouseFocusReason);
    // The press is kept as a handle, not a pointer, because the item may be deleted before the
    // mouse moves or is released.
    pressHandle_ = H(n);
    pressFlags_ = flags;
    pressPos_ = e->position().toPoint();
    pressButton_ = e->button();
    dragSent_ = false;
    afterDouble_ = false;
    if (e->button() != Qt::LeftButton || !n) return;
    // A press on the button only opens or closes the branch; the selection stays where it was.
    if (flags & TVHT_ONITEMBUTTON) {
        ExpandNode(n, TVE_TOGGLE, true);
        return;
    }
    // the state image is the owner's (check boxes): a click there does not select
    if ((flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) || ((Style() & TVS_FULLROWSELECT) && (flags & TVHT_ONITEMRIGHT)))
        SelectNode(n, TVC_BYMOUSE);
}

void TreeView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & (Qt::LeftButton | Qt::RightButton)) || !pressHandle_ || dragSent_) return;
    // Small movements of the hand are still a click; a drag begins once the pointer is as far from
    // the press as the platform's drag distance.
    if ((e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    // Set before the checks that follow, so each press gets one attempt at a drag. It also keeps
    // the release from counting as a click, even when the style forbids dragging.
    dragSent_ = true;
    if (Style() & TVS_DISABLEDRAGDROP) return;
    TreeNode* n = model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(pressHandle_)));
    if (!n || !(pressFlags_ & TVHT_ONITEM)) return;
    NMTREEVIEW nm;
    nm.hdr.code = pressButton_ == Qt::RightButton ? TVN_BEGINRDRAG : TVN_BEGINDRAG;
    nm.itemNew = ItemOf(n);
    // The drag is reported from the point of the press, where the item was taken hold of, not from
    // where the pointer is now.
    nm.ptDrag = pressPos_ + viewport()->pos();
    Notify(&nm.hdr);
}

void TreeView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != pressButton_) return;
    pressButton_ = Qt::NoButton;
    // exchange clears the mark whatever follows. The release that ends a double click or a drag
    // sends no NM_CLICK.
    if (std::exchange(afterDouble_, false) || dragSent_) return;
    QPoint client = e->position().toPoint() + viewport()->pos();
    UINT flags = 0;
    TreeNode* n = HitTestAt(client, &flags);
    uint32_t handle = H(n);
    QPointer<TreeView> alive(this);
    if (e->button() == Qt::LeftButton) {
        LRESULT r = NotifyMouse(NM_CLICK, n, client, flags);
        // A nonzero answer means the owner dealt with the click, so the check box is left alone.
        if (!alive || r) return;
        n = model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(handle)));
        if (n && (flags & TVHT_ONITEMSTATEICON) && (Style() & TVS_CHECKBOXES)) {
            // the built-in check box: 1 unchecked, 2 checked
            UINT index = (n->state & TVIS_STATEIMAGEMASK) >> 12;
            // Only the image bits are replaced: 0x2000 becomes 0x1000, and any other index becomes
            // 2. The remaining state bits are kept.
            n->state = (n->state & ~TVIS_STATEIMAGEMASK) | ((index == 2 ? 1u : 2u) << 12);
            model_.Changed(n);
        }
    } else if (e->button() == Qt::RightButton) {
        // The context menu follows only if the owner answered NM_RCLICK with 0 and the view still
        // exists.
        if (NotifyMouse(NM_RCLICK, n, client, flags) == 0 && alive) ContextMenu(client);
    }
}

void TreeView::mouseDoubleClickEvent(QMouseEvent* e) {
    QPoint client = e->position().toPoint() + viewport()->pos();
    UINT flags = 0;
    TreeNode* n = HitTestAt(client, &flags);
    // Qt sends this event in place of the second press, so the button is noted here for the
    // release that follows.
    pressButton_ = e->button();
    afterDouble_ = true;
    if (e->button() != Qt::LeftButton) return;
    if (n && (flags & TVHT_ONITEMBUTTON)) {
        ExpandNode(n, TVE_TOGGLE, true);
        return;
    }
    uint32_t handle = H(n);
    if (n && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))) SelectNode(n, TVC_BYMOUSE);
    QPointer<TreeView> alive(this);
    // Selecting may have run the owner's code, so the item is found again by its handle. If it is
    // gone, the notification goes out without an item.
    LRESULT r = NotifyMouse(NM_DBLCLK, model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(handle))), client, flags);
    if (!alive || r) return;
    // the default: expand or collapse the item
    n = model_.Find(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(handle)));
    // TVHT_ONITEM leaves out the indentation and the space right of the label, so a double click
    // there opens nothing.
    if (n && (flags & TVHT_ONITEM)) ExpandNode(n, TVE_TOGGLE, true);
}

void TreeView::keyPressEvent(QKeyEvent* e) {
    // The rows have to be back before the key is handled, since moveCursor and the indexes below
    // find nothing in a detached model.
    model_.Flush();
    UINT vk = VkFromQtKey(e->key());
    QPointer<TreeView> alive(this);
    if (vk) {
        NMTVKEYDOWN nm;
        nm.hdr.code = TVN_KEYDOWN;
        nm.wVKey = vk;
        Notify(&nm.hdr);
        if (!alive) return;
    }
    // a key moves through the whole tree: the branches still to open are opened
    if (!restoring_.empty()) Settle();
    // The caret is read only after the owner has seen the key, because its handler may have
    // changed it.
    TreeNode* n = caret;
    QModelIndex cur = model_.IndexOf(n);
    if (n) setCurrentIndex(cur);
    auto move = [&](CursorAction a) {
        // moveCursor works from the base class's current index, which is why that was just set to
        // the caret. Without a caret any movement key selects the first item.
        QModelIndex next = n ? moveCursor(a, e->modifiers()) : model_.index(0, 0);
        if (next.isValid()) SelectNode(static_cast<TreeNode*>(next.internalPointer()), TVC_BYKEYBOARD);
    };
    switch (e->key()) {
        case Qt::Key_Up: move(MoveUp); return;
        case Qt::Key_Down: move(MoveDown); return;
        case Qt::Key_PageUp: move(MovePageUp); return;
        case Qt::Key_PageDown: move(MovePageDown); return;
        case Qt::Key_Home: move(MoveHome); return;
        case Qt::Key_End: move(MoveEnd); return;
        case Qt::Key_Left:
            if (!n) return;
            // Left closes an open branch first; pressed again, it goes to the parent. A top-level
            // item stays put, because the invisible root cannot be selected.
            if (n->state & TVIS_EXPANDED) ExpandNode(n, TVE_COLLAPSE, true);
            else if (n->parent != model_.root()) SelectNode(n->parent, TVC_BYKEYBOARD);
            return;
        case Qt::Key_Right:
            if (!n) return;
            // Right opens a closed branch first; pressed again, it goes to the first child.
            if (!(n->state & TVIS_EXPANDED) && n->HasButton()) ExpandNode(n, TVE_EXPAND, true);
            else if (!n->children.empty()) SelectNode(n->children.front(), TVC_BYKEYBOARD);
            return;
        case Qt::Key_Plus: if (n) ExpandNode(n, TVE_EXPAND, true); return;
        case Qt::Key_Minus: if (n) ExpandNode(n, TVE_COLLAPSE, true); return;
        case Qt::Key_Space:
            // An item with state image index 0 has no check box, so the space key leaves it
            // unchanged.
            if (n && (Style() & TVS_CHECKBOXES) && (n->state & TVIS_STATEIMAGEMASK)) {
                UINT index = (n->state & TVIS_STATEIMAGEMASK) >> 12;
                n->state = (n->state & ~TVIS_STATEIMAGEMASK) | ((index == 2 ? 1u : 2u) << 12);
                model_.Changed(n);
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            NMHDR hdr;
            hdr.code = NM_RETURN;
            Notify(&hdr);
            return;
        }
        // Keys not used here are left unaccepted, so Qt offers them to the parent widget.
        default: e->ignore();
    }
}

void TreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The base class brings the row into view; the rest of this function settles the sideways
    // position.
    QTreeView::scrollTo(index, hint);
    if (!index.isValid()) return;
    // from the item's pictures on, in the viewport; a row deeper than the column is
    // wide gets a negative width but its true left edge, which is what counts here
    const QRect r = visualRect(index);
    if (r.height() <= 0) return;  // not laid out (under a closed parent)
    const int width = viewport()->width();
    const int lead = 2 * indentation();  // a little of the branch lines stays in sight
    QScrollBar* bar = horizontalScrollBar();
    // A row that already begins in the left third stays where it is, so moving between nearby
    // levels does not shake the view. At a width of 300 that means a left edge from 0 to 100.
    if (r.left() >= 0 && r.left() <= width / 3) return;
    // the column reaches at least to this row's end, so the view can scroll that far
    const int text = fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // Measured in content coordinates. With the bar at 0, a left edge of 400, text 100 wide and an
    // indentation of 19, the row ends at 400 + 148 + 38 = 586, and the bar then moves to 362.
    const int rowEnd = bar->value() + r.left() + std::max(sizeHintForIndex(index).width(), text + 48) + lead;
    // The minimum is only ever raised here, so going back to a shallow row does not narrow the
    // column again.
    if (rowEnd > header()->minimumSectionSize()) {
        header()->setMinimumSectionSize(rowEnd);
        updateGeometries();  // the sideways range follows now, not at the next layout
    }
    bar->setValue(std::max(0, bar->value() + r.left() - lead));
}

void TreeView::focusInEvent(QFocusEvent* e) {
    QTreeView::focusInEvent(e);
    // Highlight colours and the caret's frame depend on the focus, so the rows are painted again
    // when it comes or goes.
    viewport()->update();
}
void TreeView::focusOutEvent(QFocusEvent* e) {
    QTreeView::focusOutEvent(e);
    viewport()->update();
}

QWidget* MakeTreeWidget(DWORD style, QWidget* parent) { return new TreeView(style, parent); }

}  // namespace portui
