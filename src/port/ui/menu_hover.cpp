/*
 * Closes popup menus once the pointer is off every shown menu and off a keep-open rectangle. The
 * guard puts one filter on the application object, so mouse moves pass through it before they
 * reach a menu, and takes it off again when destroyed. The filter records the menu's rectangle and
 * the count that the guard's getters read, and never consumes an event, so menus keep their own
 * hover handling.
 */
#include "port/ui/menu_hover.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace portui {

bool MenuPointerLeft(QPoint screen, const QRect& button, const QRect& menu) {
    return !button.contains(screen) && !menu.contains(screen);
}

namespace {

class HoverFilter final : public QObject {
public:
    explicit HoverFilter(std::function<QRect()> keep) : keep_(std::move(keep)) {}
    QRect menuRect;
    int closed = 0;

    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::MouseMove) return false;
        auto* menu = qobject_cast<QMenu*>(obj);
        if (!menu || !menu->isVisible()) return false;
        const QPoint p = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        menuRect = menu->geometry();
        // any shown menu (a submenu too) keeps the pointer "inside"
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) && w->isVisible() && w->geometry().contains(p)) return false;
        // Asked only after no shown menu holds the pointer. Without a callback the rectangle is
        // empty and contains no point, so only the menus themselves keep the menu open.
        const QRect keep = keep_ ? keep_() : QRect();
        if (!MenuPointerLeft(p, keep, menuRect)) return false;
        ++closed;
        QPointer<QMenu> guard = menu;
        // closed once the move is through, outside the menu's own event handling
        QTimer::singleShot(0, menu, [guard] {
            if (guard) guard->close();
        });
        return false;
    }

private:
    std::function<QRect()> keep_;
};

}  // namespace

struct MenuHoverGuard::Impl {
    std::unique_ptr<HoverFilter> filter;
};

MenuHoverGuard::MenuHoverGuard(std::function<QRect()> keepRect) : impl_(std::make_unique<Impl>()) {
    impl_->filter = std::make_unique<HoverFilter>(std::move(keepRect));
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(impl_->filter.get());
}

MenuHoverGuard::~MenuHoverGuard() {
    // The application object may already be gone at shutdown, so it is checked again here.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(impl_->filter.get());
}

QRect MenuHoverGuard::menuRect() const { return impl_->filter->menuRect; }
int MenuHoverGuard::closed() const { return impl_->filter->closed; }

}  // namespace portui
