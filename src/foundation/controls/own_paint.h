#pragma once
// Controls that paint themselves: the control's widget is painted by a function of the
// control instead of its own painting (the control's paint handler), with a painter on
// the widget. Used by the statics, combo boxes and buttons of this folder that replace
// the standard look entirely.
#include <functional>

#include "port/ui/portui.h"

class QPainter;

namespace fdui {

// Installs (or replaces) the painting of `wnd`'s widget; nothing without a widget. The
// function is dropped with the widget and never runs after the window is gone.
void TakeOverPainting(portui::CWnd* wnd, std::function<void(QPainter&)> paint);

}  // namespace fdui
