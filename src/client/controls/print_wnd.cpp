/*
 * Runs a one-page print job from start to end inside Print. The dialog sets up the printer, a
 * painter opened on it starts the page, and the owner draws with the ratio of printer to screen
 * resolution. Ending the painter finishes the job.
 */
#include "print_wnd.h"

#include <QtCore/QDateTime>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QWidget>

namespace fdclient {
namespace {

// One hook shared by all print windows; while it is set, the real dialog is not shown.
CPrintWnd::PrintDialog g_dialog;

bool RunPrintDialog(QPrinter& printer) {
    if (g_dialog) return g_dialog(printer);
    QPrintDialog dialog(&printer);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

CPrintWnd::CPrintWnd() = default;
CPrintWnd::~CPrintWnd() = default;

void CPrintWnd::SetPrintDialogForTesting(PrintDialog dialog) { g_dialog = std::move(dialog); }

QString CPrintWnd::DocumentName() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
}

void CPrintWnd::Print() {
    QPrinter printer(QPrinter::HighResolution);
    if (!RunPrintDialog(printer)) return;  // cancelled: nothing printed, nothing said
    printer.setDocName(DocumentName());
    QPainter dc;
    // A failed start leaves before the resolutions are read, so the getters keep the values of the
    // previous print.
    if (!dc.begin(&printer)) {
        printer.abort();
        return;
    }
    // Read after the dialog, since paper and orientation chosen there change the size.
    const QRect page(0, 0, printer.width(), printer.height());
    printerDpiX_ = printer.logicalDpiX();
    printerDpiY_ = printer.logicalDpiY();
    QWidget* w = widget();
    screenDpiX_ = w ? w->logicalDpiX() : QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    screenDpiY_ = w ? w->logicalDpiY() : QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // Keeps the divisions below from a zero or negative divisor.
    if (screenDpiX_ <= 0) screenDpiX_ = 96;
    if (screenDpiY_ <= 0) screenDpiY_ = 96;
    // one page: the painter's begin started it, its end closes page and document
    const double fx = double(printerDpiX_) / screenDpiX_;
    // The cast comes before the division to keep the fraction: 600 printer dpi over 96 screen dpi
    // is 6.25, where integers would give 6.
    const double fy = double(printerDpiY_) / screenDpiY_;
    if (owner_) owner_->OnPrintPage(1, dc, page, fx, fy);
    if (printer.printerState() == QPrinter::Error) {
        printer.abort();
        dc.end();
        return;
    }
    dc.end();
}

}  // namespace fdclient
