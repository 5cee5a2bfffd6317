#pragma once
// The print window: an invisible child window that runs one print job through the
// print dialog and asks its owner to draw the page, with the factors that turn screen
// pixels into printer pixels.
#include <QtCore/QString>

#include <functional>

#include "pending_print_owner.h"
#include "port/ui/portui.h"

class QPrinter;

namespace fdclient {

class CPrintWnd : public portui::CWnd {
public:
    using Owner = pending::CPrintPageOwner;
    // Stands for the print dialog (tests set up the printer and answer): true for OK.
    using PrintDialog = std::function<bool(QPrinter&)>;

    CPrintWnd();
    ~CPrintWnd() override;

    void SetOwner(Owner* owner) { owner_ = owner; }
    // Shows the print dialog and prints one page; cancelling prints nothing.
    void Print();

    int GetPrinterDpiX() const { return printerDpiX_; }
    int GetPrinterDpiY() const { return printerDpiY_; }
    int GetScreenDpiX() const { return screenDpiX_; }
    int GetScreenDpiY() const { return screenDpiY_; }
    // The document name: the local time as "yyyy-mm-dd hh-mm-ss".
    static QString DocumentName();
    static void SetPrintDialogForTesting(PrintDialog dialog);

private:
    int printerDpiX_ = 0, printerDpiY_ = 0;
    int screenDpiX_ = 0, screenDpiY_ = 0;
    Owner* owner_ = nullptr;
};

}  // namespace fdclient
