/*
 * Edits one value in place and tells the owner once how the edit ended. Enter and focus loss check
 * the text against the range and report the same message; Escape reports its own without a check.
 * All of these go through SendEnd, whose flag lets just the first one out. The owner is held as a
 * window handle and looked up for each use.
 */
#include "x_edit.h"

#include <QtWidgets/QLineEdit>

#include <limits>

#include "controls_lang_text.h"
#include "msg_tip.h"
#include "xlist_messages.h"
#include "foundation/tooltip/system_colours.h"

using namespace portui;

namespace {
constexpr int kRangeTipText = 81013;
}

CXEdit::CXEdit(CWnd* owner, const QString& initialText)
    : owner_(owner ? owner->GetSafeHwnd() : 0), ownerGiven_(owner != nullptr), initialText_(initialText) {}

CXEdit::~CXEdit() {
    if (GetCapture() == this) ReleaseCapture();
    if (GetSafeHwnd()) DestroyWindow();
}

void CXEdit::SetValueRange(int minimum, int maximum, int rangeCheck) {
    minimum_ = minimum;
    maximum_ = maximum;
    rangeCheck_ = rangeCheck;
}

CWnd* CXEdit::Owner() const { return owner_ ? CWnd::FromHandle(owner_) : nullptr; }

// An empty text has no non-digit and reads as 0, so it is refused only when 0 lies outside the
// limits. The text -12a sets notDigits and still gives the value -12.
CXEdit::RangeVerdict CXEdit::CheckRange(const QString& text, int minimum, int maximum) {
    RangeVerdict v;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) v.notDigits = true;
    // the number at the start of the text as read: blanks, a sign, then digits
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    // One past the int maximum is enough: a longer number stays at 2147483648, above any int
    // limit, and the multiplication cannot overflow.
    constexpr long long kCap = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min(value * 10 + (text[i].unicode() - '0'), kCap);  // saturates past the int range
    v.value = negative ? -value : value;
    v.outOfRange = v.value < minimum || v.value > maximum;
    return v;
}

int CXEdit::OnCreate() {
    if (!ownerGiven_ && GetParent()) owner_ = GetParent()->GetSafeHwnd();
    CWnd* owner = Owner();
    // An owner without a widget is dropped, and the edit then reports to nobody.
    if (!owner || !owner->widget()) owner_ = 0;
    else widget()->setFont(owner->widget()->font());
    if (auto* line = qobject_cast<QLineEdit*>(widget())) {
        // window colour inside, a 1-pixel frame in the inactive-caption colour
        line->setFrame(false);
        const QColor bk = ToQColor(GetSysColour(COLOR_WINDOW));
        const QColor frame = ToQColor(GetSysColour(COLOR_INACTIVECAPTION));
        line->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; padding: 0 1px; }")
                                .arg(bk.name(), frame.name()));
        line->setText(initialText_);
        line->selectAll();  // the caret at the end of the selection, in view
    }
    SetFocus();
    return 0;
}

void CXEdit::OnDestroy() {
    if (GetCapture() == this) ReleaseCapture();
    CEdit::OnDestroy();
}

void CXEdit::SendEnd(UINT message) {
    if (endSent_) return;
    // Set before sending, because SendMessage runs the owner's handler at once, and a focus loss
    // or a second Enter arriving meanwhile must not report again.
    endSent_ = 1;
    if (CWnd* owner = Owner()) owner->SendMessage(message, 0, 0);
}

void CXEdit::ValidateText() {
    if (!rangeCheck_) return;
    // Both faults are judged on the text as first read, so 12a with limits 1 to 10 brings two
    // tips: one for the letter, one with the limits.
    const RangeVerdict v = CheckRange(GetWindowText(), minimum_, maximum_);
    if (v.notDigits) {
        fdclient::ShowMsgTip(client_controls::LangText(kRangeTipText), QString(), 0);
        if (GetSafeHwnd()) SetWindowText(QString());
    }
    if (v.outOfRange) {
        fdclient::ShowMsgTip(client_controls::LangText(kRangeTipText) +
                                        QStringLiteral("%1~%2").arg(minimum_).arg(maximum_),
                                    QString(), 0);
        if (GetSafeHwnd()) SetWindowText(QString());
    }
}

void CXEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (vk == VK_RETURN) {
        if (endSent_) return;
        const HWND self = GetSafeHwnd();
        ValidateText();  // a refused value never reaches the cell
        // The window may have been destroyed during the check; the saved handle tells this without
        // touching a member.
        if (CWnd::FromHandle(self) != this) return;
        return SendEnd(xlist::WmEditKillFocus());
    }
    if (vk == VK_ESCAPE) return SendEnd(xlist::WmEditEscape());
    CEdit::OnKeyDown(vk, repeat, flags);
}

void CXEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    // Enter and Escape can arrive both as a key and as a character; without an owner the
    // characters go on to CEdit.
    if ((ch == '\r' || ch == '\n' || ch == 0x1B) && Owner()) {
        if (ch == 0x1B) return SendEnd(xlist::WmEditEscape());
        if (endSent_) return;
        const HWND self = GetSafeHwnd();
        ValidateText();
        if (CWnd::FromHandle(self) != this) return;
        return SendEnd(xlist::WmEditKillFocus());
    }
    CEdit::OnChar(ch, repeat, flags);
}

void CXEdit::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    EndAsFocusLoss();
}

void CXEdit::EndAsFocusLoss() {
    if (endSent_) return;  // Enter or Escape ended the edit already
    const HWND self = GetSafeHwnd();
    ValidateText();
    if (CWnd::FromHandle(self) != this) return;
    SendEnd(xlist::WmEditKillFocus());
}
