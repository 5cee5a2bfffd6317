#pragma once
// A zoomable, draggable picture window: a loaded picture is fitted to the window,
// the mouse wheel zooms by 1.2 a notch, and a picture larger than the window can be
// dragged as far as its edges.
#include <QtGui/QImage>

#include "port/ui/portui.h"

class CPicZoomCtrl : public portui::CWnd {
public:
    CPicZoomCtrl() = default;

    // 0 when the file does not load; else the zoom is fitted and the window repainted.
    int LoadPicture(const QString& path);
    void Clear();
    double Zoom() const { return zoom_; }
    const QImage& Picture() const { return image_; }
    // The rectangle the picture is drawn into (also moves the offsets to the edges).
    QRect PictureRect();

    void OnPaint(QPainter& dc) override;
    portui::BOOL OnMouseWheel(portui::UINT flags, short delta, QPoint p) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;

private:
    void FitRect();

    double zoom_ = 1.0;
    QPoint press_;
    QImage image_;
    bool dragging_ = false;
    int offsetX_ = 0, offsetY_ = 0;
};
