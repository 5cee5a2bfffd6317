// Report-view list over a model of its own: rows are records, never widgets, and a
// list with LVS_OWNERDATA holds only its row count and each row's state: every text
// is asked of the parent with LVN_GETDISPINFO when a visible row is painted.
//
// Notifications to the parent (WM_NOTIFY, reflected to the list first): NM_CLICK,
// NM_DBLCLK, NM_RCLICK, NM_RDBLCLK (NMITEMACTIVATE with the hit row, column and point),
// NM_RETURN, LVN_KEYDOWN (NMLVKEYDOWN), LVN_COLUMNCLICK, LVN_ITEMCHANGING (nonzero
// refuses) and LVN_ITEMCHANGED (NMLISTVIEW, LVIF_STATE, for program and operator
// changes alike), LVN_BEGINDRAG, LVN_BEGINLABELEDIT (nonzero refuses) and
// LVN_ENDLABELEDIT (NMLVDISPINFO; a null text is a cancel; nonzero keeps the text),
// LVN_GETDISPINFO, LVN_DELETEITEM, LVN_DELETEALLITEMS, NM_CUSTOMDRAW (NMLVCUSTOMDRAW).
// Rows owner-drawn with LVS_OWNERDRAWFIXED go to DrawItem. Rectangles are in client
// coordinates (the header is at the top of the client area). Included by controls.h.
// portui.h first (outside the guard): it includes this header at its end.
#include "port/ui/portui.h"

#ifndef PORTUI_LISTCTRL_H
#define PORTUI_LISTCTRL_H
#include <QtCore/QString>

#include <functional>
#include <vector>

#include "port/ui/ctlnotify.h"
#include "port/ui/headerctrl.h"

class QAbstractItemModel;

namespace portui {

inline constexpr int LVN_ITEMCHANGING = -100, LVN_INSERTITEM = -102, LVN_DELETEITEM = -103,
                     LVN_DELETEALLITEMS = -104, LVN_BEGINDRAG = -109, LVN_KEYDOWN = -155,
                     LVN_BEGINLABELEDIT = -175, LVN_BEGINLABELEDITW = -175, LVN_ENDLABELEDIT = -176,
                     LVN_ENDLABELEDITW = -176, LVN_GETDISPINFO = -177, LVN_GETDISPINFOW = -177;
inline constexpr DWORD LVS_REPORT = 0x1, LVS_SINGLESEL = 0x4, LVS_EDITLABELS = 0x200, LVS_OWNERDRAWFIXED = 0x400,
                       LVS_NOCOLUMNHEADER = 0x4000, LVS_NOSORTHEADER = 0x8000;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_SUBITEMIMAGES = 0x2, LVS_EX_HEADERDRAGDROP = 0x10,
                       LVS_EX_DOUBLEBUFFER = 0x10000, LVS_EX_LABELTIP = 0x4000;
inline constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_CUT = 0x4, LVIS_DROPHILITED = 0x8,
                      LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(int i) { return static_cast<UINT>(i) << 12; }
inline constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8, LVIF_INDENT = 0x10;
inline constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2, LVNI_ABOVE = 0x100,
                      LVNI_BELOW = 0x200;
inline constexpr UINT LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4,
                      LVHT_ONITEMSTATEICON = 0x8, LVHT_ONITEM = 0xE, LVHT_ABOVE = 0x8, LVHT_BELOW = 0x10,
                      LVHT_TORIGHT = 0x20, LVHT_TOLEFT = 0x40;
inline constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2, LVIR_SELECTBOUNDS = 3;
inline constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2;
inline constexpr DWORD LVSICF_NOINVALIDATEALL = 0x1, LVSICF_NOSCROLL = 0x2;
inline constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
inline constexpr int LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2;
inline constexpr int I_IMAGENONE = -2;

// One item or sub-item. Texts are QStrings: `cchTextMax` is the longest text the list
// takes from a display-info answer (longer texts are cut), as the text buffers were.
struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    QString pszText;
    int cchTextMax = 260;
    int iImage = 0;
    LPARAM lParam = 0;
    int iIndent = 0;
};
struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    QString pszText;
    int iSubItem = 0;
};
struct LVHITTESTINFO {
    QPoint pt;  // client coordinates
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};
// NM_CLICK, NM_DBLCLK, NM_RCLICK, NM_RDBLCLK (starts like NMLISTVIEW).
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0, uOldState = 0, uChanged = 0;
    QPoint ptAction;  // client coordinates
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;  // LVKF_ALT, LVKF_CONTROL, LVKF_SHIFT
};
inline constexpr UINT LVKF_ALT = 0x1, LVKF_CONTROL = 0x2, LVKF_SHIFT = 0x4;
struct NMLVKEYDOWN {
    NMHDR hdr;
    UINT wVKey = 0;
    UINT flags = 0;
};
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};
struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = CLR_DEFAULT;
    COLORREF clrTextBk = CLR_DEFAULT;
    int iSubItem = 0;
};
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

class PORTUI_EXPORT CListCtrl : public CWnd {
public:
    using CWnd::DrawItem;
    CListCtrl();
    ~CListCtrl() override;

    // columns
    int InsertColumn(int col, const QString& title, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    int InsertColumn(int col, const LVCOLUMN* column);
    BOOL GetColumn(int col, LVCOLUMN* column) const;
    BOOL SetColumn(int col, const LVCOLUMN* column);
    BOOL DeleteColumn(int col);
    int GetColumnCount() const;
    QString GetColumnTitle(int col) const;
    int GetColumnWidth(int col) const;
    BOOL SetColumnWidth(int col, int width);  // pixels, LVSCW_AUTOSIZE or LVSCW_AUTOSIZE_USEHEADER
    CHeaderCtrl* GetHeaderCtrl() const;

    // items
    int InsertItem(int row, const QString& text);  // the new row, -1 on failure
    int InsertItem(int row, const QString& text, int image);
    int InsertItem(const LVITEM* item);
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    // Owner-data lists: the number of rows (selection states are kept by index).
    BOOL SetItemCount(int count);
    BOOL SetItemCountEx(int count, DWORD flags = LVSICF_NOINVALIDATEALL);
    // State bits the owner answers in LVN_GETDISPINFO (LVIS_STATEIMAGEMASK for checks).
    void SetCallbackMask(UINT mask);
    UINT GetCallbackMask() const;
    BOOL SetItemText(int row, int col, const QString& text);
    QString GetItemText(int row, int col) const;
    BOOL SetItemData(int row, UINT_PTR data);
    UINT_PTR GetItemData(int row) const;
    BOOL GetItem(LVITEM* item) const;
    BOOL SetItem(const LVITEM* item);
    // State bits under the mask; row -1 sets every row.
    BOOL SetItemState(int row, UINT state, UINT mask);
    UINT GetItemState(int row, UINT mask) const;
    BOOL SetCheck(int row, BOOL check = TRUE);
    BOOL GetCheck(int row) const;
    int GetNextItem(int start, UINT flags) const;
    int GetSelectedCount() const;
    std::vector<int> GetSelectedRows() const;
    BOOL SetSelected(int row, bool selected = true);
    int GetSelectionMark() const;  // the anchor row of the operator's selection, -1 none
    int SetSelectionMark(int row);

    // sorting: the comparator gets two rows' item data (or row indexes with
    // SortItemsEx); equal rows keep their order; item data stays as it was.
    BOOL SortItems(PFNLVCOMPARE compare, UINT_PTR data);
    BOOL SortItems(const std::function<int(LPARAM, LPARAM)>& compare);
    BOOL SortItemsEx(PFNLVCOMPARE compare, UINT_PTR data);

    // geometry and scrolling
    int HitTest(QPoint client, UINT* flags = nullptr) const;
    int HitTest(LVHITTESTINFO* info) const;
    int SubItemHitTest(LVHITTESTINFO* info) const;
    BOOL GetItemRect(int row, QRect* rect, int area) const;
    BOOL GetSubItemRect(int row, int col, int area, QRect* rect) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL Scroll(QSize size);  // dx pixels; dy pixels, rounded to whole rows
    BOOL EnsureVisible(int row, BOOL partialOk = FALSE);
    BOOL RedrawItems(int first, int last);
    BOOL Update(int row);
    void SetRedraw(BOOL redraw);
    int GetStringWidth(const QString& text) const;
    // Row height in pixels (0: from the font); rows are all of one height.
    void SetItemHeight(int height);
    int GetItemHeight() const;

    // looks
    void SetExtendedStyle(DWORD exStyle);
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD mask, DWORD exStyle);
    CImageList* SetImageList(CImageList* list, int which);
    CImageList* GetImageList(int which) const;
    BOOL SetBkColor(COLORREF c);
    COLORREF GetBkColor() const;
    BOOL SetTextColor(COLORREF c);
    COLORREF GetTextColor() const;
    BOOL SetTextBkColor(COLORREF c);
    COLORREF GetTextBkColor() const;

    // In-place editing of a row's first column; the edit ends on Enter (kept), Esc or
    // focus loss (cancelled only by Esc). Returns the edit, null when refused.
    CEdit* EditLabel(int row);
    CEdit* GetEditControl() const;
    void CancelEditLabel();

    // Owner-drawn rows (LVS_OWNERDRAWFIXED). The base sends WM_DRAWITEM to the parent.
    void DrawItem(DRAWITEMSTRUCT* dis) override;
    // Handlers of the list's own notifications (reflected); TRUE keeps them from the parent.
    void MapReflect(int code, ReflectMap::Handler handler) { reflect_.Map(code, std::move(handler)); }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Notifications of the header go on to the list's parent (HDN_ codes, id 0).
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The model behind the view (tests run it under the model checker).
    QAbstractItemModel* GetModel() const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    ReflectMap reflect_;
};

}  // namespace portui

#endif  // PORTUI_LISTCTRL_H
