/*
 * Builds dialog windows from templates, runs them modally or modelessly, and moves values between
 * controls and variables. A dialog holds its own copy of a template; CreateFromTemplate turns it
 * into a window, then into child widgets with wrappers, and sends WM_INITDIALOG last, when the
 * controls exist. DoModal puts an event loop around that and keeps the loop's state on its stack,
 * because handlers may end, destroy or even delete the dialog while it runs. A registry of live
 * dialogs and their owner windows lets an owner's dialogs, or all of them, be closed together.
 * UpdateData drives the DDX and DDV functions, which do nothing more once one has failed.
 */
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "port/ui/wnd_internal.h"
#include "port/ui/wrap_text.h"

namespace portui {
namespace {

std::mutex g_tplMu;
// Built on first use, so a registration made during static initialisation finds the map ready.
std::map<UINT, DlgTemplate>& Templates() {
    static std::map<UINT, DlgTemplate> t;
    return t;
}

constexpr int kBaseX = 6;   // pixels per 4 horizontal dialog units
constexpr int kBaseY = 13;  // pixels per 8 vertical dialog units

}  // namespace

// A second registration under the same id replaces the first; dialogs already constructed from it
// keep their copy.
void RegisterDialogTemplate(DlgTemplate tpl) {
    std::lock_guard lock(g_tplMu);
    UINT id = tpl.id;
    Templates()[id] = std::move(tpl);
}
// nullptr for an unknown id. Map nodes stay in place when others are added, so the pointer
// outlives the lock, but registering the id again assigns into the same object; the dialogs here
// copy what they find.
const DlgTemplate* FindDialogTemplate(UINT id) {
    std::lock_guard lock(g_tplMu);
    auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}
// Multiplies before dividing and drops the fraction: 50 units give 300 / 4 = 75 pixels, 5 units
// give 30 / 4 = 7.
int DluToPixelX(int x) { return (x * kBaseX) / 4; }
int DluToPixelY(int y) { return (y * kBaseY) / 8; }
// Width and height are scaled by themselves, not taken from the scaled edges, so rounding can add
// up: x 5 with width 5 gives 7 + 7 = 14, while 10 units alone give 15.
QRect MapDialogRect(const QRect& dlu) {
    return QRect(DluToPixelX(dlu.x()), DluToPixelY(dlu.y()), DluToPixelX(dlu.width()), DluToPixelY(dlu.height()));
}

// Lives on DoModal's stack with modal_ pointing to it, so it outlasts a dialog object deleted
// inside the loop. Once objectGone is set, DoModal may read this state but no member of the
// dialog.
struct CDialog::ModalState {
    QEventLoop loop;
    bool ended = false;
    bool objectGone = false;  // the dialog object was deleted inside the loop
};

namespace {
// Has no lock: it belongs to the GUI thread. Entries are appended as dialogs are created, so the
// order is oldest to newest, and they hold handles, which are looked up again before use.
std::vector<DialogEntry>& Registry() {
    static std::vector<DialogEntry> r;
    return r;
}
// The same value DoModal returns when the dialog could not be run, so a caller cannot tell the two
// apart.
constexpr int kDestroyedResult = -1;
}  // namespace

void RegisterLiveDialog(CDialog* dlg, HWND owner) { Registry().push_back({dlg->m_hWnd, owner}); }
void UnregisterLiveDialog(HWND dlg) {
    if (!dlg) return;
    std::erase_if(Registry(), [dlg](const DialogEntry& e) { return e.dialog == dlg; });
}
std::vector<DialogEntry> LiveDialogs() {
    AssertGuiThread("LiveDialogs");
    return Registry();
}

namespace {
// True when `owner` owns the dialog entry: its owner window is `owner` or lies inside
// it, or it is owned by a dialog that `owner` owns.
bool OwnedBy(const DialogEntry& e, CWnd* owner) {
    // Climbs from the owner window to its top-level window and, if `owner` was not met, goes on
    // from the owner of the dialog registered for that window. For dialog B opened from dialog A,
    // itself opened from a frame, the first round checks A and the second finds the frame.
    HWND o = e.owner;
    // The bound ends the walk should owners form a ring; a dialog that leads straight back to
    // itself is caught below.
    for (int depth = 0; o && depth < 64; ++depth) {
        CWnd* w = CWnd::FromHandle(o);
        if (!w) return false;
        for (CWnd* p = w; p; p = p->GetParent()) {
            if (p == owner) return true;
            if (p->widget() && p->widget()->isWindow()) break;
        }
        CWnd* top = w->GetTopLevelParent();
        auto it = std::find_if(Registry().begin(), Registry().end(),
                               [top](const DialogEntry& d) { return top && d.dialog == top->m_hWnd; });
        // A top-level window that is not a registered dialog ends the chain.
        if (it == Registry().end() || it->dialog == e.dialog) return false;
        o = it->owner;
    }
    return false;
}
// Takes the list by value, because closing a dialog can change the registry during the loop.
int CloseEntries(std::vector<DialogEntry> doomed) {
    int closed = 0;
    // innermost (newest) first
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        // Looked up anew for each entry: closing a newer dialog may already have destroyed this
        // one, which is then not counted.
        auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandle(it->dialog));
        if (!dlg) continue;
        // A modal dialog is only told to end; its window is destroyed by its own DoModal once the
        // loop returns there. The count can therefore include dialogs whose windows still exist
        // when this function returns.
        if (dlg->IsRunningModal()) dlg->EndDialog(IDCANCEL);
        else dlg->DestroyWindow();
        ++closed;
    }
    return closed;
}
}  // namespace

int CloseOwnedDialogs(CWnd* owner) {
    AssertGuiThread("CloseOwnedDialogs");
    if (!owner) return 0;
    // The whole list is gathered before anything closes, since OwnedBy needs the windows and
    // entries in between to find its way up to the owner.
    std::vector<DialogEntry> doomed;
    for (const DialogEntry& e : Registry())
        if (e.dialog != owner->m_hWnd && OwnedBy(e, owner)) doomed.push_back(e);
    return CloseEntries(doomed);
}

int CloseAllDialogs() {
    AssertGuiThread("CloseAllDialogs");
    return CloseEntries(Registry());
}

// Ends the modal loop of a dialog whose window goes away without EndDialog. Other windows and
// modeless dialogs are ignored, and a dialog that has already ended keeps its result. The cast
// also works when called from ~CDialog, where the object's dynamic type is still CDialog.
void EndModalForDestroyedWindow(CWnd* wnd) {
    auto* dlg = dynamic_cast<CDialog*>(wnd);
    if (!dlg || !dlg->modal_ || dlg->modal_->ended) return;
    dlg->modal_->ended = true;
    dlg->result_ = kDestroyedResult;
    dlg->modal_->loop.exit(kDestroyedResult);
}

// An unknown id is kept in the otherwise empty template, so CreateFromTemplate can look it up
// again.
CDialog::CDialog(UINT templateId, CWnd* parent) : parent_(parent) {
    if (const DlgTemplate* t = FindDialogTemplate(templateId)) tpl_ = *t;
    else tpl_.id = templateId;
}
CDialog::CDialog(DlgTemplate tpl, CWnd* parent) : tpl_(std::move(tpl)), parent_(parent) {}
CDialog::~CDialog() {
    if (modal_) {
        // deleted inside its own modal loop: DoModal returns without touching it
        modal_->objectGone = true;
        EndModalForDestroyedWindow(this);
    }
    // By now the derived part of the object is gone, so virtual calls made during the destruction
    // reach CDialog's versions and not a subclass's.
    if (widget()) DestroyWindow();
    items_.clear();
}

// Reads style_, which must be set before the call. A child page sits in the parent widget itself;
// a dialog window takes the parent's top-level window as its Qt parent, or none.
QWidget* CDialog::CreateWidget(QWidget* parent) {
    Qt::WindowFlags flags = Qt::Widget;
    if (!(style_ & WS_CHILD)) {
        flags = Qt::Dialog;
        if (!(style_ & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    }
    QWidget* p = (style_ & WS_CHILD) ? parent : (parent ? parent->window() : nullptr);
    return new WndWidget(this, p, flags);
}

// Creates the window hidden and leaves showing it to the caller. Message handlers run in between
// and may destroy the window, so widget() is tested again after each of them; FALSE means there is
// no usable dialog.
BOOL CDialog::CreateFromTemplate(CWnd* parent) {
    AssertGuiThread("CDialog::Create");
    if (widget()) return FALSE;
    if (tpl_.cx <= 0 && tpl_.cy <= 0 && tpl_.items.empty()) {
        // a template registered after this dialog was constructed (a class that
        // registers its own template in its constructor) is taken now
        const DlgTemplate* t = FindDialogTemplate(tpl_.id);
        if (!t) return FALSE;
        tpl_ = *t;
    }
    parent_ = parent;
    // Wrappers left from an earlier run of the same object go before new ones are made.
    items_.clear();
    style_ = tpl_.style;
    QWidget* w = CreateWidget(parent ? parent->widget() : nullptr);
    AttachWidget(w, tpl_.id, tpl_.style, true);
    // dialog windows, not the child pages embedded in panes
    if (!(tpl_.style & WS_CHILD)) RegisterLiveDialog(this, parent ? HWND(parent->m_hWnd) : 0);
    w->setWindowTitle(tpl_.caption);
    QRect r = MapDialogRect(QRect(0, 0, tpl_.cx, tpl_.cy));
    w->resize(r.size());
    // Qt would deliver the postponed resize when the window is first shown. Clearing the mark
    // drops it; WM_SIZE is sent by hand below, once the controls exist.
    w->setAttribute(Qt::WA_PendingResizeEvent, false);
    if (WindowProc(WM_CREATE, 0, 0) == -1 || !widget()) {
        if (widget()) DestroyWindow();
        return FALSE;
    }
    // Radio buttons of a template take turns only within their group: a run of radios
    // one after another, a new run also where a radio has WS_GROUP (Qt's own rule, every
    // radio of one parent together, would join the groups of a dialog into one).
    QButtonGroup* radios = nullptr;
    for (const DlgItem& item : tpl_.items) {
        QWidget* cw = MakeControlWidget(item.kind, item.style, w);
        if (auto* radio = item.kind == CtlKind::Radio ? qobject_cast<QRadioButton*>(cw) : nullptr) {
            // Radios A and B, a label, then C give the groups {A, B} and {C}; WS_GROUP on B as
            // well would give {A}, {B} and {C}.
            if (!radios || (item.style & WS_GROUP)) radios = new QButtonGroup(w);
            radio->setAutoExclusive(false);
            radios->addButton(radio);
        } else {
            radios = nullptr;
        }
        QRect geometry = MapDialogRect(QRect(item.x, item.y, item.cx, item.cy));
        // a combo box's template height includes its drop-down list; it shows one line
        if (item.kind == CtlKind::Combo) geometry.setHeight(cw->sizeHint().height());
        cw->setGeometry(geometry);
        if (!item.text.isEmpty() || item.kind != CtlKind::Combo) {
            if (auto* b = qobject_cast<QAbstractButton*>(cw)) b->setText(item.text);
        }
        std::unique_ptr<CWnd> wrapper = MakeWrapper(item.kind);
        wrapper->AttachWidget(cw, item.id, item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE), false);
        if (item.kind != CtlKind::Combo && item.kind != CtlKind::List && item.kind != CtlKind::Tree &&
            !item.text.isEmpty())
            wrapper->SetWindowText(item.text);
        if (item.disabled) cw->setEnabled(false);
        cw->setVisible(!item.hidden);
        // Runs after text, geometry and state are set, but before WM_SIZE and WM_INITDIALOG reach
        // the dialog.
        wrapper->PreSubclassWindow();
        items_.push_back(std::move(wrapper));
    }
    WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->width(), w->height()));
    if (!widget()) return FALSE;
    // A nonzero answer asks for the default focus; a handler that has set the focus itself answers
    // FALSE.
    BOOL focusDefault = static_cast<BOOL>(WindowProc(WM_INITDIALOG, 0, 0));
    if (!widget()) return FALSE;
    if (focusDefault) {
        // the first enabled control that takes the focus
        for (auto& item : items_)
            if (item->widget() && item->widget()->isEnabled() && item->widget()->focusPolicy() != Qt::NoFocus &&
                !item->widget()->isHidden()) {
                item->widget()->setFocus();
                break;
            }
    }
    return TRUE;
}

// An id other than the current one switches the dialog to that template; if it is unknown, the
// call fails and the old template stays.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (templateId != tpl_.id) {
        if (const DlgTemplate* t = FindDialogTemplate(templateId)) tpl_ = *t;
        else return FALSE;
    }
    if (!CreateFromTemplate(parent)) return FALSE;
    if ((tpl_.style & WS_VISIBLE) && widget()) widget()->show();
    return TRUE;
}

// Returns the value given to EndDialog, or -1 when the dialog could not run, was destroyed, or the
// application quit under it. The window exists only during the call, so the same object can be run
// again.
INT_PTR CDialog::DoModal() {
    AssertGuiThread("CDialog::DoModal");
    if (CWinApp::IsQuitting()) {
        std::fprintf(stderr, "portui: dialog %u not run: the application is quitting\n", tpl_.id);
        return -1;
    }
    if (widget() || modal_) return -1;
    result_ = IDCANCEL;
    // A template written as a child page can run modally too: WS_CHILD is taken off for the
    // creation, which also gets the dialog registered, and put back afterwards.
    DWORD saved = tpl_.style;
    tpl_.style &= ~WS_CHILD;
    ModalState state;
    modal_ = &state;
    BOOL created = CreateFromTemplate(parent_);
    // Must come before tpl_ is restored: a handler may have deleted the object during creation,
    // and tpl_ with it.
    if (state.objectGone) return kDestroyedResult;
    tpl_.style = saved;
    if (!created) {
        // The state dies with this function, so modal_ must not go on pointing to it.
        modal_ = nullptr;
        if (widget()) DestroyWindow();
        return -1;
    }
    // a capture or a drag of another window ends when a modal dialog comes up
    if (CWnd* capture = CWnd::GetCapture(); capture && capture != this) capture->SendMessage(WM_CANCELMODE, 0, 0);
    // The WM_CANCELMODE handler of the other window may have deleted this dialog.
    if (state.objectGone) return kDestroyedResult;
    if (!state.ended && widget()) {
        // Qt applies a change of modality when a window is shown, so it is set before show().
        widget()->setWindowModality(Qt::ApplicationModal);
        if (parent_ && parent_->widget()) {
            // centred over the owner's window; an owner whose window is not on the screen
            // (hidden, or a host window never shown) would put it in a corner: then over
            // the active window, else the middle of the screen
            QWidget* pw = parent_->widget()->window();
            QRect over = pw->isVisible() ? pw->geometry() : QRect();
            if (over.isEmpty())
                if (QWidget* active = QApplication::activeWindow(); active && active != widget() && active->isVisible())
                    over = active->geometry();
            if (over.isEmpty())
                if (QScreen* screen = pw->screen() ? pw->screen() : QGuiApplication::primaryScreen())
                    over = screen->availableGeometry();
            if (!over.isEmpty())
                widget()->move(over.center() - QPoint(widget()->width() / 2, widget()->height() / 2));
        }
        widget()->show();
        FoldShowRepaints(widget());
        // Put off so that it runs inside the loop below. The dialog may end before then, hence the
        // second test of the state and the hook.
        if (ModalHook())
            CallOnWindowSoon(*this, [this] {
                if (modal_ && !modal_->ended && ModalHook()) ModalHook()(*this);
            });
        // An exit() called before exec() is lost, so a dialog ended from OnInitDialog or while
        // being shown must skip the loop, or it would wait in it for good.
        if (!state.ended) {
            state.loop.exec(QEventLoop::DialogExec);
            if (state.objectGone) return kDestroyedResult;
            if (!state.ended) result_ = -1;  // the application quit under the dialog
        }
    }
    // Cleared first, so that destroying the window is no longer taken as the end of a modal run
    // and result_ stands.
    modal_ = nullptr;
    if (widget()) DestroyWindow();
    return result_;
}

// Even with a delay of 0 the call waits for the event loop; a negative delay counts as 0. Without
// a window or a function nothing is queued.
void CallOnWindowSoon(CWnd& wnd, std::function<void()> call, int delayMs) {
    const HWND h = wnd.GetSafeHwnd();
    if (!h || !call) return;
    CWnd* const object = &wnd;
    // the application is the context: the call is found again by the window's handle,
    // which a destroyed window or a deleted object no longer answers to
    QTimer::singleShot(std::max(0, delayMs), QCoreApplication::instance(), [h, object, call = std::move(call)] {
        // The pointer is compared, not followed, so it may be stale here.
        if (CWnd::FromHandle(h) == object) call();
    });
}

// Hides the window but does not destroy it, so the handler that called this still has its
// controls. DoModal destroys a modal dialog afterwards; a modeless one stays hidden until someone
// destroys it.
void CDialog::EndDialog(int result) {
    if (!widget() && !modal_) {
        result_ = result;
        return;
    }
    result_ = result;
    if (modal_) {
        // Set besides the exit() call, because the loop may not be running yet; DoModal checks
        // this flag before it enters the loop.
        modal_->ended = true;
        modal_->loop.exit(result);
        if (widget()) widget()->hide();
    } else if (widget()) {
        widget()->hide();
    }
}

bool CDialog::IsRunningModal() const { return modal_ && !modal_->ended; }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}
// A failed exchange leaves the dialog open; Fail has by then told the user and moved the focus.
void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

// Goes the way of a click on Cancel, so overrides of OnCommand and OnCancel see the closing too.
void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

BOOL CDialog::IsTemplateWrapper(const CWnd* wnd) const {
    for (const auto& item : items_)
        if (item.get() == wnd) return TRUE;
    return FALSE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Commands that come without a control (lParam 0) count whatever their code; those from a
    // control count only as clicks.
    if (code == BN_CLICKED || lParam == 0) {
        if (id == static_cast<UINT>(IDOK)) {
            OnOK();
            return TRUE;
        }
        if (id == static_cast<UINT>(IDCANCEL)) {
            OnCancel();
            return TRUE;
        }
    }
    return FALSE;
}

void CDialog::SetDlgItemText(UINT id, const QString& text) {
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}
QString CDialog::GetDlgItemText(UINT id) const {
    CWnd* c = GetDlgItem(id);
    return c ? c->GetWindowText() : QString();
}
void CDialog::SetDlgItemInt(UINT id, int value) { SetDlgItemText(id, QString::number(value)); }
// Text that is not wholly a number gives 0, so only `ok` tells "12 px" from a real 0.
int CDialog::GetDlgItemInt(UINT id, BOOL* ok) const {
    bool good = false;
    int v = GetDlgItemText(id).trimmed().toInt(&good);
    if (ok) *ok = good;
    return good ? v : 0;
}
void CDialog::CheckDlgButton(UINT id, int check) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(check);
}
// A missing control, or one that is not a button, reads as BST_UNCHECKED.
int CDialog::IsDlgButtonChecked(UINT id) const {
    auto* b = dynamic_cast<CButton*>(GetDlgItem(id));
    return b ? b->GetCheck() : 0;
}
void CDialog::GotoDlgCtrl(CWnd* ctl) {
    if (ctl) ctl->SetFocus();
}

// ---- data exchange -------------------------------------------------------------

void CDataExchange::Fail(const QString& message) {
    if (failed_) return;
    failed_ = true;
    MessageBox(m_pDlgWnd, message, QString(), MB_OK);
    if (CWnd* c = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(lastId) : nullptr) {
        c->SetFocus();
        // Selects the whole text, so that typing replaces the rejected entry.
        if (auto* e = dynamic_cast<CEdit*>(c)) e->SetSel(0, -1);
    }
}

void DDX_Text(CDataExchange* dx, UINT id, QString& value) {
    if (dx->Failed()) return;
    dx->lastId = id;
    CWnd* c = dx->m_pDlgWnd->GetDlgItem(id);
    if (!c) return;
    if (dx->m_bSaveAndValidate) value = c->GetWindowText();
    else c->SetWindowText(value);
}
void DDX_Text(CDataExchange* dx, UINT id, std::wstring& value) {
    QString q = QString::fromStdWString(value);
    DDX_Text(dx, id, q);
    // The caller's string is written only when saving; loading goes through the copy and leaves it
    // alone.
    if (dx->m_bSaveAndValidate && !dx->Failed()) value = q.toStdWString();
}
void DDX_Text(CDataExchange* dx, UINT id, int& value) {
    if (dx->Failed()) return;
    dx->lastId = id;
    CWnd* c = dx->m_pDlgWnd->GetDlgItem(id);
    if (!c) return;
    if (!dx->m_bSaveAndValidate) {
        c->SetWindowText(QString::number(value));
        return;
    }
    bool ok = false;
    int v = c->GetWindowText().trimmed().toInt(&ok);
    // Empty text fails as well, and `value` then keeps what it had.
    if (!ok) {
        dx->Fail(QStringLiteral("Please enter a whole number."));
        return;
    }
    value = v;
}
// Must follow the DDX call of the same control, as it finds the control by lastId. Loading sets
// the typing limit; saving checks the length all the same, because text set by program is not cut.
// The length is in UTF-16 units, so an emoji outside the basic plane counts as 2.
void DDV_MaxChars(CDataExchange* dx, const QString& value, int maxChars) {
    if (dx->Failed()) return;
    if (!dx->m_bSaveAndValidate) {
        if (auto* e = dynamic_cast<CEdit*>(dx->m_pDlgWnd->GetDlgItem(dx->lastId))) e->SetLimitText(maxChars);
        else if (auto* cb = dynamic_cast<CComboBox*>(dx->m_pDlgWnd->GetDlgItem(dx->lastId))) cb->LimitText(maxChars);
        return;
    }
    if (value.size() > maxChars) dx->Fail(QStringLiteral("Please enter no more than %1 characters.").arg(maxChars));
}
void DDV_MaxChars(CDataExchange* dx, const std::wstring& value, int maxChars) {
    DDV_MaxChars(dx, QString::fromStdWString(value), maxChars);
}
void DDX_Check(CDataExchange* dx, UINT id, int& value) {
    if (dx->Failed()) return;
    dx->lastId = id;
    auto* b = dynamic_cast<CButton*>(dx->m_pDlgWnd->GetDlgItem(id));
    if (!b) return;
    if (dx->m_bSaveAndValidate) value = b->GetCheck();
    else b->SetCheck(value);
}
// -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* dx, UINT id, int& value) {
    if (dx->Failed()) return;
    dx->lastId = id;
    auto* cb = dynamic_cast<CComboBox*>(dx->m_pDlgWnd->GetDlgItem(id));
    if (!cb) return;
    if (dx->m_bSaveAndValidate) value = cb->GetCurSel();
    else cb->SetCurSel(value);
}
// Attaches on the first exchange, in either direction; later calls find the widget present and do
// nothing.
void DDX_Control(CDataExchange* dx, UINT id, CWnd& control) {
    if (dx->Failed()) return;
    dx->lastId = id;
    if (!control.widget()) control.SubclassDlgItem(id, dx->m_pDlgWnd);
}

// ---- message boxes --------------------------------------------------------------

int MessageBox(CWnd* parent, const QString& text, const QString& caption, UINT type) {
    DlgTemplate t;
    t.id = 0;
    t.cx = 200;
    t.cy = 70;
    t.caption = caption;
    t.style = WS_POPUP | WS_CAPTION;
    t.items.push_back({kMessageBoxTextId, CtlKind::Static, text, 8, 8, 184, 34});
    std::vector<std::pair<int, QString>> buttons;
    // The low four bits choose the buttons; the other bits of `type` have no effect here.
    switch (type & 0xF) {
        case MB_OKCANCEL: buttons = {{IDOK, QStringLiteral("OK")}, {IDCANCEL, QStringLiteral("Cancel")}}; break;
        case MB_YESNO: buttons = {{IDYES, QStringLiteral("Yes")}, {IDNO, QStringLiteral("No")}}; break;
        case MB_YESNOCANCEL:
            buttons = {{IDYES, QStringLiteral("Yes")}, {IDNO, QStringLiteral("No")}, {IDCANCEL, QStringLiteral("Cancel")}};
            break;
        default: buttons = {{IDOK, QStringLiteral("OK")}}; break;
    }
    // Each button takes 54 units, 50 wide plus a gap of 4. Two buttons start at 200 - 8 - 108 = 84
    // and 138, so the last ends at 188. The first in the list becomes the default button.
    int x = 200 - 8 - static_cast<int>(buttons.size()) * 54;
    for (auto& [id, label] : buttons) {
        t.items.push_back({static_cast<UINT>(id), id == buttons.front().first ? CtlKind::DefButton : CtlKind::Button,
                           label, x, 48, 50, 14});
        x += 54;
    }
    class Box : public CDialog {
    public:
        using CDialog::CDialog;
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            // the text wraps at the box's width and the box grows to hold all of it
            WrapTextAndGrow(*this, kMessageBoxTextId);
            return TRUE;
        }
        BOOL OnCommand(WPARAM w, LPARAM l) override {
            UINT id = LOWORD(w);
            // The ids from IDOK (1) to IDNO (7) end the box directly, without OnOK or OnCancel.
            // Closing the window arrives as IDCANCEL, so callers can get that answer even from a
            // box without a Cancel button.
            if (HIWORD(w) == BN_CLICKED && id >= 1 && id <= 7) {
                EndDialog(static_cast<int>(id));
                return TRUE;
            }
            return CDialog::OnCommand(w, l);
        }
    } box(t, parent);
    return static_cast<int>(box.DoModal());
}

}  // namespace portui
