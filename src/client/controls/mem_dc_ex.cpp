#include "mem_dc_ex.h"

#include <QtGui/QPaintDevice>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

namespace {

bool IsPrinter(const QPainter* p) {
    const QPaintDevice* d = p ? p->device() : nullptr;
    return d && d->devType() == QInternal::Printer;
}

}  // namespace

CMemDCEx::CMemDCEx(QPainter* target, QRect area, bool copyBackground) : target_(target) {
    if (IsPrinter(target)) {
        offScreen_ = false;  // the printer is drawn into directly
        return;
    }
    if (!target_ || !target_->isActive()) {
        // nothing to copy onto: the paint code still gets a painter
        target_ = nullptr;
        bitmap_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        mem_.begin(&bitmap_);
        return;
    }
    if (area.isNull() || area == QRect(0, 0, 0, 0)) {
        // the clip box, in the target's logical coordinates
        area = target_->hasClipping() ? target_->clipBoundingRect().toAlignedRect()
                                      : target_->transform().inverted().mapRect(
                                            QRect(0, 0, target_->device()->width(), target_->device()->height()));
    }
    area_ = area.normalized();
    if (area_.isEmpty()) area_ = QRect(area_.topLeft(), QSize(1, 1));
    bitmap_ = QImage(area_.size(), QImage::Format_ARGB32_Premultiplied);
    bitmap_.fill(Qt::transparent);
    if (copyBackground) {
        QPaintDevice* dev = target_->device();
        const QRect devRect = target_->transform().mapRect(area_);
        if (dev->devType() == QInternal::Image) {
            bitmap_ = static_cast<QImage*>(dev)->copy(devRect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else if (dev->devType() == QInternal::Pixmap) {
            bitmap_ = static_cast<QPixmap*>(dev)->copy(devRect).toImage().convertToFormat(
                QImage::Format_ARGB32_Premultiplied);
        }
        if (bitmap_.size() != area_.size()) {
            bitmap_ = QImage(area_.size(), QImage::Format_ARGB32_Premultiplied);
            bitmap_.fill(Qt::transparent);
        }
    }
    mem_.begin(&bitmap_);
    // the memory picture's origin is the area's top-left corner
    mem_.translate(-area_.topLeft());
    mem_.setFont(target_->font());
    mem_.setPen(target_->pen());
    mem_.setBrush(target_->brush());
}

CMemDCEx::~CMemDCEx() {
    if (!offScreen_) return;  // a printer was drawn into directly; nothing to copy
    if (mem_.isActive()) mem_.end();
    if (target_ && target_->isActive()) {
        target_->save();
        target_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        target_->drawImage(area_.topLeft(), bitmap_);
        target_->restore();
    }
}

void FillRoundRect(QPainter* dc, const QRect& rect, portui::COLORREF color) {
    if (!dc || rect.isEmpty()) return;
    QRegion region = portui::CreateRoundRectRgn(rect.left(), rect.top(), rect.left() + rect.width(),
                                                rect.top() + rect.height(), 10, 10);
    dc->save();
    dc->setClipRegion(region, Qt::IntersectClip);
    dc->fillRect(rect, portui::ToQColor(color));
    dc->restore();
}
