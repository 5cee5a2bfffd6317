#pragma once
// CTipSmart: tool tips for a dialog's buttons with one call. It owns one markup tool
// tip, binds it to the dialog and registers every button object of the dialog with the
// button's caption as its tip (the caption is shown as plain text). The dialog relays
// its messages from its pre-translation.
#include <QtCore/QString>

#include "foundation/tooltip/tooltip.h"
#include "port/ui/portui.h"

namespace fdui {

class CTipSmart {
public:
    CTipSmart() = default;
    virtual ~CTipSmart();
    CTipSmart(const CTipSmart&) = delete;
    CTipSmart& operator=(const CTipSmart&) = delete;

    // Creates the tip for the dialog and registers each child that is a button object
    // of the program (the dialog's plain template controls are passed over).
    void AddButtonTips(portui::CWnd* dialog);
    // Registers one more window with a tip text (markup).
    void AddTool(portui::CWnd* wnd, const QString& text);
    portui::LRESULT RelayEvent(portui::MSG* msg);

    CPPToolTip& ToolTip() { return tip_; }
    portui::CWnd* Dialog() const { return dialog_; }

    // A plain text as tip markup (the markup's special characters escaped).
    static QString PlainTextMarkup(const QString& text);

private:
    CPPToolTip tip_;
    portui::CWnd* dialog_ = nullptr;
};

}  // namespace fdui
