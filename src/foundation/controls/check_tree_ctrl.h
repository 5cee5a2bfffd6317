#pragma once
// Trees with a three-state check box per item, kept in the item's state-image index
// (state bits 12 to 15): 0 no box (left out of propagation), 1 unchecked, 2 partly
// checked, 3 checked. Ticking an item (a click on its state image, or the space key
// on the caret item) checks an unchecked or partly checked item and unchecks a checked
// one; the item's children that carry a box take its state, and its ancestors become
// checked, unchecked or partly checked by their children.
//
// CMutiTreeCtrl reports every state it sets (also index 0) with its check message.
// CDGTreeCtrl reports states 1 to 3, reports clicks and right clicks, and is a drag
// source: the parent fills a CDGTreeDragRequest on the begin-drag message.
// Message numbers are the owner's (public members; 0 sends nothing). All messages go
// to the parent synchronously.
#include <cstdint>

#include "port/ui/portui.h"

namespace fdui {

inline constexpr portui::UINT kTreeCheckNone = 0, kTreeUnchecked = 1, kTreePartlyChecked = 2, kTreeChecked = 3;

// What the parent fills on the begin-drag message (lParam points here): a buffer from
// malloc that the tree frees after the drag (also when the parent refuses it), its size
// and the clipboard format it is offered under.
struct CDGTreeDragRequest {
    void* data = nullptr;
    uint32_t size = 0;
    uint32_t format = 0;
};

// Propagation shared by both trees.
class CCheckTreeOps {
public:
    static int GetCheckIndex(const portui::CTreeCtrl& tree, portui::HTREEITEM item);
    static void SetCheckIndex(portui::CTreeCtrl& tree, portui::HTREEITEM item, int index);
    // Every descendant that carries a box takes `index`; items without a box are
    // passed over but still descended into.
    static void SetChildrenCheck(portui::CTreeCtrl& tree, portui::HTREEITEM item, int index);
    // Ancestors follow the item: the same index while all siblings with a box agree,
    // else partly checked from the first disagreement up.
    static void UpdateParentsCheck(portui::CTreeCtrl& tree, portui::HTREEITEM item, int index);
    // The toggle rule: 1 for a checked item, else 3.
    static int ToggledIndex(int index) { return index == kTreeChecked ? kTreeUnchecked : kTreeChecked; }
};

class CMutiTreeCtrl : public portui::CTreeCtrl {
public:
    CMutiTreeCtrl();
    ~CMutiTreeCtrl() override;

    portui::UINT m_uHitFlags = 0;  // flags of the last left-button hit test
    portui::UINT m_uCheckMsg = 0;

    // Sets the state bits under the mask (state = index x 4096, mask 0xF000) and, for
    // an index other than 0, the children (with `propagate`) and the ancestors; sends
    // the check message. Returns the result of setting the state.
    portui::BOOL SetItemCheck(portui::HTREEITEM item, portui::UINT state, portui::UINT mask = portui::TVIS_STATEIMAGEMASK,
                              bool propagate = true);
    void SetChildrenCheck(portui::HTREEITEM item, int index) { CCheckTreeOps::SetChildrenCheck(*this, item, index); }

    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnKeyDown(portui::UINT vk, portui::UINT repeat, portui::UINT flags) override;
};

class CDGTreeCtrl : public portui::CTreeCtrl {
public:
    CDGTreeCtrl();
    ~CDGTreeCtrl() override;

    portui::UINT m_uHitFlags = 0;
    portui::UINT m_uBeginDragMsg = 0;  // 0: no dragging
    portui::UINT m_uRClickMsg = 0;
    bool m_bDragging = false;
    portui::UINT m_uCheckMsg = 0;
    portui::UINT m_uClickMsg = 0;

    // As CMutiTreeCtrl's, except that index 0 is only set: no propagation, no message.
    portui::BOOL SetItemCheck(portui::HTREEITEM item, portui::UINT state, portui::UINT mask = portui::TVIS_STATEIMAGEMASK,
                              bool propagate = true);
    bool IsItemChecked(portui::HTREEITEM item) const {
        return CCheckTreeOps::GetCheckIndex(*this, item) == static_cast<int>(kTreeChecked);
    }
    void SetChildrenCheck(portui::HTREEITEM item, int index) { CCheckTreeOps::SetChildrenCheck(*this, item, index); }
    static void UpdateParentsCheck(portui::CTreeCtrl& tree, portui::HTREEITEM item, int index) {
        CCheckTreeOps::UpdateParentsCheck(tree, item, index);
    }

    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnKeyDown(portui::UINT vk, portui::UINT repeat, portui::UINT flags) override;

private:
    portui::LRESULT SendToParent(portui::UINT message, portui::WPARAM w, portui::LPARAM l);
    void OnRightClick(portui::NMHDR* hdr);
    void OnBeginDrag(portui::NMHDR* hdr);
};

}  // namespace fdui
