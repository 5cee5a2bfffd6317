#include "foundation/controls/num_edit.h"

#include <cmath>

namespace fdui {

using namespace portui;

namespace {

QString StripLeadingZeros(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char('0')) ++i;
    return i == text.size() ? text : text.mid(i);  // only zeros: unchanged
}

// The leading numeric part of a text as a number; 0 when there is none.
double LeadingNumber(const QString& text) {
    qsizetype end = 0;
    bool point = false;
    while (end < text.size() && (text[end].isDigit() || (text[end] == QLatin1Char('.') && !point))) {
        if (text[end] == QLatin1Char('.')) point = true;
        ++end;
    }
    bool ok = false;
    double v = text.left(end).toDouble(&ok);
    return ok ? v : 0.0;
}

}  // namespace

QString CNumEdit::TidyNumber(const QString& text) {
    if (text.isEmpty()) return text;
    bool onlyZeros = true;
    for (QChar c : text)
        if (c != QLatin1Char('0')) onlyZeros = false;
    if (onlyZeros) return QStringLiteral("0");
    QString s = StripLeadingZeros(text);
    qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
        if (point == 0) s.prepend(QLatin1Char('0'));
    }
    return s;
}

void CNumEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    m_strPrev = GetWindowText();
    const unsigned c = ch & 0xFF;
    bool pass = false;
    if (ch > 0xFF) {
        pass = false;  // beyond the 8-bit range: never a digit (its low byte may look like one)
    } else if (c >= '0' && c <= '9') {
        pass = true;
    } else if (c == '.') {
        pass = m_bDecimal && !m_strPrev.contains(QLatin1Char('.'));
    } else if (c == 8) {
        pass = true;
    } else if (c == '\t' || c == '\r' || c == '\n' || c == 0x1B || c == 0x7F) {
        // dialog navigation (Tab, Enter, Esc) and the Delete key, which the platform's
        // dialog manager and key handling take before they become characters
        pass = true;
    }
    if (pass) CEdit::OnChar(ch, repeat, flags);
}

BOOL CNumEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        OnTextChanged();
        return FALSE;  // the parent sees the change as well
    }
    return CEdit::OnChildNotify(message, wParam, lParam, result);
}

void CNumEdit::OnTextChanged() {
    const QString shown = GetWindowText();
    // text that did not come by typing (pasted, dropped) is held to the same characters
    int points = 0;
    bool clean = true;
    for (QChar c : shown) {
        if (c == QLatin1Char('.')) ++points;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9')) clean = false;
    }
    if (!clean || points > (m_bDecimal ? 1 : 0)) {
        if (shown != m_strPrev) SetWindowText(m_strPrev);
        return;
    }
    // without a range the text is left as typed until the focus leaves
    if (!RangeActive()) {
        m_strPrev = shown;  // what a refused paste goes back to
        return;
    }
    QString text = StripLeadingZeros(shown);
    // only the maximum while typing: a prefix of an allowed number may be below the
    // minimum, which is checked when the focus leaves
    if (LeadingNumber(text) > static_cast<double>(m_fMax)) text = m_strPrev;
    if (text != shown) SetWindowText(text);
    m_strPrev = text;
}

void CNumEdit::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    const QString text = GetWindowText();
    if (text.isEmpty()) return;
    QString result = TidyNumber(text);
    if (RangeActive() && LeadingNumber(result) < static_cast<double>(m_fMin))
        result = m_bDecimal ? TidyNumber(QString::number(static_cast<double>(m_fMin), 'f', 6))
                            : QString::number(std::ceil(static_cast<double>(m_fMin)), 'f', 0);
    if (result == text) return;
    SetSel(0, -1);
    ReplaceSel(result);
}

}  // namespace fdui
