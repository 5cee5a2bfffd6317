#pragma once
// Simple painting and button placement shared by the controls and the dialogs.
#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <cstdint>
#include <initializer_list>

#include "port/ui/portui.h"

class QPainter;

namespace fdui {

using COLORREF = uint32_t;  // 0x00BBGGRR

void FillRectColor(QPainter& dc, const QRect& rect, COLORREF color);
void DrawLine(QPainter& dc, QPoint from, QPoint to, COLORREF color);
// The window's client rectangle; nothing for a null window.
void FillWindowRect(QPainter& dc, portui::CWnd* wnd, COLORREF color);
// Top colour at the top edge to the bottom colour at the bottom edge; nothing for a
// null painter or an empty rectangle.
void GradientFillV(QPainter* dc, const QRect& rect, COLORREF top, COLORREF bottom);
// A centred row along the parent's bottom edge: gap 15 for three windows, 30 for two,
// 5 otherwise; nothing moves when the row does not fit.
void LayoutButtonRow(portui::CWnd* const* wnds, int count, portui::CWnd* parent, int bottomMargin);
// The same with the windows in order and a bottom margin of 12.
void LayoutButtonRowV(portui::CWnd* parent, std::initializer_list<portui::CWnd*> wnds);
// Moves the window's top-left corner (parent coordinates), keeping its size.
void MoveWindowTo(int x, int y, portui::CWnd* wnd);
// Rounded corners (6 x 6) over the client rectangle grown by one pixel.
using portui::SetWindowRoundRgn;

}  // namespace fdui
