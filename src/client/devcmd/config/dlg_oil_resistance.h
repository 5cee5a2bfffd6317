#pragma once
// The fuel-sensor calibration tables of the fleet: the page downloads every vehicle's
// table from the platform, shows the table of the vehicle chosen in its host (the
// device configuration frame's tree, or the settings window), lets the operator add,
// edit and delete rows — kept sorted by scale value, the fuel amounts strictly rising
// or falling with them — copy a table to other vehicles, and saves all tables back.
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/devtree/dialogs/dlg_dev_tree.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/xlist_ctrl.h"
#include "oil_resistance_record.h"
#include "platlink/platlink.h"

namespace fdcfg {

class CDlgOilResistance;

// Adds a row (stays open for the next one) or edits one row (closes when accepted).
class CDlgAddResistance : public fdui::CDlgPopupBase {
public:
    enum { IDD = 360 };
    static constexpr portui::UINT IDC_SCALE = 1000, IDC_FUEL = 1001, IDC_SCALE_LABEL = 1470, IDC_FUEL_LABEL = 1469;
    CDlgAddResistance(CDlgOilResistance* page, portui::CWnd* parent);

    // -1: adding; otherwise the row being edited.
    void SetRow(int row) { row_ = row; }
    int row() const { return row_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CDlgOilResistance* page_;
    int row_ = -1;
    fdui::CCxTextButton ok_, cancel_;
};

class CDlgOilResistance : public CDevConfigBase {
public:
    enum { IDD = 357 };
    static constexpr portui::UINT IDC_LIST = 1257, IDC_STAT_TIME = 1196, IDC_STAT_LABEL = 1256, IDC_STAT_UNIT = 1472,
                                  IDC_THRESHOLD = 1001, IDC_THRESHOLD_LABEL = 1469, IDC_THRESHOLD_UNIT = 1471,
                                  IDC_STATUS = 1252, IDC_COPY = 1014, IDC_ADD = 1451, IDC_DELETE = 1004,
                                  IDC_SAVE = portui::IDOK, IDC_CANCEL = portui::IDCANCEL;
    static constexpr portui::UINT kCmdDelete = 33019, kCmdEdit = 33020, kCmdRemoveAll = 33290;
    static constexpr portui::UINT WM_DOWN_FAILED = portui::WM_USER + 1, WM_DOWN_DONE = portui::WM_USER + 2,
                                  WM_SAVE_REPLY = portui::WM_USER + 3, WM_DOWN_RECORDS = portui::WM_USER + 4,
                                  WM_SELECT_VEHICLE = portui::WM_USER + 12290;

    explicit CDlgOilResistance(portui::CWnd* parent = nullptr);
    ~CDlgOilResistance() override;

    // Starts (again) the download of every table; the list is emptied.
    void LoadFromServer();

    // The device tree's selection (a vehicle id; -1 none).
    void OnSelectDevice(fleetbase::VehicleId vehicle) override { SelectVehicle(vehicle); }
    int CanLeaveDevice(fleetbase::VehicleId vehicle) override { return OnLeaveDevice(vehicle); }
    // Shows the vehicle's table (none: an empty, disabled list).
    void SelectVehicle(fleetbase::VehicleId vehicleId);
    // Keeps the shown table as the vehicle's record; always lets the selection move.
    int OnLeaveDevice(fleetbase::VehicleId vehicleId);
    // Keeps the shown table as the vehicle's record (its statistic time as stored);
    // false, after a tip naming the field, when the threshold is no whole number (then
    // nothing is kept).
    bool StoreEdits(fleetbase::VehicleId vehicleId);

    // 1 when the row went in at its sorted place, 0 when it was refused.
    int InsertRow(const QString& scale, const QString& fuel);
    // 1 when the row was replaced, 0 when refused (the old row is back in place).
    int ReplaceRow(int row, const QString& scale, const QString& fuel);

    void OnAdd();
    void OnEditRow(int row);
    void OnDelete();
    void OnRemoveAll();
    void OnSave();
    void OnCopy();

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    portui::BOOL OnCtlColor(portui::CTLCOLOR* cc, portui::CWnd* control, portui::UINT kind) override;
    void OnOK() override { OnSave(); }
    void OnCancel() override;
    void OnDestroy() override;

    fdui::CXListCtrl& list() { return list_; }
    fleetbase::VehicleId currentVehicle() const { return current_; }
    const std::map<std::string, OilResistanceRecord>& records() const { return records_; }
    bool saving() const { return saveHandle_ != 0; }
    CDlgAddResistance* addPopup() const { return add_.get(); }
    QString status() const;

private:
    static void OnDownRecord(int type, void* record, void* user);
    void TakeDownloaded();
    void StopDownload();
    void ReleaseSave();
    void SaveAll();
    void EnableButtons(bool enable);
    void Layout();
    void ShowRowMenu(int row);
    void CloseHost();
    std::vector<QString> Column(int column) const;

    fdui::CXListCtrl list_;
    fdui::CCxTextButton copy_, addButton_, delete_, save_, cancel_;
    PLATLINK_HANDLE downHandle_ = 0, saveHandle_ = 0;
    std::map<std::string, OilResistanceRecord> records_;  // by vehicle identity; GUI thread only
    std::atomic<uintptr_t> notifyWnd_{0};  // where the download's worker posts
    std::mutex inboxLock_;
    std::vector<std::vector<uint8_t>> inbox_;  // records from the download's worker, not yet taken
    fleetbase::VehicleId current_;  // the vehicle shown (none: no vehicle)
    // the rows shown are the stored table's, untouched since the vehicle was shown
    // (with the threshold text shown then): leaving keeps the stored table as it is,
    // rows the page could not show included
    bool edited_ = false;
    // every table the platform holds came with the last load: a save replaces them all,
    // so none goes before
    bool loaded_ = false;
    QString shownThreshold_;
    std::unique_ptr<CDlgAddResistance> add_;
    bool laidOut_ = false;
};

}  // namespace fdcfg
