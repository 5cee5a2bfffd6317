#pragma once
// A dialog's text that wraps at its label's width, the dialog growing to hold all of
// it: message boxes and tips whose texts (a field's name and the reason, what a
// device answered) can be longer than their template's label.
#include "port/ui/portui.h"

namespace portui {

// The label `textId` of `dialog` shows its text as plain text wrapped at the label's
// width. When the wrapped text is taller than the label, the label and the dialog grow
// by the difference and the controls below the label (its buttons) move down by it.
// Returns the growth in pixels (0 when the text fitted or there is no such label).
PORTUI_EXPORT int WrapTextAndGrow(CWnd& dialog, UINT textId);

}  // namespace portui
