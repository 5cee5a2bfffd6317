/*
 * Lets the operator replace the login picture and the client logo, with files under the theme
 * folder holding the state between the steps. Opening copies the shown login picture to a working
 * copy, which is previewed and gives the size a new picture must have. A chosen login picture is
 * only remembered by its path, while a chosen logo is copied to a temporary file at once. OnOK
 * puts both in place and tells the notify window before and after touching the logo; OnDestroy
 * removes the working files however the dialog ended.
 */
#include "dlg_logo_setup.h"
#include "client/controls/fit_texts.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include "client/controls/msg_tip.h"
#include "dlg_top_tag.h"
#include "topbar_files.h"
#include "topbar_templates.h"
#include "topbar_texts.h"
#include "fleetbase/common_settings.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace fdtopbar {

using namespace portui;

// Keeps the picture in full size and shows a scaled copy: 1920x1080 in a 320x240 control becomes
// 320x180, as the aspect ratio is kept. An empty path or an unreadable file clears the control.
// Without a window only the picture is kept, and nothing is drawn.
void CPicPreview::LoadPicture(const std::string& path) {
    image_ = path.empty() ? QImage() : QImage(QString::fromStdString(path));
    if (!widget()) return;
    const QSize box = GetClientRect().size();
    SetImage(image_.isNull() ? QImage() : image_.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The parent gets the same WM_COMMAND a button would send, so the dialog can map the click by
// control id; it does so for 1510, the chosen picture, and not for 1509, the current one.
void CPicPreview::OnLButtonDown(UINT flags, QPoint p) {
    CStatic::OnLButtonDown(flags, p);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), LPARAM(m_hWnd));
}

// Creates the theme folder as a side effect, so the copies made later have a place to go.
LogoSetupPaths LogoSetupPaths::Defaults() {
    LogoSetupPaths p;
    const std::string folder = port::GetDataRoot() + "Theme/";
    port::MakeDirs(folder);
    p.loginPicture = UserLoginPicturePath();
    p.shownPicture = LoginPicturePath();
    p.workingCopy = folder + "login_bg2.png";
    p.tempLogo = folder + "tempLogo.png";
    p.definedLogo = port::WideToUtf8(COMMONLOGO_GetDefineLogoPath());
    return p;
}

// The default paths are set here, ahead of OnInitDialog, so that SetPaths can still replace them
// before the first copy is made. OK and cancel have the ids 1014 and 1089 in this template and
// therefore need their own mappings.
CDlgLogoSetup::CDlgLogoSetup(CWnd* parent) : CDlgPopupBase(TopbarTemplate(IDD_LOGO_SETUP), parent) {
    paths_ = LogoSetupPaths::Defaults();
    MapCommand(1004, [this] { OnChooseLoginLogo(); });
    MapCommand(1090, [this] { OnChooseClientLogo(); });
    MapCommand(1510, [this] { OnChooseLoginLogo(); });  // a click on the chosen picture
    MapCommand(1014, [this] { OnOK(); });
    MapCommand(1089, [this] { OnCancel(); });
}

QString CDlgLogoSetup::EditText(UINT id) const {
    CWnd* c = GetDlgItem(id);
    return c ? c->GetWindowText() : QString();
}

BOOL CDlgLogoSetup::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(80009));
    const std::pair<UINT, int> texts[] = {{1508, 80000}, {1037, 80001}, {1515, 80010}, {1516, 80011}, {1517, 80012},
                                          {1514, 80003}, {1511, 80004}, {1512, 80005}, {1518, 80010}, {1527, 80016}};
    for (auto [id, t] : texts)
        if (CWnd* c = GetDlgItem(id)) c->SetWindowText(Text(t));
    current_.SubclassDlgItem(1509, this);
    chosen_.SubclassDlgItem(1510, this);
    ok_.SubclassDlgItem(1014, this);
    cancel_.SubclassDlgItem(1089, this);
    chooseLogin_.SubclassDlgItem(1004, this);
    chooseLogo_.SubclassDlgItem(1090, this);
    ok_.SetWindowText(Text(10001));
    cancel_.SetWindowText(Text(10003));
    chooseLogin_.SetWindowText(Text(80002));
    chooseLogo_.SetWindowText(Text(80002));
    // The text of this edit carries meaning for OnOK: the path of the present logo means keep it,
    // an empty text means remove it, and another path means install the temporary copy.
    if (FileExists(paths_.definedLogo))
        if (CWnd* e = GetDlgItem(1001)) e->SetWindowText(QString::fromStdString(paths_.definedLogo));
    // The item data is the placement value OnOK stores. A saved value of 1 selects the second
    // entry, anything else the first.
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1513))) {
        combo->AddString(Text(80008));
        combo->SetItemData(0, 0);
        combo->AddString(Text(80007));
        combo->SetItemData(1, 1);
        combo->SetCurSel(COMMONSYSNAME_GetLogoShowRect() == 1 ? 1 : 0);
    }
    CopyFileReplacing(paths_.shownPicture, paths_.workingCopy);
    current_.LoadPicture(paths_.workingCopy);
    fdclient::FitTextsInRows(*this);
    return TRUE;
}

QString CDlgLogoSetup::Choose() {
    if (chooser_) return chooser_();
    return QFileDialog::getOpenFileName(widget(), QString(), QString(), QStringLiteral("PNG (*.png)"));
}

// Takes a picture only if it can be read and has exactly the size of the working copy: with a
// 1920x1080 working copy, 1280x720 is refused with text 80013. If the working copy cannot be read
// there is no size to compare, and every readable picture passes. Nothing is written here; OnOK
// copies from the path in edit 1000.
void CDlgLogoSetup::OnChooseLoginLogo() {
    const QString file = Choose();
    if (file.isEmpty()) return;
    const QImage working(QString::fromStdString(paths_.workingCopy));
    const QImage picked(file);
    if (picked.isNull()) {
        fdclient::ShowMsgTipById(80014);
        return;
    }
    if (!working.isNull() && picked.size() != working.size()) {
        fdclient::ShowMsgTipById(80013);
        return;
    }
    chosenLogin_ = file.toStdString();
    if (CWnd* e = GetDlgItem(1000)) e->SetWindowText(file);
    chosen_.LoadPicture(chosenLogin_);
}

void CDlgLogoSetup::OnChooseClientLogo() {
    const QString file = Choose();
    if (file.isEmpty()) return;
    chosenLogo_ = file.toStdString();
    // The copy is taken now, so OK installs the file as it was when chosen, even if it is moved or
    // changed meanwhile. A failed copy leaves the edit as it was.
    if (!CopyFileReplacing(chosenLogo_, paths_.tempLogo)) {
        fdclient::ShowMsgTipById(10041);
        return;
    }
    if (CWnd* e = GetDlgItem(1001)) e->SetWindowText(file);
}

// Sent, not posted: the receiver has handled the message before the next step on the logo file
// begins.
void CDlgLogoSetup::Notify(UINT message) {
    if (notify_) port::SendMessage(notify_, message, 0, 0);
}

void CDlgLogoSetup::OnOK() {
    // login picture: replaced only once the new copy is whole
    const std::string login = EditText(1000).toStdString();
    // An empty edit means no new login picture, and the picture's own path would mean copying the
    // file onto itself; both are skipped.
    if (!login.empty() && login != paths_.loginPicture) {
        if (!CopyFileReplacing(login, paths_.loginPicture)) {
            fdclient::ShowMsgTipById(10041);
            return;
        }
    }
    const std::string logo = EditText(1001).toStdString();
    if (logo.empty()) {
        Notify(kMsgLogoChanging);
        // A logo that is already gone counts as removed, so clearing the edit twice is no error.
        const bool removed = !FileExists(paths_.definedLogo) || ::unlink(paths_.definedLogo.c_str()) == 0;
        Notify(kMsgLogoChanged);
        if (!removed) {
            fdclient::ShowMsgTipById(10041);
            return;
        }
    } else if (!paths_.definedLogo.empty()) {
        // From here each path out sends kMsgLogoChanged, the failed copy included, so the receiver
        // never stays in the changing state.
        Notify(kMsgLogoChanging);
        // With the present logo's path still in the edit there is no temporary copy to install,
        // and only the placement is stored.
        if (paths_.definedLogo != logo) {
            if (!CopyFileReplacing(paths_.tempLogo, paths_.definedLogo)) {
                Notify(kMsgLogoChanged);
                fdclient::ShowMsgTipById(10041);
                return;
            }
            ::unlink(paths_.tempLogo.c_str());
        }
        int placement = 0;
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1513)); combo && combo->GetCurSel() >= 0)
            placement = int(combo->GetItemData(combo->GetCurSel()));
        COMMONSYSNAME_SetLogoShowRect(placement);
        COMMONLOGO_SetLogoShowRect(placement);
        Notify(kMsgLogoChanged);
    }
    fdclient::ShowMsgTipById(10010);
    EndDialog(IDOK);
}

// Runs after OK as well as cancel. After an OK the temporary logo may already be gone, and the
// failing unlink is ignored.
void CDlgLogoSetup::OnDestroy() {
    CDlgPopupBase::OnDestroy();
    current_.LoadPicture(std::string());
    chosen_.LoadPicture(std::string());
    ::unlink(paths_.workingCopy.c_str());
    ::unlink(paths_.tempLogo.c_str());
}

}  // namespace fdtopbar
