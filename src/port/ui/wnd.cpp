#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <cstdlib>

#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

QHash<const QWidget*, CWnd*>& WidgetMap() {
    static QHash<const QWidget*, CWnd*> map;
    return map;
}
thread_local bool t_defaultRequested = false;
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_observer;
QWidget* g_cursorTarget = nullptr;
CWnd* g_capture = nullptr;

void CollectSubtree(QWidget* w, std::vector<CWnd*>& out) {
    if (CWnd* wnd = CWnd::FromWidget(w)) out.push_back(wnd);
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child)) CollectSubtree(cw, out);
}

}  // namespace

port::HandleTable<WndSlot>& WindowTable() {
    static port::HandleTable<WndSlot> table;
    return table;
}

bool IsGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void AssertGuiThread(const char* where) {
    if (!IsGuiThread()) {
        std::fprintf(stderr, "portui: %s called off the GUI thread\n", where);
        std::abort();
    }
}

void ResetDefault() { t_defaultRequested = false; }
bool TakeDefault() { return std::exchange(t_defaultRequested, false); }
void Observe(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (g_observer) g_observer(hwnd, message, w, l);
}
void SetMessageObserver(std::function<void(HWND, UINT, WPARAM, LPARAM)> observer) {
    g_observer = std::move(observer);
}

UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    UINT f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

void NotifyParent(CWnd* ctl, UINT code) {
    if (CWnd* parent = ctl->GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(ctl->GetDlgCtrlID(), code), static_cast<LPARAM>(ctl->m_hWnd));
}

LRESULT NotifyParentEx(CWnd* ctl, NMHDR* hdr) {
    hdr->hwndFrom = ctl->m_hWnd;
    hdr->idFrom = ctl->GetDlgCtrlID();
    CWnd* parent = ctl->GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

// ---- CWnd -------------------------------------------------------------------------

CWnd::CWnd() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

CWnd::~CWnd() {
    if (widget_) DestroyWindow();
    if (g_capture == this) g_capture = nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    auto slot = WindowTable().Get(hwnd);
    return slot ? slot->wnd.load() : nullptr;
}

CWnd* CWnd::FromWidget(const QWidget* w) { return w ? WidgetMap().value(w, nullptr) : nullptr; }

CWnd* CWnd::FromChildWidget(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (CWnd* wnd = FromWidget(w)) return wnd;
    return nullptr;
}

QWidget* CWnd::CreateWidget(QWidget* parent) {
    Qt::WindowFlags flags = Qt::Widget;
    if (!(style_ & WS_CHILD)) {
        flags = Qt::Window;
        if (!(style_ & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    }
    auto* w = new WndWidget(this, (style_ & WS_CHILD) ? parent : parent ? parent->window() : nullptr, flags);
    return w;
}

void CWnd::AttachWidget(QWidget* w, UINT id, DWORD style, bool takeOwnership) {
    widget_ = w;
    id_ = id;
    style_ = style;
    impl_->ownsWidget = takeOwnership;
    impl_->destroyed = false;
    if (!impl_->slot) {
        impl_->slot = std::make_shared<WndSlot>();
        impl_->slot->wnd = this;
        m_hWnd = WindowTable().Add(impl_->slot);
    }
    WidgetMap().insert(w, this);
    impl_->bridge = std::make_unique<Bridge>(this);
    w->installEventFilter(impl_->bridge.get());
    w->setMouseTracking(true);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        impl_->extraMouseSource = area->viewport();
        area->viewport()->installEventFilter(impl_->bridge.get());
        area->viewport()->setMouseTracking(true);
    }
    QObject::connect(w, &QObject::destroyed, impl_->bridge.get(), [this] {
        // destroyed by its Qt parent without DestroyWindow
        widget_ = nullptr;
        if (!impl_->destroyed) {
            impl_->destroyed = true;
            impl_->timers.clear();
            WindowProc(WM_DESTROY, 0, 0);
        }
        if (impl_->slot) WindowTable().Remove(m_hWnd);
        impl_->slot.reset();
        m_hWnd = 0;
        impl_->extraMouseSource = nullptr;
        auto doomed = std::move(impl_->bridge);
        doomed.release()->deleteLater();
    });
}

BOOL CWnd::Create(CWnd* parent, const QRect& rect, UINT id, DWORD style) {
    AssertGuiThread("CWnd::Create");
    if (widget_) return FALSE;
    style_ = style;
    QWidget* w = CreateWidget(parent ? parent->widget() : nullptr);
    if (!w) return FALSE;
    AttachWidget(w, id, style, true);
    w->setGeometry(rect);
    w->setAttribute(Qt::WA_PendingResizeEvent, false);
    if (style & WS_DISABLED) w->setEnabled(false);
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return FALSE;
    }
    if (!widget_) return FALSE;
    WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.width(), rect.height()));
    if (widget_ && (style & WS_VISIBLE)) widget_->show();
    return widget_ != nullptr;
}

BOOL CWnd::Attach(QWidget* w, UINT id) {
    AssertGuiThread("CWnd::Attach");
    if (widget_ || !w || FromWidget(w)) return FALSE;
    AttachWidget(w, id, WS_CHILD | (w->isVisible() ? WS_VISIBLE : 0), false);
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    AssertGuiThread("CWnd::DestroyWindow");
    if (!widget_) return FALSE;
    QWidget* doomed = widget_;
    std::vector<CWnd*> subtree;
    CollectSubtree(doomed, subtree);
    for (CWnd* wnd : subtree) {
        if (wnd->impl_->destroyed) continue;
        wnd->impl_->destroyed = true;
        wnd->impl_->timers.clear();
        wnd->WindowProc(WM_DESTROY, 0, 0);
    }
    bool owns = impl_->ownsWidget;
    for (CWnd* wnd : subtree) {
        // handlers above may have destroyed windows of the subtree already
        if (!wnd->widget_ && !wnd->impl_->slot) continue;
        Impl& im = *wnd->impl_;
        if (wnd->widget_) {
            WidgetMap().remove(wnd->widget_);
            wnd->widget_->removeEventFilter(im.bridge.get());
            if (im.extraMouseSource) im.extraMouseSource->removeEventFilter(im.bridge.get());
        }
        im.extraMouseSource = nullptr;
        im.bridge.reset();
        if (im.slot) WindowTable().Remove(wnd->m_hWnd);
        im.slot.reset();
        wnd->m_hWnd = 0;
        wnd->widget_ = nullptr;
        if (g_capture == wnd) g_capture = nullptr;
        if (g_cursorTarget && FromWidget(g_cursorTarget) == nullptr) g_cursorTarget = nullptr;
    }
    g_cursorTarget = nullptr;
    if (owns) {
        doomed->hide();
        doomed->deleteLater();
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    AssertGuiThread("CWnd::SubclassDlgItem");
    if (widget_ || !parent) return FALSE;
    CWnd* old = parent->GetDlgItem(id);
    if (!old || old == this) return FALSE;
    QWidget* w = old->widget_;
    // the handle passes to this object
    std::shared_ptr<WndSlot> slot = std::move(old->impl_->slot);
    HWND hwnd = old->m_hWnd;
    WidgetMap().remove(w);
    w->removeEventFilter(old->impl_->bridge.get());
    if (old->impl_->extraMouseSource) old->impl_->extraMouseSource->removeEventFilter(old->impl_->bridge.get());
    old->impl_->bridge.reset();
    old->impl_->extraMouseSource = nullptr;
    old->widget_ = nullptr;
    old->m_hWnd = 0;
    impl_->slot = slot;
    slot->wnd = this;
    m_hWnd = hwnd;
    AttachWidget(w, id, old->style_, old->impl_->ownsWidget);
    if (auto* dlg = dynamic_cast<CDialog*>(parent)) {
        for (auto it = dlg->items_.begin(); it != dlg->items_.end(); ++it)
            if (it->get() == old) {
                dlg->items_.erase(it);
                break;
            }
    }
    PreSubclassWindow();
    return TRUE;
}

CWnd* CWnd::GetParent() const {
    if (!widget_) return nullptr;
    QWidget* p = widget_->isWindow() ? widget_->parentWidget() : widget_->parentWidget();
    return FromChildWidget(p);
}

CWnd* CWnd::GetTopLevelParent() const {
    if (!widget_) return nullptr;
    return FromChildWidget(widget_->window());
}

CWnd* CWnd::GetDlgItem(UINT id) const {
    if (!widget_) return nullptr;
    for (QObject* child : widget_->children()) {
        auto* cw = qobject_cast<QWidget*>(child);
        if (!cw) continue;
        CWnd* wnd = FromWidget(cw);
        if (wnd && wnd->id_ == id && !cw->isWindow()) return wnd;
    }
    return nullptr;
}

void CWnd::ModifyStyle(DWORD remove, DWORD add) {
    style_ = (style_ & ~remove) | add;
    if ((add & 0xF) == BS_OWNERDRAW && qobject_cast<QAbstractButton*>(widget_)) impl_->ownerDraw = true;
}

void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) {
    if (!widget_) return;
    QSize old = widget_->size();
    widget_->setGeometry(x, y, std::max(cx, 0), std::max(cy, 0));
    if (!widget_->isVisible() && old != widget_->size()) {
        widget_->setAttribute(Qt::WA_PendingResizeEvent, false);
        WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(widget_->width(), widget_->height()));
    }
    if (repaint && widget_) widget_->update();
}

QRect CWnd::GetClientRect() const { return widget_ ? QRect(QPoint(0, 0), widget_->size()) : QRect(); }
QRect CWnd::GetWindowRect() const {
    if (!widget_) return {};
    return QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
}
QPoint CWnd::ClientToScreen(QPoint p) const { return widget_ ? widget_->mapToGlobal(p) : p; }
QPoint CWnd::ScreenToClient(QPoint p) const { return widget_ ? widget_->mapFromGlobal(p) : p; }

BOOL CWnd::ShowWindow(int cmd) {
    if (!widget_) return FALSE;
    BOOL was = widget_->isVisible();
    switch (cmd) {
        case SW_HIDE: widget_->hide(); break;
        case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
        case SW_MINIMIZE: widget_->showMinimized(); break;
        case SW_RESTORE: widget_->showNormal(); break;
        default: widget_->show(); break;
    }
    return was;
}
BOOL CWnd::IsWindowVisible() const { return widget_ && widget_->isVisible(); }
BOOL CWnd::EnableWindow(BOOL enable) {
    if (!widget_) return FALSE;
    BOOL wasDisabled = !widget_->isEnabled();
    widget_->setEnabled(enable != 0);
    return wasDisabled;
}
BOOL CWnd::IsWindowEnabled() const { return widget_ && widget_->isEnabled(); }
void CWnd::Invalidate(BOOL) {
    if (widget_) widget_->update();
}
void CWnd::UpdateWindow() {
    if (widget_) widget_->repaint();
}
void CWnd::SetFocus() {
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}
CWnd* CWnd::GetFocus() { return FromChildWidget(QApplication::focusWidget()); }
void CWnd::SetFont(CFont* font, BOOL redraw) {
    impl_->font = font;
    if (widget_ && font) widget_->setFont(font->qfont());
    if (redraw) Invalidate();
}
void CWnd::SetWindowRgn(const QRegion& region, BOOL redraw) {
    impl_->region = region;
    if (!widget_) return;
    if (region.isEmpty()) widget_->clearMask();
    else widget_->setMask(region);
    if (redraw) widget_->update();
}
QRegion CWnd::GetWindowRgn() const { return impl_->region; }
void CWnd::SetCapture() {
    if (!widget_) return;
    if (g_capture && g_capture != this && g_capture->widget_) g_capture->widget_->releaseMouse();
    g_capture = this;
    widget_->grabMouse();
}
void CWnd::ReleaseCapture() {
    if (g_capture && g_capture->widget_) g_capture->widget_->releaseMouse();
    g_capture = nullptr;
}
CWnd* CWnd::GetCapture() { return g_capture; }
void CWnd::BringWindowToTop() {
    if (!widget_) return;
    widget_->raise();
    widget_->activateWindow();
}
void CWnd::CenterWindow() {
    if (!widget_) return;
    QRect area;
    if (widget_->isWindow()) {
        QWidget* p = widget_->parentWidget();
        area = p ? QRect(p->window()->mapToGlobal(QPoint(0, 0)), p->window()->size())
                 : (widget_->screen() ? widget_->screen()->availableGeometry() : QRect());
    } else if (widget_->parentWidget()) {
        area = widget_->parentWidget()->rect();
    }
    if (area.isValid()) widget_->move(area.center() - QPoint(widget_->width() / 2, widget_->height() / 2));
}

// ---- timers -------------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT periodMs) {
    AssertGuiThread("CWnd::SetTimer");
    if (!widget_) return 0;
    auto& timer = impl_->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id, t = timer.get()] {
            if (t->interval() == 0) t->setInterval(10);  // period 0: once the loop runs, then the minimum
            WindowProc(WM_TIMER, id, 0);
        });
    }
    timer->start(static_cast<int>(periodMs));
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return FALSE;
    impl_->timers.erase(it);  // a timer killed in its own handler: QTimer dies after the signal
    return TRUE;
}

bool CWnd::HasTimer(UINT_PTR id) const { return impl_->timers.count(id) != 0; }

// ---- messages -----------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    AssertGuiThread("CWnd::SendMessage");
    return WindowProc(message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return port::PostMessage(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendMessageToParent(UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* p = GetParent();
    return p ? p->SendMessage(message, wParam, lParam) : 0;
}

void CWnd::MapMessage(UINT message, MessageHandler handler) { impl_->messages[message] = std::move(handler); }
void CWnd::MapCommand(UINT id, std::function<void()> handler) { impl_->commands[id] = std::move(handler); }
void CWnd::MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
    impl_->ranges.push_back({first, last, std::move(handler)});
}
void CWnd::MapControl(UINT id, UINT code, std::function<void()> handler) {
    impl_->controls[{id, code}] = std::move(handler);
}
void CWnd::MapNotify(UINT id, int code, std::function<LRESULT(NMHDR*)> handler) {
    impl_->notifies[{id, code}] = std::move(handler);
}

LRESULT CWnd::Default() {
    t_defaultRequested = true;
    return 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    Observe(m_hWnd, message, wParam, lParam);
    auto mapped = impl_->messages.find(message);
    if (mapped != impl_->messages.end()) {
        auto fn = mapped->second;  // the handler may remap
        return fn(wParam, lParam);
    }
    auto pt = [lParam] { return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); };
    switch (message) {
        case WM_CREATE: return OnCreate();
        case WM_INITDIALOG:
            if (auto* dlg = dynamic_cast<CDialog*>(this)) return dlg->OnInitDialog();
            return TRUE;
        case WM_DESTROY: OnDestroy(); return 0;
        case WM_SIZE: OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam) & 0xFFFF, (lParam >> 16) & 0xFFFF); return 0;
        case WM_PAINT:
            if (lParam) OnPaint(*reinterpret_cast<QPainter*>(lParam));
            return 0;
        case WM_TIMER: OnTimer(wParam); return 0;
        case WM_CLOSE: OnClose(); return 0;
        case WM_NCHITTEST: return OnNcHitTest(pt());
        case WM_SETCURSOR: return OnSetCursor(FromHandle(static_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), pt()); return 0;
        case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), pt()); return 0;
        case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), pt()); return 0;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), pt()); return 0;
        case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), pt()); return 0;
        case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), pt()); return 0;
        case WM_MBUTTONDOWN: OnMButtonDown(static_cast<UINT>(wParam), pt()); return 0;
        case WM_MBUTTONUP: OnMButtonUp(static_cast<UINT>(wParam), pt()); return 0;
        case WM_MOUSEWHEEL: return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), pt());
        case WM_CONTEXTMENU: OnContextMenu(FromHandle(static_cast<HWND>(wParam)), pt()); return 0;
        case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), 1, 0); return 0;
        case WM_KEYUP: OnKeyUp(static_cast<UINT>(wParam), 1, 0); return 0;
        case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;
        case WM_SETFOCUS: OnSetFocus(FromHandle(static_cast<HWND>(wParam))); return 0;
        case WM_KILLFOCUS: OnKillFocus(FromHandle(static_cast<HWND>(wParam))); return 0;
        case WM_HSCROLL:
            OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
            return 0;
        case WM_VSCROLL:
            OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
            return 0;
        case WM_COMMAND:
            if (OnCommand(wParam, lParam)) return 0;
            return DefWindowProc(message, wParam, lParam);
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (OnNotify(wParam, lParam, &result)) return result;
            return DefWindowProc(message, wParam, lParam);
        }
        default: return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST: return HTCLIENT;
        case WM_CLOSE: DestroyWindow(); return 0;
        case WM_COMMAND:
            // menu commands nobody here handles go on to the parent window
            if (lParam == 0)
                if (CWnd* p = GetParent()) return p->SendMessage(message, wParam, lParam);
            return 0;
        default: t_defaultRequested = true; return 0;
    }
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    auto c = impl_->controls.find({id, code});
    if (c != impl_->controls.end()) {
        auto fn = c->second;
        fn();
        return TRUE;
    }
    // a plain command: menus, accelerators, button clicks
    if (code == BN_CLICKED || lParam == 0) {
        auto it = impl_->commands.find(id);
        if (it != impl_->commands.end()) {
            auto fn = it->second;
            fn();
            return TRUE;
        }
        for (auto& r : impl_->ranges)
            if (id >= r.first && id <= r.last) {
                auto fn = r.fn;
                fn(id);
                return TRUE;
            }
    }
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr) return FALSE;
    // the control that sent it handles its own notification first
    if (CWnd* from = FromHandle(hdr->hwndFrom); from && from != this)
        if (from->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
    auto it = impl_->notifies.find({static_cast<UINT>(hdr->idFrom), hdr->code});
    if (it == impl_->notifies.end()) return FALSE;
    auto fn = it->second;
    *result = fn(hdr);
    return TRUE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

int CWnd::OnCreate() { return 0; }
void CWnd::OnDestroy() {}
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnPaint(QPainter&) { Default(); }
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnClose() { DestroyWindow(); }
LRESULT CWnd::OnNcHitTest(QPoint) { return HTCLIENT; }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return FALSE; }
void CWnd::OnMouseMove(UINT, QPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, QPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, QPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, QPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, QPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, QPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, QPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, QPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, QPoint) {
    Default();
    return FALSE;
}
void CWnd::OnContextMenu(CWnd*, QPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) {}
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) {}
void CWnd::OnVScroll(UINT, UINT, CWnd*) {}
void CWnd::DrawItem(QPainter&, UINT) {}

void InstallDropFilter(QWidget* w);
void CWnd::RegisterDropTarget(DropTarget* target) {
    dropTarget_ = target;
    if (!widget_) return;
    widget_->setAcceptDrops(target != nullptr);
    InstallDropFilter(widget_);
}

void SetCursor(Qt::CursorShape shape) {
    if (g_cursorTarget) g_cursorTarget->setCursor(shape);
}

CWaitCursor::CWaitCursor() {
    if (IsGuiThread()) QApplication::setOverrideCursor(Qt::WaitCursor);
}
CWaitCursor::~CWaitCursor() {
    if (IsGuiThread()) QApplication::restoreOverrideCursor();
}

// ---- the surface of plain windows -------------------------------------------------

void WndWidget::paintEvent(QPaintEvent*) {
    if (!owner_ || CWnd::FromWidget(this) != owner_) return;
    QPainter painter(this);
    owner_->WindowProc(WM_PAINT, 0, reinterpret_cast<LPARAM>(&painter));
}

void WndWidget::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (owner_ && CWnd::FromWidget(this) == owner_) owner_->SendMessage(WM_CLOSE, 0, 0);
}

void WndWidget::keyPressEvent(QKeyEvent* e) {
    auto* dlg = dynamic_cast<CDialog*>(owner_);
    if (!dlg || CWnd::FromWidget(this) != owner_) return QWidget::keyPressEvent(e);
    if (e->key() == Qt::Key_Escape) {
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()); button && isAncestorOf(button)) {
            button->click();
            return;
        }
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- events to messages ---------------------------------------------------------

namespace {

LRESULT HitTest(CWnd* wnd, QPoint global) {
    return wnd->WindowProc(WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
}

Qt::CursorShape ResizeCursor(LRESULT hit) {
    switch (hit) {
        case HTLEFT: case HTRIGHT: return Qt::SizeHorCursor;
        case HTTOP: case HTBOTTOM: return Qt::SizeVerCursor;
        case HTTOPLEFT: case HTBOTTOMRIGHT: return Qt::SizeFDiagCursor;
        case HTTOPRIGHT: case HTBOTTOMLEFT: return Qt::SizeBDiagCursor;
        default: return Qt::ArrowCursor;
    }
}

void TrackFrame(CWnd* wnd, QWidget* w, LRESULT hit, QPoint delta, QRect g) {
    if (hit == HTCAPTION) {
        w->move(g.topLeft() + delta);
        return;
    }
    constexpr int kMin = 8;
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) g.setLeft(std::min(g.left() + delta.x(), g.right() - kMin));
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) g.setRight(std::max(g.right() + delta.x(), g.left() + kMin));
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) g.setTop(std::min(g.top() + delta.y(), g.bottom() - kMin));
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) g.setBottom(std::max(g.bottom() + delta.y(), g.top() + kMin));
    wnd->MoveWindow(g.x(), g.y(), g.width(), g.height());
}

}  // namespace

bool Bridge::eventFilter(QObject* watched, QEvent* event) {
    CWnd* wnd = wnd_;
    QWidget* w = wnd->widget();
    if (!w) return false;
    CWnd::Impl& im = *wnd->impl();
    bool fromViewport = watched != w;
    auto toClient = [&](QPointF p) {
        QPoint pt = p.toPoint();
        return fromViewport ? static_cast<QWidget*>(watched)->mapTo(w, pt) : pt;
    };
    switch (event->type()) {
        case QEvent::Resize:
            if (fromViewport) return false;
            wnd->WindowProc(WM_SIZE, w->isMaximized() ? SIZE_MAXIMIZED : w->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED,
                            MAKELPARAM(w->width(), w->height()));
            return false;
        case QEvent::Paint:
            if (fromViewport || !im.ownerDraw) return false;
            {
                QPainter painter(w);
                UINT state = 0;
                if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isDown()) state |= ODS_SELECTED;
                if (!w->isEnabled()) state |= ODS_DISABLED;
                if (w->hasFocus()) state |= ODS_FOCUS;
                wnd->DrawItem(painter, state);
            }
            return true;
        case QEvent::Show:
        case QEvent::Hide:
            if (!fromViewport) wnd->WindowProc(WM_SHOWWINDOW, event->type() == QEvent::Show, 0);
            return false;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            if (fromViewport) return false;
            bool in = event->type() == QEvent::FocusIn;
            ResetDefault();
            wnd->WindowProc(in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
            TakeDefault();
            if (qobject_cast<QLineEdit*>(w)) NotifyParent(wnd, in ? EN_SETFOCUS : EN_KILLFOCUS);
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            QPoint global = me->globalPosition().toPoint();
            LRESULT hit = HitTest(wnd, global);
            if (!wnd->widget()) return true;
            if (hit == HTCLIENT) {
                bool dbl = event->type() == QEvent::MouseButtonDblClick;
                UINT msg = me->button() == Qt::LeftButton ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                           : me->button() == Qt::RightButton ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN)
                           : me->button() == Qt::MiddleButton ? WM_MBUTTONDOWN : 0;
                if (!msg) return false;
                QPoint p = toClient(me->position());
                ResetDefault();
                wnd->WindowProc(msg, MouseFlags(me->buttons(), me->modifiers()), MAKELPARAM(p.x(), p.y()));
                return !TakeDefault();
            }
            if (me->button() == Qt::LeftButton &&
                (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT))) {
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
            if (im.dragHit) {
                TrackFrame(wnd, w, im.dragHit, global - im.dragStart, im.dragGeom);
                return true;
            }
            LRESULT hit = HitTest(wnd, global);
            if (!wnd->widget()) return true;
            g_cursorTarget = w;
            BOOL set = static_cast<BOOL>(wnd->WindowProc(WM_SETCURSOR, wnd->m_hWnd, MAKELPARAM(static_cast<int>(hit), WM_MOUSEMOVE)));
            if (!set && wnd->widget()) {
                if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) w->setCursor(ResizeCursor(hit));
                else w->unsetCursor();
            }
            if (!wnd->widget()) return true;
            if (hit != HTCLIENT && g_capture != wnd) return false;
            QPoint p = toClient(me->position());
            ResetDefault();
            wnd->WindowProc(WM_MOUSEMOVE, MouseFlags(me->buttons(), me->modifiers()), MAKELPARAM(p.x(), p.y()));
            return !TakeDefault();
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (im.dragHit) {
                if (me->button() == Qt::LeftButton) {
                    TrackFrame(wnd, w, im.dragHit, me->globalPosition().toPoint() - im.dragStart, im.dragGeom);
                    im.dragHit = 0;
                }
                return true;
            }
            UINT msg = me->button() == Qt::LeftButton    ? WM_LBUTTONUP
                       : me->button() == Qt::RightButton ? WM_RBUTTONUP
                       : me->button() == Qt::MiddleButton ? WM_MBUTTONUP : 0;
            if (!msg) return false;
            QPoint p = toClient(me->position());
            ResetDefault();
            wnd->WindowProc(msg, MouseFlags(me->buttons(), me->modifiers()), MAKELPARAM(p.x(), p.y()));
            bool pass = TakeDefault();
            if (msg == WM_RBUTTONUP && wnd->widget() && !fromViewport) {
                // the context menu request follows the right button's release
                QPoint g = me->globalPosition().toPoint();
                wnd->WindowProc(WM_CONTEXTMENU, wnd->m_hWnd, MAKELPARAM(g.x(), g.y()));
            }
            return !pass;
        }
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(event);
            QPoint g = we->globalPosition().toPoint();
            ResetDefault();
            wnd->WindowProc(WM_MOUSEWHEEL, MAKEWPARAM(MouseFlags(we->buttons(), we->modifiers()),
                                                      static_cast<unsigned>(static_cast<short>(we->angleDelta().y()))),
                            MAKELPARAM(g.x(), g.y()));
            return !TakeDefault();
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (fromViewport) return false;
            auto* ke = static_cast<QKeyEvent*>(event);
            UINT vk = VkFromQtKey(ke->key());
            if (!vk) return false;
            ResetDefault();
            wnd->WindowProc(event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP, vk, 0);
            return !TakeDefault();
        }
        case QEvent::ContextMenu:
            return true;  // WM_CONTEXTMENU is sent on the right button's release
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::DragLeave:
            return false;  // handled in drop.cpp's filter
        default: return false;
    }
}

}  // namespace portui
