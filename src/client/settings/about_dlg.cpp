/*
 * Shows the about box. The constructor registers the dialog template and creates the logo object,
 * OnInitDialog loads the logo and fills in the texts, and OnPaintEx draws the program icon and the
 * logo around them. GetVersionText prefers a version text from the settings over the one compiled
 * in. The icon and the logo are each optional, and painting skips whichever is absent.
 */
#include "about_dlg.h"
#include "client/controls/fit_texts.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPainter>

#include <cwchar>

#include "lang_text.h"
#include "skin_path.h"
#include "fleetbase/common_settings.h"

#ifndef FD_CLIENT_VERSION
#define FD_CLIENT_VERSION "0.0"
#endif
#ifndef FD_CLIENT_BUILD_DATE
#define FD_CLIENT_BUILD_DATE "00000000"
#endif

namespace fdclient {
namespace {

constexpr int kVersionSettingItem = 117;

void RegisterTemplate() {
    static const bool done = [] {
        using portui::CtlKind;
        portui::RegisterDialogTemplate({CAboutDlg::IDD, 235, 96, "", portui::DS_POPUP_FRAMELESS, {
            {CAboutDlg::IDC_VERSION, CtlKind::Static, "", 78, 26, 150, 10},
            {CAboutDlg::IDC_TEXT, CtlKind::Static, "", 78, 40, 150, 10},
            {CAboutDlg::IDC_EMPTY, CtlKind::Static, "", 78, 54, 150, 10},
            {1, CtlKind::DefButton, "", 170, 74, 56, 16}}});
        return true;
    }();
    (void)done;
}

}  // namespace

// The comma expression registers the template before the base class receives its id.
CAboutDlg::CAboutDlg(portui::CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTemplate(), IDD), parent), logo_(fdui::CreateImgObject(1)) {}

CAboutDlg::~CAboutDlg() = default;

std::wstring CAboutDlg::BuiltInVersion() {
    const std::string v = std::string(FD_CLIENT_VERSION) + " " + FD_CLIENT_BUILD_DATE;
    return std::wstring(v.begin(), v.end());
}

// The two sources treat a small buffer differently. A stored text is cut to capacity - 1
// characters and still returns 1.
int CAboutDlg::GetVersionText(wchar_t* buffer, int* length) {
    if (!buffer || !length || *length <= 0) return 0;
    const int capacity = *length;
    const std::wstring stored = COMMONINI_ReadIniStr(kVersionSettingItem);
    if (!stored.empty()) {
        const int n = std::min<int>(int(stored.size()), capacity - 1);
        std::wmemcpy(buffer, stored.data(), size_t(n));
        buffer[n] = L'\0';
        *length = n;
        return 1;
    }
    // The compiled-in text is never cut: *length receives its full length even on failure, and the
    // buffer stays untouched. "0.0 00000000" has 12 characters, so a capacity of 12 returns 0 and
    // 13 succeeds.
    const std::wstring built = BuiltInVersion();
    *length = int(built.size());
    if (int(built.size()) >= capacity) return 0;
    std::wmemcpy(buffer, built.data(), built.size());
    buffer[built.size()] = L'\0';
    return 1;
}

portui::BOOL CAboutDlg::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    ok_.SubclassDlgItem(1, this);
    ok_.SetImages(nullptr, nullptr);
    if (logo_) logo_->Load(GetSkinPath() + "about_logo.png");
    SetWindowText(LangText(39681));
    wchar_t version[kVersionChars] = {};
    int length = kVersionChars;
    SetDlgItemText(IDC_VERSION, GetVersionText(version, &length) ? QString::fromWCharArray(version) : QString());
    SetDlgItemText(IDC_TEXT, LangText(39683));
    ok_.SetText(LangText(10001));
    FitTextsInRows(*this);
    return portui::TRUE;
}

// The logo hangs on the IDC_TEXT line, so it moves with that control. QRect corners are inclusive,
// hence the subtracted (1, 1): a line at (100, 60) gives corners (47, 45) and (96, 94), a square
// of 50 by 50 pixels.
QRect CAboutDlg::GetLogoRect() const {
    portui::CWnd* line = GetDlgItem(IDC_TEXT);
    if (!line) return {};
    const QPoint p = ScreenToClient(line->GetWindowRect().topLeft());
    return QRect(QPoint(p.x() - 53, p.y() - 15), QPoint(p.x() - 3, p.y() + 35) - QPoint(1, 1));
}

void CAboutDlg::OnPaintEx(QPainter& dc) {
    // the program icon at 11,23 dialog units
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) {
        // Only the position is scaled from dialog units; the icon itself stays 32 by 32 pixels.
        const QRect r = portui::MapDialogRect(QRect(11, 23, 21, 20));
        icon.paint(&dc, QRect(r.topLeft(), QSize(32, 32)));
    }
    if (IsLogoLoaded()) {
        const QRect r = GetLogoRect();
        if (!r.isEmpty()) logo_->DrawToRect(dc, r);
    }
}

}  // namespace fdclient
