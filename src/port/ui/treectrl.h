// Tree over a model of its own. Items are small records; an item handle (HTREEITEM)
// is a 32-bit number from a handle table, never a pointer: a handle kept after its
// item was deleted resolves to nothing (every operation on it fails or answers 0), and
// a handle is not reused for a later item. Parent, child and sibling steps are O(1);
// rows are all of one height; an item can show an expand button before it has children
// (TVIF_CHILDREN, cChildren 1): its owner adds them on TVN_ITEMEXPANDING.
//
// Notifications to the parent (WM_NOTIFY, reflected to the tree first):
// TVN_SELCHANGING (nonzero refuses the change) and TVN_SELCHANGED (NMTREEVIEW with the
// action TVC_BYMOUSE, TVC_BYKEYBOARD or TVC_UNKNOWN for the program's own changes),
// TVN_ITEMEXPANDING (nonzero refuses) and TVN_ITEMEXPANDED for the operator's
// expansions and the first expansion of an item by the program, TVN_BEGINDRAG,
// TVN_KEYDOWN (NMTVKEYDOWN), NM_CLICK, NM_DBLCLK and NM_RCLICK (NMMOUSE with the item,
// the point and the hit flags; a nonzero answer to NM_CLICK keeps the check box of
// TVS_CHECKBOXES from toggling, to NM_DBLCLK suppresses the expand or collapse, to
// NM_RCLICK the context menu), NM_RETURN, NM_CUSTOMDRAW (NMTVCUSTOMDRAW).
// Rectangles and points are in client coordinates. Included by controls.h.
// portui.h first (outside the guard): it includes this header at its end.
#include "port/ui/portui.h"

#ifndef PORTUI_TREECTRL_H
#define PORTUI_TREECTRL_H
#include <QtCore/QString>

#include <functional>

#include "port/ui/ctlnotify.h"

class QAbstractItemModel;

namespace portui {

struct TreeItemHandle;
using HTREEITEM = TreeItemHandle*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(-0x10000);
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(-0x0FFFF);
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(-0x0FFFE);
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(-0x0FFFD);

inline constexpr int TVN_KEYDOWN = -412, TVN_SELCHANGING = -450, TVN_ITEMEXPANDING = -454,
                     TVN_ITEMEXPANDED = -455, TVN_BEGINDRAG = -456, TVN_BEGINRDRAG = -457;
inline constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
                       TVS_DISABLEDRAGDROP = 0x10, TVS_SHOWSELALWAYS = 0x20, TVS_CHECKBOXES = 0x100,
                       TVS_TRACKSELECT = 0x200, TVS_SINGLEEXPAND = 0x400, TVS_FULLROWSELECT = 0x1000;
inline constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
                      TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
inline constexpr UINT TVIS_SELECTED = 0x2, TVIS_CUT = 0x4, TVIS_DROPHILITED = 0x8, TVIS_BOLD = 0x10,
                      TVIS_EXPANDED = 0x20, TVIS_EXPANDEDONCE = 0x40, TVIS_STATEIMAGEMASK = 0xF000;
inline constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
                      TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6, TVGN_PREVIOUSVISIBLE = 0x7,
                      TVGN_DROPHILITE = 0x8, TVGN_CARET = 0x9, TVGN_LASTVISIBLE = 0xA;
inline constexpr UINT TVC_UNKNOWN = 0x0, TVC_BYMOUSE = 0x1, TVC_BYKEYBOARD = 0x2;
inline constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
inline constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEMINDENT = 0x8,
                      TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20, TVHT_ONITEMSTATEICON = 0x40,
                      TVHT_ONITEM = 0x46, TVHT_ABOVE = 0x100, TVHT_BELOW = 0x200, TVHT_TORIGHT = 0x400,
                      TVHT_TOLEFT = 0x800;
inline constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
inline constexpr int I_CHILDRENCALLBACK = -1;
inline constexpr int SB_HORZ = 0, SB_VERT = 1;

struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    QString pszText;
    int cchTextMax = 260;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};
struct TVINSERTSTRUCT {
    HTREEITEM hParent = TVI_ROOT;
    HTREEITEM hInsertAfter = TVI_LAST;
    TVITEM item;
};
struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    QPoint ptDrag;
};
struct NMTVKEYDOWN {
    NMHDR hdr;
    UINT wVKey = 0;
    UINT flags = 0;
};
struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;  // dwItemSpec: the item's handle value
    COLORREF clrText = CLR_DEFAULT;
    COLORREF clrTextBk = CLR_DEFAULT;
    int iLevel = 0;
};
struct TVHITTESTINFO {
    QPoint pt;
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};
using PFNTVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);
struct TVSORTCB {
    HTREEITEM hParent = nullptr;
    PFNTVCOMPARE lpfnCompare = nullptr;
    LPARAM lParam = 0;
};

class PORTUI_EXPORT CTreeCtrl : public CWnd {
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    HTREEITEM InsertItem(const QString& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const QString& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();

    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetDropHilightItem() const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    int GetCount() const;
    UINT GetVisibleCount() const;  // whole rows that fit

    QString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const QString& text);
    BOOL SetItemData(HTREEITEM item, UINT_PTR data);
    UINT_PTR GetItemData(HTREEITEM item) const;
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL GetItem(TVITEM* item) const;
    BOOL SetItem(const TVITEM* item);
    // Text and background colours of one item (CLR_DEFAULT: the tree's own).
    BOOL SetItemColor(HTREEITEM item, COLORREF text);
    COLORREF GetItemColor(HTREEITEM item) const;
    BOOL SetItemBkColor(HTREEITEM item, COLORREF background);
    COLORREF GetItemBkColor(HTREEITEM item) const;

    BOOL Expand(HTREEITEM item, UINT code);
    BOOL SelectItem(HTREEITEM item);
    BOOL Select(HTREEITEM item, UINT code);  // TVGN_CARET, TVGN_DROPHILITE, TVGN_FIRSTVISIBLE
    BOOL SelectDropTarget(HTREEITEM item);
    BOOL EnsureVisible(HTREEITEM item);
    // Sorts the item's children (TVI_ROOT: the top items); equal items keep their order.
    BOOL SortChildren(HTREEITEM item);
    BOOL SortChildrenCB(const TVSORTCB* sort);
    // The same order after a few children changed their place in it: the other children
    // must be in the comparator's order already. Only `items` move (each alone while they
    // are few, so the view keeps its other rows; many take the new order at once); the
    // result is the order SortChildrenCB gives. Items that are no children of
    // sort->hParent are passed over. Selection, expansion and states go with the items.
    BOOL SortMovedCB(const TVSORTCB* sort, const HTREEITEM* items, int count);
    // Gives the children of `parent` the order `items` (every child once); FALSE, and
    // nothing changes, when `items` are not exactly its children.
    BOOL SetChildOrder(HTREEITEM parent, const HTREEITEM* items, int count);

    HTREEITEM HitTest(QPoint client, UINT* flags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* info) const;
    BOOL GetItemRect(HTREEITEM item, QRect* rect, BOOL textOnly) const;
    QRect GetItemRect(HTREEITEM item) const;  // the label's rectangle, empty when hidden

    // Scroll position: rows from the top (SB_VERT) or pixels (SB_HORZ).
    int GetScrollPos(int bar) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* min, int* max) const;
    void SetRedraw(BOOL redraw);

    void SetImageList(CImageList* list, int which);
    CImageList* GetImageList(int which) const;
    void SetIndent(int indent);
    UINT GetIndent() const;
    int SetItemHeight(int height);
    int GetItemHeight() const;
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const;
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const;
    COLORREF SetInsertMarkColor(COLORREF c);

    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    // Handlers of the tree's own notifications (reflected); TRUE keeps them from the parent.
    void MapReflect(int code, ReflectMap::Handler handler) { reflect_.Map(code, std::move(handler)); }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    QAbstractItemModel* GetModel() const;  // for the model checker of tests

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    ReflectMap reflect_;
    COLORREF insertMark_ = 0;
};

}  // namespace portui

#endif  // PORTUI_TREECTRL_H
