/*
 * Fills a pane's rectangle with a fixed colour or gradient on the caller's painter, keeping no
 * state of its own; whatever was drawn in that rectangle before is covered.
 */
#include "client/app/pending_common_ui.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace fdapp {

void DrawDlgTAVO(QPainter& dc, const QRect& r) { dc.fillRect(r, QColor(214, 220, 228)); }

void DrawDlgBottom(QPainter& dc, const QRect& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(232, 236, 241));
    g.setColorAt(1, QColor(210, 216, 224));
    dc.fillRect(r, g);
    dc.setPen(QColor(190, 196, 204));
    dc.drawLine(r.topLeft(), r.topRight());
}

void DrawDlgPaneNav(QPainter& dc, const QRect& r) { dc.fillRect(r, QColor(236, 239, 243)); }

void DrawDlgPaneCam(QPainter& dc, const QRect& r) { dc.fillRect(r, QColor(226, 231, 238)); }

}  // namespace fdapp
