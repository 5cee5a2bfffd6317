#include "client/controls/x_combo.h"

#include "client/controls/xlist_messages.h"

using namespace portui;

CXCombo::CXCombo(CWnd* owner) : CXComboBase(0, owner), owner_(owner ? owner->GetSafeHwnd() : 0) {}

void CXCombo::Send(UINT message) {
    if (!owner_) return;
    if (CWnd* owner = CWnd::FromHandle(owner_)) owner->SendMessage(message, 0, 0);
}

void CXCombo::OnEscape() { Send(xlist::WmComboEscape()); }

void CXCombo::OnComplete() { Send(xlist::WmComboComplete()); }

void CXCombo::OnKillFocus(CWnd* next) {
    const HWND self = GetSafeHwnd();
    CXComboBase::OnKillFocus(next);  // ends in OnEscape
    if (CWnd::FromHandle(self) != this) return;
    if (next && drop_ && next->GetSafeHwnd() == drop_) return;
    Send(xlist::WmComboComplete());
}
