/*
 * Flat colour fills for the video windows, with state expressed by colour alone; nothing is kept
 * between calls.
 */
#include "client/video/pending_common_ui.h"

int PendingUI_GetVideoInterval() { return 8; }

void PendingUI_DrawPVFramWnd(QPainter& dc, const QRect& rc) { dc.fillRect(rc, QColor(0xD8, 0xDE, 0xE6)); }

void PendingUI_DrawPVTitleWnd(QPainter& dc, const QRect& rc, bool highlight, bool alarm) {
    // Alarm is tested first, so a window that is both highlighted and in alarm is painted red.
    const QColor c = alarm ? QColor(0xD0, 0x30, 0x30) : highlight ? QColor(0x7F, 0xB2, 0xE5) : QColor(0xE4, 0xE9, 0xF0);
    dc.fillRect(rc, c);
}

QColor PendingUI_GetPPViewWndRGB(bool highlight, bool alarm) {
    return alarm ? QColor(0xD0, 0x30, 0x30) : highlight ? QColor(0x3C, 0x8C, 0xDC) : QColor(0xC8, 0xCF, 0xD8);
}

void PendingUI_DrawPVViewWnd(QPainter& dc, const QRect& rc, bool, bool) { dc.fillRect(rc, QColor(0x20, 0x24, 0x2A)); }

void PendingUI_DrawDlgPaneView(QPainter& dc, const QRect& rc, bool hide, const QString& title) {
    dc.fillRect(rc, QColor(0xEE, 0xF1, 0xF5));
    // A hidden or untitled pane still gets its background; only the text is skipped.
    if (hide || title.isEmpty()) return;
    dc.setPen(QColor(0x33, 0x33, 0x33));
    dc.drawText(QRect(rc.left(), rc.top(), rc.width(), 24), Qt::AlignCenter, title);
}
