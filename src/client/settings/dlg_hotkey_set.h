#pragma once
// The hot-key dialog: the capture hot key's key, modifiers and whether it is enabled.
// OK applies them to the manager's entry (in-program handling; Alt without Ctrl goes
// system-wide) and stores them; Cancel changes nothing.
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdclient {

class CDlgHotkeySet : public fdui::CDlgPopupBase {
public:
    enum { IDD = 405 };
    enum : portui::UINT { IDC_ENABLE = 1410, IDC_HOTKEY = 1542, IDC_HINT = 1252 };

    explicit CDlgHotkeySet(portui::CWnd* parent = nullptr);
    ~CDlgHotkeySet() override;

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void OnEnableClicked();

    fdui::CCxTextButton ok_;
    fdui::CCxTextButton cancel_;
    portui::CHotKeyCtrl hotKey_;
};

}  // namespace fdclient
