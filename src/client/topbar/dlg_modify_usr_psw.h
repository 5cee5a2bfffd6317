#pragma once
// The logged-in operator changes the own password on the platform: three password
// edits, checks of presence, length (4 to 16) and repetition, then the change
// command; the reply comes back as message 0x2501. A change the platform made is the
// session's password from then on (the restart that follows logs in with it).
#include <QtCore/QString>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_MODIFY_USR_PSW = 213;
inline constexpr portui::UINT kMsgMngReply = 0x2501;

// Posts a management-command reply (wParam the record) to the window whose handle is
// the user value; releases the record itself when the post fails.
void PostMngReply(PLATLINK_MngMsg* msg, void* user);

class CDlgModifyUsrPsw : public fdui::CDlgPopupBase {
public:
    explicit CDlgModifyUsrPsw(portui::CWnd* parent = nullptr);
    ~CDlgModifyUsrPsw() override;
    void SetUserName(const QString& user) { user_ = user; }
    void SetAccountKind(int kind) { accountKind_ = kind; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool pending() const { return handle_ != 0; }

private:
    void OnReply(PLATLINK_MngMsg* msg);
    void ReleaseHandle();
    void EnableInputs(bool on);

    QString user_;
    int accountKind_ = 0;
    fdui::CCxTextButton ok_, cancel_;
    PLATLINK_HANDLE handle_ = 0;
    QString newPassword_;  // of the change under way, wiped when it ends
};

}  // namespace fdtopbar
