#pragma once
// Menus that open when the pointer rests on a button and close as soon as it leaves
// both the button and the menu. While a MenuHoverGuard lives, an event filter on the
// application watches the pointer moves that reach any popup menu (a shown menu grabs
// the pointer, so it sees them all) and closes the menu when the pointer is neither
// over a shown menu nor inside the keep-open rectangle (the button, in screen
// coordinates). The system's own menu loop alone would keep the menu until a click.
#include <QtCore/QRect>

#include <functional>
#include <memory>

#include "port/ui/portui_export.h"

namespace portui {

// True when a pointer at `screen` has left both the button and the menu.
PORTUI_EXPORT bool MenuPointerLeft(QPoint screen, const QRect& button, const QRect& menu);

class PORTUI_EXPORT MenuHoverGuard {
public:
    // `keepRect` is asked on every pointer move (the button may move or hide).
    explicit MenuHoverGuard(std::function<QRect()> keepRect);
    ~MenuHoverGuard();
    MenuHoverGuard(const MenuHoverGuard&) = delete;
    MenuHoverGuard& operator=(const MenuHoverGuard&) = delete;
    // The screen rectangle of the last menu the pointer moved over (empty: none yet).
    QRect menuRect() const;
    // How many menus the guard closed.
    int closed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace portui
