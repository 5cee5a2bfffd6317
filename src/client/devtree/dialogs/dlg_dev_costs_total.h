#pragma once
// The vehicle status statistics popup: sorts a set of vehicles into nine status
// categories and lists the vehicles of one category at a time (owner-data lists; the
// membership is taken when the category is selected, each row's texts when the row
// is first shown); a click selects the vehicle in the device tree, the current list
// can be exported to a spreadsheet.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <string>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/xlist_ctrl.h"

class CDlgDevCostsTotal : public fdui::CDlgPopupBase {
public:
    enum { IDD = 365 };
    static constexpr portui::UINT IDC_EXPORT = 1089;
    static constexpr portui::UINT kButtons[9] = {1008, 1014, 1589, 1009, 1007, 1005, 1010, 1006, 1004};
    static constexpr portui::UINT kLists[3] = {1258, 1257, 1259};
    static constexpr portui::UINT WM_SORT_ROWS = 0x1711;

    explicit CDlgDevCostsTotal(portui::CWnd* parent = nullptr);
    ~CDlgDevCostsTotal() override;

    void SetCurTab(int category) { current_ = category; }
    int GetCurTab() const { return current_; }
    // The vehicles to sort, by identity string (visited in identity order).
    void SetVehicles(std::map<std::string, FleetHandle> vehicles) { vehicles_ = std::move(vehicles); }
    void UpdateTitle(const QString& name);
    void SelectTab(int category, bool force);
    int FillCurrentList();
    void ExportList();
    // Rows of the current list and their texts (made when first asked).
    int RowCount() const { return int(rows_.size()); }
    const QStringList& RowTexts(int row) const;
    fdui::CXListCtrl& List(int index) { return lists_[index]; }
    fdui::CCxTextButton& Button(int category) { return buttons_[category]; }
    fdui::CCxTextButton& ExportButton() { return export_; }
    void ClickRow(int row);

    portui::BOOL OnInitDialog() override;
    void OnSizeEx(portui::UINT type, int cx, int cy) override;
    void OnOK() override;
    void OnCancel() override;

private:
    struct Row {
        FleetHandle vehicle = 0;
        int number = 0;
        mutable QStringList texts;
        mutable bool made = false;
    };
    void LayoutControls();
    void SetupList(int index);
    int CurrentList() const;
    portui::LRESULT OnGetDispInfo(int list, portui::NMHDR* hdr);
    void SortRows(int column, bool ascending);

    int current_ = 0;
    std::map<std::string, FleetHandle> vehicles_;
    std::vector<Row> rows_;
    fdui::CCxTextButton buttons_[9];
    fdui::CCxTextButton export_;
    fdui::CXListCtrl lists_[3];
};
