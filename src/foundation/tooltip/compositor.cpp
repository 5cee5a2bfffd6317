/*
 * Decides from the Qt platform name, and on X11 from the owner of a selection, whether translucent
 * windows are blended with what lies behind them.
 */
#include "foundation/tooltip/compositor.h"

#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

#include <cstdio>

bool HasCompositor() {
    if (!qGuiApp) return false;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) return true;
    // The offscreen platform keeps every window's pixels with their alpha.
    if (platform == QLatin1String("offscreen")) return true;
    if (platform != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    char name[32];
    std::snprintf(name, sizeof(name), "_NET_WM_CM_S%d", DefaultScreen(display));
    // False lets Xlib create the atom when it does not exist yet; the owner lookup then gives
    // None, meaning no compositor.
    const Atom selection = XInternAtom(display, name, False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}
