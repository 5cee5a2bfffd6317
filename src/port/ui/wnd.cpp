/*
 * Binds window objects, known by numeric handles and driven by messages, to Qt widgets.
 * AttachWidget enters a widget in the widget map, gives its object a slot in the handle table and
 * installs an event filter; Teardown undoes this. DestroyWindow and the widget's destroyed signal
 * both end in it. WindowProc tries a mapped handler first, then the On... methods, whose plain
 * versions mostly ask for default handling through DefaultRequest. A handler may delete its own
 * window, so creation and destruction resolve the handle again after sending a message. The maps,
 * the capture and the cursor state are shared by the process and belong to the GUI thread.
 */
#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

// Holds at most one window object per widget. An entry has to go when its widget does, since the
// key is a bare address.
QHash<const QWidget*, CWnd*>& WidgetMap() {
    static QHash<const QWidget*, CWnd*> map;
    return map;
}
// Counted by ProcDepth and compared in DefaultRequest::Ask to tell the dispatched handler from one
// nested inside it.
thread_local int t_procDepth = 0;                  // window procedures running on this thread
thread_local DefaultRequest* t_request = nullptr;  // the innermost message dispatched with one
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_observer;
// While this is false g_guiThread means nothing and CheckGuiThread lets any thread pass.
std::atomic<bool> g_guiThreadSet{false};
std::thread::id g_guiThread;

// Lists a window before its descendants: A with children B and C gives A, B, C. A widget without a
// window object adds no entry, but its children are still searched. Handles are collected instead
// of pointers so that a caller can find out which windows are left after running handlers.
void CollectSubtree(QWidget* w, std::vector<HWND>& out) {
    if (CWnd* wnd = CWnd::FromWidget(w)) out.push_back(wnd->m_hWnd);
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child)) CollectSubtree(cw, out);
}

// Releases everything that ties a window object to its widget and handle. The
// object's bridge may be on the stack (a handler destroyed its own window): it is
// deleted later.
void Teardown(CWnd* wnd) {
    CWnd::Impl& im = *wnd->impl();
    QWidget* w = wnd->widget();
    // Comes first, so that the later deletion of the widget does not run the destroyed handler for
    // a window already taken apart.
    QObject::disconnect(im.widgetGone);
    if (w) {
        WidgetMap().remove(w);
        if (im.bridge) w->removeEventFilter(im.bridge.get());
        if (im.extraMouseSource && im.bridge) im.extraMouseSource->removeEventFilter(im.bridge.get());
    }
    // The native window is an object apart from the widget, so its filter is taken off by itself.
    if (im.surfaceSource && im.bridge) im.surfaceSource->removeEventFilter(im.bridge.get());
    im.surfaceSource = nullptr;
    im.extraMouseSource = nullptr;
    if (im.bridge) im.bridge.release()->deleteLater();
    // Kept in a local because the member is zeroed below while the hot keys and the live dialogs
    // are still looked up by handle.
    HWND h = wnd->m_hWnd;
    // From here FromHandle no longer finds the window, which is how callers further up the stack
    // learn that it ended.
    if (im.slot) WindowTable().Remove(h);
    im.slot.reset();
    wnd->m_hWnd = 0;
    ForgetHotKeysOf(h);
    UnregisterLiveDialog(h);
    if (CaptureWnd() == wnd) CaptureWnd() = nullptr;
    if (CursorTarget() == w) CursorTarget() = nullptr;
}

// The widgets of a destroyed window wait for their deletion (a handler of one of them
// may be running now). Meanwhile they get no events but those of their going: nothing
// of theirs (a view's own layout pass, a queued call, a timer of a child) reaches the
// window objects and the data they kept pointers to, which may be gone already. An
// object taken out of the doomed tree before its end is let go.
constexpr char kDoomed[] = "portuiDoomed";

// One instance serves all doomed trees. It keeps no list of them: whether an object is doomed is
// read from the mark on its ancestors at each event.
class DoomedFilter : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the event; returning false lets it go on to the object.
    bool eventFilter(QObject* o, QEvent* e) override {
        // These must get through: without DeferredDelete the widgets would never be freed, and the
        // others keep Qt's parent links, native window and visibility in step while the tree goes.
        switch (e->type()) {
            case QEvent::DeferredDelete:
            case QEvent::ChildAdded:
            case QEvent::ChildRemoved:
            case QEvent::ChildPolished:
            case QEvent::ParentAboutToChange:
            case QEvent::ParentChange:
            case QEvent::PlatformSurface:
            case QEvent::WinIdChange:
            case QEvent::Hide:
            case QEvent::HideToParent:
                return false;
            default:
                break;
        }
        // The mark sits on the root of the doomed tree alone, so the walk starts at the object and
        // climbs.
        for (QObject* p = o; p; p = p->parent())
            if (p->property(kDoomed).toBool()) return true;
        // No marked ancestor is left, so the object was moved elsewhere: the filter takes itself
        // off and this event is already delivered.
        o->removeEventFilter(this);
        return false;
    }
};

void SilenceDoomed(QWidget* doomed) {
    // The application owns the filter. The QPointer turns null when that application ends, and a
    // later one gets a new filter.
    static QPointer<DoomedFilter> filter;
    if (!filter) filter = new DoomedFilter(QCoreApplication::instance());
    doomed->setProperty(kDoomed, true);
    doomed->installEventFilter(filter);
    // Takes in plain QObjects such as timers as well as widgets. Children added after this call do
    // not get the filter.
    for (QObject* o : doomed->findChildren<QObject*>()) o->installEventFilter(filter);
}

// Stops the timers of a window; a timer may be the one whose handler runs now.
void StopTimers(CWnd::Impl& im) {
    for (auto& [id, timer] : im.timers) {
        timer->stop();
        timer.release()->deleteLater();
    }
    // The pointers were released above, so this drops empty entries and deletes no timer.
    im.timers.clear();
}

}  // namespace

// Returns a reference because callers also assign through it. Null means that SetCursor has
// nothing to act on.
QWidget*& CursorTarget() {
    static QWidget* target = nullptr;
    return target;
}
// One capture for the whole process, null when there is none. Teardown and the destructor clear
// it, so it does not outlive its window.
CWnd*& CaptureWnd() {
    static CWnd* capture = nullptr;
    return capture;
}

// A handle names a slot and the slot names the object. SubclassDlgItem relies on this step between
// them to put another object behind an unchanged handle.
port::HandleTable<WndSlot>& WindowTable() {
    static port::HandleTable<WndSlot> table;
    return table;
}

// A copy in no particular order, so the map may change while the caller walks it. The pointers are
// not kept alive: a window destroyed during the walk leaves a stale entry.
std::vector<CWnd*> AllWindows() {
    std::vector<CWnd*> all;
    for (CWnd* w : WidgetMap()) all.push_back(w);
    return all;
}

// Passing true makes the calling thread the GUI thread; passing false only switches the check off
// and leaves the recorded id.
void SetGuiThread(bool set) {
    if (set) g_guiThread = std::this_thread::get_id();
    g_guiThreadSet = set;
}

// False when there is no application object, whatever the thread.
bool IsGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Stricter than CheckGuiThread: with no application IsGuiThread is false, so this aborts where the
// other returns.
void AssertGuiThread(const char* where) {
    if (!IsGuiThread()) {
        std::fprintf(stderr, "portui: %s called off the GUI thread\n", where);
        std::abort();
    }
}

void CheckGuiThread() {
    // without an application there is no GUI thread: late destruction stays harmless
    if (!g_guiThreadSet.load(std::memory_order_relaxed) || std::this_thread::get_id() == g_guiThread) return;
    std::fprintf(stderr, "portui: a window operation was called off the GUI thread from:\n");
    // At most the innermost 32 frames are shown. The _fd form writes straight to descriptor 2
    // without allocating, which suits a process about to abort.
    void* frames[32];
    int n = ::backtrace(frames, 32);
    ::backtrace_symbols_fd(frames, n, 2);
    std::abort();
}

// Requests form a stack linked through outer_: the constructor makes this one the innermost and
// the destructor brings back the one before. They must therefore end in reverse order on the
// thread that made them, as locals do.
DefaultRequest::DefaultRequest() : outer_(std::exchange(t_request, this)), depth_(t_procDepth) {}
DefaultRequest::~DefaultRequest() { t_request = outer_; }
// With a request made at depth 0, its handler runs at depth 1, and 1 <= 0 + 1 marks it. A message
// that handler sends runs at depth 2 and leaves the mark alone, so a nested Default() does not
// count for the outer message.
void DefaultRequest::Ask() {
    // The handler of the dispatched message runs in the window procedure one level in;
    // a message it sends, or one handled in a nested loop it runs, runs deeper.
    if (t_request && t_procDepth <= t_request->depth_ + 1) t_request->asked_ = true;
}
// Counting in a constructor and destructor keeps the depth right through the many early returns of
// WindowProc.
ProcDepth::ProcDepth() { ++t_procDepth; }
ProcDepth::~ProcDepth() { --t_procDepth; }
// WindowProc calls this before it looks for a handler, so the observer also sees messages that
// nobody handles.
void Observe(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (g_observer) g_observer(hwnd, message, w, l);
}
// Replaces the former observer; an empty function ends the watching.
void SetMessageObserver(std::function<void(HWND, UINT, WPARAM, LPARAM)> observer) {
    g_observer = std::move(observer);
}

// The held buttons and modifiers are combined: the left button with Shift gives MK_LBUTTON |
// MK_SHIFT.
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    UINT f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

// The low word carries the control's id and the high word the code. The control's handle in lParam
// is what tells a notification from a menu command, whose lParam is 0.
void NotifyParent(CWnd* ctl, UINT code) {
    if (CWnd* parent = ctl->GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(ctl->GetDlgCtrlID(), code), static_cast<LPARAM>(ctl->m_hWnd));
}

// Fills in the sender's fields; the code has to be set by the caller. The parent gets a pointer to
// the caller's record, which must live until this returns. Without a parent the answer is 0.
LRESULT NotifyParentEx(CWnd* ctl, NMHDR* hdr) {
    hdr->hwndFrom = ctl->m_hWnd;
    hdr->idFrom = ctl->GetDlgCtrlID();
    CWnd* parent = ctl->GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

// ---- CWnd -------------------------------------------------------------------------

CWnd::CWnd() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

// The derived part of the object is already gone here, so messages sent by DestroyWindow reach
// CWnd's own handlers and no override. A class that needs its OnDestroy to run has to destroy the
// window earlier.
CWnd::~CWnd() {
    if (!QCoreApplication::instance()) {
        // the application is gone: its windows were destroyed with it; only the
        // handle may be left
        if (impl_->slot) WindowTable().Remove(m_hWnd);
        return;
    }
    if (widget_) DestroyWindow();
    if (CaptureWnd() == this) CaptureWnd() = nullptr;
    EndModalForDestroyedWindow(this);
}

// Null for a handle that is not in the table. After a message, a result other than `this` means
// that the window was torn down or that its handle passed to another object.
CWnd* CWnd::FromHandle(HWND hwnd) {
    auto slot = WindowTable().Get(hwnd);
    return slot ? slot->wnd.load() : nullptr;
}

CWnd* CWnd::FromWidget(const QWidget* w) { return w ? WidgetMap().value(w, nullptr) : nullptr; }

// The search begins with the widget itself and climbs. The viewport of a scroll area, having no
// window object of its own, leads to the area's window.
CWnd* CWnd::FromChildWidget(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (CWnd* wnd = FromWidget(w)) return wnd;
    return nullptr;
}

QWidget* CWnd::CreateWidget(QWidget* parent) {
    Qt::WindowFlags flags = Qt::Widget;
    if (!(style_ & WS_CHILD)) {
        flags = Qt::Window;
        // A top-level window without a caption gets no frame from the window system either.
        if (!(style_ & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    }
    // A child sits in the parent widget itself. A top-level window is given the parent's top-level
    // window as its owner, or none when there is no parent.
    auto* w = new WndWidget(this, (style_ & WS_CHILD) ? parent : parent ? parent->window() : nullptr, flags);
    return w;
}

// Shared by created, attached and subclassed windows. With takeOwnership false, DestroyWindow
// later cuts the ties and leaves the widget alive.
void CWnd::AttachWidget(QWidget* w, UINT id, DWORD style, bool takeOwnership) {
    widget_ = w;
    id_ = id;
    style_ = style;
    impl_->ownsWidget = takeOwnership;
    impl_->destroyed = false;
    // SubclassDlgItem hands over a slot before calling this. Keeping it is what preserves the
    // handle that other code already holds.
    if (!impl_->slot) {
        impl_->slot = std::make_shared<WndSlot>();
        impl_->slot->wnd = this;
        m_hWnd = WindowTable().Add(impl_->slot);
    }
    WidgetMap().insert(w, this);
    impl_->bridge = std::make_unique<Bridge>(this, m_hWnd);
    w->installEventFilter(impl_->bridge.get());
    w->setMouseTracking(true);
    // Qt delivers the mouse events of a scroll area to its viewport, so the filter and the mouse
    // tracking are needed there too.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        impl_->extraMouseSource = area->viewport();
        area->viewport()->installEventFilter(impl_->bridge.get());
        area->viewport()->setMouseTracking(true);
    }
    // a native window says when its surface is about to go: the window's end comes
    // before it (drawing threads stop using the window id)
    if (w->testAttribute(Qt::WA_NativeWindow) && w->windowHandle()) {
        // windowHandle() is null until the native window exists, so a widget that needs this
        // filter has to have made its native window before it is attached.
        impl_->surfaceSource = w->windowHandle();
        impl_->surfaceSource->installEventFilter(impl_->bridge.get());
    }
    HWND h = m_hWnd;
    // The raw address `w` serves only as a map key here, because the widget is already being
    // destroyed when the signal comes. The bridge is the context object, so the connection ends
    // with it.
    impl_->widgetGone = QObject::connect(w, &QObject::destroyed, impl_->bridge.get(), [this, h, w] {
        // destroyed by its Qt parent without DestroyWindow
        if (FromHandle(h) != this) return;
        WidgetMap().remove(w);  // the address may come back for another widget
        // Cleared before WM_DESTROY goes out: a handler that calls window methods then meets their
        // checks for a missing widget instead of a half-destroyed one.
        widget_ = nullptr;
        // The flag keeps WM_DESTROY to one per window when another path has already sent it.
        if (!impl_->destroyed) {
            impl_->destroyed = true;
            StopTimers(*impl_);
            WindowProc(WM_DESTROY, 0, 0);
            if (FromHandle(h) != this) return;
        }
        Teardown(this);
        EndModalForDestroyedWindow(this);
        PostNcDestroy();
    });
}

BOOL CWnd::Create(CWnd* parent, const QRect& rect, UINT id, DWORD style) {
    return CreateEx(wndExStyle_, parent, rect, id, style);
}

// The order matters: the widget is attached and sized before WM_CREATE, so that OnCreate can place
// its controls, then WM_SIZE follows, and showing comes last. FALSE is also the answer when a
// handler destroyed the window on the way.
BOOL CWnd::CreateEx(DWORD exStyle, CWnd* parent, const QRect& rect, UINT id, DWORD style) {
    AssertGuiThread("CWnd::Create");
    if (widget_) return FALSE;
    style_ = style;
    QWidget* w = CreateWidget(parent ? parent->widget() : nullptr);
    if (!w) return FALSE;
    AttachWidget(w, id, style, true);
    if (exStyle) ModifyStyleEx(0, exStyle);
    const QSize before = w->size();
    w->setGeometry(rect);
    // Qt holds back the resize event of a hidden widget until it is shown. The size is announced
    // here instead, so the pending mark is taken off to avoid a second event.
    w->setAttribute(Qt::WA_PendingResizeEvent, false);
    SendQuietResize(w, before);
    if (style & WS_DISABLED) w->setEnabled(false);
    HWND h = m_hWnd;
    // OnCreate refuses the window by returning -1. It may also have destroyed the window itself,
    // so the handle is checked before DestroyWindow is called on it.
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        if (FromHandle(h) == this) DestroyWindow();
        return FALSE;
    }
    if (FromHandle(h) != this || !widget_) return FALSE;
    // Width goes in the low word and height in the high word: 300 by 200 arrives in OnSize as cx
    // 300 and cy 200.
    WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.width(), rect.height()));
    if (FromHandle(h) != this) return FALSE;
    if (widget_ && (style & WS_VISIBLE)) widget_->show();
    return widget_ != nullptr;
}

// Wraps a widget that someone else made and keeps. No WM_CREATE is sent; PreSubclassWindow is the
// place to set up.
BOOL CWnd::Attach(QWidget* w, UINT id) {
    AssertGuiThread("CWnd::Attach");
    // A widget that already has a window object is refused, since a second entry in the widget map
    // would replace the first.
    if (widget_ || !w || FromWidget(w)) return FALSE;
    AttachWidget(w, id, WS_CHILD | (w->isVisible() ? WS_VISIBLE : 0), false);
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    AssertGuiThread("CWnd::DestroyWindow");
    if (!widget_) return FALSE;
    // Handlers below may delete window objects of the tree, this one included: every
    // step finds its window again by handle and nothing here touches `this` after the
    // first message went out.
    QPointer<QWidget> doomed = widget_.get();
    // Read now because `this` and the widget may both be gone by the time these are used.
    const bool owns = impl_->ownsWidget;
    const bool topLevel = doomed->isWindow();
    std::vector<HWND> subtree;
    CollectSubtree(doomed, subtree);
    // First pass: parents hear WM_DESTROY before their children, while the windows still have
    // their widgets and handles. The flag is set before the call, so a handler that destroys a
    // window again does not cause a second message.
    for (HWND h : subtree) {
        CWnd* wnd = FromHandle(h);
        if (!wnd || wnd->impl_->destroyed) continue;
        wnd->impl_->destroyed = true;
        StopTimers(*wnd->impl_);
        wnd->WindowProc(WM_DESTROY, 0, 0);
    }
    // Second pass: the windows that are left are cut loose, and only those get the final calls
    // below.
    std::vector<CWnd*> done;
    for (HWND h : subtree) {
        CWnd* wnd = FromHandle(h);
        if (!wnd) continue;  // deleted or torn down by a handler above
        Teardown(wnd);
        // Comes after Teardown, which still needs the widget to remove its map entry and filters.
        wnd->widget_ = nullptr;
        done.push_back(wnd);
    }
    for (CWnd* wnd : done) EndModalForDestroyedWindow(wnd);
    // The QPointer is null if a handler deleted the widget meanwhile. An attached widget that is
    // not owned stays as it is.
    if (owns && doomed) {
        doomed->hide();
        SilenceDoomed(doomed);
        doomed->deleteLater();
    }
    // the last call each window gets, children first; an object may delete itself
    for (auto it = done.rbegin(); it != done.rend(); ++it) (*it)->PostNcDestroy();
    // Uses the value saved at the start, as the widget can no longer be relied on to answer.
    if (topLevel) TopLevelWindowGone();
    return TRUE;
}

// Puts this object in the place of the one behind a child control, keeping widget, handle, style
// and ownership. Handlers mapped on the old object are not carried over, and its timers stop
// reporting because the handle no longer resolves to it.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    AssertGuiThread("CWnd::SubclassDlgItem");
    if (widget_ || !parent) return FALSE;
    CWnd* old = parent->GetDlgItem(id);
    if (!old || old == this) return FALSE;
    QWidget* w = old->widget_;
    // the handle passes to this object
    std::shared_ptr<WndSlot> slot = std::move(old->impl_->slot);
    // Saved before the old object's handle is zeroed. The table entry itself stays, unlike in
    // Teardown, so the handle remains valid throughout.
    HWND hwnd = old->m_hWnd;
    WidgetMap().remove(w);
    QObject::disconnect(old->impl_->widgetGone);
    w->removeEventFilter(old->impl_->bridge.get());
    if (old->impl_->extraMouseSource) old->impl_->extraMouseSource->removeEventFilter(old->impl_->bridge.get());
    if (old->impl_->surfaceSource) old->impl_->surfaceSource->removeEventFilter(old->impl_->bridge.get());
    old->impl_->bridge.release()->deleteLater();
    old->impl_->extraMouseSource = nullptr;
    old->impl_->surfaceSource = nullptr;
    old->widget_ = nullptr;
    old->m_hWnd = 0;
    // The slot must be in place before AttachWidget runs, or that would add a new one under a new
    // handle.
    impl_->slot = slot;
    slot->wnd = this;
    m_hWnd = hwnd;
    AttachWidget(w, id, old->style_, old->impl_->ownsWidget);
    // Done last: erasing the item may delete the old object, and nothing reads `old` afterwards.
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
    // Plain widgets between the two, such as containers without a window object, are skipped.
    return FromChildWidget(p);
}

CWnd* CWnd::GetTopLevelParent() const {
    if (!widget_) return nullptr;
    return FromChildWidget(widget_->window());
}

// Looks at direct children only and returns the first with the id. Top-level windows owned by this
// one are passed over although Qt lists them as children.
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
    // Removal comes first, so a bit named in both arguments ends up set. Only the recorded style
    // changes; the widget is not shown, hidden or enabled by it.
    style_ = (style_ & ~remove) | add;
    // The low four bits hold a button's kind as one number, so they are compared whole and not
    // tested as flags.
    if ((add & 0xF) == BS_OWNERDRAW && qobject_cast<QAbstractButton*>(widget_)) impl_->ownerDraw = true;
}

void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) {
    if (!widget_) return;
    QSize old = widget_->size();
    // Negative sizes become 0.
    widget_->setGeometry(x, y, std::max(cx, 0), std::max(cy, 0));
    // A visible widget gets its resize event from setGeometry directly. A hidden one would hear of
    // it only when shown, so its layout is brought up to date now, and only if the size really
    // changed.
    if (!widget_->isVisible() && old != widget_->size()) {
        widget_->setAttribute(Qt::WA_PendingResizeEvent, false);
        SendQuietResize(widget_, old);
        WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(widget_->width(), widget_->height()));
    }
    if (repaint && widget_) widget_->update();
}

QRect CWnd::GetClientRect() const { return widget_ ? QRect(QPoint(0, 0), widget_->size()) : QRect(); }
// Covers the client area in screen coordinates, without the title bar or frame.
QRect CWnd::GetWindowRect() const {
    if (!widget_) return {};
    return QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
}
QPoint CWnd::ClientToScreen(QPoint p) const { return widget_ ? widget_->mapToGlobal(p) : p; }
QPoint CWnd::ScreenToClient(QPoint p) const { return widget_ ? widget_->mapFromGlobal(p) : p; }

// Returns whether the window was visible before, not whether the command worked. Commands without
// a case of their own simply show it.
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
    if (!was && cmd != SW_HIDE && cmd != SW_MINIMIZE) FoldShowRepaints(widget_);
    return was;
}
void FoldShowRepaints(QWidget* window) {
    // The null receiver delivers the waiting UpdateLater events of all objects of this thread, not
    // just those of the window. Child, hidden or foreign-thread windows are left to the normal
    // loop.
    if (window && window->isWindow() && window->isVisible() && QThread::currentThread() == window->thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}
BOOL CWnd::IsWindowVisible() const { return widget_ && widget_->isVisible(); }
// The result says whether the window was disabled before. Qt also counts a widget as disabled when
// its parent is.
BOOL CWnd::EnableWindow(BOOL enable) {
    if (!widget_) return FALSE;
    BOOL wasDisabled = !widget_->isEnabled();
    widget_->setEnabled(enable != 0);
    return wasDisabled;
}
BOOL CWnd::IsWindowEnabled() const { return widget_ && widget_->isEnabled(); }
// Queues a repaint that Qt merges with others, whereas UpdateWindow paints before it returns.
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
// Only the pointer is stored. A null font leaves the widget's present font in place.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    impl_->font = font;
    if (widget_ && font) widget_->setFont(font->qfont());
    if (redraw) Invalidate();
}
void CWnd::SetWindowRgn(const QRegion& region, BOOL redraw) {
    impl_->region = region;
    if (!widget_) return;
    // An empty region means the full rectangle again, not a window with nothing visible.
    if (region.isEmpty()) widget_->clearMask();
    else widget_->setMask(region);
    if (redraw) widget_->update();
}
QRegion CWnd::GetWindowRgn() const { return impl_->region; }
void CWnd::SetCapture() {
    if (!widget_) return;
    CWnd*& capture = CaptureWnd();
    // The former holder lets go of the mouse before this one grabs it, so the Qt grab and the
    // recorded capture name the same window.
    if (capture && capture != this && capture->widget_) capture->widget_->releaseMouse();
    capture = this;
    widget_->grabMouse();
}
// Ends whatever capture there is, no matter which window holds it.
void CWnd::ReleaseCapture() {
    CWnd*& capture = CaptureWnd();
    if (capture && capture->widget_) capture->widget_->releaseMouse();
    capture = nullptr;
}
CWnd* CWnd::GetCapture() { return CaptureWnd(); }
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
        // A top-level window is centred on its owner's window, or on the usable part of its screen
        // when it has none; a child is centred in its parent.
        area = p ? QRect(p->window()->mapToGlobal(QPoint(0, 0)), p->window()->size())
                 : (widget_->screen() ? widget_->screen()->availableGeometry() : QRect());
    } else if (widget_->parentWidget()) {
        area = widget_->parentWidget()->rect();
    }
    // An 800 by 600 area at the origin has its centre at (399, 299), so a 200 by 100 window goes
    // to (299, 249). With no valid area the window stays where it is.
    if (area.isValid()) widget_->move(area.center() - QPoint(widget_->width() / 2, widget_->height() / 2));
}

// ---- timers -------------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT periodMs) {
    AssertGuiThread("CWnd::SetTimer");
    if (!widget_) return 0;
    // An id already in use keeps its QTimer, and the start below restarts it with the new period.
    // Setting a timer twice therefore does not make it fire twice.
    auto& timer = impl_->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        HWND h = m_hWnd;
        // The timer is its own context object, so the connection goes with it. The handle check
        // covers a window that ended or gave its handle away meanwhile.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, h, id, t = timer.get()] {
            if (FromHandle(h) != this) return;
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
    // a timer killed in its own handler: the QTimer goes once its signal returned
    it->second->stop();
    it->second.release()->deleteLater();
    impl_->timers.erase(it);
    return TRUE;
}

bool CWnd::HasTimer(UINT_PTR id) const { return impl_->timers.count(id) != 0; }

// ---- messages -----------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // from a worker: handed to the GUI thread by handle, never run here
    if (!IsGuiThread()) return CrossThreadSend(m_hWnd, message, wParam, lParam);
    // On the GUI thread this is a direct call, finished when it returns; nothing is queued.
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
// Ranges are added and never replaced. OnCommand searches them in this order, so where two overlap
// the one mapped first wins.
void CWnd::MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
    impl_->ranges.push_back({first, last, std::move(handler)});
}
// Keyed by id and code together, so one control can have a handler for each of its codes. Mapping
// the same pair again replaces the handler.
void CWnd::MapControl(UINT id, UINT code, std::function<void()> handler) {
    impl_->controls[{id, code}] = std::move(handler);
}
void CWnd::MapNotify(UINT id, int code, std::function<LRESULT(NMHDR*)> handler) {
    impl_->notifies[{id, code}] = std::move(handler);
}

// Does no default work itself: it marks the innermost request and returns 0, leaving the decision
// to the code that dispatched the message.
LRESULT CWnd::Default() {
    DefaultRequest::Ask();
    return 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const ProcDepth depth;
    Observe(m_hWnd, message, wParam, lParam);
    auto mapped = impl_->messages.find(message);
    // A mapped handler replaces the On... method for that message entirely, as the switch below is
    // not reached.
    if (mapped != impl_->messages.end()) {
        auto fn = mapped->second;  // the handler may remap
        return fn(wParam, lParam);
    }
    // Both coordinates are read as signed values, so points left of or above the window stay
    // negative, as happens during a capture.
    auto pt = [lParam] { return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); };
    switch (message) {
        case WM_CREATE: return OnCreate();
        case WM_INITDIALOG:
            if (auto* dlg = dynamic_cast<CDialog*>(this)) return dlg->OnInitDialog();
            return TRUE;
        case WM_DESTROY: OnDestroy(); return 0;
        // The mask undoes the sign that GET_X_LPARAM gives: a width of 40000 is read as -25536 and
        // becomes 40000 again.
        case WM_SIZE: OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam) & 0xFFFF, (lParam >> 16) & 0xFFFF); return 0;
        case WM_PAINT:
            // The painter travels as a pointer in lParam; a WM_PAINT without one draws nothing.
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
        // The wheel distance is signed, hence the cast: a high word of 0xFF88 means -120.
        case WM_MOUSEWHEEL: return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), pt());
        case WM_CONTEXTMENU: OnContextMenu(FromHandle(static_cast<HWND>(wParam)), pt()); return 0;
        case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), 1, 0); return 0;
        case WM_CHAR: OnChar(static_cast<UINT>(wParam), 1, 0); return 0;
        case WM_MOUSELEAVE: OnMouseLeave(); return 0;
        case WM_ACTIVATEAPP: OnActivateApp(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam)); return 0;
        case WM_CANCELMODE: OnCancelMode(); return 0;
        case WM_ENABLE: OnEnable(static_cast<BOOL>(wParam)); return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            return OnCtlColor(reinterpret_cast<CTLCOLOR*>(wParam), FromHandle(static_cast<HWND>(lParam)),
                              message == WM_CTLCOLOREDIT      ? CTLCOLOR_EDIT
                              : message == WM_CTLCOLORLISTBOX ? CTLCOLOR_LISTBOX
                              : message == WM_CTLCOLORBTN     ? CTLCOLOR_BTN
                                                              : CTLCOLOR_STATIC);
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
            // a control's notification is offered to the control first (reflection); a
            // handler that answers TRUE keeps it from this window
            if (CWnd* from = lParam ? FromHandle(static_cast<HWND>(lParam)) : nullptr; from && from != this) {
                LRESULT reflected = 0;
                // The control's own handler may delete this window, so the handle is kept to check
                // before any member is used again.
                HWND self = m_hWnd;
                if (from->OnChildNotify(WM_COMMAND, wParam, lParam, &reflected)) return reflected;
                if (FromHandle(self) != this) return 0;
            }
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
            // Notifications from controls stop here; only those with lParam 0 climb, one parent at
            // a time, until a window handles them or there is no parent.
            return 0;
        default: return Default();
    }
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// The most exact match wins: a handler for id and code, then one for the id, then a range. TRUE
// means handled. Each function is copied before the call, since it may remap handlers or delete
// the window that stores them.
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
        // A notification such as an edit's text change, with a control handle and a code other
        // than BN_CLICKED, does not get this far, so a command that shares its id is not set off
        // by it.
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

// `result` is written only when a handler was found; on FALSE the caller goes on to DefWindowProc.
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
// These plain versions ask for default handling. An override that calls neither its base version
// nor Default() thereby keeps the message from the default.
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
// Unpacks the record for the painter version, so a class may override either one. A record without
// a painter is ignored.
void CWnd::DrawItem(DRAWITEMSTRUCT* dis) {
    if (dis && dis->dc) DrawItem(*dis->dc, dis->itemState);
}
void CWnd::MeasureItem(MEASUREITEMSTRUCT*) {}
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) {}
void CWnd::OnCancelMode() {
    // the default ends a capture this window holds
    if (CaptureWnd() == this) ReleaseCapture();
}
void CWnd::OnEnable(BOOL) {}
BOOL CWnd::OnCtlColor(CTLCOLOR*, CWnd*, UINT) { return FALSE; }

// Asks the parent for a control's colours. The record is passed by pointer for the parent to fill
// in, and true means that it answered. Kinds other than edit, list box and button are asked for as
// static.
bool AskCtlColor(CWnd* ctl, UINT kind, CTLCOLOR* cc) {
    CWnd* parent = ctl->GetParent();
    if (!parent) return false;
    UINT msg = kind == CTLCOLOR_EDIT ? WM_CTLCOLOREDIT
               : kind == CTLCOLOR_LISTBOX ? WM_CTLCOLORLISTBOX
               : kind == CTLCOLOR_BTN ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
    return parent->SendMessage(msg, reinterpret_cast<WPARAM>(cc), static_cast<LPARAM>(ctl->m_hWnd)) != 0;
}

void InstallDropFilter(QWidget* w);
void CWnd::RegisterDropTarget(DropTarget* target) {
    dropTarget_ = target;
    if (!widget_) return;
    // A null target turns dropping off again.
    widget_->setAcceptDrops(target != nullptr);
    InstallDropFilter(widget_);
}

void SetCursor(Qt::CursorShape shape) {
    if (CursorTarget()) CursorTarget()->setCursor(shape);
}

// Setting and restoring the cursor talks to the display server for every window: a
// run of waits in one turn of the event loop (the windows of a wall opened one after
// the other) sets it once, and it is restored when the loop turns with none running.
namespace {
int g_waitDepth = 0;          // waits running now
bool g_waitCursorSet = false;  // the override cursor is ours
bool g_waitRestorePosted = false;
}  // namespace

CWaitCursor::CWaitCursor() {
    // Off the GUI thread both the constructor and the destructor do nothing, so the count stays
    // balanced.
    if (!IsGuiThread()) return;
    ++g_waitDepth;
    // Also true when an earlier wait has ended but its restore has not run yet: that cursor is
    // simply taken over.
    if (g_waitCursorSet) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    g_waitCursorSet = true;
}
CWaitCursor::~CWaitCursor() {
    if (!IsGuiThread() || g_waitDepth == 0) return;
    // Only the last of nested waits asks for the restore, and one pending request is enough.
    if (--g_waitDepth > 0 || g_waitRestorePosted) return;
    g_waitRestorePosted = true;
    QTimer::singleShot(0, qApp, [] {
        g_waitRestorePosted = false;
        // If wait A ended and wait B began before this ran, the depth is 1 and the cursor stays;
        // the end of B posts a new restore.
        if (g_waitDepth > 0 || !g_waitCursorSet) return;
        g_waitCursorSet = false;
        QApplication::restoreOverrideCursor();
    });
}

// ---- the surface of plain windows -------------------------------------------------

void WndWidget::paintEvent(QPaintEvent*) {
    // After Teardown the widget lives on until its deferred deletion, while the owner may be gone.
    // The map tells whether the two still belong together.
    if (!owner_ || CWnd::FromWidget(this) != owner_) return;
    if (owner_->impl()->useColorKey) {
        // a layered window with a colour key: that colour is see-through
        QImage image(size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the pixels are read and changed.
            QPainter ip(&image);
            owner_->WindowProc(WM_PAINT, 0, reinterpret_cast<LPARAM>(&ip));
        }
        // The paint handler may have destroyed the window, and the colour key is read from its
        // owner next.
        if (CWnd::FromWidget(this) != owner_) return;
        const QRgb key = qRgb(GetRValue(owner_->impl()->colorKey), GetGValue(owner_->impl()->colorKey),
                              GetBValue(owner_->impl()->colorKey));
        // Alpha is forced to full before comparing, so only the colour counts: with the key
        // 0xFFFF00FF, a pixel 0x80FF00FF matches too and becomes fully transparent.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] | 0xFF000000u) == key) line[x] = 0;
        }
        QPainter painter(this);
        // Source mode replaces the pixels beneath. Blending would leave the old content showing
        // where the image is transparent.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image);
        return;
    }
    QPainter painter(this);
    owner_->WindowProc(WM_PAINT, 0, reinterpret_cast<LPARAM>(&painter));
}

void WndWidget::closeEvent(QCloseEvent* e) {
    // Qt must not close the widget on its own: WM_CLOSE decides, and a window whose OnClose does
    // nothing stays open.
    e->ignore();
    if (owner_ && CWnd::FromWidget(this) == owner_) owner_->SendMessage(WM_CLOSE, 0, 0);
}

void WndWidget::keyPressEvent(QKeyEvent* e) {
    auto* dlg = dynamic_cast<CDialog*>(owner_);
    // Only dialogs give Escape and Enter a meaning; in other windows the key goes to Qt.
    if (!dlg || CWnd::FromWidget(this) != owner_) return QWidget::keyPressEvent(e);
    if (e->key() == Qt::Key_Escape) {
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the focused push button if it lies inside this dialog; with the focus
        // anywhere else it counts as IDOK.
        if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()); button && isAncestorOf(button)) {
            button->click();
            return;
        }
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace portui
