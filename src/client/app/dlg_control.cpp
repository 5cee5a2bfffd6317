/*
 * Holds the navigation column one pixel inside its own edges, so the colour painted behind it
 * shows as a thin border. StartNav has an effect only after OnInitDialog has created the column.
 */
#include "dlg_control.h"

#include <QtGui/QPainter>

#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

namespace fdapp {

using namespace portui;

CDlgControl::CDlgControl(CWnd* parent) : CDialog(IDD_CONTROL, parent) {}
CDlgControl::~CDlgControl() = default;

BOOL CDlgControl::OnInitDialog() {
    CDialog::OnInitDialog();
    nav_ = std::make_unique<CDlgPaneNav>();
    // A column that could not be created is dropped, so a null nav_ is the one sign of failure the
    // other methods test.
    if (!nav_->Create(IDD_PANE_NAV, this)) nav_.reset();
    else nav_->ShowWindow(SW_SHOW);
    const QRect c = GetClientRect();
    // Places the new column at once, as sizes received before it existed moved nothing.
    OnSize(SIZE_RESTORED, c.width(), c.height());
    return TRUE;
}

void CDlgControl::StartNav() {
    if (nav_) nav_->Start();
}

void CDlgControl::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (nav_ && nav_->widget()) nav_->MoveWindow(1, 1, std::max(0, cx - 2), std::max(0, cy - 2));
    if (COMMONVERSION_IsVersions(edition::kFramed)) SetWindowRoundRgn(this, 6, 6);
}

void CDlgControl::OnPaint(QPainter& dc) {
    QColor c(211, 217, 224);
    if (COMMONVERSION_IsVersions(edition::kFixedTop)) c = COMMONVERSION_IsSubVersions(edition::kSubDark) ? QColor(78, 78, 78) : QColor(65, 126, 183);
    dc.fillRect(GetClientRect(), c);
}

void CDlgControl::OnDestroy() {
    if (nav_ && nav_->widget()) nav_->DestroyWindow();
    CDialog::OnDestroy();
}

}  // namespace fdapp
