#pragma once
// The search window of the device search box: five search texts (SIM number and four
// more), a search button and the matching vehicles ordered by identity; a click on a
// row makes that vehicle the search box's choice, a double click also closes the
// window.
#include <QtCore/QString>

#include <memory>

#include "fleetbase/fleet/fleet_ids.h"
#include "vehicle_rows.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/xlist_ctrl.h"

inline constexpr portui::UINT IDD_DLG_DB_SEARCH = 423;

class CDlgDevCombobox;
class IVehicleSearchList;

// Who takes the window's choice: the vehicle's text for the search box and its id.
class IDBSearchOwner {
public:
    virtual ~IDBSearchOwner() = default;
    virtual void TakeSearchChoice(const QString& text, fleetbase::VehicleId vehicle) = 0;
};

class CDlgDBSearch : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDC_SEARCH = 1199, IDC_RESULTS = 1257;
    static constexpr portui::UINT kEdits[5] = {1004, 1003, 1002, 1001, 1000};
    static constexpr int kColumns = 6;

    explicit CDlgDBSearch(IDBSearchOwner& owner, portui::CWnd* parent = nullptr);
    ~CDlgDBSearch() override;

    // Empties the five texts and the results.
    void Reset();
    void Search();
    void ChooseRow(int row);
    int GetResultCount() const { return int(rows_.Rows().size()); }
    FleetHandle GetResult(int row) const { return rows_.At(row); }
    static QString CellText(FleetHandle vehicle, int column);
    fdui::CXListCtrl& List() { return list_; }

    portui::BOOL OnInitDialog() override;
    void OnSizeEx(portui::UINT type, int cx, int cy) override;

private:
    void LayOut();  // the fields, the button and the results in a grid sized to their texts
    void EnableInputs(bool enable);

    IDBSearchOwner& owner_;
    fdui::CXListCtrl list_;
    fdui::CCxTextButton search_;
    devtree_dialogs::CVehicleRows rows_;
};

// The search list of a device search box: this window, made hidden over the box; its
// choice becomes the box's text and vehicle and hides the window. Null when the
// window could not be made.
std::unique_ptr<IVehicleSearchList> MakeDevSearchList(CDlgDevCombobox& box);

