// Extended styles of popups, reparenting, cursors, points and screens.
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include "port/ui/wnd_internal.h"

namespace portui {

// Bits in `remove` are cleared before those in `add` are set, so a bit named in both ends up set.
// The style word changes even without a widget or for a child widget; only a top-level widget goes
// on to have its Qt flags and attributes brought in line.
void CWnd::ModifyStyleEx(DWORD remove, DWORD add) {
    wndExStyle_ = (wndExStyle_ & ~remove) | add;
    QWidget* w = widget_;
    if (!w || !w->isWindow()) return;
    // Read before the flags change, because setWindowFlags hides the window and the last step
    // shows it again only if it was visible here.
    bool visible = w->isVisible();
    Qt::WindowFlags f = w->windowFlags();
    auto flag = [&](Qt::WindowType type, bool on) { f = on ? (f | type) : (f & ~Qt::WindowFlags(type)); };
    flag(Qt::WindowStaysOnTopHint, wndExStyle_ & WS_EX_TOPMOST);
    flag(Qt::WindowTransparentForInput, wndExStyle_ & WS_EX_TRANSPARENT);
    flag(Qt::WindowDoesNotAcceptFocus, wndExStyle_ & WS_EX_NOACTIVATE);
    // The window type is one value spread over several bits, not a set of independent flags, so
    // the whole masked part is replaced. Dropping WS_EX_TOOLWINDOW turns only a Qt::Tool back into
    // a plain window; a dialog or popup type stays.
    if (wndExStyle_ & WS_EX_TOOLWINDOW) f = (f & ~Qt::WindowType_Mask) | Qt::Tool;
    else if ((f & Qt::WindowType_Mask) == Qt::Tool) f = (f & ~Qt::WindowType_Mask) | Qt::Window;
    if (f != w->windowFlags()) w->setWindowFlags(f);  // hides the window
    w->setAttribute(Qt::WA_ShowWithoutActivating, (wndExStyle_ & WS_EX_NOACTIVATE) != 0);
    if (wndExStyle_ & WS_EX_LAYERED) {
        w->setAttribute(Qt::WA_TranslucentBackground, true);
        impl_->layered = true;
    }
    if (visible && !w->isVisible()) w->show();
}

BOOL CWnd::SetLayeredWindowAttributes(COLORREF key, int alpha, DWORD flags) {
    QWidget* w = widget_;
    if (!w || !(wndExStyle_ & WS_EX_LAYERED)) return FALSE;
    // Maps 0..255 to an opacity of 0..1: 128 gives about 0.5, and 300 is clamped to 255 and gives
    // 1.0. Without LWA_ALPHA the opacity stays as it was.
    if (flags & LWA_ALPHA) w->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
    impl_->useColorKey = (flags & LWA_COLORKEY) != 0;
    impl_->colorKey = key;
    w->update();
    return TRUE;
}

// Returns the former parent. Null can mean that there was none, that there is no widget, or that
// the window was offered itself as parent.
CWnd* CWnd::SetParent(CWnd* newParent) {
    AssertGuiThread("CWnd::SetParent");
    QWidget* w = widget_;
    if (!w || newParent == this) return nullptr;
    CWnd* old = GetParent();
    // Asks isHidden, not isVisible: a child whose parent is not on the screen is invisible but not
    // hidden, and should still come up with its new parent. QWidget::setParent hides the widget,
    // hence the show at the end.
    bool visible = !w->isHidden();
    QRect screenRect = GetWindowRect();
    if (newParent && newParent->widget()) {
        // back into a parent: a child window again
        w->setParent(newParent->widget(), Qt::Widget);
        style_ = (style_ & ~WS_POPUP) | WS_CHILD;
        // The parent measures from its own corner: a window at screen (300, 200) in a parent whose
        // client area starts at (100, 50) moves to (200, 150).
        w->move(newParent->widget()->mapFromGlobal(screenRect.topLeft()));
    } else {
        // out as a top-level window where it was on the screen
        Qt::WindowFlags f = Qt::Window;
        if (!(style_ & WS_CAPTION)) f |= Qt::FramelessWindowHint;
        w->setParent(nullptr, f);
        style_ = (style_ & ~WS_CHILD) | WS_POPUP;
        w->setGeometry(screenRect);
    }
    if (visible) w->show();
    return old;
}

CWnd* CWnd::ChildWindowFromPoint(QPoint client) const {
    QWidget* w = widget_;
    if (!w || !w->rect().contains(client)) return nullptr;
    QWidget* child = w->childAt(client);
    CWnd* found = child ? FromChildWidget(child) : nullptr;
    // Bare client area, or a child widget with no CWnd to report, counts as this window; only a
    // point outside it gives null.
    return found ? found : const_cast<CWnd*>(this);
}

// ---- cursors -------------------------------------------------------------------

void SetCursor(const QCursor& cursor) {
    if (CursorTarget()) CursorTarget()->setCursor(cursor);
}

QCursor CreateCursorFromImage(const QImage& image, QPoint hotSpot) {
    if (image.isNull()) return QCursor();
    // Keeps the hot spot on a pixel of the image: (40, -3) in a 32x32 image becomes (31, 0). The
    // null check must come first, as an empty image would give an upper bound of -1, below the
    // lower one.
    QPoint h(std::clamp(hotSpot.x(), 0, image.width() - 1), std::clamp(hotSpot.y(), 0, image.height() - 1));
    return QCursor(QPixmap::fromImage(image), h.x(), h.y());
}

QCursor LoadCursorFromFile(const QString& path, QPoint hotSpot) {
    return CreateCursorFromImage(QImage(path), hotSpot);
}

// ---- points and screens -------------------------------------------------------

QPoint GetCursorPos() { return QCursor::pos(); }

CWnd* WindowFromPoint(QPoint screen) {
    AssertGuiThread("WindowFromPoint");
    return CWnd::FromChildWidget(QApplication::widgetAt(screen));
}

namespace {
MONITORINFO Info(const QScreen* s) {
    MONITORINFO mi;
    if (!s) return mi;
    mi.rcMonitor = s->geometry();
    mi.rcWork = s->availableGeometry();
    mi.primary = s == QGuiApplication::primaryScreen();
    mi.devicePixelRatio = s->devicePixelRatio();
    return mi;
}
}  // namespace

std::vector<MONITORINFO> EnumMonitors() {
    std::vector<MONITORINFO> all;
    for (const QScreen* s : QGuiApplication::screens()) all.push_back(Info(s));
    return all;
}

MONITORINFO MonitorFromPoint(QPoint screen) {
    const QScreen* s = QGuiApplication::screenAt(screen);
    if (!s) {
        // the nearest screen, as the windows expect for a point off every screen
        qint64 best = -1;
        for (const QScreen* c : QGuiApplication::screens()) {
            QRect g = c->geometry();
            // The distance per axis is 0 within the screen's span. For a screen 0..1919 wide and
            // 0..1079 high, the point (2000, 500) gives (81, 0), squared 6561.
            QPoint d(std::max({g.left() - screen.x(), 0, screen.x() - g.right()}),
                     std::max({g.top() - screen.y(), 0, screen.y() - g.bottom()}));
            qint64 dist = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (best < 0 || dist < best) {
                best = dist;
                s = c;
            }
        }
    }
    // `s` is still null only when there are no screens at all; Info then returns a default
    // MONITORINFO.
    return Info(s ? s : QGuiApplication::primaryScreen());
}

MONITORINFO MonitorFromWindow(const CWnd* wnd) {
    if (!wnd || !wnd->widget()) return Info(QGuiApplication::primaryScreen());
    QRect r = wnd->GetWindowRect();
    const QScreen* best = nullptr;
    qint64 bestArea = -1;
    for (const QScreen* s : QGuiApplication::screens()) {
        QRect i = s->geometry().intersected(r);
        qint64 area = i.isEmpty() ? 0 : qint64(i.width()) * i.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    // Reached with 0 when the window overlaps no screen and with -1 when there are no screens; the
    // choice then falls to the screen nearest the window's centre.
    if (bestArea <= 0) return MonitorFromPoint(r.center());
    return Info(best);
}

QRect GetWorkArea() { return Info(QGuiApplication::primaryScreen()).rcWork; }

int GetSystemMetrics(int index) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return 0;
    QRect virt;
    // The union of all screens may start left of or above the primary one: screens at x 0..1919
    // and -1280..-1 give x -1280 and width 3200.
    for (const QScreen* s : QGuiApplication::screens()) virt |= s->geometry();
    switch (index) {
        case SM_CXSCREEN: return primary->geometry().width();
        case SM_CYSCREEN: return primary->geometry().height();
        case SM_CXFULLSCREEN: return primary->availableGeometry().width();
        case SM_CYFULLSCREEN: return primary->availableGeometry().height();
        case SM_XVIRTUALSCREEN: return virt.x();
        case SM_YVIRTUALSCREEN: return virt.y();
        case SM_CXVIRTUALSCREEN: return virt.width();
        case SM_CYVIRTUALSCREEN: return virt.height();
        case SM_CMONITORS: return static_cast<int>(QGuiApplication::screens().size());
        default: return 0;
    }
}

}  // namespace portui
