/*
 * Asks for a login, checks it and hands it to the caller through the getters. SetDevUser or
 * PresetFromStore must run before the dialog opens, because OnInitDialog copies the presets into
 * the boxes. OnOK later compares the typed texts with the same presets to decide whether the store
 * needs a write. A refused entry shows a tip and leaves the dialog open with user_ and password_
 * untouched.
 */
#include "dlg_dev_user_info.h"

#include "client/controls/dlg_row_layout.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/dev_user_info.h"
#include "dialogs_util.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"

using namespace portui;
using devtree_dialogs::Q;
using devtree_dialogs::Tx;

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgDevUserInfo::IDD, 200, 122, QString(), DS_POPUP_FRAMELESS, {
            {1110, CtlKind::Static, QString(), 14, 30, 54, 10},
            {CDlgDevUserInfo::IDC_USER, CtlKind::Edit, QString(), 70, 28, 116, 12},
            {1109, CtlKind::Static, QString(), 14, 48, 54, 10},
            {CDlgDevUserInfo::IDC_PASSWORD, CtlKind::Edit, QString(), 70, 46, 116, 12, ES_PASSWORD},
            {CDlgDevUserInfo::IDC_SAVE, CtlKind::CheckBox, QString(), 70, 64, 116, 10},
            {CDlgDevUserInfo::IDC_APPLY_ALL, CtlKind::CheckBox, QString(), 70, 78, 116, 10},
            {IDOK, CtlKind::DefButton, QString(), 76, 100, 52, 14},
            {IDCANCEL, CtlKind::Button, QString(), 134, 100, 52, 14}}});
        return true;
    }();
    (void)done;
}

// Only plain ASCII letters and digits pass; an accented letter, a space or a Chinese character is
// refused.
bool IsLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

}  // namespace

CDlgDevUserInfo::CDlgDevUserInfo(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {}

CDlgDevUserInfo::~CDlgDevUserInfo() = default;

void CDlgDevUserInfo::SetDevUser(fleetbase::VehicleId vehicle, const QString& user, const QString& password) {
    vehicle_ = vehicle;
    // The default is put into the preset itself, so leaving it unchanged in the box does not count
    // as a changed user name in OnOK.
    presetUser_ = user.isEmpty() ? QString::fromLatin1(kDefaultUser) : user;
    presetPassword_ = password;
}

void CDlgDevUserInfo::PresetFromStore(fleetbase::VehicleId vehicle) {
    std::wstring user, password;
    if (CDevUserInfo::Instance().GetDevUser(vehicle, user, password)) SetDevUser(vehicle, Q(user), Q(password));
    else SetDevUser(vehicle, QString(), QString());
}

BOOL CDlgDevUserInfo::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    QString title = Tx(39731);
    if (const FleetHandle vehicle = fleetbase::VehicleHandle(vehicle_))
        title += QStringLiteral("-") + Q(COMMONVEHICLE_GetDevStr(vehicle, 1));
    SetWindowText(title);
    SetDlgItemText(1110, Tx(10101));
    SetDlgItemText(1109, Tx(10102));
    SetDlgItemText(IDC_SAVE, Tx(39732));
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_USER))) edit->SetLimitText(10);
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_PASSWORD))) {
        edit->SetLimitText(kMaxChars);
        edit->SetPasswordChar(true);
    }
    SetDlgItemText(IDC_USER, presetUser_);
    SetDlgItemText(IDC_PASSWORD, presetPassword_);
    // The box starts ticked only when a complete login was preset. The default user with an empty
    // password leaves it clear.
    CheckDlgButton(IDC_SAVE, !presetUser_.isEmpty() && !presetPassword_.isEmpty() ? BST_CHECKED : BST_UNCHECKED);
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    if (CWnd* apply = GetDlgItem(IDC_APPLY_ALL)) {
        apply->SetWindowText(Tx(39736));
        apply->ShowWindow(showApplyAll_ ? SW_SHOW : SW_HIDE);
    }
    if (COMMONVERSION_IsVersions(edition::kFramed)) ArrangeCtrlsInRow(this, 2, 10, 5, 45, {&ok_, &cancel_});
    return TRUE;
}

void CDlgDevUserInfo::OnOK() {
    const QString user = GetDlgItemText(IDC_USER);
    const QString password = GetDlgItemText(IDC_PASSWORD);
    const int save = IsDlgButtonChecked(IDC_SAVE);
    applyAll_ = IsDlgButtonChecked(IDC_APPLY_ALL);
    // Both texts are checked for characters first, and the first bad one ends the whole call.
    // Empty texts pass this loop and are caught by the next check.
    for (const QString* text : {&user, &password})
        for (QChar c : *text)
            if (!IsLetterOrDigit(c)) {
                fdclient::ShowMsgTipById(39735);
                return;
            }
    if (user.isEmpty() || password.isEmpty()) {
        fdclient::ShowMsgTipById(39733);
        return;
    }
    // kMaxChars is 6, so a text of seven characters is refused and the tip names the limit.
    if (user.size() > kMaxChars || password.size() > kMaxChars) {
        fdclient::ShowMsgTip(devtree_dialogs::FormatText(39734, {QString::number(kMaxChars)}));
        return;
    }
    user_ = user;
    password_ = password;
    // The store is written only when the box is ticked and something differs: preset tundo with an
    // empty password, typed as tundo and abc123, is saved. Clearing the box leaves an already
    // stored login as it is.
    if (save && (user != presetUser_ || password != presetPassword_))
        CDevUserInfo::Instance().SetDevUser(vehicle_, user.toStdWString(), password.toStdWString());
    EndDialog(IDOK);
}
