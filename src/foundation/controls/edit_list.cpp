/*
 * Edits list cells in place with a temporary edit box that owns itself. A click makes the list ask
 * its parent, and EditCell then opens a CEditItem over the cell. Losing the focus is what ends an
 * edit: the box sends LVN_ENDLABELEDITW, the list's reflected handler asks the parent for the text
 * to store, and the box destroys its window and with it the object. Each message to a parent may
 * destroy the sender, so the code keeps the window handle and checks it before going on.
 */
#include "foundation/controls/edit_list.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace fdui {

using namespace portui;

namespace {
// alignment and scrolling styles of the cell editor
constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_AUTOHSCROLL = 0x80;
}  // namespace

// ---- CEditItem ------------------------------------------------------------------------

CEditItem::CEditItem(int item, int subItem, const QString& text) : item_(item), subItem_(subItem), initial_(text) {}
CEditItem::~CEditItem() = default;

BOOL CEditItem::PreTranslateMessage(MSG* msg) {
    // While a key is being forwarded below, the flag sends it to the base class if it comes
    // through here again, which prevents endless forwarding.
    if (!msg || msg->message != WM_KEYDOWN || msg->hwnd != m_hWnd || forwarding_) return CEdit::PreTranslateMessage(msg);
    const HWND self = m_hWnd;
    // Enter and Escape end the edit here, before the dialog could take them
    if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) {
        // Returning TRUE stops normal handling, so the character message is produced here by hand;
        // OnChar is what ends the edit. The key-down may already have destroyed the box, hence the
        // check between the two.
        WindowProc(WM_KEYDOWN, msg->wParam, msg->lParam);
        if (CWnd::FromHandle(self) == this) WindowProc(WM_CHAR, msg->wParam == VK_RETURN ? 0x0D : 0x1B, 0);
        return TRUE;
    }
    // Delete and the Ctrl keys go straight to the edit box (no accelerator of the
    // dialog around it takes them)
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    const int key = QtKeyFromVk(static_cast<UINT>(msg->wParam));
    if ((msg->wParam == VK_DELETE || (mods & Qt::ControlModifier)) && key && widget()) {
        QKeyEvent copy(QEvent::KeyPress, key, mods);
        forwarding_ = true;
        QApplication::sendEvent(widget(), &copy);
        // The key may have ended the edit and deleted this object; the flag may be written only
        // while it still exists.
        if (CWnd::FromHandle(self) == this) forwarding_ = false;
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

int CEditItem::OnCreate() {
    int r = CEdit::OnCreate();
    if (r == -1) return r;
    selfDeleting_ = true;  // from here the window's end deletes the object
    auto* edit = qobject_cast<QLineEdit*>(widget());
    CWnd* list = GetParent();
    if (edit) {
        if (list && list->widget()) edit->setFont(list->widget()->font());
        const DWORD align = GetStyle() & 0x3;
        edit->setAlignment((align == ES_RIGHT ? Qt::AlignRight : align == ES_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) |
                           Qt::AlignVCenter);
        const HWND self = m_hWnd;
        // The edit widget is the context object, so the connection ends with it. The handle check
        // keeps the lambda from using a deleted CEditItem.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, self] {
            if (CWnd::FromHandle(self) == this) GrowToText();
        });
    }
    SetWindowText(initial_);
    // The box must take the focus now, since the edit ends only when the focus is lost. The whole
    // text is selected next, so typing replaces it.
    SetFocus();
    SetSel(0, static_cast<int>(initial_.size()));
    if (edit) edit->end(true);
    return r;
}

void CEditItem::OnChar(UINT ch, UINT repeat, UINT flags) {
    // Set before the focus moves: SetFocus leads to OnKillFocus, which reads the flag and may
    // delete this object. Nothing here may use a member after that call.
    if (ch == 0x1B) cancelled_ = true;
    if (ch == 0x1B || ch == 0x0D) {
        if (CWnd* list = GetParent()) list->SetFocus();  // ends the edit
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
}

// Widens the box as the text grows, up to the list's right edge, and never narrows it. With the
// box at 100 in a list 300 wide there is room for 200: text needing 150 gets 150, text needing 250
// gets 200.
void CEditItem::GrowToText() {
    CWnd* list = GetParent();
    if (!list || !list->widget() || !widget()) return;
    const int needed = QFontMetrics(list->widget()->font()).horizontalAdvance(GetWindowText()) + 5;
    const QRect box = widget()->geometry();  // in the list's coordinates
    if (needed <= box.width()) return;
    const int room = list->GetClientRect().right() + 1 - box.left();
    const int width = std::min(needed, room);
    if (width > box.width()) MoveWindow(box.left(), box.top(), width, box.height(), TRUE);
}

void CEditItem::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    // The parent's handler or the destruction below can move the focus again; the flag keeps the
    // edit from being reported twice.
    if (ended_) return;
    ended_ = true;
    const HWND self = m_hWnd;
    CWnd* list = GetParent();
    if (list) {
        NMLVDISPINFO info;
        info.hdr.hwndFrom = list->m_hWnd;
        info.hdr.idFrom = GetDlgCtrlID();
        info.hdr.code = LVN_ENDLABELEDITW;
        info.item.mask = LVIF_TEXT;
        info.item.iItem = item_;
        info.item.iSubItem = subItem_;
        // A cancelled edit leaves the text null, which the list's LVN_ENDLABELEDITW handler takes
        // as the sign to change nothing. Text from an edit that was not cancelled must therefore
        // not be null.
        if (!cancelled_) {
            info.item.pszText = GetWindowText();
            if (info.item.pszText.isNull()) info.item.pszText = QStringLiteral("");
        }
        info.item.cchTextMax = static_cast<int>(info.item.pszText.size());
        LRESULT result = 0;
        // The notification is sent as if it came from the list, to the list's parent. A list
        // without a parent gets it directly in its own handler.
        if (CWnd* owner = list->GetParent())
            owner->SendMessage(WM_NOTIFY, list->GetDlgCtrlID(), reinterpret_cast<LPARAM>(&info));
        else
            list->OnChildNotify(WM_NOTIFY, list->GetDlgCtrlID(), reinterpret_cast<LPARAM>(&info), &result);
    }
    // Destroying the window leads to PostNcDestroy, which deletes this object, so this has to stay
    // the last statement.
    if (CWnd::FromHandle(self) == this) DestroyWindow();
}

void CEditItem::PostNcDestroy() {
    // The flag is set only once OnCreate has succeeded. Before that the object still belongs to
    // EditCell, which deletes it when Create fails.
    if (selfDeleting_) delete this;
}

// ---- CEditList ------------------------------------------------------------------------

CEditList::CEditList() {
    MapReflect(LVN_KEYDOWN, [this](NMHDR* hdr, LRESULT* result) {
        *result = 0;
        if (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_DELETE) {
            // The mark is -1 when no row is marked, and then nothing is deleted.
            const int mark = GetSelectionMark();
            if (mark != -1) DeleteItem(mark);
        }
        return TRUE;
    });
    MapReflect(NM_CLICK, [this](NMHDR* hdr, LRESULT* result) {
        *result = 0;
        auto* click = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        int item = click->iItem, sub = click->iSubItem;
        if (item < 0) {  // outside the first column the row comes from the point
            LVHITTESTINFO hit;
            hit.pt = click->ptAction;
            SubItemHitTest(&hit);
            item = hit.iItem;
            sub = hit.iSubItem;
        }
        // An editor still open holds the focus, so taking it here finishes that edit before the
        // parent is asked about the next cell.
        if (CWnd::GetFocus() != this) SetFocus();
        if (!m_uEditQueryMsg || item < 0) return TRUE;
        const HWND self = m_hWnd;
        LRESULT allowed = SendMessageToParent(m_uEditQueryMsg, static_cast<WPARAM>(item), sub);
        if (allowed && CWnd::FromHandle(self) == this) EditCell(item, sub);
        return TRUE;
    });
    MapReflect(LVN_ENDLABELEDITW, [this](NMHDR* hdr, LRESULT* result) {
        *result = 0;
        auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
        // Null text means the edit was cancelled, so the parent is not asked.
        if (info->item.iItem == -1 || info->item.pszText.isNull()) return TRUE;
        if (!m_uEndEditMsg) return TRUE;
        QString text;
        const HWND self = m_hWnd;
        // The cell gets what the parent writes into text, not what was typed; a parent that
        // accepts the typing has to copy it from the item. Both pointers lead to data that lives
        // only for the length of this call.
        LRESULT accept = SendMessageToParent(m_uEndEditMsg, reinterpret_cast<WPARAM>(&info->item),
                                             reinterpret_cast<LPARAM>(&text));
        if (accept && CWnd::FromHandle(self) == this) SetItemText(info->item.iItem, info->item.iSubItem, text);
        return TRUE;
    });
}

CEditList::~CEditList() = default;

void CEditList::PreCreateWindow(DWORD& style) { style |= WS_CHILD | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS; }

BOOL CEditList::Create(CWnd* parent, const QRect& rect, UINT id, DWORD style) {
    PreCreateWindow(style);
    return CListCtrl::Create(parent, rect, id, style);
}

int CEditList::OnCreate() {
    int r = CListCtrl::OnCreate();
    if (r == -1) return r;
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_CHECKBOXES);
    return r;
}

// Covers a list attached to an existing window, which does not go through Create. Starting from
// zero, PreCreateWindow yields just the required style bits, and these are added to the ones the
// window has.
void CEditList::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    DWORD style = 0;
    PreCreateWindow(style);
    ModifyStyle(0, style);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_CHECKBOXES);
}

// The stored handle is not cleared when an editor closes. Looking it up each time gives null once
// that window is gone.
CEditItem* CEditList::GetEditItem() const { return dynamic_cast<CEditItem*>(CWnd::FromHandle(editor_)); }

CEditItem* CEditList::EditCell(int item, int subItem) {
    if (!EnsureVisible(item, TRUE)) return nullptr;
    QRect rect;
    if (!GetSubItemRect(item, subItem, LVIR_BOUNDS, &rect)) return nullptr;
    const QRect client = GetClientRect();
    // A column that starts outside the view is scrolled to the left edge. One starting at -40
    // scrolls by -40, one at 500 in a view 300 wide by 500, and the rectangle then starts at 0.
    if (rect.left() < 0 || rect.left() > client.right()) {
        Scroll(QSize(rect.left(), 0));
        rect.moveLeft(0);
    }
    // For the first column LVIR_BOUNDS covers the whole row, so the right edge comes from the
    // column width. QRect counts its right edge as inside: left 50 and width 100 give 149, cut off
    // at the client edge.
    rect.setRight(std::min(rect.left() + GetColumnWidth(subItem) - 1, client.right()));
    LVCOLUMN column;
    column.mask = LVCF_FMT;
    int fmt = LVCFMT_LEFT;
    if (GetColumn(subItem, &column)) fmt = column.fmt & 0x3;
    const DWORD align = fmt == LVCFMT_RIGHT ? ES_RIGHT : fmt == LVCFMT_CENTER ? ES_CENTER : ES_LEFT;
    const DWORD style = align | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
    // Only one editor handle is kept, so an open editor goes first; the cell's text is read after
    // that.
    if (CEditItem* open = GetEditItem()) open->DestroyWindow();
    auto* edit = new CEditItem(item, subItem, GetItemText(item, subItem));
    if (!edit->Create(this, rect, kEditItemId, style)) {
        delete edit;  // it never got as far as owning itself
        return nullptr;
    }
    editor_ = edit->m_hWnd;
    return edit;
}

}  // namespace fdui
