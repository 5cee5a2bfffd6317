/*
 * Times a press with a window timer: button down starts it, button up stops it, and if it fires
 * first the parent is told that the press was held.
 */
#include "foundation/controls/drag_list_ctrl.h"

namespace fdui {

using namespace portui;

void CDragListCtrl::OnLButtonDown(UINT flags, QPoint p) {
    SetTimer(kHoldTimer, kHoldMs);
    CXListCtrl::OnLButtonDown(flags, p);
}

void CDragListCtrl::OnLButtonUp(UINT flags, QPoint p) {
    KillTimer(kHoldTimer);
    CXListCtrl::OnLButtonUp(flags, p);
}

void CDragListCtrl::OnTimer(UINT_PTR id) {
    if (id == kHoldTimer) {
        // The timer would repeat, so it is stopped before the parent is told; the parent's handler
        // may also destroy the list.
        KillTimer(kHoldTimer);
        HWND self = m_hWnd;
        if (m_uPressHoldMsg != 0) SendMessageToParent(m_uPressHoldMsg, 0, 0);
        if (CWnd::FromHandle(self) != this) return;
    }
    CXListCtrl::OnTimer(id);
}

}  // namespace fdui
