/*
 * Reports the end of a drop-down to its owner, held as a window handle that is looked up for each
 * send.
 */
#include "x_combo.h"

#include "drop_wnd.h"
#include "xlist_messages.h"

using namespace portui;

CXCombo::CXCombo(CWnd* owner) : CAdvComboBox(0, owner), owner_(owner ? owner->GetSafeHwnd() : 0) {}

void CXCombo::Send(UINT message) {
    if (!owner_) return;
    if (CWnd* owner = CWnd::FromHandle(owner_)) owner->SendMessage(message, 0, 0);
}

void CXCombo::OnEscape() { Send(xlist::WmComboEscape()); }

void CXCombo::OnComplete() { Send(xlist::WmComboComplete()); }

void CXCombo::OnKillFocus(CWnd* next) {
    const HWND self = GetSafeHwnd();
    CAdvComboBox::OnKillFocus(next);  // ends in OnEscape
    // The escape report may have led the owner to destroy this combo, so the saved handle is
    // checked before any member is used.
    if (CWnd::FromHandle(self) != this) return;
    // focus moving into the combo's own drop-down is no loss
    if (next && GetDropWnd() && next == static_cast<CWnd*>(GetDropWnd())) return;
    Send(xlist::WmComboComplete());
}
