#pragma once
// What an operator sees cut in a window: a label, button, check box, tab, group box
// title or list header whose text is wider than its control, and a control that lies
// (partly) outside its window or the pane it stands in. Works on the Qt widgets under the window layer, so a
// dialog, a pane or a whole main window can be looked at as it is shown.
#include <QtCore/QString>

#include <vector>

class QWidget;

namespace fdwindows {

struct LayoutFault {
    enum class Kind { TextCut, OutsideWindow };
    Kind kind = Kind::TextCut;
    QString control;  // what the control is: its kind and window-layer control id
    unsigned id = 0;  // the control id (0 when the widget has none)
    QString text;     // the text that does not fit (the control's text when outside)
    int need = 0;     // pixels the text needs (or the control's edge past the visible part)
    int have = 0;     // pixels the control gives (or that edge of the visible part)

    QString Describe() const;
};

// Every fault in `window` and the widgets under it that are shown. Lists and trees
// are looked at through their headers only; what scrolls inside a scroll area is
// not "outside". Owner-drawn picture buttons are looked at from their painting: a
// caption that reaches the button's edge is cut.
std::vector<LayoutFault> CheckLayout(QWidget* window);

}  // namespace fdwindows
