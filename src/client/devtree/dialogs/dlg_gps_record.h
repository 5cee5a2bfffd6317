#pragma once
// The picker of locally cached GPS tracks: the operator chooses one cached file for
// replay or deletes cached files.
#include <QtCore/QString>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/xlist_ctrl.h"

class CDlgGPSRecord : public fdui::CDlgPopupBase {
public:
    enum { IDD = 329 };
    static constexpr portui::UINT IDC_LIST = 1257, IDC_DELETE = 3;
    static constexpr int kMaxPath = 260;

    explicit CDlgGPSRecord(portui::CWnd* parent = nullptr);
    ~CDlgGPSRecord() override;

    // The chosen file (relative to the cache folder) after OK.
    QString GetFileName() const { return fileName_; }
    fdui::CXListCtrl& List() { return list_; }
    void DeleteSelected();
    void Choose(int row);

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void FillFileList();
    int FirstSelected() const;

    fdui::CXListCtrl list_;
    fdui::CCxTextButton ok_, cancel_, delete_;
    QString fileName_;
};
