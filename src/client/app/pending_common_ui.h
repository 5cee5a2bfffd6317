#pragma once
// Seam: the common library's pane painters (COMMONUI_DrawDlgTAVO, COMMONUI_DrawDlgBottom,
// COMMONUI_DrawDlgPaneNav, COMMONUI_DrawDlgPaneCam of src/fleetbase/ui/common_ui.h,
// built at the same time elsewhere). Until they land these fill the panes in the
// light skin's colours.
#include <QtCore/QRect>

class QPainter;

namespace fdapp {
void DrawDlgTAVO(QPainter& dc, const QRect& r);
void DrawDlgBottom(QPainter& dc, const QRect& r);
void DrawDlgPaneNav(QPainter& dc, const QRect& r);
void DrawDlgPaneCam(QPainter& dc, const QRect& r);
}  // namespace fdapp
