/*
 * Carries window messages over Qt's event loop and holds the application object's start, run and
 * shutdown. Enqueue puts posts from any thread into a shared queue, and a wake event makes
 * Dispatcher hand them to their windows on the GUI thread. A send from another thread travels as
 * its own event while the sender waits for the answer. InputFilter offers key, mouse and wheel
 * events as messages before Qt's widgets see them. Where both locks are needed, g_dispatchMu is
 * taken before the queue's mutex.
 */
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "port/ui/gap_probe.h"
#include "port/ui/turn_share.h"
#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

CWinApp* g_app = nullptr;
// Set by Quit and cleared by ResetQuit or a new CWinApp; while it is set, Run returns -1 without
// starting a loop.
std::atomic<bool> g_quitting{false};
std::atomic<int> g_sendTimeoutMs{5000};
// True while Run is inside its loop; TopLevelWindowGone does nothing otherwise.
bool g_running = false;

// ---- the posted queue ------------------------------------------------------------
//
// Posts from any thread go into one first-in first-out queue. One wake event at a time
// sits in Qt's queue; its delivery hands out a slice of messages (bounded by count and
// time) and, when more wait, posts the next wake event, so timers, input and painting
// run between slices instead of after the whole batch.

struct Posted {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Data that travels with the message and goes away with it, unless SinkAdopt hands it over
    // first.
    port::OwnedRecord record;
    bool coalesced = false;  // counts in the coalescing table while it waits
};

// A slice ends after 1000 messages or 5 ms, whichever comes first. The clock is read after each
// message, so one slow handler can run past the limit but is never cut short.
constexpr int kSliceMessages = 1000;
constexpr qint64 kSliceNs = 5'000'000;

struct PostQueue {
    std::mutex mu;
    std::deque<Posted> items;
    // Messages waiting for each window. An entry is at least 1, as TakeOut erases it when the last
    // message leaves.
    std::unordered_map<HWND, int> perWindow;
    // Used as a set: the value is 1 while the post waits.
    std::unordered_map<uint64_t, int> pendingKinds;  // (hwnd, message) of coalescing posts waiting
    std::unordered_set<HWND> overflowing;             // windows whose drops are being counted
    std::unordered_map<HWND, uint64_t> droppedOf;
    // True from the posting of a wake event until DeliverSlice starts on it.
    bool wakeQueued = false;
    int bound = 10000;
    PostedQueueStats stats;
};
PostQueue& Queue() {
    static PostQueue* q = new PostQueue;  // outlives late posts from worker threads
    return *q;
}
// Window 0x12 and message 0x400 give 0x0000001200000400, so no two pairs share a key.
uint64_t KindKey(HWND h, UINT m) { return (uint64_t(h) << 32) | m; }

// The posted message whose handler is running on this thread, null outside a delivery. SinkAdopt
// finds the record through it.
thread_local Posted* t_delivering = nullptr;

class WakeEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    WakeEvent() : QEvent(EventType()) {}
};

// A send from a worker thread, waited for by the sender.
struct SendRequest {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    // Set by a sender that timed out; a handler that has not started by then is skipped.
    bool abandoned = false;
    LRESULT result = 0;
};
class SendEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    // The event and the waiting sender share the request, so either may let go of it first.
    explicit SendEvent(std::shared_ptr<SendRequest> r) : QEvent(EventType()), request(std::move(r)) {}
    ~SendEvent() override {
        // undelivered (the delivery went away): the sender stops waiting
        std::lock_guard lock(request->mu);
        // After a normal delivery done is already true and nothing happens here. Otherwise the
        // sender wakes with the result still 0.
        if (!request->done) {
            request->done = true;
            request->cv.notify_all();
        }
    }
    std::shared_ptr<SendRequest> request;
};

std::mutex g_dispatchMu;
QObject* g_dispatcher = nullptr;

// Needs q.mu held. However many posts come in, one wake event at a time is enough, because its
// slice asks for the next.
void PostWakeLocked(PostQueue& q) {
    if (q.wakeQueued || !g_dispatcher) return;
    q.wakeQueued = true;
    QCoreApplication::postEvent(g_dispatcher, new WakeEvent);
}

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == SendEvent::EventType()) {
            auto& r = *static_cast<SendEvent*>(e)->request;
            LRESULT result = 0;
            bool skip;
            {
                // The lock is let go before the handler runs: a timed wait must take it again to
                // return, so holding it would keep the sender waiting past its timeout.
                std::lock_guard lock(r.mu);
                skip = r.abandoned;
            }
            if (!skip)
                if (CWnd* wnd = CWnd::FromHandle(r.hwnd)) result = wnd->SendMessage(r.message, r.wParam, r.lParam);
            std::lock_guard lock(r.mu);
            // The result is stored before done is set, both under the lock, so a sender that sees
            // done reads the finished result.
            r.result = result;
            r.done = true;
            r.cv.notify_all();
            return true;
        }
        if (e->type() != WakeEvent::EventType()) return QObject::event(e);
        DeliverSlice();
        return true;
    }

    // Delivers what was queued when the slice began (as many as a slice holds): a message
    // posted meanwhile, such as the next step of a job that posts itself a step at a
    // time, waits for the next slice, so the loop comes round between the steps.
    void DeliverSlice() {
        PostQueue& q = Queue();
        size_t queued;
        {
            std::lock_guard lock(q.mu);
            // Cleared before any message is taken, so a post made by a handler can ask for its own
            // wake event.
            q.wakeQueued = false;
            queued = q.items.size();
        }
        QElapsedTimer clock;
        clock.start();
        const size_t most = std::min<size_t>(kSliceMessages, queued);
        for (size_t n = 0; n < most; ++n) {
            Posted msg;
            {
                std::lock_guard lock(q.mu);
                // The count taken above is only an upper limit: a handler that runs its own event
                // loop can have the queue emptied by a nested slice.
                if (q.items.empty()) return;
                msg = std::move(q.items.front());
                q.items.pop_front();
                TakeOut(q, msg);
                ++q.stats.delivered;
                // Asked for before the first handler runs, so a handler that opens a modal loop
                // does not hold up the rest. If this slice empties the queue after all, the next
                // one finds nothing and ends.
                if (n == 0 && !q.items.empty()) PostWakeLocked(q);  // the rest comes in the next slice
            }
            // The window may have gone since the post; its message is then dropped together with
            // its record.
            if (CWnd* wnd = CWnd::FromHandle(msg.hwnd); wnd && wnd->widget()) {
                // Saved and put back because a handler's own event loop can deliver further
                // messages, after which the outer handler must still find its own record.
                Posted* outer = std::exchange(t_delivering, &msg);
                wnd->WindowProc(msg.message, msg.wParam, msg.lParam);
                t_delivering = outer;
            }
            if (clock.nsecsElapsed() >= kSliceNs) break;
        }
    }

    // Needs q.mu held. Updates the counts for a message that has just left the queue.
    static void TakeOut(PostQueue& q, const Posted& msg) {
        // what still waits for the window (none: its entry goes, and the count with it)
        bool drained = true;
        int waiting = 0;
        if (auto it = q.perWindow.find(msg.hwnd); it != q.perWindow.end()) {
            waiting = --it->second;
            if (waiting <= 0) q.perWindow.erase(it);
            else drained = false;
        }
        // Goes before the handler runs, so an equal post made from inside the handler is queued
        // again and not merged into the one being handled.
        if (msg.coalesced) q.pendingKinds.erase(KindKey(msg.hwnd, msg.message));
        // The report waits until fewer than half the bound are left (4999 with a bound of 10000),
        // so a window hovering at the limit does not log for each message. The drained test covers
        // a bound of 1, where half is 0 and no count is below it.
        if (q.overflowing.count(msg.hwnd) && (drained || waiting < q.bound / 2)) {
            q.overflowing.erase(msg.hwnd);
            std::fprintf(stderr, "portui: window %08x dropped %llu posted messages while its queue was full\n",
                         msg.hwnd, static_cast<unsigned long long>(q.droppedOf[msg.hwnd]));
            q.droppedOf.erase(msg.hwnd);
        }
    }
};

// False when delivery is not installed, the window is unknown or its share of the queue is full.
// The record is moved out only once the post is accepted, so a refused one stays with the caller.
// g_dispatchMu is held throughout, which keeps UninstallDelivery from taking the dispatcher away
// between the check and the wake event.
bool Enqueue(HWND hwnd, UINT message, WPARAM w, LPARAM l, port::OwnedRecord* record, bool coalesce) {
    std::lock_guard dlock(g_dispatchMu);
    if (!g_dispatcher || !WindowTable().Contains(hwnd)) return false;
    PostQueue& q = Queue();
    std::lock_guard lock(q.mu);
    // Comes before the bound test, so a repeat of a waiting post succeeds even when the window's
    // queue is full.
    if (coalesce && q.pendingKinds.count(KindKey(hwnd, message))) {
        ++q.stats.coalesced;
        return true;
    }
    int& count = q.perWindow[hwnd];
    if (count >= q.bound) {
        ++q.stats.dropped;
        ++q.droppedOf[hwnd];
        // insert reports true only for the first drop of an overflow, which gives one line here
        // and one with the total from TakeOut.
        if (q.overflowing.insert(hwnd).second)
            std::fprintf(stderr,
                         "portui: posted queue of window %08x is full (%d messages): message %04x and later "
                         "posts are dropped\n",
                         hwnd, q.bound, message);
        return false;
    }
    ++count;
    Posted p;
    p.hwnd = hwnd;
    p.message = message;
    p.wParam = w;
    p.lParam = l;
    if (record) p.record = std::move(*record);
    if (coalesce) {
        p.coalesced = true;
        q.pendingKinds[KindKey(hwnd, message)] = 1;
    }
    q.items.push_back(std::move(p));
    PostWakeLocked(q);
    return true;
}

bool SinkPost(HWND hwnd, UINT message, WPARAM w, LPARAM l, port::OwnedRecord* record) {
    return Enqueue(hwnd, message, w, l, record, false);
}

// On the GUI thread the handler runs directly, inside the call; any other thread waits for the
// dispatcher, up to the send timeout. An unknown window gives 0.
LRESULT SinkSend(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (!IsGuiThread()) return CrossThreadSend(hwnd, message, w, l);
    CWnd* wnd = CWnd::FromHandle(hwnd);
    return wnd ? wnd->SendMessage(message, w, l) : 0;
}

bool SinkIsWindow(HWND hwnd) { return WindowTable().Contains(hwnd); }

// Hands the record of the message being delivered to its handler. lParam must be the record's own
// address and the types must match exactly; otherwise the result is null and the record stays with
// the message.
void* SinkAdopt(LPARAM lParam, const std::type_info& type) {
    Posted* msg = t_delivering;
    if (!msg || !msg->record || reinterpret_cast<LPARAM>(msg->record.get()) != lParam) return nullptr;
    if (!msg->record.type() || *msg->record.type() != type) return nullptr;
    return msg->record.release();
}

const port::MessageSink kSink{SinkPost, SinkSend, SinkIsWindow, SinkAdopt};

// Pre-translation of key and mouse messages: the application first, then the target
// window and its ancestors up to the top-level window. A handler may destroy windows
// of the chain: each is found again by its handle.
class InputFilter : public QObject {
    // The operator's press, click, key or wheel: what it asks for is laid out and drawn in
    // the turns that follow, so the sliced background jobs keep to their floor meanwhile.
    static void ClaimForInput(QEvent::Type type) {
        switch (type) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel: YieldSlicesToOperator(); break;
            default: break;
        }
    }

public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        MSG msg;
        QWidget* target = qobject_cast<QWidget*>(watched);
        if (!target) return false;
        // Spontaneous events come from the window system, so events that the program sends itself
        // do not slow the background jobs.
        if (event->spontaneous()) ClaimForInput(event->type());
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* ke = static_cast<QKeyEvent*>(event);
                // a key the target did not take travels up to its parents as the same event
                if (ke == last_ && ke->timestamp() == lastStamp_ && ke->key() == lastKey_ && lastTarget_ &&
                    target->isAncestorOf(lastTarget_))
                    return false;
                // A later key event can lie at the same address, so the timestamp, key and first
                // target are kept to tell it from this one on its way up.
                last_ = ke;
                lastTarget_ = target;
                lastStamp_ = ke->timestamp();
                lastKey_ = ke->key();
                UINT vk = VkFromQtKey(ke->key());
                if (!vk) return false;
                msg.message = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
                msg.wParam = vk;
                // Bit 30 says, as in Win32, that the key was already down; auto-repeat is the case
                // known here.
                msg.lParam = ke->isAutoRepeat() ? (1 << 30) : 0;
                msg.pt = QCursor::pos();
                return Offer(target, msg);
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove: {
                if (!target->isWidgetType()) return false;
                auto* me = static_cast<QMouseEvent*>(event);
                // The same event seen again at an ancestor was already offered for the widget it
                // first reached.
                if (me == lastMouse_ && lastMouseTarget_ && target->isAncestorOf(lastMouseTarget_)) return false;
                lastMouse_ = me;
                lastMouseTarget_ = target;
                bool dbl = event->type() == QEvent::MouseButtonDblClick;
                bool up = event->type() == QEvent::MouseButtonRelease;
                switch (event->type()) {
                    case QEvent::MouseMove: msg.message = WM_MOUSEMOVE; break;
                    default:
                        msg.message = me->button() == Qt::LeftButton    ? (dbl ? WM_LBUTTONDBLCLK : up ? WM_LBUTTONUP : WM_LBUTTONDOWN)
                                      : me->button() == Qt::RightButton ? (dbl ? WM_RBUTTONDBLCLK : up ? WM_RBUTTONUP : WM_RBUTTONDOWN)
                                      : me->button() == Qt::MiddleButton ? (dbl ? WM_MBUTTONDBLCLK : up ? WM_MBUTTONUP : WM_MBUTTONDOWN)
                                                                         : 0;
                }
                // Other buttons have no message number here and go straight on to Qt.
                if (!msg.message) return false;
                CWnd* wnd = CWnd::FromChildWidget(target);
                QPoint global = me->globalPosition().toPoint();
                // The position is given relative to the window object that holds the widget, not
                // to the inner widget under the pointer. Without such a window the widget's own
                // coordinates are used.
                QPoint client = wnd && wnd->widget() ? wnd->widget()->mapFromGlobal(global) : me->position().toPoint();
                msg.wParam = MouseFlags(me->buttons(), me->modifiers());
                msg.lParam = MAKELPARAM(client.x(), client.y());
                msg.pt = global;
                return Offer(target, msg);
            }
            case QEvent::Wheel: {
                auto* we = static_cast<QWheelEvent*>(event);
                if (we == lastWheel_) return false;
                lastWheel_ = we;
                QPoint g = we->globalPosition().toPoint();
                msg.message = WM_MOUSEWHEEL;
                // The wheel step sits in the high word as a signed 16 bit value, so -120 becomes
                // 0xFF88. The position that follows is in screen coordinates, unlike that of the
                // button messages.
                msg.wParam = MAKEWPARAM(MouseFlags(we->buttons(), we->modifiers()),
                                        static_cast<unsigned>(static_cast<short>(we->angleDelta().y())));
                msg.lParam = MAKELPARAM(g.x(), g.y());
                msg.pt = g;
                return Offer(target, msg);
            }
            default: return false;
        }
    }

private:
    // Returns true as soon as one handler takes the message; the filter passes that on and Qt then
    // does not deliver the event. The walk up ends with the first top-level window, so an owner
    // behind a dialog is not asked.
    bool Offer(QWidget* target, MSG& msg) {
        CWnd* wnd = CWnd::FromChildWidget(target);
        msg.hwnd = wnd ? HWND(wnd->m_hWnd) : 0;
        std::vector<HWND> chain;
        for (CWnd* w = wnd; w && w->widget(); w = w->widget()->isWindow() ? nullptr : w->GetParent())
            chain.push_back(w->m_hWnd);
        if (g_app && g_app->PreTranslateMessage(&msg)) return true;
        for (HWND h : chain) {
            CWnd* w = CWnd::FromHandle(h);
            if (w && w->PreTranslateMessage(&msg)) return true;
        }
        return false;
    }

    QKeyEvent* last_ = nullptr;
    QPointer<QWidget> lastTarget_;
    quint64 lastStamp_ = 0;
    int lastKey_ = 0;
    QMouseEvent* lastMouse_ = nullptr;
    QPointer<QWidget> lastMouseTarget_;
    QWheelEvent* lastWheel_ = nullptr;
};

struct Registered {
    std::mutex mu;
    QHash<QString, UINT> byName;
    QHash<UINT, QString> byNumber;
    // Numbers run from 0xC000 to 0xFFFF, the Win32 range for registered names, which makes room
    // for 16384 of them.
    UINT next = 0xC000;
};
Registered& RegisteredNames() {
    static Registered r;
    return r;
}

std::function<void(CDialog&)> g_modalHook;
std::function<void(QMenu*)> g_menuShownHook;
std::function<Qt::DropAction(QDrag*)> g_dragHook;

void InstallFontSubstitutes() {
    // faces the windows name, mapped to the families this system has
    const QStringList latin{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("WenQuanYi Zen Hei")};
    // A CJK family comes first for the Chinese faces, while the Latin list has one last, so Latin
    // text keeps a Latin face and Chinese characters still find glyphs.
    const QStringList cjk{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                          QStringLiteral("DejaVu Sans")};
    for (const char* face : {"Tahoma", "Arial", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif",
                             "Segoe UI", "Verdana", "System"})
        QFont::insertSubstitutions(QString::fromLatin1(face), latin);
    for (const QString& face : {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("新宋体"),
                                QStringLiteral("NSimSun"), QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                                QStringLiteral("黑体"), QStringLiteral("SimHei")})
        QFont::insertSubstitutions(face, cjk);
}

}  // namespace

std::function<void(CDialog&)>& ModalHook() { return g_modalHook; }
std::function<void(QMenu*)>& MenuShownHook() { return g_menuShownHook; }
std::function<Qt::DropAction(QDrag*)>& DragHook() { return g_dragHook; }
void SetModalHook(std::function<void(CDialog&)> hook) { g_modalHook = std::move(hook); }
void SetMenuShownHook(std::function<void(QMenu*)> hook) { g_menuShownHook = std::move(hook); }
void SetDragHook(std::function<Qt::DropAction(QDrag*)> hook) { g_dragHook = std::move(hook); }

int PendingPostedMessages() {
    PostQueue& q = Queue();
    std::lock_guard lock(q.mu);
    return static_cast<int>(q.items.size());
}

void SetPostedQueueBound(int perWindow) {
    PostQueue& q = Queue();
    std::lock_guard lock(q.mu);
    // A bound of 0 would refuse every post. Lowering the bound drops nothing that already waits.
    q.bound = std::max(1, perWindow);
}
int PostedQueueBound() {
    PostQueue& q = Queue();
    std::lock_guard lock(q.mu);
    return q.bound;
}
// A repeat counts as posted, but the handler gets the wParam and lParam of the first one. It
// therefore suits messages that only say something changed, with the handler reading the current
// state itself.
BOOL PostCoalesced(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Enqueue(hwnd, message, wParam, lParam, nullptr, true) ? TRUE : FALSE;
}
PostedQueueStats GetPostedQueueStats() {
    PostQueue& q = Queue();
    std::lock_guard lock(q.mu);
    return q.stats;
}
// A negative time becomes 0, which gives up unless the answer is already there.
void SetCrossThreadSendTimeout(int ms) { g_sendTimeoutMs = std::max(0, ms); }

// For threads other than the GUI thread, which would block the very loop that has to answer.
// Returns 0 for an unknown window, a timeout or a shutdown, so 0 alone does not tell a failure
// from a handler's answer.
LRESULT CrossThreadSend(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    auto request = std::make_shared<SendRequest>();
    request->hwnd = hwnd;
    request->message = message;
    request->wParam = w;
    request->lParam = l;
    {
        // Held over the check and the post so the dispatcher cannot be deleted in between, and
        // released before the wait so that other posts and the shutdown are not blocked by it.
        std::lock_guard lock(g_dispatchMu);
        if (!g_dispatcher || !WindowTable().Contains(hwnd)) return 0;
        // The higher priority puts a send ahead of a waiting wake event, so it can overtake
        // messages posted earlier.
        QCoreApplication::postEvent(g_dispatcher, new SendEvent(request), Qt::HighEventPriority);
    }
    int ms = g_sendTimeoutMs.load();
    std::unique_lock lock(request->mu);
    if (!request->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return request->done; })) {
        // Set under the same lock that Dispatcher reads it with. A handler that has already begun
        // runs to its end and its result is ignored.
        request->abandoned = true;
        std::fprintf(stderr,
                     "portui: SendMessage %04x to window %08x from another thread got no answer within %d ms\n",
                     message, hwnd, ms);
        return 0;
    }
    return request->result;
}

// Must run on the GUI thread, since a QObject gets its events on the thread that created it. A
// second call changes nothing.
void InstallDelivery() {
    std::lock_guard lock(g_dispatchMu);
    if (!g_dispatcher) g_dispatcher = new Dispatcher;
}

void UninstallDelivery() {
    QObject* d;
    std::deque<Posted> undelivered;
    {
        std::lock_guard lock(g_dispatchMu);
        // From here on Enqueue and CrossThreadSend find no dispatcher and refuse new messages.
        d = std::exchange(g_dispatcher, nullptr);
        PostQueue& q = Queue();
        std::lock_guard qlock(q.mu);
        // Swapped out under the lock and freed after it, so the records' destructors do not run
        // while both mutexes are held.
        undelivered.swap(q.items);
        q.perWindow.clear();
        q.pendingKinds.clear();
        q.wakeQueued = false;
    }
    undelivered.clear();  // their records are freed here
    delete d;              // pending sends are released by their events' destructors
}

void TopLevelWindowGone() {
    if (!g_running) return;
    // checked once the current message is done: a window that replaces this one (the
    // main window after the login dialog) is made in the same handler
    QTimer::singleShot(0, [] {
        // Run may have returned between the request and this timer.
        if (!g_running) return;
        // a hidden window (the main window waiting for the login) still counts
        for (CWnd* w : AllWindows()) {
            QWidget* widget = w->widget();
            if (widget && widget->isWindow()) return;
        }
        QCoreApplication::exit(0);
    });
}

// Names that differ only in case share one number, and the first spelling is the one given back by
// number. An empty name or a used-up range gives 0.
UINT RegisterWindowMessage(const QString& name) {
    if (name.isEmpty()) return 0;
    Registered& r = RegisteredNames();
    std::lock_guard lock(r.mu);
    QString key = name.toCaseFolded();
    auto it = r.byName.find(key);
    if (it != r.byName.end()) return it.value();
    if (r.next > 0xFFFF) return 0;
    UINT number = r.next++;
    r.byName.insert(key, number);
    r.byNumber.insert(number, name);
    return number;
}
// Messages and clipboard formats draw on one table, so the same name has the same number in both
// uses.
UINT RegisterClipboardFormat(const QString& name) { return RegisterWindowMessage(name); }
// The number of a name registered before; 0 when it never was (nothing is registered).
UINT FindRegisteredName(const QString& name) {
    if (name.isEmpty()) return 0;
    Registered& r = RegisteredNames();
    std::lock_guard lock(r.mu);
    return r.byName.value(name.toCaseFolded(), 0);
}
QString GetClipboardFormatName(UINT format) {
    Registered& r = RegisteredNames();
    std::lock_guard lock(r.mu);
    return r.byNumber.value(format);
}

CWinApp::CWinApp(int& argc, char** argv) {
    if (QCoreApplication::instance()) {
        std::fprintf(stderr, "portui: one application object per process\n");
        std::abort();
    }
    // Must be set before the QApplication is made, which picks its platform plug-in then. A value
    // already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    app_ = std::make_unique<QApplication>(argc, argv);
    g_app = this;
    g_quitting = false;
    SetGuiThread(true);
    InstallFontSubstitutes();
    InstallDelivery();
    keyFilter_ = std::make_unique<InputFilter>();
    // Installed on the application object, the filter sees the events of every object on this
    // thread, which is why it first checks for a widget.
    app_->installEventFilter(keyFilter_.get());
    // The filter serves as the connection's context, so the connection ends when the filter is
    // destroyed. Handles are collected first and looked up again one by one, because a
    // WM_ACTIVATEAPP handler may destroy other windows.
    QObject::connect(app_.get(), &QGuiApplication::applicationStateChanged, keyFilter_.get(),
                     [](Qt::ApplicationState state) {
                         static bool wasActive = false;
                         bool active = state == Qt::ApplicationActive;
                         if (active == wasActive) return;
                         wasActive = active;
                         std::vector<HWND> tops;
                         for (CWnd* w : AllWindows())
                             if (w->widget() && w->widget()->isWindow()) tops.push_back(w->m_hWnd);
                         for (HWND h : tops)
                             if (CWnd* w = CWnd::FromHandle(h)) w->SendMessage(WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
                     });
    StartGapProbeFromEnv();
}

CWinApp::~CWinApp() {
    // windows still alive end now, while their widgets and the application exist;
    // their objects may outlive the application harmlessly
    for (int round = 0; round < 4; ++round) {
        // Closing one window can create or leave another, so the search is repeated, up to four
        // times.
        std::vector<HWND> tops;
        for (CWnd* w : AllWindows())
            if (w->widget() && (w->widget()->isWindow() || !CWnd::FromChildWidget(w->widget()->parentWidget())))
                tops.push_back(w->m_hWnd);
        if (tops.empty()) break;
        for (HWND h : tops)
            if (CWnd* w = CWnd::FromHandle(h)) w->DestroyWindow();
        // No event loop runs any more to carry out deleteLater, so it is done by hand before the
        // next round looks for windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    StopGapProbe();
    if (app_) app_->removeEventFilter(keyFilter_.get());
    keyFilter_.reset();
    // Comes after the windows are closed, so their last handlers can still post, and before the
    // QApplication goes, since the dispatcher is a QObject with events pending in it.
    UninstallDelivery();
    g_app = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
    SetGuiThread(false);
}

CWinApp* CWinApp::Get() { return g_app; }
BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }
int CWinApp::Run() {
    if (g_quitting) return -1;
    g_running = true;
    int code = QApplication::exec();
    g_running = false;
    return code;
}
void CWinApp::Quit(int code) {
    // Set even when no loop is running, so a Run that comes later returns at once.
    g_quitting = true;
    QApplication::exit(code);
}
bool CWinApp::IsQuitting() { return g_quitting.load(); }
void CWinApp::ResetQuit() {
    // Without a pending quit there is nothing to clear, and no loop is started.
    if (!g_quitting.exchange(false)) return;
    // Qt keeps the quit until an application loop runs again: run one that ends at once
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace portui

// Found by every copy of port/winmsg.cpp in the process.
extern "C" __attribute__((visibility("default"))) const port::MessageSink* fleetdesk_portui_message_sink() {
    // The sink is a constant with static storage, so the pointer stays valid for as long as this
    // module is loaded.
    return &portui::kSink;
}
