#pragma once
// Internals shared by the sources of libportui.
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <atomic>

#include "port/handle_table.h"
#include "port/ui/portui.h"

namespace portui {

struct WndSlot {
    std::atomic<CWnd*> wnd{nullptr};
};
port::HandleTable<WndSlot>& WindowTable();

// Turns the events of a window's widget into its messages. Handlers may destroy the
// window, or delete its object, while the filter is on the stack: after each message
// the filter finds the window again by its handle before going on.
class Bridge : public QObject {
public:
    Bridge(CWnd* wnd, HWND hwnd) : wnd_(wnd), hwnd_(hwnd) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool Alive() const { return hwnd_ && CWnd::FromHandle(hwnd_) == wnd_; }
    CWnd* wnd_;
    HWND hwnd_;
};

struct CWnd::Impl {
    CWnd* self = nullptr;
    std::shared_ptr<WndSlot> slot;
    std::unique_ptr<Bridge> bridge;
    QWidget* extraMouseSource = nullptr;  // viewport of scroll-area controls
    QObject* surfaceSource = nullptr;      // the native window's QWindow, when there is one
    QMetaObject::Connection widgetGone;
    bool ownsWidget = false;
    bool destroyed = false;
    bool ownerDraw = false;
    bool trackLeave = false;
    bool layered = false;
    COLORREF colorKey = 0;
    bool useColorKey = false;
    std::map<UINT, MessageHandler> messages;
    std::map<UINT, std::function<void()>> commands;
    struct Range {
        UINT first, last;
        std::function<void(UINT)> fn;
    };
    std::vector<Range> ranges;
    std::map<std::pair<UINT, UINT>, std::function<void()>> controls;
    std::map<std::pair<UINT, int>, std::function<LRESULT(NMHDR*)>> notifies;
    std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
    LRESULT dragHit = 0;
    QPoint dragStart;
    QRect dragGeom;
    QRegion region;
    CFont* font = nullptr;
};

// The window surface of plain windows and dialogs.
class WndWidget : public QWidget {
public:
    WndWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {}
    CWnd* owner_;

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

QWidget*& CursorTarget();
CWnd*& CaptureWnd();
void SetGuiThread(bool set);

// Whether the handler of one message asked for its default processing (Default(), a
// base handler). Made where a message is dispatched whose default this layer carries
// out (the event goes on to the widget and its parents, the usual painting, the menu
// request handed to the parent), around that one call of the window procedure. Only
// that message's handler counts: the messages it sends, and those handled in a nested
// loop it runs (a menu, a modal dialog), ask for their own defaults, never for this one.
class DefaultRequest {
public:
    DefaultRequest();
    ~DefaultRequest();
    DefaultRequest(const DefaultRequest&) = delete;
    DefaultRequest& operator=(const DefaultRequest&) = delete;
    bool Asked() const { return asked_; }
    // Called by CWnd::Default.
    static void Ask();

private:
    DefaultRequest* outer_;
    int depth_;  // window procedures running when it was made
    bool asked_ = false;
};
// Counts the window procedures running on this thread (CWnd::WindowProc holds one).
class ProcDepth {
public:
    ProcDepth();
    ~ProcDepth();
    ProcDepth(const ProcDepth&) = delete;
    ProcDepth& operator=(const ProcDepth&) = delete;
};
void Observe(HWND hwnd, UINT message, WPARAM w, LPARAM l);
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
void NotifyParent(CWnd* ctl, UINT code);  // WM_COMMAND (id, code) to the parent
LRESULT NotifyParentEx(CWnd* ctl, NMHDR* hdr);
QWidget* MakeControlWidget(CtlKind kind, DWORD style, QWidget* parent);
// Lets the widget itself lay out its insides for a size set while it is hidden (a
// combo box's edit, a list's viewport), without a WM_SIZE: the window layer sends
// that on its own when it drops Qt's resize that would come at the first show.
void SendQuietResize(QWidget* w, QSize old);
// A window just shown: the repaints Qt posted for each widget it showed are marked at
// once, so the window's first exposure draws them in its one picture instead of a
// second whole picture a turn later.
void FoldShowRepaints(QWidget* window);
std::unique_ptr<CWnd> MakeWrapper(CtlKind kind);
void InstallDelivery();
void UninstallDelivery();
std::function<void(CDialog&)>& ModalHook();
std::function<void(QMenu*)>& MenuShownHook();
std::function<Qt::DropAction(QDrag*)>& DragHook();
// Windows: all live ones (by widget), the top-level ones, tear-down of one window.
std::vector<CWnd*> AllWindows();
void ForgetHotKeysOf(HWND hwnd);
// Dialog registry (dialog.cpp).
void RegisterLiveDialog(CDialog* dlg, HWND owner);
void UnregisterLiveDialog(HWND dlg);
void EndModalForDestroyedWindow(CWnd* wnd);
// A send from a worker thread: handed to the GUI thread, waited for with a time-out.
LRESULT CrossThreadSend(HWND hwnd, UINT message, WPARAM w, LPARAM l);
// Checks after a top-level window went whether the last one is gone (CWinApp::Run).
void TopLevelWindowGone();
// Colours a control asks its parent for; false when the parent set none.
bool AskCtlColor(CWnd* ctl, UINT kind, CTLCOLOR* cc);
// Paint hooks of statics, combo boxes and sliders: owner-drawn faces and items,
// colours from the parent, custom draw of sliders. Returns the widget.
QWidget* InstallPaintHook(QWidget* w);
QWidget* MakeSpin(DWORD style, QWidget* parent);

}  // namespace portui
