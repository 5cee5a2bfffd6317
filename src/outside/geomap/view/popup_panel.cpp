/*
 * Lays out a popup's rich text, sizes the panel to it and paints it. ShowAt does all the measuring
 * and placing, so a new text or anchor needs another call, while paintEvent only draws what the
 * document holds. A click on the panel hides it and goes no further.
 */
#include "outside/geomap/view/popup_panel.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace geomapview {

PopupPanel::PopupPanel(QWidget* parent) : QWidget(parent) {
    hide();
    doc_.setDocumentMargin(6);
    doc_.setDefaultStyleSheet(".b { font-weight: bold; }");
}

void PopupPanel::ShowAt(const QString& html, QPointF at) {
    html_ = html;
    doc_.setHtml(html);
    // Measured unwrapped first, then fixed: a text 500 wide wraps at 320, one 90 wide gets 91.
    doc_.setTextWidth(-1);
    if (doc_.idealWidth() > 320) doc_.setTextWidth(320);
    else doc_.setTextWidth(doc_.idealWidth() + 1);
    const QSize size(static_cast<int>(doc_.size().width()) + 2, static_cast<int>(doc_.size().height()) + 2);
    QPoint pos(static_cast<int>(at.x()) + 12, static_cast<int>(at.y()) - size.height() - 8);
    const QWidget* p = parentWidget();
    if (p) {
        // The preferred place is above and right of the anchor; past the right edge it flips to
        // the left, past the top it drops below.
        if (pos.x() + size.width() > p->width()) pos.setX(std::max(0, static_cast<int>(at.x()) - size.width() - 12));
        if (pos.y() < 0) pos.setY(std::min(std::max(0, p->height() - size.height()), static_cast<int>(at.y()) + 12));
    }
    setGeometry(QRect(pos, size));
    show();
    raise();
    update();
}

void PopupPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 240));
    p.setPen(QColor(120, 120, 120));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.translate(1, 1);
    doc_.drawContents(&p);
}

void PopupPanel::mousePressEvent(QMouseEvent* e) {
    hide();
    e->accept();
}

}  // namespace geomapview
