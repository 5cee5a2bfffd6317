/*
 * Captures what a parent paints behind a child control and merges it into the child's drawing.
 * GrabParentBackground renders the parent alone, and DrawTransparent caches that image and
 * combines it with the painter's target.
 */
#include "foundation/controls/transparent_wnd.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace fdui {

using namespace portui;

CTransparentWnd::~CTransparentWnd() = default;

QImage GrabParentBackground(CWnd* control) {
    QWidget* w = control ? control->widget() : nullptr;
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (!parent || w->size().isEmpty()) return {};
    QImage image(w->size(), QImage::Format_RGB32);
    // Gives defined pixels to areas the parent's painting leaves untouched.
    image.fill(parent->palette().color(parent->backgroundRole()));
    const QRect inParent(w->mapTo(parent, QPoint(0, 0)), w->size());
    // the parent alone: its children (this control among them) are not drawn
    parent->render(&image, QPoint(0, 0), QRegion(inParent), QWidget::DrawWindowBackground);
    return image;
}

void CTransparentWnd::DrawTransparent(CWnd* control, QPainter& dc) {
    if (!control || !control->widget()) return;
    // A null grab is not kept as a result, so the next drawing tries again.
    if (cache_.isNull()) cache_ = GrabParentBackground(control);
    if (cache_.isNull()) return;
    auto* drawing = dynamic_cast<QImage*>(dc.device());
    if (!drawing) {
        dc.save();
        dc.setCompositionMode(QPainter::CompositionMode_Source);
        dc.drawImage(0, 0, cache_);
        dc.restore();
        return;
    }
    // white stays white, every other pixel takes the parent's pixel
    QImage result = cache_.copy();
    // RGB32 lets each pixel be read as one QRgb. The comparison ignores alpha, and only exact
    // white counts: 0xFEFEFE takes the parent's pixel.
    const QImage copy = drawing->copy(QRect(QPoint(0, 0), cache_.size())).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height() && y < copy.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(copy.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width() && x < copy.width(); ++x)
            if ((src[x] & 0xFFFFFF) == 0xFFFFFF) dst[x] = 0xFFFFFFFF;
    }
    dc.save();
    // The merged image is in device pixels, so any offset or scale on the painter must not apply
    // to it.
    dc.resetTransform();
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    dc.drawImage(0, 0, result);
    dc.restore();
}

}  // namespace fdui
