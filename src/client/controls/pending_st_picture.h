#pragma once
// Stand-ins until the foundation's picture static (CStPicture) and the device
// commands' motion grid painter (DrawMotionGrid) land; the real ones replace this file.
#include <QtGui/QPainter>

#include <memory>
#include <string>

#include "foundation/controls/img_base.h"
#include "port/ui/portui.h"

namespace fdclient::pending {

// A static that shows one image scaled to its client area, painted off screen, with a
// hook for drawing over the image.
class CStPicture : public portui::CStatic {
public:
    CStPicture() : image_(fdui::CreateImgObject(1)) {}
    ~CStPicture() override = default;
    int LoadImage(const std::string& path) {
        const int r = image_->Load(path);
        if (r && GetSafeHwnd()) Invalidate(portui::FALSE);
        return r;
    }
    int GetImageWidth() const { return image_->GetWidth(); }
    int GetImageHeight() const { return image_->GetHeight(); }
    virtual void DrawOverlay(QPainter&, int, int, int, int) {}
    // The base's painting (owner-drawn static).
    void PaintPicture(QPainter& dc) {
        const QRect r = GetClientRect();
        if (!image_->IsValid()) {
            dc.fillRect(r, QColor(191, 219, 255));
            return;
        }
        QImage mem(r.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&mem);
            image_->Draw(p, 0, 0, r.width(), r.height());
            DrawOverlay(p, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        }
        dc.drawImage(0, 0, mem);
    }
    void DrawItem(QPainter& dc, portui::UINT) override { PaintPicture(dc); }
    portui::LRESULT WindowProc(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam) override {
        if (message == portui::WM_CREATE) ModifyStyle(0x1F, portui::SS_OWNERDRAW);
        return portui::CStatic::WindowProc(message, wParam, lParam);
    }
    void PreSubclassWindow() override { ModifyStyle(0x1F, portui::SS_OWNERDRAW); }

protected:
    std::unique_ptr<fdui::CImgBase> image_;
};

// The motion-detection grid lines: a 2-pixel pen of colour 0xCD5A6A (0x00BBGGRR).
inline void DrawMotionGrid(QPainter& dc, int left, int top, int right, int bottom) {
    const int w = (right - left) / 11, h = (bottom - top) / 9;
    dc.save();
    dc.setPen(QPen(portui::ToQColor(0xCD5A6A), 2, Qt::SolidLine));
    const int xEnd = right - ((right - left) % 11) - w;
    for (int k = 1; k <= 8; ++k) dc.drawLine(left + w, top + k * h, xEnd, top + k * h);
    for (int k = 1; k <= 10; ++k) dc.drawLine(left + k * w, top + h, left + k * w, top + 8 * h);
    dc.restore();
}

}  // namespace fdclient::pending
