#pragma once
// The login dialog's settings: directory server address and port, web port and, in
// one edition, the web map address. The port must lie in 1..65535 (text 61000).
#include <QtCore/QString>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/mru_combo_box.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_LOGIN_SET = 368;

class CDlgLoginSet : public fdui::CDlgPopupBase {
public:
    explicit CDlgLoginSet(portui::CWnd* parent = nullptr);
    void SetServer(const QString& s) { server_ = s; }
    const QString& server() const { return server_; }
    // The port the login uses now (the command line's, else the saved one): shown
    // in place of the saved port when above 0.
    void SetPort(int port) { shownPort_ = port; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QString server_, port_, webPort_, webMap_;
    int shownPort_ = 0;
    fdui::CMRUComboBox servers_;
    fdui::CCxTextButton ok_, cancel_;
};

}  // namespace fdtopbar
