#pragma once
// Asks the name of a new channel group and adds it to the store.
#include <QtCore/QString>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

class CDlgPaneChannelAdd : public fdui::CDlgPopupBase {
public:
    enum { IDD = 249 };
    static constexpr portui::UINT IDC_NAME = 1000, IDC_OK = 1004, IDC_CANCEL = 1005;
    static constexpr int kMaxChars = 31;

    explicit CDlgPaneChannelAdd(portui::CWnd* parent = nullptr);
    ~CDlgPaneChannelAdd() override;

    // The name the group was stored under (after OK).
    QString GetName() const { return name_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QString name_;
    fdui::CCxTextButton ok_, cancel_;
};
