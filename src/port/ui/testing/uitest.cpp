/*
 * Lets gtest tests work portui windows without an operator. App() creates the one application and
 * installs hooks that route modal dialogs to RunModal, shown menus to ChooseIn and observed
 * messages to the live spies. Dialog scripts and menu choices wait in process-wide queues and are
 * used front first, so a test must queue them before the action that opens the dialog or menu; an
 * unexpected one is reported as a failure and dismissed. The input helpers send Qt events straight
 * to widgets, while RunPosted and RunUntil let queued work happen.
 */
#include "port/ui/testing/uitest.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

namespace uitest {
namespace {

// A script for one dialog, with the milliseconds the dialog may stay open after the script
// returns.
struct Pending {
    ModalScript script;
    int maxMs;
};
std::deque<Pending>& Scripts() {
    static std::deque<Pending> s;
    return s;
}
// One entry is used up by each menu shown; 0 asks for the menu to be dismissed.
std::deque<UINT>& MenuChoices() {
    static std::deque<UINT> c;
    return c;
}
// One list of ids per menu shown, oldest first. Nothing here empties it, so menus from earlier
// tests in the same process are still in it.
std::vector<std::vector<UINT>>& Shown() {
    static std::vector<std::vector<UINT>> s;
    return s;
}
// Not owned: a spy adds itself when constructed and removes itself when destroyed, so no dead
// pointer stays behind.
std::vector<MessageSpy*>& Spies() {
    static std::vector<MessageSpy*> s;
    return s;
}

// A submenu's items take the place of its own entry, in order. Disabled items are listed too.
void CollectIds(const QMenu* m, std::vector<UINT>& out) {
    for (QAction* a : m->actions()) {
        if (a->menu()) CollectIds(a->menu(), out);
        else if (!a->isSeparator()) out.push_back(a->data().toUInt());
    }
}

void SendKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Chooses `command` in a shown menu as the operator would, with the keyboard: the item
// (opening submenus on the way) and Enter. A disabled item or submenu cannot be chosen:
// the menu is dismissed then, as is one asked for command 0.
void ChooseIn(QMenu* top, QMenu* menu, UINT command) {
    if (command)
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            if (QMenu* sub = a->menu()) {
                std::vector<UINT> ids;
                CollectIds(sub, ids);
                // Only the submenu that holds the command, at whatever depth, is worth opening.
                if (std::find(ids.begin(), ids.end(), command) == ids.end()) continue;
                // Leaving the loop leads to the close at the end; a successful choice returns
                // before it.
                if (!a->isEnabled()) break;
                menu->setActiveAction(a);
                SendKey(menu, Qt::Key_Return);  // opens the submenu
                QPointer<QMenu> t = top, s = sub;
                // The search goes on from the event loop, once the submenu has had its chance to
                // open. Either menu may be deleted by then, hence the guarded pointers.
                QTimer::singleShot(0, sub, [t, s, command] {
                    if (t && s) ChooseIn(t, s, command);
                });
                return;
            }
            if (a->data().toUInt() != command) continue;
            if (!a->isEnabled()) break;
            menu->setActiveAction(a);
            SendKey(menu, Qt::Key_Return);
            return;
        }
    top->close();
}

// Runs for each modal dialog through the hook set in App. Without a script the dialog is cancelled
// at once, so that the test fails instead of waiting for an operator.
void RunModal(CDialog& dlg) {
    if (Scripts().empty()) {
        ADD_FAILURE() << "an unscripted modal dialog " << dlg.dlgTemplate().id << " (\""
                      << dlg.GetWindowText().toStdString() << "\") was opened";
        dlg.EndDialog(IDCANCEL);
        return;
    }
    Pending next = std::move(Scripts().front());
    // Taken off the queue before it runs: a script that opens a second dialog must find the next
    // entry at the front, not itself.
    Scripts().pop_front();
    next.script(dlg);
    if (!dlg.IsRunningModal()) return;
    // the script left the dialog running (its timers or posted messages end it); the
    // safety net belongs to the application, so it outlives the dialog's window and
    // finds the dialog again by its handle
    int maxMs = next.maxMs;
    HWND h = dlg.m_hWnd;
    QTimer::singleShot(maxMs, QCoreApplication::instance(), [h] {
        auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(h));
        if (!d || !d->IsRunningModal()) return;
        ADD_FAILURE() << "modal dialog " << d->dlgTemplate().id << " still open after its script";
        d->EndDialog(IDCANCEL);
    });
}

// As Qt expects, `button` is the one that changed and `buttons` those still held after the event:
// a left release passes LeftButton and NoButton, a move passes NoButton and whatever is held.
void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QPointF global = w->mapToGlobal(QPointF(local));
    QMouseEvent e(type, QPointF(local), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The innermost child widget at a point (so viewports of lists get the mouse).
QWidget* Deepest(QWidget* w, QPoint& local) {
    QWidget* child = w->childAt(local);
    if (!child) return w;
    local = child->mapFrom(w, local);
    return child;
}

}  // namespace

// The first call builds the application and later calls return the same one, which is never
// deleted. Helpers that depend on the hooks call this first. The arguments are static because Qt
// needs them valid for the application's whole life.
CWinApp& App() {
    static int argc = 1;
    static char name[] = "fleetdesk-test";
    static char* argv[] = {name, nullptr};
    static CWinApp* app = [] {
        auto* a = new CWinApp(argc, argv);
        SetModalHook(RunModal);
        SetMenuShownHook([](QMenu* m) {
            std::vector<UINT> ids;
            CollectIds(m, ids);
            Shown().push_back(ids);
            // Stays 0 when no choice was queued, so ChooseIn closes the menu and the test can go
            // on after the failure.
            UINT c = 0;
            if (MenuChoices().empty()) {
                ADD_FAILURE() << "a menu was shown without a scripted choice";
            } else {
                c = MenuChoices().front();
                MenuChoices().pop_front();
            }
            ChooseIn(m, m, c);
        });
        SetMessageObserver([](HWND h, UINT m, WPARAM w, LPARAM l) {
            for (MessageSpy* spy : Spies()) spy->got_push({h, m, w, l});
        });
        return a;
    }();
    return *app;
}

// Makes at least one pass, then repeats while messages are pending, since handling one may post
// another. The limit is checked only between passes, so a slow handler can overrun it.
void RunPosted(int maxMs) {
    App();
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (PendingPostedMessages() > 0 && t.elapsed() < maxMs);
    // Outside a running event loop, Qt holds back objects given to deleteLater() unless this event
    // type is asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A condition that already holds returns true without handling any event. Running out of time
// reports no failure by itself, so the caller must check the result.
bool RunUntil(const std::function<bool()>& done, int maxMs) {
    App();
    QElapsedTimer t;
    t.start();
    // processEvents with a time limit never sleeps; waiting for more events with a short
    // wake-up timer lets the thread rest while nothing happens (a condition set by another
    // thread is still seen within the timer's period)
    QTimer wake;
    wake.setSingleShot(true);
    while (!done() && t.elapsed() < maxMs) {
        // Started anew in each pass; without it a wait with no events could last far beyond maxMs.
        wake.start(5);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // Asked once more, so a condition met during the last pass still counts.
    return done();
}

// A zero handle accepts messages of any window, and an empty list accepts any message. App() makes
// sure the observer is installed before recording starts.
MessageSpy::MessageSpy(HWND only, std::vector<UINT> messages) : only_(only), filter_(std::move(messages)) {
    App();
    Spies().push_back(this);
}
MessageSpy::~MessageSpy() { std::erase(Spies(), this); }
void MessageSpy::got_push(const Message& m) {
    if (only_ && m.hwnd != only_) return;
    if (!filter_.empty() && std::find(filter_.begin(), filter_.end(), m.message) == filter_.end()) return;
    got_.push_back(m);
}
std::vector<Message> MessageSpy::Of(UINT message) const {
    std::vector<Message> r;
    for (const auto& m : got_)
        if (m.message == message) r.push_back(m);
    return r;
}

// Delivers WM_TIMER directly, without waiting for the interval. It returns false when the window
// has no such timer, which lets a test check that one was set or killed.
bool FireTimer(CWnd& wnd, UINT_PTR id) {
    if (!wnd.HasTimer(id)) return false;
    wnd.WindowProc(WM_TIMER, id, 0);
    return true;
}

// Each script serves one dialog, in the order queued.
void ScriptNextModal(ModalScript script, int maxMs) {
    App();
    Scripts().push_back({std::move(script), maxMs});
}
ModalScript EndWith(int code) {
    return [code](CDialog& d) { d.EndDialog(code); };
}
// The dialog's own handler decides whether the click ends it. If it stays open, the time limit in
// RunModal applies.
ModalScript PressButton(UINT id) {
    return [id](CDialog& d) { Click(d, id); };
}
// Above zero after a test, this shows that an expected dialog never opened. Scripts left over
// would go to the next test's dialogs unless cleared.
int UnusedModalScripts() { return static_cast<int>(Scripts().size()); }
void ClearModalScripts() { Scripts().clear(); }

void ChooseNextMenu(UINT command) {
    App();
    MenuChoices().push_back(command);
}
std::vector<std::vector<UINT>> ShownMenus() { return Shown(); }

CWnd* Control(CWnd& parent, UINT id) { return parent.GetDlgItem(id); }

void Click(CWnd& parent, UINT id) {
    CWnd* c = parent.GetDlgItem(id);
    if (!c || !c->widget()) {
        ADD_FAILURE() << "no control " << id;
        return;
    }
    QWidget* w = c->widget();
    QPoint p = w->rect().center();
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    // The press may already have destroyed the widget, so it is asked for again before `w` is
    // used.
    if (c->widget()) SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void PressKey(CWnd& target, int qtKey, Qt::KeyboardModifiers mods) {
    QWidget* w = target.widget();
    if (!w) return;
    QWidget* focus = QApplication::focusWidget();
    // The key goes to the focused widget if that is the target or lies inside it, as with an edit
    // in a dialog; otherwise to the target itself.
    if (!focus || (focus != w && !w->isAncestorOf(focus))) focus = w;
    QString text;
    // Only these three keys carry text; characters for an edit are sent with TypeText.
    if (qtKey == Qt::Key_Return) text = QStringLiteral("\r");
    else if (qtKey == Qt::Key_Escape) text = QString(QChar(27));
    else if (qtKey == Qt::Key_Space) text = QStringLiteral(" ");
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    // The press may have closed the window or moved the focus. Comparing the pointers does not
    // touch a widget that may be gone.
    if (QApplication::focusWidget() == focus) QApplication::sendEvent(focus, &release);
}

void TypeText(CWnd& parent, UINT id, const QString& text) {
    CWnd* c = parent.GetDlgItem(id);
    if (!c || !c->widget()) {
        ADD_FAILURE() << "no control " << id;
        return;
    }
    QWidget* w = c->widget();
    // A composite control may hand its focus to an inner editor, which is then the one to receive
    // the keys.
    if (w->focusProxy()) w = w->focusProxy();
    for (QChar ch : text) {
        // The key code is 0 because the character travels in the event's text. Existing contents
        // are not cleared first.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

void MouseDown(CWnd& wnd, QPoint client, Qt::MouseButton button) {
    QWidget* w = Deepest(wnd.widget(), client);
    SendMouse(w, QEvent::MouseButtonPress, client, button, button);
}
// The widget under the point is looked up afresh in each call, so a move or release can reach a
// different widget than the press did. Drag keeps to one widget instead.
void MouseMove(CWnd& wnd, QPoint client, Qt::MouseButtons buttons) {
    QWidget* w = Deepest(wnd.widget(), client);
    SendMouse(w, QEvent::MouseMove, client, Qt::NoButton, buttons);
}
void MouseUp(CWnd& wnd, QPoint client, Qt::MouseButton button) {
    QWidget* w = Deepest(wnd.widget(), client);
    SendMouse(w, QEvent::MouseButtonRelease, client, button, Qt::NoButton);
}
// Sends just the press and the release, with no separate context menu event.
void RightClick(CWnd& wnd, QPoint client) {
    MouseDown(wnd, client, Qt::RightButton);
    MouseUp(wnd, client, Qt::RightButton);
}

// The widget under `from` receives every event, even beyond its edges, as with a mouse grab. From
// (10, 10) to (50, 30) the moves are (20, 10) and then (40, 20) away from the start.
void Drag(CWnd& wnd, QPoint from, QPoint to) {
    QPoint local = from;
    QWidget* w = Deepest(wnd.widget(), local);
    QPointF start = w->mapToGlobal(QPointF(local));
    QPointF end = start + QPointF(to - from);
    auto send = [w](QEvent::Type type, QPointF global, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, w->mapFromGlobal(global), global, b, bs, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (start + end) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
}

QImage Render(CWnd& wnd) {
    if (!wnd.widget()) return {};
    return wnd.widget()->grab().toImage();
}

namespace {
// Sends a drag's events to the drop filter of the target widget as the platform does:
// enter, move, then drop (or leave when refused). Returns the action of the drop.
Qt::DropAction SendDragEvents(QWidget* w, const QMimeData* mime, QPoint p, Qt::DropActions actions,
                              Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    // Any of the handlers may delete the window, so this is checked before `w` is used again.
    QPointer<QWidget> target = w;
    QDragEnterEvent enter(p, actions, mime, buttons, mods);
    QApplication::sendEvent(w, &enter);
    if (!target) return Qt::IgnoreAction;
    if (!enter.isAccepted()) return Qt::IgnoreAction;  // the window never became the drag's target
    QDragMoveEvent move(p, actions, mime, buttons, mods);
    QApplication::sendEvent(w, &move);
    if (!target) return Qt::IgnoreAction;
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;  // the drag goes on elsewhere
        QApplication::sendEvent(w, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent drop(QPointF(p), actions, mime, buttons, mods);
    // The drop starts out with the action the target settled on during the move.
    drop.setDropAction(move.dropAction());
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

Qt::DropActions ToActions(DWORD effects) {
    Qt::DropActions a;
    if (effects & DROPEFFECT_COPY) a |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE) a |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK) a |= Qt::LinkAction;
    return a;
}
// The reverse of ToActions for a single action; anything else counts as no drop.
DWORD FromAction(Qt::DropAction a) {
    return a == Qt::CopyAction ? DROPEFFECT_COPY : a == Qt::MoveAction ? DROPEFFECT_MOVE
           : a == Qt::LinkAction ? DROPEFFECT_LINK : DROPEFFECT_NONE;
}
}  // namespace

// Returns the effect the drop ended with, or DROPEFFECT_NONE if it was refused or the target has
// no widget. A keyState without MK_RBUTTON counts as a left-button drag.
DWORD FeedDrop(CWnd& target, const std::vector<std::pair<QString, QByteArray>>& data, QPoint client, DWORD effects,
               DWORD keyState, DropOrigin origin) {
    App();
    if (!target.widget()) return DROPEFFECT_NONE;
    QPointer<QWidget> w = target.widget();
    Qt::MouseButtons buttons = (keyState & MK_RBUTTON) ? Qt::RightButton : Qt::LeftButton;
    Qt::KeyboardModifiers mods;
    if (keyState & MK_CONTROL) mods |= Qt::ControlModifier;
    if (keyState & MK_SHIFT) mods |= Qt::ShiftModifier;
    if (origin == DropOrigin::OtherProcess) {
        // what another program's drag looks like: our mime type names, no source here
        QMimeData mime;
        for (const auto& [name, bytes] : data) mime.setData(QStringLiteral("application/x-fleetdesk-format;name=") + name, bytes);
        return FromAction(SendDragEvents(w, &mime, client, ToActions(effects), buttons, mods));
    }
    // a drag of this process: DoDragDrop runs, and while it runs the events reach the target
    DataObject d;
    // Here the data is keyed by registered format number, not by the mime type name used for
    // another process.
    for (const auto& [name, bytes] : data) d.data[RegisterClipboardFormat(name)] = bytes;
    // The hook takes the place of the platform's drag loop. It checks the target again because the
    // window may vanish before the events are sent.
    SetDragHook([&](QDrag* drag) {
        return w ? SendDragEvents(w, drag->mimeData(), client, ToActions(effects), buttons, mods) : Qt::IgnoreAction;
    });
    DWORD r = DoDragDrop(&target, d, effects);
    // The hook refers to local variables of this call, so it must not outlive it.
    SetDragHook(nullptr);
    return r;
}

}  // namespace uitest

// fontconfig, D-Bus (xcb platform), the X extension records and the OpenGL driver keep
// allocations until the process ends: not leaks of ours
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its exact name, hence the C linkage and visibility.
    // Each entry suppresses leaks whose stack matches the given name.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libXext.so\nleak:libGLX_mesa.so\n"
           "leak:_dri.so\nleak:libLLVM\nleak:libglapi.so\nleak:libgallium\n";
}
