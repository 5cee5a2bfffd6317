#pragma once
// Stand-in for the memory drawing context (CMemDCEx) until it lands: collects a paint
// pass in an off-screen image of the area and copies it to the target in one block
// when it goes. The real class replaces this file.
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

namespace fdclient::pending {

class CMemDCEx {
public:
    CMemDCEx(QPainter* target, const QRect& area) : target_(target), area_(area) {
        if (area_.isEmpty() && target_ && target_->device())
            area_ = QRect(0, 0, target_->device()->width(), target_->device()->height());
        image_ = QImage(area_.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        // a freshly made bitmap: nothing erases it (black)
        image_.fill(Qt::black);
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->translate(-area_.topLeft());
    }
    ~CMemDCEx() {
        painter_.reset();
        if (target_) target_->drawImage(area_.topLeft(), image_);
    }
    CMemDCEx(const CMemDCEx&) = delete;
    CMemDCEx& operator=(const CMemDCEx&) = delete;

    QPainter& dc() { return *painter_; }
    const QRect& area() const { return area_; }

private:
    QPainter* target_;
    QRect area_;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace fdclient::pending
