#pragma once
// Stand-in for the common library's video painters (COMMONUI_GetVideoInterval,
// COMMONUI_DrawPVFramWnd, COMMONUI_DrawPVTitleWnd, COMMONUI_DrawPVViewWnd,
// COMMONUI_GetPPViewWndRGB, COMMONUI_DrawDlgPaneView of libfleetbase_ui) until those
// land; same arguments, plain light-skin colours.
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtCore/QString>

int PendingUI_GetVideoInterval();
void PendingUI_DrawPVFramWnd(QPainter& dc, const QRect& rc);
void PendingUI_DrawPVTitleWnd(QPainter& dc, const QRect& rc, bool highlight, bool alarm);
void PendingUI_DrawPVViewWnd(QPainter& dc, const QRect& rc, bool highlight, bool alarm);
QColor PendingUI_GetPPViewWndRGB(bool highlight, bool alarm);
void PendingUI_DrawDlgPaneView(QPainter& dc, const QRect& rc, bool hide, const QString& title);
