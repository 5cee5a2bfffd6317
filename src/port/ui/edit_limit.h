#pragma once
// Edit boxes with a length limit (CEdit::SetLimitText) refuse a typed or pasted text
// that would not fit; they never cut it. The owner then gets EN_MAXTEXT (WM_COMMAND)
// and the word the program set here is shown at the box, so the operator knows why
// nothing was entered.
#include <QtCore/QString>

#include <functional>

#include "port/ui/portui_export.h"

namespace portui {

inline constexpr unsigned EN_MAXTEXT = 0x0501;

// The word shown at a box whose limit refused an entry (`limit`: its characters);
// nullptr: none shown (the notification still goes).
PORTUI_EXPORT void SetEditLimitWord(std::function<QString(int limit)> word);

}  // namespace portui
