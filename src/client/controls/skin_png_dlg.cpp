/*
 * Paints a dialog from a borrowed skin image and keeps Enter and Esc from acting as OK and Cancel.
 * Painting runs skin, items, then the edition-dependent extra on one CMemDCEx, so later layers
 * cover earlier ones. For the keys, PreTranslateMessage sets a flag that the following OnCommand
 * consumes.
 */
#include "skin_png_dlg.h"

#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

namespace fdclient {

CSkinPngDlg::CSkinPngDlg(portui::UINT templateId, portui::CWnd* parent) : portui::CDialog(templateId, parent) {}

CSkinPngDlg::~CSkinPngDlg() = default;

int CSkinPngDlg::DrawSkin(QPainter& dc) {
    const QRect client = GetClientRect();
    if (!skin_) return 1;
    if (!skin_->IsValid()) return 0;
    return skin_->DrawToRect(dc, client);
}

void CSkinPngDlg::DrawItems(QPainter&) {}
void CSkinPngDlg::SetSkin(fdui::CImgBase* image) { skin_ = image; }
void CSkinPngDlg::DrawExtra(CMemDCEx*) {}

portui::BOOL CSkinPngDlg::PreTranslateMessage(portui::MSG* msg) {
    if (msg->message == portui::WM_KEYDOWN &&
        (msg->wParam == portui::VK_ESCAPE || msg->wParam == portui::VK_RETURN)) {
        // on to the focused control, but the dialog's own key handling ignores it
        dialogKeyPending_ = true;
        return portui::FALSE;
    }
    dialogKeyPending_ = false;
    tip_.RelayEvent(msg);
    return portui::CDialog::PreTranslateMessage(msg);
}

portui::BOOL CSkinPngDlg::OnCommand(portui::WPARAM wParam, portui::LPARAM lParam) {
    const unsigned id = portui::LOWORD(wParam);
    // A menu or keyboard command has lParam 0, while a button click carries the button's window
    // handle, so a real click on OK or Cancel still goes through.
    if (dialogKeyPending_ && lParam == 0 && (id == unsigned(portui::IDOK) || id == unsigned(portui::IDCANCEL))) {
        dialogKeyPending_ = false;
        return portui::TRUE;
    }
    return portui::CDialog::OnCommand(wParam, lParam);
}

void CSkinPngDlg::OnPaint(QPainter& dc) {
    CMemDCEx mem(&dc, QRect());
    DrawSkin(*mem.dc());
    DrawItems(*mem.dc());
    if (COMMONVERSION_IsVersions(edition::kFixedTop)) DrawExtra(&mem);
}

}  // namespace fdclient
