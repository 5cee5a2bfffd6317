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
