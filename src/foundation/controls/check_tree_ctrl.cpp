/*
 * Keeps the check boxes of two tree controls consistent and reports the user's actions to the
 * parent window. A click on a state image or the space key leads to SetItemCheck, which sets the
 * item, spreads its index down and then up, and sends the check message. The hit flags stored at a
 * left press are read later by the click notification. CDGTreeCtrl also reports clicks and runs
 * drags, and its mouse and drag handlers look the window handle up again because a parent's
 * handler may close the tree.
 */
#include "foundation/controls/check_tree_ctrl.h"

#include <cstdlib>

namespace fdui {

using namespace portui;

// ---- propagation --------------------------------------------------------------------

int CCheckTreeOps::GetCheckIndex(const CTreeCtrl& tree, HTREEITEM item) {
    return static_cast<int>(tree.GetItemState(item, TVIS_STATEIMAGEMASK) >> 12);
}

void CCheckTreeOps::SetCheckIndex(CTreeCtrl& tree, HTREEITEM item, int index) {
    const UINT state = INDEXTOSTATEIMAGEMASK(index);
    // The mask confines the change to the state-image bits, so selection and expansion stay as
    // they are; an index already in place is not written again.
    if (tree.GetItemState(item, TVIS_STATEIMAGEMASK) != state) tree.SetItemState(item, state, TVIS_STATEIMAGEMASK);
}

void CCheckTreeOps::SetChildrenCheck(CTreeCtrl& tree, HTREEITEM item, int index) {
    if (!item) return;
    // depth first over the item's subtree, without recursion (groups nest deeply)
    HTREEITEM n = tree.GetChildItem(item);
    while (n) {
        if (GetCheckIndex(tree, n) != 0) SetCheckIndex(tree, n, index);
        if (HTREEITEM child = tree.GetChildItem(n)) {
            n = child;
            continue;
        }
        // At a leaf, climb until a level has a next sibling. Reaching the starting item ends the
        // walk, so its own siblings stay untouched: for A with children B (child C) and D, the
        // order is B, C, D.
        while (n) {
            if (HTREEITEM next = tree.GetNextSiblingItem(n)) {
                n = next;
                break;
            }
            n = tree.GetParentItem(n);
            if (n == item) n = nullptr;
        }
    }
}

void CCheckTreeOps::UpdateParentsCheck(CTreeCtrl& tree, HTREEITEM item, int index) {
    while (item) {
        HTREEITEM parent = tree.GetParentItem(item);
        if (!parent) return;
        // The item itself is taken to hold index already; its siblings alone are compared, and
        // those without a box do not count.
        bool agree = true;
        for (HTREEITEM s = tree.GetNextSiblingItem(item); s && agree; s = tree.GetNextSiblingItem(s)) {
            int i = GetCheckIndex(tree, s);
            if (i != 0 && i != index) agree = false;
        }
        for (HTREEITEM s = tree.GetPrevSiblingItem(item); s && agree; s = tree.GetPrevSiblingItem(s)) {
            int i = GetCheckIndex(tree, s);
            if (i != 0 && i != index) agree = false;
        }
        if (!agree) {
            // One disagreement rules out a uniform state higher up, so the ancestors with a box
            // become 2 without a look at their siblings. An item at 3 beside a sibling at 1 gives
            // 2 all the way up.
            for (HTREEITEM a = parent; a; a = tree.GetParentItem(a))
                if (GetCheckIndex(tree, a) != 0) SetCheckIndex(tree, a, kTreePartlyChecked);
            return;
        }
        if (GetCheckIndex(tree, parent) != 0) SetCheckIndex(tree, parent, index);
        // A parent without a box keeps its state, yet the climb goes on through it with the same
        // index.
        item = parent;
    }
}

// ---- CMutiTreeCtrl --------------------------------------------------------------------

CMutiTreeCtrl::CMutiTreeCtrl() {
    // a click on the state image was handled here: the control does not take it too
    MapReflect(NM_CLICK, [this](NMHDR*, LRESULT* result) {
        *result = (m_uHitFlags & TVHT_ONITEMSTATEICON) ? 1 : 0;
        return TRUE;
    });
    MapReflect(TVN_KEYDOWN, [](NMHDR*, LRESULT* result) {
        *result = 0;
        return TRUE;
    });
}
CMutiTreeCtrl::~CMutiTreeCtrl() = default;

BOOL CMutiTreeCtrl::SetItemCheck(HTREEITEM item, UINT state, UINT mask, bool propagate) {
    BOOL r = SetItemState(item, state, mask);
    // Read back instead of taken from state, because a mask without the state-image bits leaves
    // the old index in force.
    const int index = CCheckTreeOps::GetCheckIndex(*this, item);
    if (index != 0) {
        if (propagate) CCheckTreeOps::SetChildrenCheck(*this, item, index);
        CCheckTreeOps::UpdateParentsCheck(*this, item, index);
    }
    // Sent last, so a handler that reads the tree finds children and ancestors already updated.
    if (m_uCheckMsg) SendMessageToParent(m_uCheckMsg, reinterpret_cast<WPARAM>(item), index);
    return r;
}

void CMutiTreeCtrl::OnLButtonDown(UINT flags, QPoint p) {
    UINT hit = 0;
    HTREEITEM item = HitTest(p, &hit);
    // Stored before the base handler runs, since the NM_CLICK handler decides by it whether the
    // click was used up here.
    m_uHitFlags = hit;
    if (item && (hit & TVHT_ONITEMSTATEICON)) {
        const int index = CCheckTreeOps::ToggledIndex(CCheckTreeOps::GetCheckIndex(*this, item));
        SetItemCheck(item, INDEXTOSTATEIMAGEMASK(index), TVIS_STATEIMAGEMASK, true);
    }
    if (item) SelectItem(item);
    CTreeCtrl::OnLButtonDown(flags, p);
}

namespace {
// Space on the caret item toggles it (an item without a box stays as it is); the key
// never reaches the control. True when the key was space.
template <class Tree>
bool ToggleBySpace(Tree& tree, UINT vk) {
    if (vk != VK_SPACE) return false;
    HTREEITEM item = tree.GetSelectedItem();
    const int index = item ? CCheckTreeOps::GetCheckIndex(tree, item) : 0;
    if (index != 0)
        tree.SetItemCheck(item, INDEXTOSTATEIMAGEMASK(CCheckTreeOps::ToggledIndex(index)), TVIS_STATEIMAGEMASK, true);
    return true;
}
}  // namespace

void CMutiTreeCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (ToggleBySpace(*this, vk)) return;
    CTreeCtrl::OnKeyDown(vk, repeat, flags);
}

// ---- CDGTreeCtrl ----------------------------------------------------------------------

CDGTreeCtrl::CDGTreeCtrl() {
    MapReflect(NM_CLICK, [this](NMHDR*, LRESULT* result) {
        *result = (m_uHitFlags & TVHT_ONITEMSTATEICON) ? 1 : 0;
        return TRUE;
    });
    MapReflect(TVN_KEYDOWN, [](NMHDR*, LRESULT* result) {
        *result = 0;
        return TRUE;
    });
    MapReflect(NM_RCLICK, [this](NMHDR* hdr, LRESULT* result) {
        OnRightClick(hdr);
        *result = 0;
        return TRUE;
    });
    MapReflect(TVN_BEGINDRAG, [this](NMHDR* hdr, LRESULT* result) {
        OnBeginDrag(hdr);
        *result = 0;
        return TRUE;
    });
}
CDGTreeCtrl::~CDGTreeCtrl() = default;

LRESULT CDGTreeCtrl::SendToParent(UINT message, WPARAM w, LPARAM l) {
    return message ? SendMessageToParent(message, w, l) : 0;
}

BOOL CDGTreeCtrl::SetItemCheck(HTREEITEM item, UINT state, UINT mask, bool propagate) {
    BOOL r = SetItemState(item, state, mask);
    const int index = CCheckTreeOps::GetCheckIndex(*this, item);
    if (index == 0) return r;
    if (propagate) CCheckTreeOps::SetChildrenCheck(*this, item, index);
    CCheckTreeOps::UpdateParentsCheck(*this, item, index);
    SendToParent(m_uCheckMsg, reinterpret_cast<WPARAM>(item), index);
    return r;
}

void CDGTreeCtrl::OnLButtonDown(UINT flags, QPoint p) {
    UINT hit = 0;
    HTREEITEM item = HitTest(p, &hit);
    m_uHitFlags = hit;
    const HWND self = m_hWnd;
    if (item && (hit & TVHT_ONITEMSTATEICON)) {
        const int index = CCheckTreeOps::ToggledIndex(CCheckTreeOps::GetCheckIndex(*this, item));
        SetItemCheck(item, INDEXTOSTATEIMAGEMASK(index), TVIS_STATEIMAGEMASK, true);
        // The last argument tells the parent where the click fell: 1 for the state image, 0 for
        // the label.
        SendToParent(m_uClickMsg, reinterpret_cast<WPARAM>(item), 1);
    } else if (hit == TVHT_ONITEMLABEL) {
        SendToParent(m_uClickMsg, reinterpret_cast<WPARAM>(item), 0);
    }
    if (CWnd::FromHandle(self) != this) return;  // the parent closed the tree meanwhile
    CTreeCtrl::OnLButtonDown(flags, p);
}

void CDGTreeCtrl::OnLButtonUp(UINT flags, QPoint p) {
    m_bDragging = false;
    CTreeCtrl::OnLButtonUp(flags, p);
}

void CDGTreeCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (ToggleBySpace(*this, vk)) return;
    CTreeCtrl::OnKeyDown(vk, repeat, flags);
}

void CDGTreeCtrl::OnRightClick(NMHDR* hdr) {
    const QPoint p = reinterpret_cast<NMMOUSE*>(hdr)->pt;
    HTREEITEM item = HitTest(p);
    // The right-click message carries no item, so the parent can learn from the selection which
    // one was meant.
    if (item) SelectItem(item);
    // Copied to the stack because a handler may destroy this object; the test after the message
    // compares pointers and reads no member.
    const HWND self = m_hWnd;
    if (!(m_uHitFlags & TVHT_ONITEMSTATEICON)) SendToParent(m_uClickMsg, reinterpret_cast<WPARAM>(item), 0);
    if (CWnd::FromHandle(self) != this) return;
    SendToParent(m_uRClickMsg, 0, 0);
}

void CDGTreeCtrl::OnBeginDrag(NMHDR* hdr) {
    if (!m_uBeginDragMsg) return;
    auto* tv = reinterpret_cast<NMTREEVIEW*>(hdr);
    CDGTreeDragRequest request;
    const HWND self = m_hWnd;
    LRESULT refused = SendToParent(m_uBeginDragMsg, reinterpret_cast<WPARAM>(tv->itemNew.hItem),
                                   reinterpret_cast<LPARAM>(&request));
    // the buffer is ours from here, whatever the answer
    struct Free {
        void* p;
        // Runs on each way out, early returns included; free accepts null, so an unfilled request
        // needs no test.
        ~Free() { std::free(p); }
    } owned{request.data};
    if (refused != 0 || CWnd::FromHandle(self) != this) return;
    if (!request.data || request.size == 0 || request.format == 0) return;
    m_bDragging = true;
    DataObject data;
    // QByteArray copies the bytes, so the drag data does not depend on the parent's buffer.
    data.data[request.format] = QByteArray(static_cast<const char*>(request.data), static_cast<qsizetype>(request.size));
    DoDragDrop(this, data, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    // The tree can be closed while the drag runs, so the flag is written only if the handle still
    // leads to this object.
    if (CWnd::FromHandle(self) == this) m_bDragging = false;
}

}  // namespace fdui
