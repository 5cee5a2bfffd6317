#pragma once
// The registration data of every vehicle of the fleet in one table (opened modally
// from the device pane; filled once when it opens).
#include "vehicle_rows.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/xlist_ctrl.h"

class CDlgAllDevInfo : public fdui::CDlgPopupBase {
public:
    enum { IDD = 209 };
    static constexpr portui::UINT IDC_LIST = 1522;
    static constexpr int kColumns = 9;

    explicit CDlgAllDevInfo(portui::CWnd* parent = nullptr);
    ~CDlgAllDevInfo() override;

    // The text of a vehicle in a column of the table.
    static QString CellText(FleetHandle vehicle, int column);
    fdui::CXListCtrl& List() { return list_; }
    const devtree_dialogs::CVehicleRows& Rows() const { return rows_; }

    portui::BOOL OnInitDialog() override;
    void OnSizeEx(portui::UINT type, int cx, int cy) override;

private:
    fdui::CXListCtrl list_;
    devtree_dialogs::CVehicleRows rows_;
};
