/*
 * Button variants that either report mouse events to their parent or choose what the base button
 * paints. The reports go out by SendMessage, so the parent's handler has run before the button
 * continues, and it may destroy the button meanwhile. The press, release and cancel handlers
 * therefore keep the window handle and look it up again before they touch the object.
 */
#include "foundation/controls/cx_button_kinds.h"

#include <utility>

#include "foundation/controls/path_manager.h"

namespace fdui {

using namespace portui;

void CCxPTZButton::OnLButtonDown(UINT flags, QPoint p) {
    HWND self = m_hWnd;
    // Set before the parent is told: if its handler brings up a modal window, OnCancelMode clears
    // the flag and the capture below is not taken.
    held_ = true;
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_PTZ_BUTTON, GetDlgCtrlID(), WM_LBUTTONDOWN);
    if (CWnd::FromHandle(self) != this) return;
    // held, the button holds the mouse: a modal window coming up tells it (WM_CANCELMODE)
    if (held_) SetCapture();
    CCxButton::OnLButtonDown(flags, p);
}

void CCxPTZButton::OnLButtonUp(UINT flags, QPoint p) {
    HWND self = m_hWnd;
    held_ = false;
    if (GetCapture() == this) ReleaseCapture();
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_PTZ_BUTTON, GetDlgCtrlID(), WM_LBUTTONUP);
    if (CWnd::FromHandle(self) != this) return;
    CCxButton::OnLButtonUp(flags, p);
}

void CCxPTZButton::OnCancelMode() {
    HWND self = m_hWnd;
    // Clearing the flag in the same step as testing it makes a cancel that comes after a release,
    // or a second cancel, report nothing.
    if (std::exchange(held_, false)) {
        if (GetCapture() == this) ReleaseCapture();
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_PTZ_BUTTON, GetDlgCtrlID(), WM_LBUTTONUP);
        if (CWnd::FromHandle(self) != this) return;
    }
    CCxButton::OnCancelMode();
}

void CCxMenuButton::OnMouseEnter() {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_MENU_BUTTON_ENTER, GetDlgCtrlID(), 0);
}

void CCxTextButton::DrawItem(QPainter& dc, UINT itemState) { PaintButton(dc, itemState, true); }

void CCxLongTextButton::SetImages(const char* normal, const char* pressed, const char* hover,
                                  const char* disabled) {
    // If either of the first two pictures is null, all four come from the skin, even when a hover
    // or disabled picture was passed. Pressed and hover then share one file.
    if (normal && pressed) return CCxTextButton::SetImages(normal, pressed, hover, disabled);
    const std::string& skin = CPathManager::Get().GetSkinPath();
    std::string n = skin + "btn_long_bk.jpg", o = skin + "btn_long_bk_over.jpg",
                d = skin + "btn_long_bk_unenable.jpg";
    CCxTextButton::SetImages(n.c_str(), o.c_str(), o.c_str(), d.c_str());
}

}  // namespace fdui
