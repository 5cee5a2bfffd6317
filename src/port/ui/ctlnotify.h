// Notification codes, records and drawing hooks shared by the list, tree and header
// controls: custom draw (NM_CUSTOMDRAW stages with a QPainter), owner-drawn items
// (DRAWITEMSTRUCT), and the reflection of a control's own notifications.
//
// Reflection: a notification a control sends to its parent is first offered to the
// control itself (CWnd::OnChildNotify, called from the parent's OnNotify). A list or
// tree subclass takes its own notifications with MapReflect(code, handler); a handler
// that returns TRUE keeps the notification from the parent, with *result as the answer.
// Included by listctrl.h, treectrl.h and headerctrl.h.
// portui.h first (outside the guard): it includes this header at its end.
#include "port/ui/portui.h"

#ifndef PORTUI_CTLNOTIFY_H
#define PORTUI_CTLNOTIFY_H
#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <functional>
#include <map>

namespace portui {

// ---- custom draw and owner draw: the same shapes as the paint hooks of the other
// controls use (one definition of each is kept when both are in the layer) ----
inline constexpr int NM_CUSTOMDRAW = -12;
inline constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_ITEM = 0x10000,
                       CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT, CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
inline constexpr LRESULT CDRF_DODEFAULT = 0, CDRF_SKIPDEFAULT = 0x4, CDRF_NOTIFYPOSTPAINT = 0x10,
                         CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr UINT CDIS_SELECTED = 0x1, CDIS_DISABLED = 0x4, CDIS_FOCUS = 0x10, CDIS_HOT = 0x40;
inline constexpr UINT WM_DRAWITEM = 0x002B;
// Owner-drawn controls: what to draw and where (`dc` paints in the control's client
// coordinates).
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = static_cast<UINT>(-1);
    UINT itemState = 0;  // ODS_ flags
    HWND hwndItem = 0;
    QPainter* dc = nullptr;
    QRect rcItem;
    UINT_PTR itemData = 0;
};
// NM_CUSTOMDRAW record: the stage, the painter (client coordinates) and the part drawn.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    QPainter* dc = nullptr;
    QRect rc;
    UINT_PTR dwItemSpec = 0;  // row of a list, item handle value of a tree, column of a header
    UINT uItemState = 0;      // CDIS_ flags
    LPARAM lItemlParam = 0;   // the item's data
};

// ---- what lists, trees and headers add ----
inline constexpr int NM_RETURN = -4, NM_RDBLCLK = -6, NM_SETFOCUS = -7, NM_KILLFOCUS = -8;
inline constexpr DWORD CDDS_SUBITEM = 0x20000;
inline constexpr LRESULT CDRF_NEWFONT = 0x2, CDRF_NOTIFYSUBITEMDRAW = 0x20;
inline constexpr UINT CDIS_GRAYED = 0x2, CDIS_CHECKED = 0x8;
inline constexpr UINT ODT_HEADER = 100, ODT_LISTVIEW = 102;
// colours that mean "none" and "the control's own"
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;

// A mouse notification with the point and where it hit (trees send it for NM_CLICK,
// NM_DBLCLK and NM_RCLICK; NMHDR comes first, so handlers may read only the header).
struct NMMOUSE {
    NMHDR hdr;
    UINT_PTR dwItemSpec = 0;  // the item hit (HTREEITEM value), 0 for none
    UINT_PTR dwItemData = 0;  // its data
    QPoint pt;                 // client coordinates
    LPARAM dwHitInfo = 0;      // hit-test flags
};

// Handlers of a control's own (reflected) notifications by code.
class ReflectMap {
public:
    using Handler = std::function<BOOL(NMHDR*, LRESULT*)>;
    void Map(int code, Handler h) { handlers_[code] = std::move(h); }
    BOOL Dispatch(NMHDR* hdr, LRESULT* result) const {
        auto it = handlers_.find(hdr->code);
        if (it == handlers_.end()) return FALSE;
        auto fn = it->second;  // the handler may remap
        return fn(hdr, result);
    }

private:
    std::map<int, Handler> handlers_;
};

// Sends a notification of `ctl` to its parent (reflected to `ctl` first); a control
// without a parent only offers it to itself. Fills hwndFrom and idFrom.
PORTUI_EXPORT LRESULT SendCtlNotify(CWnd* ctl, NMHDR* hdr);

}  // namespace portui

#endif  // PORTUI_CTLNOTIFY_H
