#pragma once
// The tasks of one vehicle within a time span, from the platform's custom query;
// the operator picks one and the track window replays the vehicle's track over the
// task's time span.
#include <QtCore/QDateTime>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/load_thread.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/xlist_ctrl.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_VEHICLE_TASK = 393;
inline constexpr portui::UINT kMsgTaskLoader = portui::WM_USER + 1;  // 0x401

struct VehicleTaskRequest {
    std::string vehicle;  // up to 39 bytes
    QDateTime begin, end;
};

using VehicleTaskRecord = std::array<uint8_t, 1080>;

// Fields of a task record (little-endian).
int32_t TaskId(const VehicleTaskRecord& r);
std::string TaskIdno(const VehicleTaskRecord& r);
uint32_t TaskBegin(const VehicleTaskRecord& r);
// The later of the two end times; the first when they are equal.
uint32_t TaskEnd(const VehicleTaskRecord& r);

class CDlgVehicleTask;

// The track window's replay of the task the operator picked.
class IVehicleTaskPlayer {
public:
    virtual ~IVehicleTaskPlayer() = default;
    virtual void PlayVehicleTask(CDlgVehicleTask& tasks) = 0;
};

class CDlgVehicleTask : public fdui::CDlgPopupBase {
public:
    // `player` outlives the dialog.
    explicit CDlgVehicleTask(IVehicleTaskPlayer& player, portui::CWnd* parent = nullptr);
    ~CDlgVehicleTask() override;

    void SetTaskInfo(const VehicleTaskRequest& request);
    VehicleTaskRecord GetSelTask() const;
    // Rows of a finished query, in arrival order.
    void TakeRows(std::vector<VehicleTaskRecord> rows);

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    portui::BOOL DestroyWindow();
    int selectedTaskId() const { return selId_; }
    bool hasLoader() const { return bool(loader_); }
    fdui::CXListCtrl& list() { return list_; }

private:
    void OnLoaderMessage(portui::WPARAM step);
    void EndLoader();
    void FillList();

    fdui::CXListCtrl list_;
    fdui::CCxTextButton ok_, cancel_;
    std::unique_ptr<CLoadThread> loader_;
    std::vector<VehicleTaskRecord> records_;
    int32_t selId_ = -1;
    IVehicleTaskPlayer& player_;
};

}  // namespace fdtopbar
