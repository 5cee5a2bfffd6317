#pragma once
// The in-place edit of a text cell of the multi-column list. It tells its owner (the
// list) how editing ended with one registered message at most: "WM_XEDIT_KILL_FOCUS"
// (Enter or focus loss) or "WM_XEDIT_VK_ESCAPE" (Escape). With a range check it takes
// only whole numbers within [minimum, maximum]: a text that fails is refused with a tip
// and emptied, and the list keeps the cell's old text. The check runs on Enter as on
// focus loss, before the end message.
#include <QtCore/QString>

#include "port/ui/portui.h"

class CXEdit : public portui::CEdit {
public:
    CXEdit(portui::CWnd* owner, const QString& initialText);
    ~CXEdit() override;

    void SetValueRange(int minimum, int maximum, int rangeCheck);

    // What the range check finds in a text: characters other than 0-9 (an empty text
    // passes), and the number the text starts with (0 when none) outside the limits.
    struct RangeVerdict {
        bool notDigits = false;
        bool outOfRange = false;
        long long value = 0;
    };
    static RangeVerdict CheckRange(const QString& text, int minimum, int maximum);

    // The list ends the edit as a focus loss would (a scroll of the list): the check
    // runs, then "WM_XEDIT_KILL_FOCUS" goes to the owner.
    void EndAsFocusLoss();
    // No end message nor check any more (the list is taking the edit down).
    void MarkEnded() { endSent_ = 1; }

    int OnCreate() override;
    void OnDestroy() override;
    void OnKeyDown(portui::UINT vk, portui::UINT repeat, portui::UINT flags) override;
    void OnChar(portui::UINT ch, portui::UINT repeat, portui::UINT flags) override;
    void OnKillFocus(portui::CWnd* next) override;

private:
    // Runs the range check with its tips; empties the edit when the text fails.
    void ValidateText();
    void SendEnd(portui::UINT message);
    portui::CWnd* Owner() const;

    portui::HWND owner_ = 0;
    bool ownerGiven_ = false;
    QString initialText_;
    int endSent_ = 0;
    int maximum_ = 0;
    int minimum_ = 0;
    int rangeCheck_ = 0;
};
