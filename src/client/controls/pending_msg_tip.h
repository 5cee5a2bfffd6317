#pragma once
// Stand-in for the shell's message tip (CDlgMsgTip, dialog 283) until it lands: the
// button styles and their results, the text and caption, nothing more. The shell's
// class replaces this file.
#include <QtCore/QString>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdclient::pending {

class CDlgMsgTip : public fdui::CDlgPopupBase {
public:
    enum { IDD = 283 };
    enum : portui::UINT { IDC_TEXT = 1000 };

    explicit CDlgMsgTip(int style, portui::CWnd* parent = nullptr);
    ~CDlgMsgTip() override;
    void SetMsg(const QString& text, const QString& caption);
    int GetStyle() const { return style_; }

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;

private:
    int style_;
    QString text_, caption_;
    fdui::CCxTextButton ok_, cancel_, no_;
};

}  // namespace fdclient::pending

namespace fdclient {
using CDlgMsgTip = pending::CDlgMsgTip;
}
