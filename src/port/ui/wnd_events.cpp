// Events of window widgets turned into messages.
#include <QtGui/QPainter>
#include <QtGui/QPlatformSurfaceEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <utility>

#include "port/ui/wnd_internal.h"

namespace portui {

// ---- events to messages ---------------------------------------------------------

namespace {

// True only while SendQuietResize delivers its event. The Resize case then skips WM_SIZE but still
// lets the widget handle the event. One flag serves all windows, so a resize of another window
// nested inside that delivery is silent too.
bool g_quietResize = false;

// Asks the window itself which part lies under a point in global coordinates. The WM_NCHITTEST
// handler may end the window, so callers test alive() again before using anything.
LRESULT HitTest(CWnd* wnd, QPoint global) {
    return wnd->WindowProc(WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
}

// Opposite corners share a cursor because they are dragged along the same diagonal.
Qt::CursorShape ResizeCursor(LRESULT hit) {
    switch (hit) {
        case HTLEFT: case HTRIGHT: return Qt::SizeHorCursor;
        case HTTOP: case HTBOTTOM: return Qt::SizeVerCursor;
        case HTTOPLEFT: case HTBOTTOMRIGHT: return Qt::SizeFDiagCursor;
        case HTTOPRIGHT: case HTBOTTOMLEFT: return Qt::SizeBDiagCursor;
        default: return Qt::ArrowCursor;
    }
}

// Applies a drag to g, the geometry saved at the press, with delta as the whole travel since then
// and not the last step. Each call starts again from the saved rectangle, so an edge stopped at
// the minimum size follows the pointer again once it comes back.
void TrackFrame(CWnd* wnd, QWidget* w, LRESULT hit, QPoint delta, QRect g) {
    if (hit == HTCAPTION) {
        w->move(g.topLeft() + delta);
        return;
    }
    // kMin is a distance between edges, and QRect counts its right and bottom edges as inside.
    // With left 100 and right 299, a left drag of +250 gives min(350, 291) = 291, which is 9
    // pixels wide.
    constexpr int kMin = 8;
    // The four tests are independent: a side passes one and a corner passes two, so HTTOPLEFT
    // moves left and top. The opposite edge stays where it was.
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) g.setLeft(std::min(g.left() + delta.x(), g.right() - kMin));
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) g.setRight(std::max(g.right() + delta.x(), g.left() + kMin));
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) g.setTop(std::min(g.top() + delta.y(), g.bottom() - kMin));
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) g.setBottom(std::max(g.bottom() + delta.y(), g.top() + kMin));
    wnd->MoveWindow(g.x(), g.y(), g.width(), g.height());
}

}  // namespace

// Returning true stops the event here, while false passes it on to the object it was meant for.
// Handlers run synchronously inside WindowProc, so any state needed after such a call has to be
// checked again first.
bool Bridge::eventFilter(QObject* watched, QEvent* event) {
    // A handler may end the window, and a nested loop it runs (a menu, a modal dialog) may
    // then delete this bridge too: from here on only these copies are read, never `this`.
    const HWND hwnd = hwnd_;
    CWnd* const wnd = wnd_;
    // Looks the handle up and only compares the pointer, so it never reads through wnd. A handle
    // that now belongs to another object also counts as dead.
    auto alive = [hwnd, wnd] { return hwnd && CWnd::FromHandle(hwnd) == wnd; };
    if (!alive()) return false;
    QWidget* w = wnd->widget();
    if (!w) return false;
    // the native surface is about to go: the window ends first, so drawing threads told
    // by WM_DESTROY stop using its id while it still exists
    if (watched == wnd->impl()->surfaceSource) {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed &&
            !wnd->impl()->destroyed) {
            // Set before WM_DESTROY goes out, so a further surface event, even one raised inside
            // the handler, can't send the message twice. The timers are stopped before the handler
            // runs.
            wnd->impl()->destroyed = true;
            for (auto& [id, timer] : wnd->impl()->timers) timer->stop();
            wnd->WindowProc(WM_DESTROY, 0, 0);
        }
        return false;
    }
    // Any watched object other than the main widget is treated as a child widget inside it. A
    // child at (2, 2) reporting (10, 5) gives (12, 7) in the window's coordinates.
    bool fromViewport = watched != w;
    auto toClient = [&](QPointF p) {
        QPoint pt = p.toPoint();
        return fromViewport ? static_cast<QWidget*>(watched)->mapTo(w, pt) : pt;
    };
    // Sends a message whose default processing lets the event reach the widget; true when
    // the event is swallowed (the handler did not ask for the default, or the window died).
    auto dispatch = [&](UINT msg, WPARAM wp, LPARAM lp) {
        // Created anew before each WindowProc call, so that Asked() is read for this one message.
        DefaultRequest request;
        wnd->WindowProc(msg, wp, lp);
        return !alive() || !request.Asked();
    };
    switch (event->type()) {
        case QEvent::Resize:
            if (fromViewport || g_quietResize) return false;
            wnd->WindowProc(WM_SIZE, w->isMaximized() ? SIZE_MAXIMIZED : w->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED,
                            MAKELPARAM(w->width(), w->height()));
            return false;
        case QEvent::Paint:
            // Returning true after DrawItem keeps the widget's own painting from covering the
            // result. The painter lives on the stack, so dis.dc is valid only during the DrawItem
            // call.
            if (fromViewport || !wnd->impl()->ownerDraw) return false;
            {
                QPainter painter(w);
                DRAWITEMSTRUCT dis;
                dis.CtlType = ODT_BUTTON;
                dis.CtlID = wnd->GetDlgCtrlID();
                dis.hwndItem = wnd->m_hWnd;
                dis.dc = &painter;
                dis.rcItem = w->rect();
                if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isDown()) dis.itemState |= ODS_SELECTED;
                if (!w->isEnabled()) dis.itemState |= ODS_DISABLED;
                if (w->hasFocus()) dis.itemState |= ODS_FOCUS;
                wnd->DrawItem(&dis);
            }
            return true;
        case QEvent::Show:
        case QEvent::Hide:
            if (!fromViewport) wnd->WindowProc(WM_SHOWWINDOW, event->type() == QEvent::Show, 0);
            return false;
        case QEvent::EnabledChange:
            if (!fromViewport) wnd->WindowProc(WM_ENABLE, w->isEnabled() ? TRUE : FALSE, 0);
            return false;
        case QEvent::Leave:
            // Going from the child to another part of the same window is not a leave, since the
            // pointer is still over the main widget.
            if (fromViewport && w->underMouse()) return false;
            if (wnd->impl()->trackLeave) {
                // Leave tracking works once per request. It is cleared before the message so that
                // a handler calling TrackMouseEvent again keeps its new request.
                wnd->impl()->trackLeave = false;
                dispatch(WM_MOUSELEAVE, 0, 0);
            }
            return false;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            if (fromViewport) return false;
            bool in = event->type() == QEvent::FocusIn;
            wnd->WindowProc(in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
            if (alive() && qobject_cast<QLineEdit*>(w)) NotifyParent(wnd, in ? EN_SETFOCUS : EN_KILLFOCUS);
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            QPoint global = me->globalPosition().toPoint();
            LRESULT hit = HitTest(wnd, global);
            if (!alive() || !wnd->widget()) return true;
            if (hit == HTCLIENT) {
                bool dbl = event->type() == QEvent::MouseButtonDblClick;
                UINT msg = me->button() == Qt::LeftButton ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                           : me->button() == Qt::RightButton ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN)
                           : me->button() == Qt::MiddleButton ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : 0;
                // Other buttons have no message here, so the widget gets the press untouched.
                if (!msg) return false;
                QPoint p = toClient(me->position());
                return dispatch(msg, MouseFlags(me->buttons(), me->modifiers()), MAKELPARAM(p.x(), p.y()));
            }
            // The range test relies on the eight border codes lying together between HTLEFT and
            // HTBOTTOMRIGHT. A non-zero dragHit is what marks a drag as running for the move and
            // release cases.
            if (me->button() == Qt::LeftButton &&
                (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT))) {
                CWnd::Impl& im = *wnd->impl();
                im.dragHit = hit;
                im.dragStart = global;
                im.dragGeom = w->geometry();
                return true;
            }
            return true;  // non-client parts without a job swallow the press
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            QPoint global = me->globalPosition().toPoint();
            // During a frame drag, moves only change the geometry: no hit test, WM_SETCURSOR or
            // WM_MOUSEMOVE is sent.
            if (wnd->impl()->dragHit) {
                CWnd::Impl& im = *wnd->impl();
                TrackFrame(wnd, w, im.dragHit, global - im.dragStart, im.dragGeom);
                return true;
            }
            LRESULT hit = HitTest(wnd, global);
            if (!alive() || !wnd->widget()) return true;
            CursorTarget() = w;
            BOOL set = static_cast<BOOL>(wnd->WindowProc(WM_SETCURSOR, wnd->m_hWnd, MAKELPARAM(static_cast<int>(hit), WM_MOUSEMOVE)));
            if (!alive() || !wnd->widget()) return true;
            // A non-zero result means the handler has dealt with the cursor. Otherwise borders get
            // a resize cursor and other parts drop any cursor set earlier.
            if (!set) {
                if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) w->setCursor(ResizeCursor(hit));
                else w->unsetCursor();
            }
            // Outside the client part, moves are reported only while this window holds the
            // capture.
            if (hit != HTCLIENT && CaptureWnd() != wnd) return false;
            QPoint p = toClient(me->position());
            return dispatch(WM_MOUSEMOVE, MouseFlags(me->buttons(), me->modifiers()), MAKELPARAM(p.x(), p.y()));
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (wnd->impl()->dragHit) {
                if (me->button() == Qt::LeftButton) {
                    CWnd::Impl& im = *wnd->impl();
                    // The drag is cleared before the last geometry change, so handlers run by that
                    // change already see it as over. Releasing another button is swallowed and
                    // leaves the drag running.
                    LRESULT hit = std::exchange(im.dragHit, 0);
                    TrackFrame(wnd, w, hit, me->globalPosition().toPoint() - im.dragStart, im.dragGeom);
                }
                return true;
            }
            // Releases are sent without a hit test, so a press in the client part still gets its
            // button-up when the pointer has moved onto another part.
            UINT msg = me->button() == Qt::LeftButton    ? WM_LBUTTONUP
                       : me->button() == Qt::RightButton ? WM_RBUTTONUP
                       : me->button() == Qt::MiddleButton ? WM_MBUTTONUP : 0;
            if (!msg) return false;
            QPoint p = toClient(me->position());
            bool swallowed = dispatch(msg, MouseFlags(me->buttons(), me->modifiers()), MAKELPARAM(p.x(), p.y()));
            if (msg == WM_RBUTTONUP && alive() && wnd->widget() && !fromViewport) {
                // the context menu request follows the right button's release
                QPoint g = me->globalPosition().toPoint();
                wnd->WindowProc(WM_CONTEXTMENU, wnd->m_hWnd, MAKELPARAM(g.x(), g.y()));
                if (!alive()) return true;
            }
            return swallowed;
        }
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(event);
            QPoint g = we->globalPosition().toPoint();
            // The position stays global, unlike in the other mouse messages. The cast to short
            // keeps the sign within 16 bits: a delta of -120 travels as 0xFF88 in the high word.
            return dispatch(WM_MOUSEWHEEL,
                            MAKEWPARAM(MouseFlags(we->buttons(), we->modifiers()),
                                       static_cast<unsigned>(static_cast<short>(we->angleDelta().y()))),
                            MAKELPARAM(g.x(), g.y()));
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (fromViewport) return false;
            auto* ke = static_cast<QKeyEvent*>(event);
            UINT vk = VkFromQtKey(ke->key());
            bool press = event->type() == QEvent::KeyPress;
            bool swallowed = false;
            // Bit 30 marks an auto-repeat. A key without a virtual code sends no key message, but
            // its text still goes out below.
            if (vk) swallowed = dispatch(press ? WM_KEYDOWN : WM_KEYUP, vk, ke->isAutoRepeat() ? (1 << 30) : 0);
            if (!alive()) return true;
            // the characters of a key press follow as WM_CHAR (one per UTF-16 unit)
            if (press && !ke->text().isEmpty()) {
                for (QChar ch : ke->text()) {
                    // Characters follow even when WM_KEYDOWN was swallowed, and one swallowed
                    // character holds back the whole event. U+1F600 arrives as two messages,
                    // 0xD83D and 0xDE00.
                    if (dispatch(WM_CHAR, ch.unicode(), 0)) swallowed = true;
                    if (!alive()) return true;
                }
            }
            return swallowed;
        }
        // Swallowing this also keeps widgets such as QLineEdit from opening their own menu.
        case QEvent::ContextMenu:
            return true;  // WM_CONTEXTMENU is sent on the right button's release
        default: return false;
    }
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    if (!tme) return FALSE;
    CWnd* wnd = CWnd::FromHandle(tme->hwndTrack);
    if (!wnd || !wnd->widget()) return FALSE;
    // Arms or disarms the WM_MOUSELEAVE sent by the Leave case. TME_CANCEL wins over TME_LEAVE,
    // and a call with neither flag also turns tracking off.
    wnd->impl()->trackLeave = !(tme->dwFlags & TME_CANCEL) && (tme->dwFlags & TME_LEAVE);
    return TRUE;
}

// Lets a widget react to a size it already has, without the window receiving WM_SIZE. Nothing is
// sent when the size equals old.
void SendQuietResize(QWidget* w, QSize old) {
    if (!w || w->size() == old) return;
    QResizeEvent event(w->size(), old);
    // The earlier value is put back instead of false, so a nested call doesn't end the quiet state
    // of the outer one. sendEvent returns only after delivery, so the flag covers all of it.
    const bool was = std::exchange(g_quietResize, true);
    QCoreApplication::sendEvent(w, &event);
    g_quietResize = was;
}

}  // namespace portui
