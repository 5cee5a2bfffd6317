// The tree's operations: item handles resolved through the item table, steps over the
// item records, geometry through the view.
#include "port/ui/treectrl.h"

#include <algorithm>

#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include "port/ui/treeview.h"

namespace portui {
namespace {

// exact type test: one comparison, cheap enough for the steps of a walk
TreeView* ViewOf(const CWnd* w) {
    // Null until the window has its widget. The test matches TreeView itself and not a class
    // derived from it, so a subclassed view would make every operation here take its failure
    // answer.
    QWidget* widget = w->widget();
    return widget && typeid(*widget) == typeid(TreeView) ? static_cast<TreeView*>(widget) : nullptr;
}
// These values are markers and not table entries, so they are sorted out before a lookup. Null is
// not among them.
bool IsSpecial(HTREEITEM h) { return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT; }
// `n` may be null: GetSelectedItem passes the caret as it is, and DeleteAllItems sets that to
// null.
HTREEITEM HandleOf(const TreeNode* n) { return TreeModel::Handle(n); }

}  // namespace

// Declares `v` and `m` in the calling method and returns `fail` when there is no view yet. NODE_OR
// expands it too, so a scope can use only one of the two. The cast to void keeps methods that
// never touch `m` free of warnings.
#define VIEW_OR(fail)            \
    TreeView* v = ViewOf(this);  \
    if (!v) return fail;         \
    TreeModel& m = v->model_; \
    (void)m
// the record of a handle (null for stale handles and the special values)
#define NODE_OR(h, fail)                         \
    VIEW_OR(fail);                               \
    TreeNode* n = IsSpecial(h) ? nullptr : m.Find(h); \
    if (!n) return fail

CTreeCtrl::CTreeCtrl() = default;
CTreeCtrl::~CTreeCtrl() = default;

// The widget has to be exactly a TreeView, or ViewOf will not recognise it.
QWidget* CTreeCtrl::CreateWidget(QWidget* parent) { return MakeTreeWidget(style_, parent); }

// The model is a member of the view, so the pointer is good only as long as the view lives.
QAbstractItemModel* CTreeCtrl::GetModel() const {
    TreeView* v = ViewOf(this);
    return v ? &v->model_ : nullptr;
}

// For WM_NOTIFY, lParam carries the address of the NMHDR. The handlers entered through MapReflect
// get it here, and a FALSE answer leaves the notification to the parent.
BOOL CTreeCtrl::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY || !lParam) return FALSE;
    return reflect_.Dispatch(reinterpret_cast<NMHDR*>(lParam), result);
}

// Both text overloads fill a TVINSERTSTRUCT and set mask bits only for what they were given, so
// the struct overload holds all the insertion rules.
HTREEITEM CTreeCtrl::InsertItem(const QString& text, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = text;
    return InsertItem(&ins);
}
HTREEITEM CTreeCtrl::InsertItem(const QString& text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = text;
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    return InsertItem(&ins);
}
HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* ins) {
    VIEW_OR(nullptr);
    v->SyncStyle(GetStyle());
    if (!ins) return nullptr;
    // Null and TVI_ROOT both mean the hidden root record, whose children are the top items.
    TreeNode* parent = (ins->hParent == TVI_ROOT || !ins->hParent) ? m.root() : m.Find(ins->hParent);
    if (!parent) return nullptr;  // a stale parent takes no children
    const TVITEM& it = ins->item;
    // Without TVIF_TEXT the item gets an empty text, which is also the key TVI_SORT places it by.
    QString text = (it.mask & TVIF_TEXT) ? it.pszText : QString();
    // Appending is the default. It also stays in force when hInsertAfter is stale or belongs to
    // another parent.
    int row = static_cast<int>(parent->children.size());
    if (ins->hInsertAfter == TVI_FIRST) {
        row = 0;
    } else if (ins->hInsertAfter == TVI_SORT) {
        // The binary search needs siblings already in case-insensitive text order. A new item goes
        // behind its equals: "APPLE" put into "Apple", "Pear" gets row 1.
        row = static_cast<int>(std::upper_bound(parent->children.begin(), parent->children.end(), text,
                                                [](const QString& t, const TreeNode* n) {
                                                    return t.compare(n->text, Qt::CaseInsensitive) < 0;
                                                }) - parent->children.begin());
    } else if (ins->hInsertAfter && ins->hInsertAfter != TVI_LAST) {
        TreeNode* after = m.Find(ins->hInsertAfter);
        if (after && after->parent == parent) row = static_cast<int>(after->row) + 1;
    }
    TreeNode* n = m.Insert(parent, row, std::move(text));
    if (!n) return nullptr;
    if (it.mask & TVIF_PARAM) n->data = static_cast<UINT_PTR>(it.lParam);
    if (it.mask & TVIF_IMAGE) n->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) n->selImage = it.iSelectedImage;
    // Selection and expansion are not taken from the caller, because they belong to the view:
    // setting the bits alone would leave an item marked selected that is not the caret.
    if (it.mask & TVIF_STATE) n->state = (it.state & it.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED));
    if (it.mask & TVIF_CHILDREN) n->buttonWithoutChildren = it.cChildren != 0;
    // With check boxes an item starts with state image 1 (0x1000 within the mask 0xF000). A caller
    // whose stateMask covers those bits decides for itself, so passing state 0 there gives an item
    // without a state image.
    if ((GetStyle() & TVS_CHECKBOXES) && !(n->state & TVIS_STATEIMAGEMASK) && !((it.mask & TVIF_STATE) && (it.stateMask & TVIS_STATEIMAGEMASK)))
        n->state |= 1u << 12;
    return HandleOf(n);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    // Null deletes everything, just as TVI_ROOT does, so a caller must not pass on an unchecked
    // null handle from a failed search.
    if (item == TVI_ROOT || item == nullptr) return DeleteAllItems();
    NODE_OR(item, FALSE);
    // The view hears of the removal while the record still exists. After Remove `n` must not be
    // used.
    v->NodeRemoved(n);
    m.Remove(n);
    v->viewport()->update();
    return TRUE;
}
BOOL CTreeCtrl::DeleteAllItems() {
    VIEW_OR(FALSE);
    // Caret and drop highlight are plain pointers to records, so they are dropped before Clear;
    // otherwise they would point at deleted items.
    v->caret = nullptr;
    v->dropHilite = nullptr;
    m.Clear();
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    VIEW_OR(nullptr);
    return m.root()->children.empty() ? nullptr : HandleOf(m.root()->children.front());
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    NODE_OR(item, nullptr);
    // The root record is never handed out: a top item answers null for its parent.
    return n->parent == m.root() ? nullptr : HandleOf(n->parent);
}
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    VIEW_OR(nullptr);
    // Null and TVI_ROOT ask for the first top item, the same answer as GetRootItem.
    TreeNode* n = (item == TVI_ROOT || !item) ? m.root() : m.Find(item);
    return n && !n->children.empty() ? HandleOf(n->children.front()) : nullptr;
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    NODE_OR(item, nullptr);
    // Each record knows its row in the parent's list, so a sibling step is an index and not a
    // search. The row must therefore stay right through every insert, move and removal.
    size_t next = n->row + 1u;
    return next < n->parent->children.size() ? HandleOf(n->parent->children[next]) : nullptr;
}
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
    NODE_OR(item, nullptr);
    return n->row > 0 ? HandleOf(n->parent->children[n->row - 1]) : nullptr;
}
// Visible here means reachable through expanded items, whatever the scroll position. An open item
// leads to its first child; otherwise the walk climbs to the nearest level with a following
// sibling. With A open over A1 and A2, followed by B, the steps are A, A1, A2, B.
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const {
    NODE_OR(item, nullptr);
    if ((n->state & TVIS_EXPANDED) && !n->children.empty()) return HandleOf(n->children.front());
    for (TreeNode* p = n; p && p != m.root(); p = p->parent)
        if (p->row + 1u < p->parent->children.size()) return HandleOf(p->parent->children[p->row + 1u]);
    return nullptr;
}
// The reverse step: a first child leads to its parent, any other item to the previous sibling or,
// while that is open, down through last children. With A open over A1 and A2, the item before B is
// A2.
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM item) const {
    NODE_OR(item, nullptr);
    if (n->row == 0) return n->parent == m.root() ? nullptr : HandleOf(n->parent);
    TreeNode* p = n->parent->children[n->row - 1];
    while ((p->state & TVIS_EXPANDED) && !p->children.empty()) p = p->children.back();
    return HandleOf(p);
}
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
    VIEW_OR(nullptr);
    v->Settle();
    // The point lies just inside the viewport's top left corner, so this answer does depend on
    // scrolling, unlike the next and previous steps. An empty tree gives an invalid index and so
    // null.
    QModelIndex i = v->indexAt(QPoint(1, 1));
    return i.isValid() ? HandleOf(static_cast<TreeNode*>(i.internalPointer())) : nullptr;
}
HTREEITEM CTreeCtrl::GetSelectedItem() const {
    VIEW_OR(nullptr);
    return HandleOf(v->caret);
}
HTREEITEM CTreeCtrl::GetDropHilightItem() const {
    VIEW_OR(nullptr);
    return HandleOf(v->dropHilite);
}
// `item` counts only for the next, previous, parent, child and visible-step codes; the others
// ignore it.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    switch (code) {
        case TVGN_ROOT: return GetRootItem();
        case TVGN_NEXT: return GetNextSiblingItem(item);
        case TVGN_PREVIOUS: return GetPrevSiblingItem(item);
        case TVGN_PARENT: return GetParentItem(item);
        case TVGN_CHILD: return GetChildItem(item);
        case TVGN_FIRSTVISIBLE: return GetFirstVisibleItem();
        case TVGN_NEXTVISIBLE: return GetNextVisibleItem(item);
        case TVGN_PREVIOUSVISIBLE: return GetPrevVisibleItem(item);
        case TVGN_DROPHILITE: return GetDropHilightItem();
        case TVGN_CARET: return GetSelectedItem();
        // Follows last children from the root as long as they are open, so this is the last row of
        // the whole expanded tree and not the last one on screen. An empty tree ends at the root
        // and answers null.
        case TVGN_LASTVISIBLE: {
            VIEW_OR(nullptr);
            TreeNode* p = m.root();
            while (!p->children.empty() && (p == m.root() || (p->state & TVIS_EXPANDED))) p = p->children.back();
            return p == m.root() ? nullptr : HandleOf(p);
        }
        default: return nullptr;
    }
}
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    NODE_OR(item, FALSE);
    // Asks for the button and not for the child list, so an item inserted with cChildren 1 can
    // answer TRUE before its children exist. GetItem fills cChildren the same way.
    return n->HasButton();
}
int CTreeCtrl::GetCount() const {
    VIEW_OR(0);
    return m.count();
}
UINT CTreeCtrl::GetVisibleCount() const {
    VIEW_OR(0);
    // The division drops a partly shown row: 105 pixels at 20 a row give 5. It tells how many rows
    // fit, not how many items there are.
    return static_cast<UINT>(v->viewport()->height() / v->RowHeight());
}

QString CTreeCtrl::GetItemText(HTREEITEM item) const {
    NODE_OR(item, QString());
    return n->text;
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, const QString& text) {
    NODE_OR(item, FALSE);
    n->text = text;
    m.Changed(n);
    return TRUE;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, UINT_PTR data) {
    NODE_OR(item, FALSE);
    n->data = data;
    return TRUE;
}
UINT_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    NODE_OR(item, 0);
    return n->data;
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    NODE_OR(item, FALSE);
    image = n->image;
    selectedImage = n->selImage;
    return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    NODE_OR(item, FALSE);
    n->image = image;
    n->selImage = selectedImage;
    m.Changed(n);
    return TRUE;
}
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    NODE_OR(item, FALSE);
    // Expansion goes through the view so that the rows really open or close; `false` asks for no
    // notification.
    if (mask & TVIS_EXPANDED) v->ExpandNode(n, (state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE, false);
    // The handle is looked up again, so that a record deleted during the expansion is not written
    // to.
    if (!(n = m.Find(item))) return FALSE;
    UINT keep = TVIS_EXPANDED;
    // Only bits in the mask change, and the expanded bit is left as ExpandNode set it. State
    // 0x1010 with new state 0x2000 and mask 0xF000 becomes 0x2010: the check image changes and
    // bold stays.
    n->state = (n->state & ~(mask & ~keep)) | (state & mask & ~keep);
    m.Changed(n);
    return TRUE;
}
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    NODE_OR(item, 0);
    return n->state & mask;
}
// The caller sets hItem and the mask. Fields outside the mask keep what they held, and the state
// is cut down to stateMask.
BOOL CTreeCtrl::GetItem(TVITEM* item) const {
    if (!item) return FALSE;
    NODE_OR(item->hItem, FALSE);
    if (item->mask & TVIF_TEXT) item->pszText = n->text;
    if (item->mask & TVIF_PARAM) item->lParam = static_cast<LPARAM>(n->data);
    if (item->mask & TVIF_IMAGE) item->iImage = n->image;
    if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n->selImage;
    if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
    if (item->mask & TVIF_CHILDREN) item->cChildren = n->HasButton() ? 1 : 0;
    return TRUE;
}
BOOL CTreeCtrl::SetItem(const TVITEM* item) {
    if (!item) return FALSE;
    NODE_OR(item->hItem, FALSE);
    if (item->mask & TVIF_TEXT) n->text = item->pszText;
    if (item->mask & TVIF_PARAM) n->data = static_cast<UINT_PTR>(item->lParam);
    if (item->mask & TVIF_IMAGE) n->image = item->iImage;
    if (item->mask & TVIF_SELECTEDIMAGE) n->selImage = item->iSelectedImage;
    // The promised button is recorded only for an item without children; one that has them needs
    // no promise.
    if (item->mask & TVIF_CHILDREN) n->buttonWithoutChildren = item->cChildren != 0 && n->children.empty();
    m.Changed(n);
    // The state comes last because it may expand the item. SetItemState resolves the handle
    // itself, and `n` is not touched afterwards.
    if (item->mask & TVIF_STATE) return SetItemState(item->hItem, item->state, item->stateMask);
    return TRUE;
}
BOOL CTreeCtrl::SetItemColor(HTREEITEM item, COLORREF text) {
    NODE_OR(item, FALSE);
    n->textColor = text;
    m.Changed(n);
    return TRUE;
}
COLORREF CTreeCtrl::GetItemColor(HTREEITEM item) const {
    NODE_OR(item, CLR_DEFAULT);
    return n->textColor;
}
BOOL CTreeCtrl::SetItemBkColor(HTREEITEM item, COLORREF background) {
    NODE_OR(item, FALSE);
    n->bkColor = background;
    m.Changed(n);
    return TRUE;
}
COLORREF CTreeCtrl::GetItemBkColor(HTREEITEM item) const {
    NODE_OR(item, CLR_DEFAULT);
    return n->bkColor;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    NODE_OR(item, FALSE);
    // the first expansion of an item tells the owner (it may make the children then)
    bool notify = !(n->state & TVIS_EXPANDEDONCE) && code != TVE_COLLAPSE && !(n->state & TVIS_EXPANDED);
    // The mask keeps the two action bits and drops other flags: 0x4002 becomes 2, TVE_EXPAND. The
    // result of ExpandNode is not passed on, so TRUE says that the item exists, not that it opened
    // or closed.
    v->ExpandNode(n, code & TVE_TOGGLE, notify);
    return TRUE;
}
BOOL CTreeCtrl::SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) {
    VIEW_OR(FALSE);
    TreeNode* n = item ? m.Find(item) : nullptr;
    // A null item is a valid request, to clear the caret or the drop highlight. A handle that no
    // longer resolves is a failure and changes nothing.
    if (item && !n) return FALSE;
    switch (code) {
        case TVGN_CARET: return v->SelectNode(n, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE: return SelectDropTarget(item);
        case TVGN_FIRSTVISIBLE:
            if (!n) return FALSE;
            // The order matters: the item is brought into view and the layout settled before
            // scrollTo works out its place at the top.
            v->ShowNode(n);
            v->Settle();
            v->scrollTo(m.IndexOf(n), QAbstractItemView::PositionAtTop);
            return TRUE;
        default: return FALSE;
    }
}
BOOL CTreeCtrl::SelectDropTarget(HTREEITEM item) {
    VIEW_OR(FALSE);
    TreeNode* n = item ? m.Find(item) : nullptr;
    if (item && !n) return FALSE;
    // The bit and the pointer change together, so one item at a time is highlighted through here.
    // Clearing the old one first keeps the bit set when the same item is chosen again.
    if (v->dropHilite) v->dropHilite->state &= ~TVIS_DROPHILITED;
    v->dropHilite = n;
    if (n) n->state |= TVIS_DROPHILITED;
    v->viewport()->update();
    return TRUE;
}
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    NODE_OR(item, FALSE);
    v->Settle();
    v->ShowNode(n);
    return TRUE;
}
BOOL CTreeCtrl::SortChildren(HTREEITEM item) {
    VIEW_OR(FALSE);
    TreeNode* n = (item == TVI_ROOT || !item) ? m.root() : m.Find(item);
    if (!n) return FALSE;
    m.SortChildren(n, [](const TreeNode* a, const TreeNode* b) { return a->text.compare(b->text, Qt::CaseInsensitive) < 0; });
    return TRUE;
}
// The comparator receives the items' data values and not their handles, so the data has to be set
// before sorting. A negative answer puts the first item ahead.
BOOL CTreeCtrl::SortChildrenCB(const TVSORTCB* sort) {
    if (!sort || !sort->lpfnCompare) return FALSE;
    VIEW_OR(FALSE);
    TreeNode* n = (sort->hParent == TVI_ROOT || !sort->hParent) ? m.root() : m.Find(sort->hParent);
    if (!n) return FALSE;
    PFNTVCOMPARE cmp = sort->lpfnCompare;
    LPARAM param = sort->lParam;
    m.SortChildren(n, [cmp, param](const TreeNode* a, const TreeNode* b) {
        return cmp(static_cast<LPARAM>(a->data), static_cast<LPARAM>(b->data), param) < 0;
    });
    return TRUE;
}

// Splits the children into the moved ones and the rest, finds each moved item's place among the
// rest by binary search, then either moves them singly or hands over a whole new order.
BOOL CTreeCtrl::SortMovedCB(const TVSORTCB* sort, const HTREEITEM* items, int count) {
    if (!sort || !sort->lpfnCompare || (count > 0 && !items)) return FALSE;
    VIEW_OR(FALSE);
    TreeNode* p = (sort->hParent == TVI_ROOT || !sort->hParent) ? m.root() : m.Find(sort->hParent);
    if (!p) return FALSE;
    PFNTVCOMPARE cmp = sort->lpfnCompare;
    const LPARAM param = sort->lParam;
    auto less = [cmp, param](const TreeNode* a, const TreeNode* b) {
        return cmp(static_cast<LPARAM>(a->data), static_cast<LPARAM>(b->data), param) < 0;
    };
    std::vector<TreeNode*> moved;
    moved.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        if (TreeNode* n = IsSpecial(items[i]) ? nullptr : m.Find(items[i]); n && n->parent == p) moved.push_back(n);
    // by row, each once
    std::sort(moved.begin(), moved.end(), [](const TreeNode* a, const TreeNode* b) { return a->row < b->row; });
    // The same handle given twice resolves to one record, and sorting by row made such repeats
    // neighbours. Without this step an item would be placed twice.
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    if (moved.empty() || p->children.size() < 2) return TRUE;
    // the others, in order already
    std::vector<TreeNode*> others;
    // Cannot go below zero: the moved items are distinct children of `p`.
    others.reserve(p->children.size() - moved.size());
    size_t from = 0;
    for (const TreeNode* n : moved) {
        // Copies the run between two moved rows. With children A B C D E and B and D moved, the
        // runs are A, C and E.
        others.insert(others.end(), p->children.begin() + static_cast<std::ptrdiff_t>(from), p->children.begin() + n->row);
        from = n->row + 1u;
    }
    others.insert(others.end(), p->children.begin() + static_cast<std::ptrdiff_t>(from), p->children.end());
    // where a stable sort puts each moved item: after the smaller others and after the
    // equal ones that stood before it; among themselves by key, then by row
    std::stable_sort(moved.begin(), moved.end(), less);
    // `at[i]` is the number of unmoved children that stand before moved[i]. As `moved` is sorted
    // by now, these numbers never decrease.
    std::vector<size_t> at(moved.size());
    for (size_t i = 0; i < moved.size(); ++i) {
        const TreeNode* x = moved[i];
        // The search is valid only while the others are in the comparator's order. With keys 10,
        // 20, 20, 20 and row 2 moved, the others are rows 0, 1 and 3; the first two pass and the
        // last does not, so the place is 2 and the item stays where it was.
        at[i] = static_cast<size_t>(std::partition_point(others.begin(), others.end(), [&](const TreeNode* o) {
                                        return less(o, x) || (!less(x, o) && o->row < x->row);
                                    }) - others.begin());
    }
    constexpr size_t kOneByOne = 16;  // more than this: one layout change
    if (moved.size() > kOneByOne) {
        std::vector<TreeNode*> order;
        order.reserve(p->children.size());
        size_t o = 0;
        for (size_t i = 0; i < moved.size(); ++i) {
            // Merges the two lists: first the unmoved children up to the item's place, then the
            // item. Others A C E with X at 1 and Y at 3 give A X C E Y.
            order.insert(order.end(), others.begin() + static_cast<std::ptrdiff_t>(o), others.begin() + static_cast<std::ptrdiff_t>(at[i]));
            o = at[i];
            order.push_back(moved[i]);
        }
        order.insert(order.end(), others.begin() + static_cast<std::ptrdiff_t>(o), others.end());
        m.Reorder(p, std::move(order));
        return TRUE;
    }
    // each goes right after the item it follows in the new order
    for (size_t i = 0; i < moved.size(); ++i) {
        // The predecessor is the previous moved item when both fall into the same gap, otherwise
        // the unmoved child just before the gap. Null means the item goes first.
        const TreeNode* after = i > 0 && at[i - 1] == at[i] ? moved[i - 1] : at[i] > 0 ? others[at[i] - 1] : nullptr;
        // Rows are read anew in each round because every Move shifts them. The target is counted
        // with the item still in its old place: taking row 0 behind row 3 gives 4.
        const int before = after ? static_cast<int>(after->row) + 1 : 0;
        m.Move(p, static_cast<int>(moved[i]->row), before);
    }
    return TRUE;
}
BOOL CTreeCtrl::SetChildOrder(HTREEITEM parent, const HTREEITEM* items, int count) {
    if (count < 0 || (count > 0 && !items)) return FALSE;
    VIEW_OR(FALSE);
    TreeNode* p = (parent == TVI_ROOT || !parent) ? m.root() : m.Find(parent);
    // With the count equal to the number of children and each entry a different child, the list
    // must hold every child exactly once.
    if (!p || static_cast<size_t>(count) != p->children.size()) return FALSE;
    std::vector<TreeNode*> order;
    order.reserve(static_cast<size_t>(count));
    std::vector<bool> seen(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        TreeNode* n = IsSpecial(items[i]) ? nullptr : m.Find(items[i]);
        // `seen` is indexed by the current row, so a repeated child is caught at its second
        // appearance. All checks finish before Reorder, so a refused list changes nothing.
        if (!n || n->parent != p || seen[n->row]) return FALSE;
        seen[n->row] = true;
        order.push_back(n);
    }
    m.Reorder(p, std::move(order));
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(QPoint client, UINT* flags) const {
    TVHITTESTINFO info;
    info.pt = client;
    HTREEITEM h = HitTest(&info);
    if (flags) *flags = info.flags;
    return h;
}
HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
    if (!info) return nullptr;
    VIEW_OR(nullptr);
    v->Settle();
    // The hit flags are filled in even when no item lies under the point and hItem becomes null.
    info->hItem = HandleOf(v->HitTestAt(info->pt, &info->flags));
    return info->hItem;
}
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, QRect* rect, BOOL textOnly) const {
    if (!rect) return FALSE;
    NODE_OR(item, FALSE);
    v->Settle();
    QRect row = v->NodeRowRect(n);
    // An item without a row on display, such as one under a collapsed parent, fails here and
    // leaves the caller's rectangle as it was.
    if (row.isEmpty()) return FALSE;
    // Both rectangles are relative to the viewport; the shift by the viewport's position turns
    // them into client coordinates.
    QRect r = textOnly ? v->LayoutOf(n, row).label : row;
    *rect = r.translated(v->viewport()->pos());
    return TRUE;
}
QRect CTreeCtrl::GetItemRect(HTREEITEM item) const {
    QRect r;
    return GetItemRect(item, &r, TRUE) ? r : QRect();
}

int CTreeCtrl::GetScrollPos(int bar) const {
    VIEW_OR(0);
    v->Settle();
    // Any value other than SB_VERT means the horizontal bar, here and in the two methods below.
    return bar == SB_VERT ? v->verticalScrollBar()->value() : v->horizontalScrollBar()->value();
}
int CTreeCtrl::SetScrollPos(int bar, int pos, BOOL) {
    VIEW_OR(0);
    v->Settle();
    QScrollBar* s = bar == SB_VERT ? v->verticalScrollBar() : v->horizontalScrollBar();
    int old = s->value();
    // The scroll bar limits `pos` to its range, so the new position can differ from the one asked
    // for. The return value is the position before the call.
    s->setValue(pos);
    return old;
}
void CTreeCtrl::GetScrollRange(int bar, int* min, int* max) const {
    TreeView* v = ViewOf(this);
    if (!v) return;
    v->Settle();
    QScrollBar* s = bar == SB_VERT ? v->verticalScrollBar() : v->horizontalScrollBar();
    if (min) *min = s->minimum();
    if (max) *max = s->maximum();
}
void CTreeCtrl::OnVScroll(UINT code, UINT pos, CWnd* bar) {
    TreeView* v = ViewOf(this);
    // A non-null `bar` means that a separate scroll bar control sent the message; the base class
    // handles that, and the tree's own position stays.
    if (!v || bar) return CWnd::OnVScroll(code, pos, bar);
    v->Settle();
    QScrollBar* s = v->verticalScrollBar();
    switch (code) {
        case 0: s->triggerAction(QAbstractSlider::SliderSingleStepSub); break;  // line up
        case 1: s->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;  // line down
        case 2: s->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case 3: s->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case SB_THUMBPOSITION:
        // `pos` counts only for the two thumb codes.
        case SB_THUMBTRACK: s->setValue(static_cast<int>(pos)); break;
        case 6: s->setValue(s->minimum()); break;
        case 7: s->setValue(s->maximum()); break;
        default: break;
    }
}
void CTreeCtrl::SetRedraw(BOOL redraw) {
    TreeView* v = ViewOf(this);
    if (!v) return;
    // The switch does not count its calls: one TRUE turns painting on again after several FALSE.
    // It also asks for a repaint, to show what changed meanwhile.
    v->setUpdatesEnabled(redraw != FALSE);
    if (redraw) v->viewport()->update();
}

// The given pointer itself is stored and GetImageList returns the same one. Any `which` other than
// TVSIL_STATE sets the normal images. The layout is redone because images take up room in a row.
void CTreeCtrl::SetImageList(CImageList* list, int which) {
    TreeView* v = ViewOf(this);
    if (!v) return;
    (which == TVSIL_STATE ? v->stateImages : v->images) = list;
    v->doItemsLayout();
}
CImageList* CTreeCtrl::GetImageList(int which) const {
    TreeView* v = ViewOf(this);
    return v ? (which == TVSIL_STATE ? v->stateImages : v->images) : nullptr;
}
void CTreeCtrl::SetIndent(int indent) {
    if (TreeView* v = ViewOf(this)) v->setIndentation(std::max(indent, 0));
}
UINT CTreeCtrl::GetIndent() const {
    TreeView* v = ViewOf(this);
    return v ? static_cast<UINT>(v->indentation()) : 0;
}
int CTreeCtrl::SetItemHeight(int height) {
    TreeView* v = ViewOf(this);
    if (!v) return 0;
    // The old height is the one in effect, as RowHeight reports it, and not the raw value last
    // set.
    int old = v->RowHeight();
    v->itemHeight = std::max(height, 0);
    v->doItemsLayout();
    return old;
}
int CTreeCtrl::GetItemHeight() const {
    TreeView* v = ViewOf(this);
    return v ? v->RowHeight() : 0;
}
COLORREF CTreeCtrl::SetBkColor(COLORREF c) {
    TreeView* v = ViewOf(this);
    if (!v) return CLR_DEFAULT;
    COLORREF old = std::exchange(v->bkColor, c);
    QPalette p = v->palette();
    // CLR_DEFAULT and CLR_NONE are no real colours, so the application's base colour is painted
    // for them, while bkColor and the next call's return value keep the code as given.
    p.setColor(QPalette::Base, c == CLR_DEFAULT || c == CLR_NONE ? QApplication::palette().color(QPalette::Base) : ToQColor(c));
    v->setPalette(p);
    return old;
}
COLORREF CTreeCtrl::GetBkColor() const {
    TreeView* v = ViewOf(this);
    return v ? v->bkColor : CLR_DEFAULT;
}
COLORREF CTreeCtrl::SetTextColor(COLORREF c) {
    TreeView* v = ViewOf(this);
    if (!v) return CLR_DEFAULT;
    COLORREF old = std::exchange(v->textColor, c);
    v->viewport()->update();
    return old;
}
COLORREF CTreeCtrl::GetTextColor() const {
    TreeView* v = ViewOf(this);
    return v ? v->textColor : CLR_DEFAULT;
}
// Kept in the control and not in the view, so unlike the other colours it can be set before the
// window exists.
COLORREF CTreeCtrl::SetInsertMarkColor(COLORREF c) { return std::exchange(insertMark_, c); }

#undef NODE_OR
#undef VIEW_OR

}  // namespace portui
