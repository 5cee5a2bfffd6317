/*
 * Renders what a parent paints beneath a child, and swaps a widget's painting for a callback
 * through an event filter.
 */
#include "parent_background.h"

#include <QtGui/QPainter>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

QImage CaptureParentBackground(portui::CWnd* child) {
    QWidget* w = child ? child->widget() : nullptr;
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (!parent || w->width() <= 0 || w->height() <= 0) return {};
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so spots the parent leaves unpainted need a colour
    // first.
    image.fill(parent->palette().color(parent->backgroundRole()));
    const QRect under = w->geometry();
    // The region is in the parent's coordinates and its corner lands at the image's origin.
    // Without DrawChildren the child itself stays out of the picture.
    parent->render(&image, QPoint(), QRegion(under), QWidget::DrawWindowBackground);
    return image;
}

namespace {

class OwnPaintFilter : public QObject {
public:
    // The widget becomes the filter's QObject parent and deletes it.
    OwnPaintFilter(QWidget* w, std::function<void(QPainter&)> paint) : QObject(w), paint_(std::move(paint)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        auto* w = static_cast<QWidget*>(o);
        QPainter p(w);
        paint_(p);
        // Returning true keeps the event from the widget's own paintEvent.
        return true;
    }

private:
    std::function<void(QPainter&)> paint_;
};

}  // namespace

void InstallOwnPaint(portui::CWnd* wnd, std::function<void(QPainter&)> paint) {
    QWidget* w = wnd ? wnd->widget() : nullptr;
    if (!w) return;
    w->installEventFilter(new OwnPaintFilter(w, std::move(paint)));
}
