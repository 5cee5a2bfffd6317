#pragma once
// Dialog helpers: closing the open dialogs (all, or those a window owns, through the
// window layer's registry of live dialogs) and checks of edit fields before a dialog
// takes its input. A failed check selects and focuses the field and answers 0; the
// caller shows the message.
#include <QtCore/QString>

#include "port/ui/portui.h"

namespace fdui {

// WM_CLOSE to every dialog of the program; returns how many were closed.
int CloseAllDialogs();
// WM_CLOSE to each dialog owned by `owner` directly or through a chain of modal-frame
// (DS_MODALFRAME) dialogs; returns how many were closed.
int CloseOwnedDialogs(portui::CWnd* owner);

QString GetDlgItemTextTrim(portui::CWnd* dlg, portui::UINT id);
void FocusDlgItemText(portui::CWnd* dlg, portui::UINT id);
int CheckDlgItemDigits(portui::CWnd* dlg, portui::UINT id);
int CheckDlgItemRange(portui::CWnd* dlg, portui::UINT id, long long minimum, long long maximum);
int CheckDlgItemPort(portui::CWnd* dlg, portui::UINT id);
// The name is resolved off the GUI thread; a resolver that does not answer within the
// time-out (default 3 s) refuses the field.
int CheckDlgItemHost(portui::CWnd* dlg, portui::UINT id);
void SetHostCheckTimeoutForTesting(int ms, bool (*resolver)(const std::wstring&) = nullptr);
int IsDlgItemEmpty(portui::CWnd* dlg, portui::UINT id);

}  // namespace fdui
