#pragma once
// The in-place drop-down of a combo cell of the multi-column list. It reports to its
// owner (the list): "WM_XCOMBOLIST_COMPLETE" when a choice is taken and
// "WM_XCOMBOLIST_VK_ESCAPE" when it is abandoned; focus loss reports both (the list
// answers the first with a 10 ms timer and the second with a 7 ms one, so the choice
// wins).
#include "adv_combo_box.h"

class CXCombo : public CAdvComboBox {
public:
    explicit CXCombo(portui::CWnd* owner);

    void OnEscape() override;
    void OnComplete() override;
    void OnKillFocus(portui::CWnd* next) override;

    // The list is taking the drop-down down: nothing more is reported.
    void Detach() { owner_ = 0; }

private:
    void Send(portui::UINT message);
    portui::HWND owner_ = 0;
};
