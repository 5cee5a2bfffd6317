#pragma once
// The about box: the program icon, the skin's logo, the client's version and two texts.
#include <memory>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/img_base.h"

namespace fdclient {

class CAboutDlg : public fdui::CDlgPopupBase {
public:
    enum { IDD = 100 };
    enum : portui::UINT { IDC_VERSION = 1077, IDC_TEXT = 1078, IDC_EMPTY = 1079 };
    static constexpr int kVersionChars = 260;

    explicit CAboutDlg(portui::CWnd* parent = nullptr);
    ~CAboutDlg() override;

    // The client's version into `buffer` (capacity `*length` characters on entry, the
    // text's length on return): settings item 117 when set, else the version and build
    // date compiled into the program. 0 when the text does not fit.
    static int GetVersionText(wchar_t* buffer, int* length);
    // The version compiled into the program: "<version> <build date yyyymmdd>".
    static std::wstring BuiltInVersion();

    portui::BOOL OnInitDialog() override;
    void OnPaintEx(QPainter& dc) override;
    // Where the logo is drawn (empty before the box has its controls).
    QRect GetLogoRect() const;
    bool IsLogoLoaded() const { return logo_ && logo_->IsValid(); }

private:
    fdui::CCxTextButton ok_;
    std::unique_ptr<fdui::CImgBase> logo_;
};

}  // namespace fdclient
