/*
 * Checks the typed passwords, sends the change to the platform and handles the answer when it
 * arrives as a window message. OnOK starts the command and keeps its handle; the library's
 * callback, PostMngReply, passes the record to the window, and OnReply releases it and acts only
 * if it belongs to that handle. While handle_ is set a change is under way and newPassword_ holds
 * the password to adopt on success. ReleaseHandle ends that state from each side: reply, cancel, a
 * new attempt and the destructor.
 */
#include "dlg_modify_usr_psw.h"
#include "client/controls/form_layout.h"


#include <algorithm>
#include <string>
#include <QtWidgets/QWidget>

#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "topbar_templates.h"
#include "topbar_texts.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"
#include "port/winmsg.h"

namespace fdtopbar {

using namespace portui;

namespace {
constexpr int kMinLen = 4, kMaxLen = 16;
}

// The user value is the window handle, not the dialog's address, so a reply that comes after the
// dialog is gone touches no dead object. The record belongs to the window's handler once the post
// succeeds.
void PostMngReply(PLATLINK_MngMsg* msg, void* user) {
    if (!msg) return;
    const HWND wnd = HWND(reinterpret_cast<uintptr_t>(user));
    if (!port::PostMessage(wnd, kMsgMngReply, reinterpret_cast<WPARAM>(msg), 0)) PLATLINK_MCReleaseMsg(msg);
}

CDlgModifyUsrPsw::CDlgModifyUsrPsw(CWnd* parent) : CDlgPopupBase(TopbarTemplate(IDD_MODIFY_USR_PSW), parent) {
    MapMessage(kMsgMngReply, [this](WPARAM w, LPARAM) {
        OnReply(reinterpret_cast<PLATLINK_MngMsg*>(w));
        return LRESULT(0);
    });
}

CDlgModifyUsrPsw::~CDlgModifyUsrPsw() { ReleaseHandle(); }

BOOL CDlgModifyUsrPsw::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(33042));
    ok_.SubclassDlgItem(1, this);
    cancel_.SubclassDlgItem(2, this);
    ok_.SetWindowText(Text(10001));
    cancel_.SetWindowText(Text(10003));
    const std::pair<UINT, int> labels[] = {{1191, 10101}, {1188, 33039}, {1189, 33040}, {1190, 33041}};
    for (auto [id, text] : labels)
        if (CWnd* c = GetDlgItem(id)) c->SetWindowText(Text(text));
    for (UINT id : {1268u, 1269u, 1270u})
        if (CWnd* c = GetDlgItem(id)) c->SetWindowText(TextInts(33049, kMinLen, kMaxLen));
    if (CWnd* c = GetDlgItem(1192)) {
        c->SetWindowText(user_);
        c->EnableWindow(FALSE);
    }
    fdclient::FormLayout form;
    form.top = GetTitleHeight();
    form.fieldMinWidth = 140;
    form.rows = {{1191, 1192}, {1188, 1000, 1268}, {1189, 1001, 1269}, {1190, 1002, 1270}};
    form.buttons = {1, 2};
    fdclient::LayOutForm(*this, form);
    return TRUE;
}

// Cancel is left out on purpose of the flow: it stays usable while the platform has not answered,
// so a change can be given up.
void CDlgModifyUsrPsw::EnableInputs(bool on) {
    for (UINT id : {1000u, 1001u, 1002u})
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
    ok_.EnableWindow(on ? TRUE : FALSE);
}

// Checks from the cheapest to the last: account kind, the three fields, then the code page. Each
// failure returns before the inputs are locked, so the operator can correct the text at once.
void CDlgModifyUsrPsw::OnOK() {
    if (accountKind_ == 2) {
        fdclient::ShowMsgTipById(33050);
        return;
    }
    auto text = [this](UINT id) {
        CWnd* c = GetDlgItem(id);
        return c ? c->GetWindowText() : QString();
    };
    const QString oldPwd = text(1000), newPwd = text(1001), again = text(1002);
    // One chain sets either fail or message, and the first failing check decides. An old password
    // "abc" has 3 characters, below 4, and gives text 33046 even if the two new ones also differ.
    int fail = 0;
    QString message;
    if (oldPwd.isEmpty()) fail = 33045;
    else if (newPwd.isEmpty()) fail = 33043;
    else if (again.isEmpty()) fail = 33044;
    else if (oldPwd.size() < kMinLen || oldPwd.size() > kMaxLen) message = TextInts(33046, kMinLen, kMaxLen);
    else if (newPwd.size() < kMinLen || newPwd.size() > kMaxLen) message = TextInts(33047, kMinLen, kMaxLen);
    else if (again.size() < kMinLen || again.size() > kMaxLen) message = TextInts(33048, kMinLen, kMaxLen);
    else if (newPwd != again) fail = 33038;
    if (fail) {
        fdclient::ShowMsgTipById(fail);
        return;
    }
    if (!message.isEmpty()) {
        fdclient::ShowMsgTip(message);
        return;
    }
    // the platform keeps the digest of the password's bytes in its code page: a
    // character that code page lacks would go as a stand-in, and the password set
    // would not be the one typed (nor the old one the one the platform holds)
    std::string o, n;
    // The new password is converted only if the old one passed, so oldExact alone tells which
    // field to name and focus: false means 1000, true means 1001.
    const bool oldExact = port::Utf8ToAnsiExact(oldPwd.toStdString(), o);
    const bool newExact = oldExact && port::Utf8ToAnsiExact(newPwd.toStdString(), n);
    if (!oldExact || !newExact) {
        std::fill(o.begin(), o.end(), '\0');
        const UINT box = oldExact ? 1001 : 1000;
        fdclient::ShowMsgTip(Text(40090).replace(QStringLiteral("%s"), Text(oldExact ? 33052 : 33051)));
        if (CWnd* c = GetDlgItem(box)) GotoDlgCtrl(c);
        return;
    }
    EnableInputs(false);
    // Must precede the call and the assignment of newPassword_ below, because it clears both the
    // handle and the remembered password.
    ReleaseHandle();
    const int rc = PLATLINK_MCChangeUsrPwd(o.c_str(), n.c_str(), reinterpret_cast<void*>(uintptr_t(HWND(m_hWnd))),
                                           &PostMngReply, &handle_);
    std::fill(o.begin(), o.end(), '\0');
    std::fill(n.begin(), n.end(), '\0');
    // Setting this after the call is early enough: the reply is posted, so OnReply cannot run
    // before this method has returned to the message loop.
    if (rc == 0) newPassword_ = newPwd;
    if (rc != 0) {
        // With the handle at 0, pending() reports no change under way and the operator can try
        // again.
        handle_ = 0;
        fdclient::ShowMsgTip(Text(10525) + QString::fromStdWString(GETErrorString(rc)));
        EnableInputs(true);
    }
}

void CDlgModifyUsrPsw::OnReply(PLATLINK_MngMsg* msg) {
    if (!msg) return;
    // The result and the command handle are read before the record is released, since it must not
    // be touched afterwards. Release comes before the match, so a dropped reply is freed too.
    const int result = msg->nResult;
    // only the answer of the change under way: a late one of a change given up is dropped
    const bool answersPending = handle_ != 0 && msg->hCmd == handle_;
    PLATLINK_MCReleaseMsg(msg);
    if (!answersPending) return;
    // Has to run before ReleaseHandle, which wipes newPassword_. Server, port, company and user
    // are passed back as they are; only the password changes.
    if (result == 0) {
        // the session's password is the new one: a restart logs in again with it
        std::wstring changed = newPassword_.toStdWString();
        COMMONAPP_SetLoginInfo(COMMONAPP_GetDirSvrIP().c_str(), COMMONAPP_GetDirSvrPort(), COMMONAPP_GetLoginCmp().c_str(),
                               COMMONAPP_GetLoginUsr().c_str(), changed.c_str());
        std::fill(changed.begin(), changed.end(), L'\0');
    }
    ReleaseHandle();
    if (result == 0) {
        fdclient::ShowMsgTipById(33036);
        EndDialog(IDOK);
        return;
    }
    // Result 72 has its own text, 33037; other codes show the library's error string. The dialog
    // stays open with its inputs unlocked.
    fdclient::ShowMsgTip(Text(10525) + (result == 72 ? Text(33037) : QString::fromStdWString(GETErrorString(result))));
    EnableInputs(true);
}

// Can be called at any time and repeatedly: a zero handle is skipped and an empty password left
// alone. The characters are overwritten before the string is cleared.
void CDlgModifyUsrPsw::ReleaseHandle() {
    if (handle_) PLATLINK_MCReleaseHandle(handle_);
    handle_ = 0;
    if (!newPassword_.isEmpty()) newPassword_.fill(QChar(0));
    newPassword_.clear();
}

// Once the handle is 0, a reply still in the queue fails the match in OnReply and is only
// released.
void CDlgModifyUsrPsw::OnCancel() {
    ReleaseHandle();
    CDlgPopupBase::OnCancel();
}

}  // namespace fdtopbar
