#pragma once
// libportui: the window layer of the client and the configuration plug-ins, over Qt 6
// Widgets. It keeps the shapes the windows are written in: numbered messages with
// wParam and lParam posted to a window handle and delivered in order on the GUI thread,
// timers by id, dialogs from templates with control ids, the standard controls with
// their operations and notifications, menus kept as data, result codes of dialogs.
//
// Guide for writing windows on it
// -------------------------------
// A dialog from a template:
//     portui::RegisterDialogTemplate({IDD_LOGIN, 200, 120, "Login", portui::DS_POPUP_FRAMELESS, {
//         {1384, portui::CtlKind::Combo, "", 60, 10, 120, 80},
//         {1013, portui::CtlKind::Edit, "", 60, 30, 120, 12, portui::ES_PASSWORD},
//         {1,    portui::CtlKind::DefButton, "Login", 40, 90, 50, 14}}});
//   Sizes are dialog units (fixed base units 6 x 13 pixels per 4 x 8 units). Derive from
//   CDialog(IDD_LOGIN, parent); map messages in the constructor with lambdas:
//     MapCommand(1003, [this] { OnExit(); });              // button click or menu command
//     MapControl(1384, CBN_SELCHANGE, [this] { OnUserSelChange(); });
//     MapMessage(0x1400, [this](WPARAM w, LPARAM l) { return OnLoginMsg(w, l); });
//   override OnInitDialog, OnTimer, OnPaint(QPainter&), DoDataExchange and so on. A
//   member control (class CCxButton : public CButton) takes over the template's control
//   with DDX_Control or SubclassDlgItem(id, this). DoModal() returns IDOK, IDCANCEL or
//   what EndDialog gave; Esc and closing the window give IDCANCEL.
// Handlers call the base handler (or Default()) to get the default processing of the
// control (MFC rule): a key or mouse handler that does not call it swallows the input.
// Posting from any thread: port::PostMessage(hwnd, msg, w, l) from "port/winmsg.h";
//   a heap record: port::PostRecord(hwnd, msg, kind, std::make_unique<Rec>(...)), taken
//   in the handler with port::AdoptRecord<Rec>(lParam) (freed when nobody adopts it or
//   the post fails). Handles are 32-bit; a post to a destroyed window returns false.
// Testing a window without a display: link portui_testing ("port/ui/testing/
//   uitest.h"): uitest::App (one QApplication), RunPosted() (deliver until idle),
//   MessageSpy, FireTimer, ScriptNextModal / unscripted modals fail the test,
//   Click/TypeText by control id, Render (window to QImage), FeedDrop (the real drop
//   path, from this process or another), ChooseNextMenu (the real menu, by keyboard).
// Lifetimes: a handler may destroy its window or delete its object, also inside a
// nested loop (menu, drag, modal dialog); the layer finds windows again by handle after
// every message. A modal loop ends (-1) when its window or its owner goes, and on Quit.
// Window operations belong to the GUI thread (checked on every use of a window's
// widget); from workers: port::PostMessage, PostCoalesced, or a send that waits.
#include <QtCore/QDateTime>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <atomic>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port/ui/portui_export.h"
#include "port/winmsg.h"

class QWidget;
class QPainter;
class QCursor;
class QMenu;
class QDrag;
class QTimer;
class QObject;
class QApplication;

namespace portui {

using port::HWND;
using port::LPARAM;
using port::LRESULT;
using port::UINT;
using port::WPARAM;
using BOOL = int;
using DWORD = uint32_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using COLORREF = uint32_t;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// ---- message numbers and codes ------------------------------------------------------
inline constexpr UINT WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                      WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
                      WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
                      WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020, WM_NOTIFY = 0x004E,
                      WM_CONTEXTMENU = 0x007B, WM_NCHITTEST = 0x0084, WM_KEYDOWN = 0x0100,
                      WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
                      WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_TIMER = 0x0113,
                      WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200,
                      WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                      WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                      WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A,
                      WM_HOTKEY = 0x0312, WM_USER = port::WM_USER, WM_NCDESTROY = 0x0082,
                      WM_ENABLE = 0x000A, WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F,
                      WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_MOUSELEAVE = 0x02A3,
                      WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134, WM_CTLCOLORBTN = 0x0135,
                      WM_CTLCOLORSTATIC = 0x0138, WM_MBUTTONDBLCLK = 0x0209;

inline constexpr LRESULT HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2,
                         HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14,
                         HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17;
inline constexpr UINT MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
inline constexpr UINT MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4;
inline constexpr UINT SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5, SW_MINIMIZE = 6,
                     SW_SHOWNA = 8, SW_RESTORE = 9;
// control notifications (high word of wParam of WM_COMMAND; code of WM_NOTIFY)
inline constexpr UINT BN_CLICKED = 0, EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300,
                      CBN_SELCHANGE = 1, CBN_EDITCHANGE = 5, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8;
inline constexpr int NM_CLICK = -2, NM_DBLCLK = -3, NM_RCLICK = -5, NM_CUSTOMDRAW = -12, LVN_ITEMCHANGED = -101,
                     LVN_COLUMNCLICK = -108, TVN_SELCHANGED = -451, TCN_SELCHANGE = -551,
                     DTN_DATETIMECHANGE = -759;
inline constexpr UINT SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_ENDSCROLL = 8;
// window and control styles the templates use
inline constexpr DWORD WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
                       WS_DISABLED = 0x08000000, WS_CLIPCHILDREN = 0x02000000, WS_CAPTION = 0x00C00000,
                       WS_BORDER = 0x00800000, WS_TABSTOP = 0x00010000, WS_GROUP = 0x00020000, DS_MODALFRAME = 0x80,
                       ES_MULTILINE = 0x4, ES_PASSWORD = 0x20, ES_READONLY = 0x800, ES_NUMBER = 0x2000,
                       BS_OWNERDRAW = 0xB, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3,
                       LVS_SHOWSELALWAYS = 0x8, LVS_OWNERDATA = 0x1000, TBS_VERT = 0x2,
                       SS_OWNERDRAW = 0xD, CBS_OWNERDRAWFIXED = 0x10, CBS_HASSTRINGS = 0x200;
// extended window styles of popups
inline constexpr DWORD WS_EX_TOPMOST = 0x8, WS_EX_TRANSPARENT = 0x20, WS_EX_TOOLWINDOW = 0x80,
                       WS_EX_LAYERED = 0x80000, WS_EX_NOACTIVATE = 0x08000000;
inline constexpr DWORD LWA_COLORKEY = 0x1, LWA_ALPHA = 0x2;
// a frameless popup dialog (no system caption, no border)
inline constexpr DWORD DS_POPUP_FRAMELESS = WS_POPUP;
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x4, LVS_EX_FULLROWSELECT = 0x20;
inline constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
// owner-draw states
inline constexpr UINT ODS_SELECTED = 0x1, ODS_DISABLED = 0x4, ODS_FOCUS = 0x10, ODS_COMBOBOXEDIT = 0x1000;
inline constexpr UINT ODT_BUTTON = 4, ODT_COMBOBOX = 3, ODT_STATIC = 5;
// WM_CTLCOLOR kinds
inline constexpr UINT CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3, CTLCOLOR_STATIC = 6;
// custom draw stages, parts of sliders and answers
inline constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_ITEM = 0x10000,
                       CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT, CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
inline constexpr LRESULT CDRF_DODEFAULT = 0, CDRF_SKIPDEFAULT = 0x4, CDRF_NOTIFYPOSTPAINT = 0x10,
                         CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr UINT_PTR TBCD_TICS = 1, TBCD_THUMB = 2, TBCD_CHANNEL = 3;
inline constexpr UINT CDIS_SELECTED = 0x1, CDIS_DISABLED = 0x4, CDIS_FOCUS = 0x10, CDIS_HOT = 0x40;
// TrackMouseEvent
inline constexpr DWORD TME_LEAVE = 0x2, TME_CANCEL = 0x80000000;
// virtual keys
inline constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                      VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
                      VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                      VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70;
inline constexpr UINT HOTKEYF_SHIFT = 0x1, HOTKEYF_CONTROL = 0x2, HOTKEYF_ALT = 0x4, HOTKEYF_EXT = 0x8;
// modifiers of global hot keys
inline constexpr UINT MOD_ALT = 0x1, MOD_CONTROL = 0x2, MOD_SHIFT = 0x4, MOD_WIN = 0x8;

constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) { return (WPARAM)(((hi & 0xFFFFu) << 16) | (lo & 0xFFFFu)); }
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return (LPARAM)(int32_t)(((uint32_t)(hi & 0xFFFF) << 16) | (uint32_t)(lo & 0xFFFF));
}
constexpr unsigned LOWORD(uintptr_t v) { return v & 0xFFFFu; }
constexpr unsigned HIWORD(uintptr_t v) { return (v >> 16) & 0xFFFFu; }
constexpr int GET_X_LPARAM(LPARAM l) { return (int16_t)(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return (int16_t)((l >> 16) & 0xFFFF); }

// colours as 0x00BBGGRR
constexpr COLORREF RGB(int r, int g, int b) {
    return (COLORREF)((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// The header every WM_NOTIFY record starts with.
struct NMHDR {
    HWND hwndFrom = 0;
    UINT_PTR idFrom = 0;
    int code = 0;
};
// WM_NOTIFY record of list notifications (click, double click, column click, item change).
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0, uOldState = 0, uChanged = 0;
    QPoint ptAction;
    LPARAM lParam = 0;
};
// A message as pre-translation sees it.
struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    QPoint pt;  // cursor, screen coordinates
};

// Owner-drawn controls: what to draw and where.
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = static_cast<UINT>(-1);  // the item of a combo box; -1 for the face without selection
    UINT itemState = 0;                    // ODS_ flags
    HWND hwndItem = 0;
    QPainter* dc = nullptr;
    QRect rcItem;
    UINT_PTR itemData = 0;
};
struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    UINT_PTR itemData = 0;
};
// NM_CUSTOMDRAW record: the stage, the painter and the part being drawn.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    QPainter* dc = nullptr;
    QRect rc;
    UINT_PTR dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};
// WM_CTLCOLOR*: the parent sets the colours a control paints with (wParam points here,
// lParam is the control's handle); a nonzero answer means "use them".
struct CTLCOLOR {
    QColor textColor;
    QColor bkColor;        // invalid: keep the control's own background
    bool transparent = false;  // the text is drawn on the parent's background
};
struct TRACKMOUSEEVENT {
    DWORD dwFlags = TME_LEAVE;
    HWND hwndTrack = 0;
};
// One screen: its whole rectangle and its work area (without panels), in the
// logical coordinates the windows use.
struct MONITORINFO {
    QRect rcMonitor;
    QRect rcWork;
    bool primary = false;
    qreal devicePixelRatio = 1.0;
};

class CWnd;
class CDialog;
class CFont;

// A window handle read from any thread (workers post to windows by handle).
class HandleField {
public:
    HandleField() = default;
    HandleField(const HandleField&) = delete;
    HandleField& operator=(const HandleField&) = delete;
    HandleField& operator=(HWND h) {
        v_.store(h, std::memory_order_release);
        return *this;
    }
    operator HWND() const { return v_.load(std::memory_order_acquire); }

private:
    std::atomic<HWND> v_{0};
};

// The widget of a window: every use of it checks that it happens on the GUI thread
// (windows live there only); a use from another thread reports where and aborts.
PORTUI_EXPORT void CheckGuiThread();
// The window's own state, checked the same way.
template <typename T>
class GuiOwned {
public:
    explicit GuiOwned(std::unique_ptr<T> p) : p_(std::move(p)) {}
    T* get() const {
        CheckGuiThread();
        return p_.get();
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

private:
    std::unique_ptr<T> p_;
};
class GuiWidgetPtr {
public:
    GuiWidgetPtr& operator=(QWidget* w) {
        p_ = w;
        return *this;
    }
    QWidget* get() const {
        CheckGuiThread();
        return p_;
    }
    operator QWidget*() const { return get(); }
    QWidget* operator->() const { return get(); }

private:
    QWidget* p_ = nullptr;
};

// ---- application -------------------------------------------------------------------
// The one QApplication of the process, made on the main thread. The xcb platform is
// chosen unless QT_QPA_PLATFORM says otherwise. Installs the message delivery, the key
// pre-translation and the font substitutions.
class PORTUI_EXPORT CWinApp {
public:
    CWinApp(int& argc, char** argv);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    static CWinApp* Get();
    QApplication* qapp() const { return app_.get(); }
    // First look at every key message, before the windows from the target up to its
    // top-level window; TRUE swallows the message.
    // Mouse messages (button, move, wheel) are offered the same way, with the point in
    // the target window's client coordinates.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Runs the event loop until the last top-level window is destroyed or Quit; returns
    // the Quit code (0 when the last window went).
    int Run();
    // Ends every event loop, modal ones too (their DoModal returns -1); DoModal after
    // a quit returns -1 at once.
    void Quit(int code = 0);
    static bool IsQuitting();
    // Forgets a Quit so that event loops run again (a new session in the same process).
    static void ResetQuit();

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QObject> keyFilter_;
};
PORTUI_EXPORT bool IsGuiThread();
// Aborts with a message when called off the GUI thread: windows live there only.
PORTUI_EXPORT void AssertGuiThread(const char* where);

// Registered window messages and drag formats: the same name (letter case ignored)
// gives the same number, 0xC000 to 0xFFFF, once per process; 0 for an empty name.
PORTUI_EXPORT UINT RegisterWindowMessage(const QString& name);
PORTUI_EXPORT UINT RegisterClipboardFormat(const QString& name);
PORTUI_EXPORT QString GetClipboardFormatName(UINT format);

// ---- windows -----------------------------------------------------------------------
class PORTUI_EXPORT CWnd {
public:
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;

    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HandleField m_hWnd;
    HWND GetSafeHwnd() const { return m_hWnd; }
    QWidget* widget() const { return widget_; }
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromWidget(const QWidget* w);  // the window of exactly this widget
    static CWnd* FromChildWidget(const QWidget* w);  // of this widget or its nearest ancestor

    // A plain window: a child of `parent` with WS_CHILD, else a top-level window
    // (frameless unless WS_CAPTION). Sends WM_CREATE, then WM_SIZE.
    BOOL Create(CWnd* parent, const QRect& rect, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);
    // The same with extended styles (WS_EX_) for popups.
    BOOL CreateEx(DWORD exStyle, CWnd* parent, const QRect& rect, UINT id, DWORD style);
    // Destroys the window (WM_DESTROY to it and its children, handles released, then
    // PostNcDestroy of each, children first); the C++ object stays and can be created
    // again. A handler may delete other windows of the tree meanwhile: each window is
    // found again by its handle at every step. Deleting `this` belongs in PostNcDestroy.
    BOOL DestroyWindow();
    // The last call a window gets, after its handle is released; the object may delete
    // itself here and must not touch the window afterwards.
    virtual void PostNcDestroy() {}
    // Moves the window under another parent (a child pane becomes a top-level window
    // with null and goes back with its old parent); keeps handle, children and native
    // windows. Returns the old parent.
    CWnd* SetParent(CWnd* newParent);
    // This object takes over the control `id` of `parent` with the same handle.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Takes over a widget made elsewhere (hosting); the widget stays owned by Qt's parent.
    BOOL Attach(QWidget* widget, UINT id = 0);
    virtual void PreSubclassWindow() {}

    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(UINT id) const;
    UINT GetDlgCtrlID() const { return id_; }
    void SetDlgCtrlID(UINT id) { id_ = id; }
    DWORD GetStyle() const { return style_; }
    void ModifyStyle(DWORD remove, DWORD add);
    DWORD GetExStyle() const { return wndExStyle_; }
    // Topmost, tool window, no-activate, layered and click-through (WS_EX_) for popups.
    void ModifyStyleEx(DWORD remove, DWORD add);
    // Layered windows: the whole window's alpha (LWA_ALPHA) and/or a colour painted
    // fully transparent (LWA_COLORKEY).
    BOOL SetLayeredWindowAttributes(COLORREF key, int alpha, DWORD flags);
    CWnd* ChildWindowFromPoint(QPoint client) const;

    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    void MoveWindow(const QRect& r, BOOL repaint = TRUE) { MoveWindow(r.x(), r.y(), r.width(), r.height(), repaint); }
    QRect GetClientRect() const;
    QRect GetWindowRect() const;  // screen coordinates
    QPoint ClientToScreen(QPoint p) const;
    QPoint ScreenToClient(QPoint p) const;
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(const QString& text);
    QString GetWindowText() const;
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    void SetFocus();
    static CWnd* GetFocus();
    void SetFont(CFont* font, BOOL redraw = TRUE);
    // Clips the window to a region in its own coordinates; an empty region removes it.
    void SetWindowRgn(const QRegion& region, BOOL redraw = TRUE);
    QRegion GetWindowRgn() const;
    void SetCapture();
    static void ReleaseCapture();
    static CWnd* GetCapture();
    void BringWindowToTop();
    void CenterWindow();

    // Timers: the same id restarts the timer; period 0 fires as soon as the event loop
    // runs and then every 10 ms until killed. WM_TIMER carries the id in wParam.
    UINT_PTR SetTimer(UINT_PTR id, UINT periodMs);
    BOOL KillTimer(UINT_PTR id);
    bool HasTimer(UINT_PTR id) const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessageToParent(UINT message, WPARAM wParam, LPARAM lParam);

    // Message map: a handler per message number, command id or control notification.
    void MapMessage(UINT message, MessageHandler handler);
    void MapCommand(UINT id, std::function<void()> handler);
    void MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void MapControl(UINT id, UINT notifyCode, std::function<void()> handler);
    void MapNotify(UINT id, int code, std::function<LRESULT(NMHDR*)> handler);

    // The window procedure: the message map, then the handlers below, then
    // DefWindowProc. Unhandled menu commands (WM_COMMAND with lParam 0) go on to the
    // parent window.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Asks for the default processing of the message being handled (input reaches the
    // control); every base handler below does it.
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification from this control (WM_NOTIFY, or WM_COMMAND with the control's
    // handle in lParam), offered to it before the parent's own handlers (reflection);
    // TRUE keeps it from the parent.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    virtual int OnCreate();
    virtual void OnDestroy();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnPaint(QPainter& dc);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();
    virtual LRESULT OnNcHitTest(QPoint screen);
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void OnMouseMove(UINT flags, QPoint p);
    virtual void OnLButtonDown(UINT flags, QPoint p);
    virtual void OnLButtonUp(UINT flags, QPoint p);
    virtual void OnLButtonDblClk(UINT flags, QPoint p);
    virtual void OnRButtonDown(UINT flags, QPoint p);
    virtual void OnRButtonUp(UINT flags, QPoint p);
    virtual void OnMButtonDown(UINT flags, QPoint p);
    virtual void OnMButtonUp(UINT flags, QPoint p);
    virtual BOOL OnMouseWheel(UINT flags, short delta, QPoint screen);
    virtual void OnContextMenu(CWnd* wnd, QPoint screen);
    virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnSetFocus(CWnd* old);
    virtual void OnKillFocus(CWnd* next);
    virtual void OnHScroll(UINT code, UINT pos, CWnd* bar);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* bar);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnMouseLeave();
    virtual void OnActivateApp(BOOL active, DWORD threadId);
    virtual void OnCancelMode();
    virtual void OnEnable(BOOL enable);
    // A control asks its parent for colours (WM_CTLCOLOR*): TRUE uses `cc`.
    virtual BOOL OnCtlColor(CTLCOLOR* cc, CWnd* control, UINT kind);
    // Owner-drawn controls (BS_OWNERDRAW, SS_OWNERDRAW, CBS_OWNERDRAWFIXED): the control
    // draws itself here. The plain form is called by the record form's default.
    virtual void DrawItem(QPainter& dc, UINT itemState);
    virtual void DrawItem(DRAWITEMSTRUCT* dis);
    virtual void MeasureItem(MEASUREITEMSTRUCT* mis);

    // Drag and drop (the window accepts drops while a target is registered).
    class DropTarget;
    void RegisterDropTarget(DropTarget* target);
    DropTarget* dropTarget() const { return dropTarget_; }

    // internals used by the library
    struct Impl;
    Impl* impl() const { return impl_.get(); }

protected:
    // Makes the widget for Create; plain windows get a painting surface.
    virtual QWidget* CreateWidget(QWidget* parent);
    void AttachWidget(QWidget* w, UINT id, DWORD style, bool takeOwnership);
    GuiWidgetPtr widget_;
    UINT id_ = 0;
    DWORD style_ = 0;
    DWORD wndExStyle_ = 0;

private:
    friend struct Impl;
    friend class CDialog;
    GuiOwned<Impl> impl_;
    DropTarget* dropTarget_ = nullptr;
};

// Data of a drag: bytes by format number (registered formats). While a drag passes
// over a window only the formats are known (`offered`); the bytes come with the drop.
class PORTUI_EXPORT DataObject {
public:
    std::map<UINT, QByteArray> data;
    std::vector<UINT> offered;
    bool IsDataAvailable(UINT format) const {
        return data.count(format) != 0 || std::find(offered.begin(), offered.end(), format) != offered.end();
    }
    QByteArray GetData(UINT format) const {
        auto it = data.find(format);
        return it == data.end() ? QByteArray() : it->second;
    }
};
inline constexpr DWORD DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4;
// The platform's drop notifications for one window. A drop calls OnDropEx first and,
// only when it answers (DWORD)-1, OnDrop.
class PORTUI_EXPORT CWnd::DropTarget {
public:
    virtual ~DropTarget() = default;
    virtual DWORD OnDragEnter(CWnd* wnd, const DataObject* data, DWORD keyState, QPoint p) = 0;
    virtual DWORD OnDragOver(CWnd* wnd, const DataObject* data, DWORD keyState, QPoint p) = 0;
    virtual BOOL OnDrop(CWnd* wnd, const DataObject* data, DWORD effect, QPoint p) = 0;
    virtual DWORD OnDropEx(CWnd* wnd, const DataObject* data, DWORD defaultEffect, DWORD effects, QPoint p) = 0;
    virtual void OnDragLeave(CWnd* wnd) = 0;
};
// Runs a drag from `source` with the data; returns the effect performed. The source
// may be destroyed while the drag runs.
PORTUI_EXPORT DWORD DoDragDrop(CWnd* source, const DataObject& data, DWORD allowedEffects);
// Drops in the program's formats (registered names) are taken only from drags that
// started in this process; a format's bytes beyond its limit (default 4 MiB) are
// refused before a drop target sees them.
PORTUI_EXPORT void SetDragFormatLimit(UINT format, int maxBytes);

// The window being told WM_SETCURSOR takes this cursor.
PORTUI_EXPORT void SetCursor(Qt::CursorShape shape);
PORTUI_EXPORT void SetCursor(const QCursor& cursor);
// A cursor from a picture (its hot spot in picture pixels); a null cursor for a null
// picture. LoadCursorFromFile reads any picture format Qt reads.
PORTUI_EXPORT QCursor CreateCursorFromImage(const QImage& image, QPoint hotSpot);
PORTUI_EXPORT QCursor LoadCursorFromFile(const QString& path, QPoint hotSpot);
// Asks for one WM_MOUSELEAVE when the mouse leaves the window (TME_CANCEL stops it).
PORTUI_EXPORT BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
// The cursor in screen coordinates, the window under a screen point (the innermost).
PORTUI_EXPORT QPoint GetCursorPos();
PORTUI_EXPORT CWnd* WindowFromPoint(QPoint screen);
// Screens: each screen, the one holding a point or most of a window, the primary
// screen's work area, and the sizes the windows ask for.
PORTUI_EXPORT std::vector<MONITORINFO> EnumMonitors();
PORTUI_EXPORT MONITORINFO MonitorFromPoint(QPoint screen);
PORTUI_EXPORT MONITORINFO MonitorFromWindow(const CWnd* wnd);
PORTUI_EXPORT QRect GetWorkArea();
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17,
                     SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78,
                     SM_CYVIRTUALSCREEN = 79, SM_CMONITORS = 80;
PORTUI_EXPORT int GetSystemMetrics(int index);

// Global hot keys: a key grab on the X server delivered as WM_HOTKEY (wParam the id,
// lParam MAKELPARAM(MOD_ flags, virtual key)) posted to the window. FALSE when the grab
// is refused (another program holds the key) or no X server is there: the key is then
// not registered and stays an in-program shortcut. The same id again replaces the key.
PORTUI_EXPORT BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk);
PORTUI_EXPORT BOOL UnregisterHotKey(HWND hwnd, int id);
class PORTUI_EXPORT CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// A rounded-rectangle region from (l, t) to (r, b) exclusive, corners ellipses w x h.
PORTUI_EXPORT QRegion CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
// Clips the window to its client rectangle with rounded corners.
PORTUI_EXPORT void SetWindowRoundRgn(CWnd* wnd, int ellipseW = 6, int ellipseH = 6);

// ---- fonts -------------------------------------------------------------------------
// A font as the windows describe it: a height in pixels (negative: character height,
// positive: cell height), a weight (400 normal, 700 bold), italic, underline, face.
struct LOGFONT {
    int lfHeight = -12;
    int lfWidth = 0;
    int lfWeight = 400;
    bool lfItalic = false;
    bool lfUnderline = false;
    int lfCharSet = 1;
    QString lfFaceName = QStringLiteral("Tahoma");
};
class PORTUI_EXPORT CFont {
public:
    BOOL CreateFontIndirect(const LOGFONT& lf);
    // Height in tenths of a point, as the point-font creation takes it.
    BOOL CreatePointFont(int tenthsOfPoint, const QString& face);
    BOOL GetLogFont(LOGFONT* lf) const;
    const QFont& qfont() const { return font_; }
    bool IsValid() const { return valid_; }

private:
    QFont font_;
    LOGFONT lf_;
    bool valid_ = false;
};
// The system's icon-title font description (the base the Parts modify).
PORTUI_EXPORT LOGFONT GetIconTitleLogFont();
// The family that stands for a face name of the windows ("Tahoma", "宋体", ...).
PORTUI_EXPORT QString SubstituteFace(const QString& face);

// ---- images ------------------------------------------------------------------------
class PORTUI_EXPORT CImageList {
public:
    BOOL Create(int cx, int cy);
    // Adds an image (a strip of cx-wide images is split); pixels of the mask colour
    // become transparent. Returns the index of the first image added, -1 on failure.
    int Add(const QImage& image, COLORREF mask);
    int Add(const QImage& image);
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    QImage GetImage(int index) const;
    QSize GetImageSize() const { return size_; }
    void Draw(QPainter& dc, int index, QPoint p) const;
    void DeleteImageList() { images_.clear(); }

private:
    QSize size_;
    std::vector<QImage> images_;
};

// ---- menus -------------------------------------------------------------------------
inline constexpr UINT MF_STRING = 0, MF_ENABLED = 0, MF_UNCHECKED = 0, MF_BYCOMMAND = 0, MF_GRAYED = 0x1,
                      MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_BYPOSITION = 0x400,
                      MF_SEPARATOR = 0x800;
inline constexpr UINT TPM_LEFTALIGN = 0, TPM_RIGHTBUTTON = 0x2, TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100;
class PORTUI_EXPORT CMenu {
public:
    struct Item {
        UINT flags = 0;
        UINT id = 0;
        QString text;
        std::shared_ptr<CMenu> popup;
        QString tip;  // shown when the pointer rests on the item (e.g. why it is greyed)
    };
    BOOL CreatePopupMenu();
    BOOL AppendMenu(UINT flags, UINT_PTR idOrZero = 0, const QString& text = {});
    // Appends a submenu (kept by this menu).
    BOOL AppendPopup(UINT flags, std::shared_ptr<CMenu> sub, const QString& text);
    // Inserts before the item at `position` (at the end past the last item).
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrZero = 0, const QString& text = {});
    BOOL InsertPopup(UINT position, UINT flags, std::shared_ptr<CMenu> sub, const QString& text);
    UINT CheckMenuItem(UINT idOrPos, UINT flags);
    UINT EnableMenuItem(UINT idOrPos, UINT flags);
    // The item's tip (empty: none); FALSE when there is no such item.
    BOOL SetMenuItemTip(UINT idOrPos, UINT flags, const QString& tip);
    BOOL RemoveMenu(UINT idOrPos, UINT flags);
    int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
    UINT GetMenuItemID(int pos) const;
    const std::vector<Item>& items() const { return items_; }
    void DestroyMenu() { items_.clear(); }
    // Shows the menu at (x, y) in screen coordinates. The chosen command is sent as
    // WM_COMMAND to `owner`, or returned with TPM_RETURNCMD (0 when none).
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);

private:
    Item* Find(UINT idOrPos, UINT flags);
    std::vector<Item> items_;
};

// ---- posted messages ------------------------------------------------------------------
// Posts are delivered in order, in slices that let timers, input and painting run in
// between. Each window has a bound on its queued messages: a post beyond it fails (its
// record is freed) and the log says so once per overflow.
PORTUI_EXPORT void SetPostedQueueBound(int perWindow);
PORTUI_EXPORT int PostedQueueBound();
// A "changed" post: when a message of this number is already waiting for this window,
// nothing more is queued (the pending one stands for both) and TRUE is returned.
// Any thread.
PORTUI_EXPORT BOOL PostCoalesced(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
struct PostedQueueStats {
    uint64_t delivered = 0;
    uint64_t dropped = 0;    // refused at the bound
    uint64_t coalesced = 0;  // folded into a pending message
};
PORTUI_EXPORT PostedQueueStats GetPostedQueueStats();
// A send from another thread waits for the GUI thread this long at most (then logs and
// returns 0).
PORTUI_EXPORT void SetCrossThreadSendTimeout(int ms);

// ---- dialogs alive ----------------------------------------------------------------
// Every dialog window that exists (not child dialogs embedded in panes), with the
// window that owns it (0: none).
struct DialogEntry {
    HWND dialog = 0;
    HWND owner = 0;
};
PORTUI_EXPORT std::vector<DialogEntry> LiveDialogs();
// Closes the dialogs owned by `owner`, directly or through other dialogs, innermost
// first (modal ones end with IDCANCEL, modeless ones are destroyed); returns how many.
PORTUI_EXPORT int CloseOwnedDialogs(CWnd* owner);
PORTUI_EXPORT int CloseAllDialogs();

// ---- test and tool hooks -----------------------------------------------------------
// Called inside every modal run (DoModal, message boxes) once the dialog shows.
PORTUI_EXPORT void SetModalHook(std::function<void(CDialog&)> hook);
// Called inside every popup menu's own loop once the real menu shows (tests choose an
// item with keys there).
PORTUI_EXPORT void SetMenuShownHook(std::function<void(QMenu*)> hook);
// Runs drags instead of the platform (tests deliver the drag events to a window while
// the drag is in progress); returns the action performed.
PORTUI_EXPORT void SetDragHook(std::function<Qt::DropAction(QDrag*)> hook);
// Spies on every message delivered through WindowProc (hwnd, message, wParam, lParam).
PORTUI_EXPORT void SetMessageObserver(std::function<void(HWND, UINT, WPARAM, LPARAM)> observer);
// Posted messages not yet delivered (a message being handled does not count).
PORTUI_EXPORT int PendingPostedMessages();
// Global hot keys go through this grabber (tests put a simulated one in place).
class HotKeyGrabber {
public:
    virtual ~HotKeyGrabber() = default;
    // Grabs the key; false when refused.
    virtual bool Grab(UINT modifiers, UINT vk) = 0;
    virtual void Ungrab(UINT modifiers, UINT vk) = 0;
};
// null restores the X server's grabber. A grabber reports a press with HotKeyPressed.
PORTUI_EXPORT void SetHotKeyGrabber(HotKeyGrabber* grabber);
PORTUI_EXPORT void HotKeyPressed(UINT modifiers, UINT vk);

}  // namespace portui

#include "port/ui/dialog.h"
#include "port/ui/controls.h"
#include "port/ui/video.h"
