#include "pic_zoom_ctrl.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QCursor>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

using namespace portui;

class CPicZoomCtrl::SurfacePainter : public QObject {
public:
    explicit SurfacePainter(CPicZoomCtrl* owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w != owner_->widget() || CWnd::FromWidget(w) != owner_) return false;
        QPainter painter(w);
        owner_->WindowProc(WM_PAINT, 0, reinterpret_cast<LPARAM>(&painter));
        return true;
    }

private:
    CPicZoomCtrl* owner_;
};

CPicZoomCtrl::CPicZoomCtrl() = default;
CPicZoomCtrl::~CPicZoomCtrl() = default;

void CPicZoomCtrl::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    QWidget* w = widget();
    if (!w) return;
    if (!painter_) painter_ = std::make_unique<SurfacePainter>(this);
    w->installEventFilter(painter_.get());
    // the whole surface is painted here (white behind the picture)
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    w->update();
}

int CPicZoomCtrl::LoadPicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return SetPicture(reader.read());
}

int CPicZoomCtrl::SetPicture(QImage image) {
    if (image.isNull()) return 0;
    image_ = std::move(image);
    FitRect();
    Invalidate();
    return 1;
}

void CPicZoomCtrl::Clear() {
    image_ = QImage();
    zoom_ = 1.0;
    wheelRest_ = 0;
    Invalidate();
}

void CPicZoomCtrl::FitRect() {
    const int pw = image_.width(), ph = image_.height();
    if (pw <= 0 || ph <= 0) return;
    const QRect c = GetClientRect();
    const int cw = c.width(), ch = c.height();
    int w = pw;
    if (ph <= ch && pw <= cw) w = pw;
    else if (ch < ph && pw * ch / ph <= cw) w = pw * ch / ph;
    else w = cw;
    // a picture far narrower than tall fits by its height (its width in whole pixels
    // is 0): a zoom of 0 would show nothing, and no wheel turn could grow it
    zoom_ = w > 0 ? double(w) / pw : double(std::max(ch, 1)) / ph;
}

QRect CPicZoomCtrl::PictureRect() {
    const QRect c = GetClientRect();
    // the drawn size stays well inside int whatever the picture
    // a side of the picture is drawn at least a pixel long
    auto scaled = [this](int side) {
        return side > 0 ? std::max(1, int(std::min(double(side) * zoom_, double(kMaxDrawnSide)))) : 0;
    };
    const int w = scaled(image_.width()), h = scaled(image_.height());
    auto place = [](int client, int size, int& offset) {
        const int d = (client - size) / 2;
        if (d >= 0) return d;
        int x = d + offset;
        if (x >= 0) {
            offset = -d;
            x = 0;
        }
        if (x + size < client) {
            offset = d;
            x = client - size;
        }
        return x;
    };
    const int x = place(c.width(), w, offsetX_);
    const int y = place(c.height(), h, offsetY_);
    return QRect(x, y, w, h);
}

void CPicZoomCtrl::OnPaint(QPainter& dc) {
    dc.fillRect(GetClientRect(), Qt::white);
    if (image_.isNull()) return;
    dc.setRenderHint(QPainter::SmoothPixmapTransform);
    dc.drawImage(PictureRect(), image_);
}

BOOL CPicZoomCtrl::OnMouseWheel(UINT, short delta, QPoint) {
    // a fine wheel or a touchpad turns in parts of a notch: they add up to notches (a
    // turn the other way starts afresh)
    if ((wheelRest_ < 0 && delta > 0) || (wheelRest_ > 0 && delta < 0)) wheelRest_ = 0;
    wheelRest_ += delta;
    const int n = wheelRest_ / 120;
    wheelRest_ -= n * 120;
    // each notch zooms by 1.2 up to the bounds; a fitted zoom already past a bound
    // (a huge picture in a small window) only moves back towards it
    for (int i = 0; i < std::abs(n); ++i)
        zoom_ = n > 0 ? std::min(zoom_ * 1.2, std::max(kMaxZoom, zoom_)) : std::max(zoom_ / 1.2, std::min(kMinZoom, zoom_));
    Invalidate();
    return TRUE;
}

void CPicZoomCtrl::OnLButtonDown(UINT, QPoint) {
    SetFocus();
    if (dragging_) return;
    dragging_ = true;
    press_ = QCursor::pos();
    SetCapture();
}

void CPicZoomCtrl::OnMouseMove(UINT flags, QPoint) {
    if (!dragging_ || (flags & MK_LBUTTON) == 0) return;
    const QPoint now = QCursor::pos();
    offsetX_ += now.x() - press_.x();
    offsetY_ += now.y() - press_.y();
    press_ = now;
    Invalidate();
}

void CPicZoomCtrl::OnLButtonUp(UINT, QPoint) {
    if (!dragging_) return;
    dragging_ = false;
    ReleaseCapture();
    SetFocus();
}

void CPicZoomCtrl::OnCancelMode() {
    // the button's release goes to the window that took the mouse: the next press
    // starts a drag of its own
    dragging_ = false;
    CWnd::OnCancelMode();
}
