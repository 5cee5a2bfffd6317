/*
 * Draws and runs a drop-down combo box that keeps its own items, current index and shown text. The
 * open list is a separate drop window, held in drop_ from the moment it is created until
 * CloseDropList or the destructor takes it down; a null drop_ therefore means closed, and the key
 * handlers branch on it. Keys, mouse and CB_ messages end in the same few selection and toggle
 * methods, which report to notify_, or else the parent, through WM_COMMAND. These notifications
 * are sent synchronously, so the owner's handler can close the list or destroy the control in
 * mid-call; several paths test the window handle again before they go on.
 */
#include "adv_combo_box.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

#include "drop_wnd.h"
#include "foundation/language.h"

using namespace portui;
using namespace advcombo;

namespace {

// OnTimer passes every other timer id on to the base class.
constexpr UINT_PTR kHoverTimer = 1;

QColor Sys(QPalette::ColorGroup g, QPalette::ColorRole role) { return QApplication::palette().color(g, role); }

int ArrowWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

}  // namespace

CAdvComboBox::CAdvComboBox(int reserved, CWnd* notify) : reserved_(reserved), notify_(notify) { MapMessages(); }

// Takes the list down directly and not through CloseDropList, so the owner gets no
// CBN_SELENDCANCEL or CBN_CLOSEUP from a control that is being destroyed.
CAdvComboBox::~CAdvComboBox() {
    if (drop_) {
        drop_->ShowWindow(SW_HIDE);
        listVisible_ = false;
        drop_->DestroyDrop();
        drop_.reset();
    }
    items_.clear();
}

// Text arguments arrive as pointers to zero-terminated UTF-16; for the two messages that take text
// in, a null pointer counts as an empty string.
void CAdvComboBox::MapMessages() {
    MapMessage(WM_SELECTITEM, [this](WPARAM w, LPARAM) { return SelectDropItem(static_cast<int>(w)); });
    MapMessage(WM_DESTROY_DROPLIST, [this](WPARAM, LPARAM) { return CloseDropList(); });
    MapMessage(WM_TOGGLE_DROPDOWN, [this](WPARAM, LPARAM) { return ToggleDropList(); });
    MapMessage(CB_ADDSTRING, [this](WPARAM, LPARAM l) -> LRESULT {
        const auto* text = reinterpret_cast<const char16_t*>(l);
        return AddString(text ? QString::fromUtf16(text) : QString());
    });
    MapMessage(CB_SETCURSEL, [this](WPARAM w, LPARAM) -> LRESULT { return SetCurSel(static_cast<int>(w)); });
    MapMessage(CB_GETCURSEL, [this](WPARAM, LPARAM) -> LRESULT { return GetCurSel(); });
    MapMessage(CB_SELECTSTRING, [this](WPARAM w, LPARAM l) -> LRESULT {
        const auto* text = reinterpret_cast<const char16_t*>(l);
        // The whole text must match. Without a match FindStringExact gives -1, which SetCurSel
        // takes as an order to clear the selection.
        return SetCurSel(FindStringExact(static_cast<int>(w), text ? QString::fromUtf16(text) : QString()));
    });
    MapMessage(CB_GETCOUNT, [this](WPARAM, LPARAM) -> LRESULT { return GetCount(); });
    MapMessage(CB_RESETCONTENT, [this](WPARAM, LPARAM) -> LRESULT {
        items_.clear();
        text_.clear();
        SetWindowText(QString());
        curIndex_ = -1;
        Invalidate(FALSE);
        return 0;
    });
    MapMessage(CB_GETLBTEXT, [this](WPARAM w, LPARAM l) -> LRESULT {
        const int i = static_cast<int>(w);
        if (i < 0 || i >= GetCount()) return -1;
        const QString& t = items_[static_cast<size_t>(i)];
        // No size is passed, so the caller's buffer must hold the text plus its terminator: "Bus"
        // needs 4 units and returns 3. With a null buffer only the length is returned.
        if (auto* out = reinterpret_cast<char16_t*>(l)) {
            std::copy_n(reinterpret_cast<const char16_t*>(t.utf16()), t.size(), out);
            out[t.size()] = u'\0';
        }
        return t.size();
    });
    MapMessage(CB_GETLBTEXTLEN, [this](WPARAM w, LPARAM) -> LRESULT {
        const int i = static_cast<int>(w);
        return i < 0 || i >= GetCount() ? -1 : items_[static_cast<size_t>(i)].size();
    });
    MapMessage(CB_GETTOPINDEX, [this](WPARAM, LPARAM) -> LRESULT {
        return drop_ && drop_->GetListBox() ? drop_->GetListBox()->GetTopIndex() : -1;
    });
    MapMessage(CB_SETTOPINDEX, [this](WPARAM w, LPARAM) -> LRESULT {
        return drop_ && drop_->GetListBox() ? drop_->GetListBox()->SetTopIndex(static_cast<int>(w)) : -1;
    });
}

void CAdvComboBox::MakeFont() {
    // Both PreSubclassWindow and OnCreate call this; the first call makes the font and later ones
    // keep it.
    if (font_) return;
    CWnd* from = notify_ ? notify_ : GetParent();
    QFont f = from && from->widget() ? from->widget()->font() : QApplication::font();
    LOGFONT lf;
    lf.lfFaceName = f.family();
    // pixelSize() is -1 for a font set in points, and then the ascent stands in. The minus sign
    // follows the LOGFONT convention that a negative height means character height, so 12 pixels
    // become -12.
    lf.lfHeight = -(f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).ascent());
    lf.lfWeight = f.bold() ? 700 : 400;
    font_ = std::make_unique<CFont>();
    font_->CreateFontIndirect(lf);
    SetFont(font_.get(), TRUE);
}

void CAdvComboBox::PreSubclassWindow() {
    if (!notify_) notify_ = GetParent();
    // Passing 0 makes LoadStringList use the control's own id.
    LoadStringList(0);
    if (widget()) widget()->setFocusPolicy(Qt::StrongFocus);
    MakeFont();
}

int CAdvComboBox::OnCreate() {
    if (CWnd::OnCreate() == -1) return -1;
    if (widget()) widget()->setFocusPolicy(Qt::StrongFocus);
    MakeFont();
    return 0;
}

bool CAdvComboBox::Create(DWORD style, const QRect& rect, CWnd* parent, UINT id) {
    // The window does not exist yet, so the id is handed over instead of being read from the
    // control. A notify window given to the constructor is kept in preference to the parent.
    LoadStringList(id);
    if (!notify_) notify_ = parent;
    return CWnd::Create(parent, rect, id, style | WS_CHILD) != FALSE;
}

// The language text stored under the control's id holds one item per line; empty lines are
// dropped, so "A\n\nB" gives two items. Without an id or a text the present items stay. Otherwise
// they are replaced, so loading twice does not double them.
void CAdvComboBox::LoadStringList(UINT id) {
    if (id == 0) id = GetDlgCtrlID();
    if (id == 0) return;
    const std::wstring text = CLanguage::GetInstance()->GetString(static_cast<int>(id));
    if (text.empty()) return;
    items_.clear();
    for (const QString& line : QString::fromStdWString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        items_.push_back(line);
}

int CAdvComboBox::AddString(const QString& text) {
    items_.push_back(text);
    return GetCount() - 1;
}

// Selects without notifying the owner. -1 clears the selection, and an index outside a filled list
// returns -1 and changes nothing.
int CAdvComboBox::SetCurSel(int index) {
    if (index == -1) {
        curIndex_ = -1;
        text_.clear();
        if (GetSafeHwnd()) Invalidate(FALSE);
        return -1;
    }
    if (items_.empty()) {
        // The index is remembered although there are no items yet: after SetCurSel(2) and three
        // AddString calls, OnPaint finds index 2 valid and shows the third item.
        curIndex_ = index;
        return -1;
    }
    if (index < 0 || index >= GetCount()) return -1;
    curIndex_ = index;
    text_ = items_[static_cast<size_t>(index)];
    if (GetSafeHwnd()) Invalidate(FALSE);
    return index;
}

// The search is case-sensitive, includes the item at start and does not wrap round to the
// beginning; -1 searches from the first item.
int CAdvComboBox::FindStringExact(int start, const QString& text) const {
    if (start != -1 && start > GetCount()) return -1;
    for (int i = start == -1 ? 0 : start; i < GetCount(); ++i)
        if (items_[static_cast<size_t>(i)] == text) return i;
    return -1;
}

void CAdvComboBox::GetLBText(int index, QString& out) const {
    out = index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : QString();
}

void CAdvComboBox::Notify(UINT code) {
    CWnd* to = notify_ ? notify_ : GetParent();
    if (!to) return;
    // The low word carries the control id and the high word the notification code. The owner's
    // handler has finished by the time this returns.
    to->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID() & 0xFFFF, code), static_cast<LPARAM>(GetSafeHwnd()));
}

void CAdvComboBox::InvalidateButton() {
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CAdvComboBox::CreateDropList(const Items& items) {
    drop_ = std::make_unique<CDropWnd>(this, items, 2);
    QRect r = GetWindowRect();
    // QRect::bottom() is the last row inside the rectangle, so the list starts one below it: a
    // control at top 100 with height 24 has bottom 123, and the list starts at 124. The top is
    // then kept from going past the end of the work area.
    r.setTop(r.bottom() + 1);
    r.setHeight(0);
    const QRect work = GetWorkArea();
    if (r.top() >= work.bottom() + 1) r.moveTop(work.bottom() + 1);
    const HWND self = GetSafeHwnd();
    if (!drop_->CreateDrop(r)) {
        drop_.reset();
        return;
    }
    // Creating the window can run other handlers, so go on only if this control still owns its
    // handle and the list was not closed meanwhile.
    if (CWnd::FromHandle(self) != this || !drop_) return;
    if (CDropListBox* list = drop_->GetListBox()) {
        // An index set before the items were there can lie past the end; the list then starts at
        // its first row.
        if (curIndex_ > list->GetCount() - 1) curIndex_ = 0;
        list->SelectItem(curIndex_);
    }
    if (font_) drop_->SetFont(font_.get(), TRUE);
    Notify(advcombo::CBN_DROPDOWN);
}

LRESULT CAdvComboBox::ToggleDropList() {
    if (listVisible_) {
        CloseDropList();
    } else {
        if (!drop_) CreateDropList(items_);
        // Tested again because creation can fail, and because the CBN_DROPDOWN handler may already
        // have closed the list.
        if (drop_) {
            // Shown without activation, so the keyboard focus stays on the combo box, whose key
            // handlers move the list's selection.
            drop_->ShowWindow(SW_SHOWNA);
            listVisible_ = true;
        }
    }
    return 1;
}

// With no list open this only calls OnComplete; the Enter key relies on that after a choice has
// already closed the list.
LRESULT CAdvComboBox::CloseDropList() {
    if (!drop_) {
        OnComplete();
        return 1;
    }
    // drop_ is emptied before the window is hidden and destroyed, so a nested call made during the
    // teardown finds no list and cannot destroy it twice.
    std::unique_ptr<CDropWnd> drop = std::move(drop_);
    drop->ShowWindow(SW_HIDE);
    listVisible_ = false;
    drop->DestroyDrop();
    drop.reset();
    InvalidateButton();
    // SelectDropItem sets this flag and has already sent CBN_SELENDOK; any other way of closing
    // counts as a cancel.
    if (itemChosen_) itemChosen_ = false;
    else Notify(CBN_SELENDCANCEL);
    Notify(advcombo::CBN_CLOSEUP);
    return 1;
}

// Takes over a row of the open list and closes it. The owner sees CBN_SELENDOK, CBN_CLOSEUP and
// CBN_SELCHANGE in that order, with the new index and text already in place at the first. An index
// outside the list leaves it open and unchanged.
LRESULT CAdvComboBox::SelectDropItem(int index) {
    if (!drop_) return 1;
    const auto& list = drop_->GetItems();
    if (index < 0 || index >= static_cast<int>(list.size())) return 1;
    text_ = list[static_cast<size_t>(index)];
    // The index is looked up by text, so among equal items the first one becomes current: choosing
    // row 2 of A, B, A gives index 0.
    curIndex_ = FindStringExact(-1, text_);
    SetWindowText(text_);
    itemChosen_ = true;
    Notify(CBN_SELENDOK);
    Invalidate(FALSE);
    CloseDropList();
    InvalidateButton();
    Notify(advcombo::CBN_SELCHANGE);
    return 1;
}

// One step forward or back while the drop-down is closed, with the choice notifications.
void CAdvComboBox::MoveClosed(int index) {
    // A step that leads nowhere, such as one past either end, sends no notifications.
    if (index == curIndex_ || index < 0 || index >= GetCount()) return;
    curIndex_ = index;
    text_ = items_[static_cast<size_t>(index)];
    Invalidate(FALSE);
    Notify(CBN_SELENDOK);
    Notify(advcombo::CBN_SELCHANGE);
}

// While the list is open only its highlighted row moves; curIndex_ and the owner learn of it once
// the row is chosen. While closed, each step is a finished choice.
void CAdvComboBox::SelectNext() {
    if (drop_) {
        CDropListBox* list = drop_->GetListBox();
        if (list && list->GetCurSel() < list->GetCount() - 1) list->SelectItem(list->GetCurSel() + 1);
        return;
    }
    if (curIndex_ < GetCount() - 1) MoveClosed(curIndex_ + 1);
}

void CAdvComboBox::SelectPrev() {
    if (drop_) {
        CDropListBox* list = drop_->GetListBox();
        if (list && list->GetCurSel() > 0) list->SelectItem(list->GetCurSel() - 1);
        return;
    }
    // With nothing selected, going back starts at the last item, while SelectNext starts at the
    // first (-1 + 1 = 0).
    if (curIndex_ == -1) MoveClosed(GetCount() - 1);
    else if (curIndex_ > 0) MoveClosed(curIndex_ - 1);
}

void CAdvComboBox::PageDown() {
    if (drop_) {
        CDropListBox* list = drop_->GetListBox();
        if (!list) return;
        int s = list->GetCurSel();
        const int n = list->GetCount(), v = list->GetVisibleCount(), t = list->GetTopIndex();
        // The first press goes to the last visible row, the next one a page further with one row
        // of overlap. With 20 items, 5 visible and top row 0, row 0 leads to 4, and row 4 to 0 +
        // 10 - 2 = 8. The result is capped at the last item.
        if (s == -1) s = 0;
        else if (s != n - 1) s = s < t + v - 1 ? t + v - 1 : t + 2 * v - 2;
        s = std::min(s, n - 1);
        list->SelectItem(s);
        if (list->GetCurSel() >= 0) SetWindowText(list->GetText(list->GetCurSel()));
        return;
    }
    if (GetCount() == 0) return;
    if (curIndex_ < 0 || curIndex_ >= GetCount()) curIndex_ = 0;
    // A closed list has no visible page, so the step is 10 items, cut off at the end: from index 3
    // of 8 items it lands on 7.
    MoveClosed(std::min(GetCount() - 1, curIndex_ + 10));
}

void CAdvComboBox::PageUp() {
    if (drop_) {
        CDropListBox* list = drop_->GetListBox();
        if (!list) return;
        const int s = list->GetCurSel(), t = list->GetTopIndex(), v = list->GetVisibleCount();
        if (s <= 0) return;
        // Mirrors PageDown: first to the top visible row, then a page up with one row of overlap.
        // With top row 8 and 5 visible, row 8 leads to 8 + 1 - 5 = 4.
        const int next = s == t ? std::max(0, t + 1 - v) : t;
        list->SelectItem(next);
        SetWindowText(list->GetText(next));
        return;
    }
    if (GetCount() == 0) return;
    if (curIndex_ < 0 || curIndex_ >= GetCount()) curIndex_ = 0;
    MoveClosed(std::max(0, curIndex_ - 10));
}

// Handles the keys before they are dispatched. Returning TRUE consumes the key, so OnKeyDown does
// not move the selection a second time for the same press.
BOOL CAdvComboBox::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd != GetSafeHwnd() || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return CWnd::PreTranslateMessage(msg);
    const UINT vk = static_cast<UINT>(msg->wParam);
    if (msg->message == WM_SYSKEYDOWN) {
        // Alt+Up and Alt+Down open or close the list; the message still goes on to the base class.
        if (vk == VK_UP || vk == VK_DOWN) {
            SendMessage(WM_TOGGLE_DROPDOWN, 0, 0);
            Invalidate(FALSE);
        }
        return CWnd::PreTranslateMessage(msg);
    }
    const HWND self = GetSafeHwnd();
    switch (vk) {
        case VK_RETURN:
            if (drop_) {
                const int sel = drop_->GetListBox() ? drop_->GetListBox()->GetCurSel() : -1;
                if (sel >= 0) SendMessage(WM_SELECTITEM, static_cast<WPARAM>(sel), 0);
                // The choice notifies the owner, which may have destroyed the control, hence the
                // handle test. After a choice the list is already closed and this message ends in
                // OnComplete; with no row selected it closes the list as a cancel.
                if (CWnd::FromHandle(self) == this) SendMessage(WM_DESTROY_DROPLIST, 0, 0);
                return TRUE;
            }
            return CWnd::PreTranslateMessage(msg);
        case VK_ESCAPE:
            if (drop_) {
                CloseDropList();
                Invalidate(FALSE);
                return TRUE;
            }
            OnEscape();
            // The handle is compared again because OnEscape may end the control's life; the base
            // class is called only if the control is still there.
            return CWnd::FromHandle(self) == this ? CWnd::PreTranslateMessage(msg) : TRUE;
        case VK_PRIOR: PageUp(); return TRUE;
        case VK_NEXT: PageDown(); return TRUE;
        case VK_UP: SelectPrev(); return TRUE;
        case VK_DOWN: SelectNext(); return TRUE;
        case VK_F1 + 3:  // F4
            SendMessage(WM_TOGGLE_DROPDOWN, 0, 0);
            Invalidate(FALSE);
            return TRUE;
        default: return CWnd::PreTranslateMessage(msg);
    }
}

// Serves key messages that were dispatched without PreTranslateMessage consuming them; the base
// class gets the key as well.
void CAdvComboBox::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    switch (vk) {
        case VK_DOWN: SelectNext(); break;
        case VK_UP: SelectPrev(); break;
        case VK_NEXT: PageDown(); break;
        case VK_PRIOR: PageUp(); break;
        default: break;
    }
    CWnd::OnKeyDown(vk, repeat, flags);
}

void CAdvComboBox::OnChar(UINT ch, UINT repeat, UINT flags) {
    // The characters for Escape and Enter have the same values as their key codes, 27 and 13. With
    // a notify window set they are swallowed here.
    if (notify_ && (ch == VK_ESCAPE || ch == VK_RETURN)) {
        if (ch == VK_ESCAPE) OnEscape();
        else OnComplete();
        return;
    }
    CWnd::OnChar(ch, repeat, flags);
}

void CAdvComboBox::OnLButtonDown(UINT flags, QPoint p) {
    const HWND self = GetSafeHwnd();
    if (!hasFocus_ || GetFocus() != this) SetFocus();
    // Taking the focus sends CBN_SETFOCUS and toggling sends further notifications; the handle is
    // tested after each, before members are used again.
    if (CWnd::FromHandle(self) != this) return;
    if (GetClientRect().contains(p)) {
        SendMessage(WM_TOGGLE_DROPDOWN, 0, 0);
        if (CWnd::FromHandle(self) != this) return;
        Invalidate(FALSE);
    }
    CWnd::OnLButtonDown(flags, p);
}

BOOL CAdvComboBox::OnMouseWheel(UINT, short delta, QPoint) {
    // Small steps from fine-grained wheels add up until a full notch of 120 is reached: three of
    // 40 make one step. Any surplus is dropped, so 150 also counts as one.
    wheel_ += delta;
    if (listVisible_ && drop_ && drop_->GetListBox()) {
        CDropListBox* list = drop_->GetListBox();
        if (wheel_ >= 120) {
            wheel_ = 0;
            // Over an open list a notch scrolls three rows and leaves the selection alone; with
            // the list closed it moves the selection by one item.
            list->SetTopIndex(std::max(0, list->GetTopIndex() - 3));
        } else if (wheel_ <= -120) {
            wheel_ = 0;
            list->SetTopIndex(std::min(list->GetCount(), list->GetTopIndex() + 3));
        }
        return TRUE;
    }
    if (wheel_ >= 120) {
        wheel_ = 0;
        SelectPrev();
    } else if (wheel_ <= -120) {
        wheel_ = 0;
        SelectNext();
    }
    return TRUE;
}

void CAdvComboBox::OnSetFocus(CWnd* old) {
    hasFocus_ = true;
    Invalidate(FALSE);
    Notify(CBN_SETFOCUS);
    CWnd::OnSetFocus(old);
}

void CAdvComboBox::OnKillFocus(CWnd* next) {
    CWnd::OnKillFocus(next);
    // Losing the focus is treated like Escape. The call comes last, so no member is touched after
    // it.
    OnEscape();
}

void CAdvComboBox::OnEnable(BOOL enable) {
    CWnd::OnEnable(enable);
    Invalidate(FALSE);
}

void CAdvComboBox::OnMouseMove(UINT flags, QPoint p) {
    const bool hot = GetClientRect().contains(p);
    if (hot != hot_) {
        hot_ = hot;
        if (!hoverTimer_) {
            // No move message arrives once the cursor has left the window, so a 50 ms timer checks
            // for that. hoverTimer_ keeps it from being started twice.
            SetTimer(kHoverTimer, 50);
            hoverTimer_ = true;
        }
        InvalidateButton();
    }
    CWnd::OnMouseMove(flags, p);
}

void CAdvComboBox::OnTimer(UINT_PTR id) {
    if (id != kHoverTimer) return CWnd::OnTimer(id);
    if (!GetClientRect().contains(ScreenToClient(GetCursorPos()))) {
        KillTimer(kHoverTimer);
        hoverTimer_ = false;
        // OnMouseMove may have cleared hot_ already; then the timer only stops and nothing is
        // repainted.
        const bool wasHot = hot_;
        hot_ = false;
        if (wasHot) InvalidateButton();
    }
}

void CAdvComboBox::OnPaint(QPainter& dc) {
    // Picks up an index that was set before its item existed. With no valid index text_ is drawn
    // as it stands.
    if (curIndex_ != -1 && curIndex_ >= 0 && curIndex_ < GetCount()) text_ = items_[static_cast<size_t>(curIndex_)];
    const QRect c = GetClientRect();
    // QRect edges are inclusive: with right() 99 and an arrow width of 17 the button spans columns
    // 83 to 99, and the text area ends at 81.
    buttonRect_ = QRect(QPoint(c.right() + 1 - ArrowWidth(), c.top()), c.bottomRight());
    QRect t = QRect(QPoint(c.left(), c.top()), QPoint(buttonRect_.left() - 2, c.bottom()));
    const bool enabled = IsWindowEnabled();
    dc.fillRect(c, Sys(QPalette::Active, enabled ? QPalette::Base : QPalette::Button));
    // classic face: two sunken 3D frames and the drop button
    auto frame = [&dc](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        dc.setPen(topLeft);
        dc.drawLine(r.topLeft(), r.topRight());
        dc.drawLine(r.topLeft(), r.bottomLeft());
        dc.setPen(bottomRight);
        dc.drawLine(r.bottomLeft(), r.bottomRight());
        dc.drawLine(r.topRight(), r.bottomRight());
    };
    frame(c, Sys(QPalette::Active, QPalette::Mid), Sys(QPalette::Active, QPalette::Light));
    frame(c.adjusted(1, 1, -1, -1), Sys(QPalette::Active, QPalette::Shadow), Sys(QPalette::Active, QPalette::Midlight));
    // Moves the button two pixels left at unchanged width and trims two at top and bottom, which
    // leaves both frame lines visible around it.
    QRect b = buttonRect_.adjusted(-2, 2, -2, -2);
    QStyleOptionButton bo;
    bo.rect = b;
    bo.palette = QApplication::palette();
    bo.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    if (listVisible_) bo.state |= QStyle::State_Sunken;
    else bo.state |= QStyle::State_Raised;
    QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &bo, &dc, widget());
    QStyleOption ao;
    ao.rect = b.adjusted(3, 3, -3, -3);
    ao.palette = QApplication::palette();
    ao.state = bo.state;
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &ao, &dc, widget());
    // the text, highlighted while the control has had the focus and the list is closed
    t = QRect(QPoint(t.left() + 2, t.top() + 1), QPoint(t.right() - 1, t.bottom() - 1));
    if (font_) dc.setFont(font_->qfont());
    const bool highlight = hasFocus_ && !listVisible_;
    if (highlight) {
        dc.fillRect(t, Sys(QPalette::Active, enabled ? QPalette::Highlight : QPalette::Button));
        dc.setPen(enabled ? Sys(QPalette::Active, QPalette::HighlightedText) : Sys(QPalette::Disabled, QPalette::Text));
    } else {
        dc.fillRect(t, Sys(QPalette::Active, enabled ? QPalette::Base : QPalette::Button));
        dc.setPen(enabled ? Sys(QPalette::Active, QPalette::ButtonText) : Sys(QPalette::Disabled, QPalette::Text));
    }
    dc.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}
