#include "xlist_messages.h"

#include <QtGui/QPainter>

namespace xlist {

#define XLIST_MESSAGE(fn, name)                                                    \
    portui::UINT fn() {                                                            \
        static const portui::UINT number = portui::RegisterWindowMessage(QStringLiteral(name)); \
        return number;                                                             \
    }
XLIST_MESSAGE(WmComboSelection, "WM_XLISTCTRL_COMBO_SELECTION")
XLIST_MESSAGE(WmEditEnd, "WM_XLISTCTRL_EDIT_END")
XLIST_MESSAGE(WmCheckboxClicked, "WM_XLISTCTRL_CHECKBOX_CLICKED")
XLIST_MESSAGE(WmComboComplete, "WM_XCOMBOLIST_COMPLETE")
XLIST_MESSAGE(WmComboEscape, "WM_XCOMBOLIST_VK_ESCAPE")
XLIST_MESSAGE(WmEditKillFocus, "WM_XEDIT_KILL_FOCUS")
XLIST_MESSAGE(WmEditEscape, "WM_XEDIT_VK_ESCAPE")
#undef XLIST_MESSAGE

void DrawTick(QPainter& dc, QPoint box) {
    // four strokes going down to the left, then three going up to the left, each 3
    // pixels long (the last pixel of a stroke left out, as a line is drawn)
    dc.save();
    dc.setPen(Qt::NoPen);
    dc.setBrush(portui::ToQColor(kBoxTick));
    int x = box.x() + 9, y = box.y() + 3;
    for (int i = 0; i < 7; ++i) {
        dc.drawRect(QRect(x, y, 1, 3));
        --x;
        y += i < 3 ? 1 : -1;
    }
    dc.restore();
}

}  // namespace xlist
