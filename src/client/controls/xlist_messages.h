#pragma once
// Registered messages between the multi-column list, its in-place editors and the
// list's parent; numbers are registered once per process on first use.
#include "port/ui/portui.h"

namespace xlist {

portui::UINT WmComboSelection();  // "WM_XLISTCTRL_COMBO_SELECTION": list -> parent (row, column)
portui::UINT WmEditEnd();         // "WM_XLISTCTRL_EDIT_END": list -> parent (row, column)
portui::UINT WmCheckboxClicked();  // "WM_XLISTCTRL_CHECKBOX_CLICKED": list -> parent (row, column)
portui::UINT WmComboComplete();   // "WM_XCOMBOLIST_COMPLETE": drop-down -> list
portui::UINT WmComboEscape();     // "WM_XCOMBOLIST_VK_ESCAPE": drop-down -> list
portui::UINT WmEditKillFocus();   // "WM_XEDIT_KILL_FOCUS": edit -> list
portui::UINT WmEditEscape();      // "WM_XEDIT_VK_ESCAPE": edit -> list

// The list's check-box colours (frame and tick), shared by the header's boxes.
inline constexpr portui::COLORREF kBoxFrame = portui::RGB(51, 102, 153);
inline constexpr portui::COLORREF kBoxTick = portui::RGB(51, 153, 51);
// Draws the seven-stroke tick in a box whose top-left corner is `box`.
void DrawTick(QPainter& dc, QPoint boxTopLeft);

}  // namespace xlist
