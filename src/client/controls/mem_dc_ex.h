#pragma once
// Off-screen painting for paint handlers: CMemDCEx collects a whole paint pass in an
// image of the painted area and copies it onto the target in one block when it goes,
// so a window never shows a half-drawn state. A printer target is drawn into directly,
// and so is a window, whose paint pass goes to its own off-screen picture already.
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

#include "port/ui/portui.h"

class CMemDCEx {
public:
    // `area` in the target's logical coordinates; an empty rectangle means the target's
    // clip box (the whole device when it has none). With `copyBackground` the picture
    // starts as what the target holds under the area (when the target device can be
    // read back; a widget's backing store cannot, so the area then starts transparent
    // and the target's picture shows through where nothing is drawn).
    explicit CMemDCEx(QPainter* target, QRect area = QRect(), bool copyBackground = false);
    ~CMemDCEx();
    CMemDCEx(const CMemDCEx&) = delete;
    CMemDCEx& operator=(const CMemDCEx&) = delete;

    // The painter the paint code draws with (same coordinates as on the target).
    QPainter* dc() { return offScreen_ ? &mem_ : target_; }
    QPainter* operator->() { return dc(); }
    QPainter& operator*() { return *dc(); }

    bool IsOffScreen() const { return offScreen_; }
    QRect Area() const { return area_; }
    const QImage& Bitmap() const { return bitmap_; }

private:
    QImage bitmap_;
    QPainter mem_;
    QPainter* target_;
    QRect area_;
    bool offScreen_ = true;
    bool restoreTarget_ = false;  // drawn into a window directly: its painter's state is restored
};

// Fills the rectangle with rounded corners (10 x 10 pixel corner ellipses).
void FillRoundRect(QPainter* dc, const QRect& rect, portui::COLORREF color);
