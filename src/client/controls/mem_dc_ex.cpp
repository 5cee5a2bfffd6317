#include "mem_dc_ex.h"

#include <QtGui/QPaintDevice>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

#include <utility>
#include <vector>

namespace {

// The pictures of finished paint passes, kept for the thread's next pass of the same
// size: a paint of a whole window then draws into memory that is already there instead
// of having a fresh picture allocated (and its pages faulted in) every time.
class SparePictures {
public:
    QImage Take(QSize size) {
        for (auto it = images_.begin(); it != images_.end(); ++it) {
            if (it->size() != size) continue;
            QImage image = std::move(*it);
            images_.erase(it);
            bytes_ -= image.sizeInBytes();
            return image;
        }
        return QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    void Give(QImage image) {
        if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return;
        const qsizetype size = image.sizeInBytes();
        if (size > kMaxBytes) return;
        // the least recently given go first
        while (!images_.empty() && (images_.size() >= kMaxImages || bytes_ + size > kMaxBytes)) {
            bytes_ -= images_.front().sizeInBytes();
            images_.erase(images_.begin());
        }
        bytes_ += size;
        images_.push_back(std::move(image));
    }

private:
    static constexpr size_t kMaxImages = 8;
    static constexpr qsizetype kMaxBytes = qsizetype(48) << 20;
    std::vector<QImage> images_;
    qsizetype bytes_ = 0;
};

SparePictures& Spares() {
    thread_local SparePictures spares;
    return spares;
}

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
    const bool wholeClip = area.isNull() || area == QRect(0, 0, 0, 0);
    if (wholeClip) {
        // the clip box, in the target's logical coordinates
        area = target_->hasClipping() ? target_->clipBoundingRect().toAlignedRect()
                                      : target_->transform().inverted().mapRect(
                                            QRect(0, 0, target_->device()->width(), target_->device()->height()));
    }
    area_ = area.normalized();
    if (area_.isEmpty()) area_ = QRect(area_.topLeft(), QSize(1, 1));
    if (target_->device()->devType() == QInternal::Widget) {
        // A window's paint pass already goes to its off-screen backing store, which is
        // shown when the pass ends: a second picture of the window would only be filled
        // and copied. The paint code's changes to the painter end with the pass.
        offScreen_ = false;
        restoreTarget_ = true;
        target_->save();
        // the pass paints its area only, as into a picture of that area (the clip box
        // needs no cut of its own)
        if (!wholeClip) target_->setClipRect(area_, target_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        return;
    }
    bitmap_ = Spares().Take(area_.size());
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
    if (!offScreen_) {
        // a printer or a window was drawn into directly; nothing to copy
        if (restoreTarget_ && target_->isActive()) target_->restore();
        return;
    }
    if (mem_.isActive()) mem_.end();
    if (target_ && target_->isActive()) {
        target_->save();
        target_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        target_->drawImage(area_.topLeft(), bitmap_);
        target_->restore();
    }
    if (target_) Spares().Give(std::move(bitmap_));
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
