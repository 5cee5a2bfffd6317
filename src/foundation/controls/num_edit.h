#pragma once
// CNumEdit: a single-line edit that takes a non-negative decimal number. Typed
// characters other than digits (and one '.' when decimals are allowed) are dropped;
// while minimum < maximum a change that makes the number greater than the maximum puts
// the previous text back, and when the focus leaves the number is tidied (leading and
// trailing zeros, a bare point) and raised to the minimum when it is below it, so every
// prefix of an allowed number can be typed (15 into 10..300).
#include <QtCore/QString>

#include "port/ui/portui.h"

namespace fdui {

class CNumEdit : public portui::CEdit {
public:
    CNumEdit() = default;
    ~CNumEdit() override = default;

    // Set by the owner after construction.
    QString m_strPrev;  // the last text accepted (as a character arrives: the text before it)
    int m_bDecimal = 0;  // 1: one decimal point may be typed
    float m_fMin = 0.0f;
    float m_fMax = 0.0f;  // the range is checked only while m_fMin < m_fMax

    // The tidy form of a number's text, as the control shows it once the focus left
    // (the range is not applied): "007.500" -> "7.5", ".5" -> "0.5", "000" -> "0".
    static QString TidyNumber(const QString& text);

    void OnChar(portui::UINT ch, portui::UINT repeat, portui::UINT flags) override;
    void OnKillFocus(portui::CWnd* next) override;
    portui::BOOL OnChildNotify(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam,
                               portui::LRESULT* result) override;

private:
    bool RangeActive() const { return m_fMin < m_fMax; }
    void OnTextChanged();
};

}  // namespace fdui
