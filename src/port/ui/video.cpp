#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEngine>

#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

// The video surface: Qt never paints it; the display library owns its pixels and is
// asked to draw them again when the window system lost them.
class VideoSurface : public QWidget {
public:
    explicit VideoSurface(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    // an expose of the native window: its owner has it drawn again
    void paintEvent(QPaintEvent*) override {
        if (auto* video = dynamic_cast<CVideoWnd*>(CWnd::FromWidget(this))) video->OnExpose();
    }
};

}  // namespace

QWidget* CVideoWnd::CreateWidget(QWidget* parent) {
    auto* w = new VideoSurface(parent);
    w->winId();  // makes the native window now, so its id is known before it shows
    return w;
}

uintptr_t CVideoWnd::GetNativeWindowId() const { return widget_ ? static_cast<uintptr_t>(widget_->winId()) : 0; }

void CVideoWnd::OnSize(UINT, int cx, int cy) {
    if (!resized_) return;
    // the drawing side reads the size from the window system: hand it over first
    QGuiApplication::sync();
    // the drawing side works in the window system's pixels
    qreal ratio = widget_ ? widget_->devicePixelRatioF() : 1.0;
    resized_(qRound(cx * ratio), qRound(cy * ratio));
}

}  // namespace portui
