#pragma once
// A zoomable, draggable picture window: a loaded picture is fitted to the window,
// the mouse wheel zooms by 1.2 a notch (parts of a notch add up) between 1/16 and 16
// times the picture's own size, and a picture larger than the window can be dragged as far as its edges. It is made with Create or takes over a custom control
// of a dialog template (SubclassDlgItem); either way it paints its own surface.
#include <QtGui/QImage>

#include <memory>

#include "port/ui/portui.h"

class CPicZoomCtrl : public portui::CWnd {
public:
    static constexpr double kMinZoom = 1.0 / 16, kMaxZoom = 16.0;
    static constexpr int kMaxDrawnSide = 1 << 24;

    CPicZoomCtrl();
    ~CPicZoomCtrl() override;

    // 0 when the file does not load; else the zoom is fitted and the window repainted.
    int LoadPicture(const QString& path);
    // Shows a picture decoded elsewhere (a null one changes nothing; 0 then).
    int SetPicture(QImage image);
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
    // A window that takes the mouse (a modal dialog coming up) ends a drag.
    void OnCancelMode() override;

protected:
    void PreSubclassWindow() override;

private:
    class SurfacePainter;
    void FitRect();

    // Paints the surface of a widget taken over from a dialog template: such a widget
    // is a plain one whose own painting never reaches this window's WM_PAINT.
    std::unique_ptr<SurfacePainter> painter_;

    double zoom_ = 1.0;
    QPoint press_;
    QImage image_;
    bool dragging_ = false;
    int offsetX_ = 0, offsetY_ = 0;
    int wheelRest_ = 0;  // a turn short of a notch, kept for the next
};
