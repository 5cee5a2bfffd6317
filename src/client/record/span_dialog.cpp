#include "span_dialog.h"

#include "rec_ui_util.h"

namespace fdrecord {

portui::BOOL CRecSpanDialog::OnInitDialog() {
    // the title first: the title bar shows it however the dialog's own start ends
    SetWindowText(Tx(27030));
    return CCDlgTimeRangle::OnInitDialog();
}

}  // namespace fdrecord
