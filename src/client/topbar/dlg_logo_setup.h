#pragma once
// The login picture shown behind the login dialog and the client logo of the top
// bar, and where the logo is placed. Pictures are written only under the data root;
// every replacement goes through a temporary copy renamed over the old file, so a
// failed copy keeps the old picture (message 10041).
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <string>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_LOGO_SETUP = 377;

// A picture that shows its file scaled into the control; a click is told to the
// parent as a click of the control (WM_COMMAND with its id).
class CPicPreview : public portui::CStatic {
public:
    void LoadPicture(const std::string& path);
    const QImage& picture() const { return image_; }
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

private:
    QImage image_;
};

struct LogoSetupPaths {
    std::string loginPicture;   // the user's login picture (written)
    std::string shownPicture;   // the login picture shown now (read)
    std::string workingCopy;    // "login_bg2.png", removed when the dialog goes
    std::string tempLogo;       // the chosen client logo waiting for OK
    std::string definedLogo;    // the user's client logo; empty before login
    static LogoSetupPaths Defaults();
};

class CDlgLogoSetup : public fdui::CDlgPopupBase {
public:
    explicit CDlgLogoSetup(portui::CWnd* parent = nullptr);
    void SetNotifyWnd(portui::CWnd* wnd) { notify_ = wnd ? portui::HWND(wnd->m_hWnd) : 0; }
    void SetPaths(LogoSetupPaths p) { paths_ = std::move(p); }
    // Tests answer the file chooser (PNG files) instead of the operator.
    void SetChooserForTesting(std::function<QString()> chooser) { chooser_ = std::move(chooser); }

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnChooseLoginLogo();
    void OnChooseClientLogo();
    void OnOK() override;
    const std::string& chosenLogin() const { return chosenLogin_; }

private:
    QString Choose();
    void Notify(portui::UINT message);
    QString EditText(portui::UINT id) const;

    LogoSetupPaths paths_;
    std::function<QString()> chooser_;
    std::string chosenLogin_, chosenLogo_;
    portui::HWND notify_ = 0;
    CPicPreview current_, chosen_;
    fdui::CCxTextButton ok_, cancel_, chooseLogin_, chooseLogo_;
};

}  // namespace fdtopbar
