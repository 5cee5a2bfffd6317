#pragma once
// The download tasks the platform keeps for a vehicle, page by page (20 a page),
// filtered by period, status and label, with adding (for this vehicle and others
// picked) and deleting. The platform client's callbacks only post to the window:
// records as heap copies, the count, the query's end and the commands' results.
#include <memory>
#include <vector>

#include "foundation/controls/cx_button_kinds.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/xlist_ctrl.h"
#include "media_records.h"
#include "platlink/platlink.h"

namespace fdrecord {

struct TaskQueryUser;

class CDlgTaskQuery : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 424;
    static constexpr portui::UINT IDC_BEGIN = 1222, IDC_END = 1223, IDC_STATUS = 1571, IDC_LABEL = 1000,
                                  IDC_QUERY = 1226, IDC_ADD = 1004, IDC_DELETE = 1005, IDC_PREV = 1014,
                                  IDC_NEXT = 1217, IDC_LIST = 1257;

    CDlgTaskQuery(fleetbase::VehicleId vehicleId, portui::CWnd* parent = nullptr);
    ~CDlgTaskQuery() override;

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnCancel() override;

    void OnQuery();
    void OnAdd();
    void OnDelete();
    void OnPrevPage();
    void OnNextPage();

    int GetPageIndex() const { return page_; }
    int GetLastPageIndex() const { return lastPage_; }
    int GetTotal() const { return total_; }
    // True while a query, an add or a delete waits for its answer.
    bool IsBusy() const { return querying_ || addHandle_ || delHandle_; }
    const std::vector<fdrecmedia::DloadTaskRecord>& Rows() const { return rows_; }
    fdui::CXListCtrl& List() { return list_; }

private:
    void FitToTexts();
    void RunQuery();
    void StopQuery();
    void EnableControls(bool on);
    void FillRow(const fdrecmedia::DloadTaskRecord& r, int row, int number);
    void AppendRow(const fdrecmedia::DloadTaskRecord& r);
    void ClearRows();
    portui::LRESULT OnRecord(portui::LPARAM l);
    portui::LRESULT OnCount(portui::WPARAM w);
    portui::LRESULT OnQueryEnd(portui::WPARAM w, portui::LPARAM l);
    portui::LRESULT OnAdded(portui::WPARAM w);
    portui::LRESULT OnDeleted(portui::WPARAM w);
    void ReleaseCommands();

    fleetbase::VehicleId vehicleId_;
    portui::CDateTimeCtrl begin_, end_;
    portui::CComboBox status_;
    fdui::CXListCtrl list_;
    fdui::CCxTextButton query_, add_, delete_, prev_, next_;
    std::vector<fdrecmedia::DloadTaskRecord> rows_;  // one per list row, in order
    PLATLINK_HANDLE query_handle_ = 0;
    PLATLINK_HANDLE addHandle_ = 0, delHandle_ = 0;
    std::unique_ptr<TaskQueryUser> queryUser_;
    uint32_t queryTicket_ = 0;  // answers of an earlier query are dropped
    bool querying_ = false;
    std::vector<fdrecmedia::DloadTaskRecord> added_;
    int total_ = 0, page_ = 0, lastPage_ = 0;
    int deleteRow_ = -1;
    int number_ = 0;
};

// Opens the download task list of a vehicle (a list open before is closed); the window
// lives in `holder`. Null when it could not be made.
CDlgTaskQuery* ShowDownloadTasks(std::unique_ptr<CDlgTaskQuery>& holder, portui::CWnd* parent,
                                 fleetbase::VehicleId vehicleId);
// The same list run modally (the device tree's command); its end code.
portui::INT_PTR RunDownloadTasks(portui::CWnd* parent, fleetbase::VehicleId vehicleId);

}  // namespace fdrecord
