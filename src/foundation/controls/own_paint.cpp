/*
 * Replaces a widget's own painting with a caller's function, using an event filter that is a child
 * of the widget, so Qt deletes it together with the widget.
 */
#include "foundation/controls/own_paint.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace fdui {
namespace {

class PaintFilter : public QObject {
public:
    PaintFilter(QWidget* w, portui::HWND h) : QObject(w), widget_(w), hwnd_(h) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_ || event->type() != QEvent::Paint) return false;
        portui::CWnd* wnd = portui::CWnd::FromHandle(hwnd_);
        // Returning false lets the widget paint itself, as when the handle no longer leads to this
        // widget.
        if (!wnd || wnd->widget() != widget_ || !paint_) return false;
        QPainter painter(widget_);
        auto fn = paint_;  // the painter function may replace itself
        fn(painter);
        return true;
    }
    QWidget* widget_;
    portui::HWND hwnd_;
    std::function<void(QPainter&)> paint_;
};

}  // namespace

void TakeOverPainting(portui::CWnd* wnd, std::function<void(QPainter&)> paint) {
    QWidget* w = wnd ? wnd->widget() : nullptr;
    if (!w) return;
    PaintFilter* filter = nullptr;
    for (QObject* child : w->children())
        if (auto* f = dynamic_cast<PaintFilter*>(child)) filter = f;
    // A filter made for an earlier window handle would fail its own handle check, so it is
    // replaced; with the same handle only the function changes.
    if (!filter || filter->hwnd_ != wnd->m_hWnd) {
        if (filter) {
            w->removeEventFilter(filter);
            delete filter;
        }
        filter = new PaintFilter(w, wnd->m_hWnd);
        w->installEventFilter(filter);
    }
    filter->paint_ = std::move(paint);
    w->update();
}

}  // namespace fdui
