#pragma once
// Test helpers for windows of libportui: deliver posted messages until idle, spy on the
// messages a window receives, fire timers, script modal dialogs and menus, click and
// type into controls by id, render windows, feed drops.
#include <QtGui/QImage>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "port/ui/portui.h"

namespace uitest {

using namespace portui;

// The application of a test program: one per process, made on first use.
CWinApp& App();

// Delivers posted messages and pending events until none is left (or `maxMs` passed).
// Inside a posted message's handler (or a modal opened from one) the message being
// handled does not count.
void RunPosted(int maxMs = 5000);
// Runs the event loop until `done` holds or `maxMs` passed; returns done().
bool RunUntil(const std::function<bool()>& done, int maxMs = 10000);

struct Message {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Records the messages the window procedure of one window (0: every window) receives.
class MessageSpy {
public:
    explicit MessageSpy(HWND only = 0, std::vector<UINT> messages = {});
    ~MessageSpy();
    const std::vector<Message>& messages() const { return got_; }
    std::vector<Message> Of(UINT message) const;
    void Clear() { got_.clear(); }
    void got_push(const Message& m);

private:
    HWND only_;
    std::vector<UINT> filter_;
    std::vector<Message> got_;
};

// Runs the window's WM_TIMER for `id` now; false when that timer is not set.
bool FireTimer(CWnd& wnd, UINT_PTR id);

// Modal dialogs: each DoModal (message boxes too) takes the next script in order. A
// modal dialog without a script fails the running test and ends with IDCANCEL; so does
// one still open `maxMs` after its script ran (the net outlives the dialog's window).
using ModalScript = std::function<void(CDialog&)>;
void ScriptNextModal(ModalScript script, int maxMs = 10000);
// Scripts that end the dialog with a code, or press a button by id.
ModalScript EndWith(int code);
ModalScript PressButton(UINT id);
int UnusedModalScripts();
void ClearModalScripts();

// Menus: the next menu shown (a real QMenu in its own loop) is answered with the
// keyboard: `command` is chosen (0, a disabled item or an unknown one: the menu is
// dismissed); records what it offered.
void ChooseNextMenu(UINT command);
std::vector<std::vector<UINT>> ShownMenus();  // the command ids of each menu shown

// Controls by id inside a window.
CWnd* Control(CWnd& parent, UINT id);
void Click(CWnd& parent, UINT id);                 // a real mouse click in the control's centre
void TypeText(CWnd& parent, UINT id, const QString& text);  // key presses, as the operator types
void PressKey(CWnd& target, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier);
void MouseDown(CWnd& wnd, QPoint client, Qt::MouseButton button = Qt::LeftButton);
void MouseMove(CWnd& wnd, QPoint client, Qt::MouseButtons buttons = Qt::LeftButton);
void MouseUp(CWnd& wnd, QPoint client, Qt::MouseButton button = Qt::LeftButton);
void RightClick(CWnd& wnd, QPoint client);
// Presses the left button at `from`, moves to `to` and releases there (points in the
// window's client coordinates at the start; the window may move meanwhile).
void Drag(CWnd& wnd, QPoint from, QPoint to);

// The window (with its children) as an image.
QImage Render(CWnd& wnd);

// A whole drag over a window and its drop, through the real event path (enter, move,
// drop events to the window's widget) with data under the given format names. From
// this process the drag is a real DoDragDrop whose events reach the target while it
// runs; from another process the events carry data without a source here.
enum class DropOrigin { ThisProcess, OtherProcess };
DWORD FeedDrop(CWnd& target, const std::vector<std::pair<QString, QByteArray>>& data, QPoint client,
               DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE, DWORD keyState = MK_LBUTTON,
               DropOrigin origin = DropOrigin::ThisProcess);

}  // namespace uitest
