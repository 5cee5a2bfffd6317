// Notifications of the list, tree and header controls.
#include "port/ui/ctlnotify.h"

namespace portui {

LRESULT SendCtlNotify(CWnd* ctl, NMHDR* hdr) {
    hdr->hwndFrom = ctl->m_hWnd;
    hdr->idFrom = ctl->GetDlgCtrlID();
    if (CWnd* parent = ctl->GetParent())
        return parent->SendMessage(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
    LRESULT result = 0;
    ctl->OnChildNotify(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr), &result);
    return result;
}

}  // namespace portui
