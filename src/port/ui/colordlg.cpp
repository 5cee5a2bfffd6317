// The colour chooser as a dialog of the window layer.
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QVBoxLayout>

#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

DlgTemplate ColorTemplate() {
    DlgTemplate t;
    t.id = 0;
    t.cx = 340;
    t.cy = 250;
    t.caption = QStringLiteral("Colour");
    t.style = WS_POPUP | WS_CAPTION;
    t.items.push_back({kColorChooserId, CtlKind::Custom, QString(), 4, 4, 332, 220});
    t.items.push_back({static_cast<UINT>(IDOK), CtlKind::DefButton, QStringLiteral("OK"), 226, 230, 50, 14});
    t.items.push_back({static_cast<UINT>(IDCANCEL), CtlKind::Button, QStringLiteral("Cancel"), 284, 230, 50, 14});
    return t;
}

}  // namespace

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent) : CDialog(ColorTemplate(), parent), color_(initial) {}

// The template's Custom item is just an empty host. The real chooser is built inside it here, and
// without a host the dialog still opens.
BOOL CColorDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CWnd* host = GetDlgItem(kColorChooserId);
    if (!host || !host->widget()) return TRUE;
    auto* chooser = new QColorDialog(ToQColor(color_), host->widget());
    // QColorDialog is a top-level window by default; as Qt::Widget it becomes a child the layout
    // can hold.
    chooser->setWindowFlags(Qt::Widget);
    // OK and Cancel come from the template, and a native dialog could not be embedded.
    chooser->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    auto* layout = new QVBoxLayout(host->widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chooser);
    chooser->show();
    chooser_ = chooser;
    return TRUE;
}

// Changes the chooser alone; color_ keeps its value until OnOK.
void CColorDialog::SetCurrentColor(COLORREF color) {
    if (auto* c = qobject_cast<QColorDialog*>(chooser_)) c->setCurrentColor(ToQColor(color));
}

COLORREF CColorDialog::GetCurrentColor() const {
    auto* c = qobject_cast<QColorDialog*>(chooser_);
    return c ? FromQColor(c->currentColor()) : color_;
}

// color_ is taken before the base handles OK, so GetCurrentColor can fall back on the chosen
// colour.
void CColorDialog::OnOK() {
    color_ = GetCurrentColor();
    CDialog::OnOK();
}

}  // namespace portui
