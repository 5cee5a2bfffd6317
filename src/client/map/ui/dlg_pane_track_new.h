#pragma once
// The track playback page of the main window: its own map pane (mode 0), the
// playback control in the left column, the point list with its charts below the
// map, the loading popup, and on demand the vehicle task list and the
// vehicles-in-area search. It relays the control's messages to the point list.
#include <memory>
#include <string>

#include "client/controls/dlg_loading.h"
#include "client/topbar/dlg_vehicle_task.h"
#include "dlg_pane_map.h"
#include "dlg_pane_track_back_control.h"
#include "dlg_pane_track_info.h"
#include "track_window_host.h"
#include "port/ui/portui.h"

namespace fdtopbar {
class CDlgVehicleTask;
struct VehicleTaskRequest;
}

class CDlgPaneTrackNew : public portui::CDialog, private fdtopbar::IVehicleTaskPlayer {
public:
    enum { IDD = 259 };
    // 0x1612: lParam a heap fdtopbar::VehicleTaskRequest (a record message)
    static constexpr portui::UINT WM_TASK_REQUEST = 0x1612, WM_TASK_PLAY = 0x1613;
    static constexpr portui::UINT_PTR kTimerAwaitLogin = 8;
    static constexpr int kStripWidth = 285, kStripHeight = 50;  // edition 18's page strip

    explicit CDlgPaneTrackNew(portui::CWnd* parent = nullptr);
    ~CDlgPaneTrackNew() override;

    // The page as the main window places it (a child of `parent`).
    portui::BOOL CreatePane(portui::CWnd* parent, portui::UINT id, bool visible);
    void SetTrackVehicle(fleetbase::VehicleId vehicle);
    void SetMileageUnit(int unit);
    void RecalcLayout();
    // Starts the map pane once; the page also starts it by itself as soon as the
    // login has delivered the user's map configuration.
    void StartMap();
    // Plays the vehicle task list's chosen task (message 0x1613 and the list's OK).
    void PlayVehicleTask();
    void OnTimer(portui::UINT_PTR id) override;
    CDlgPaneMap* GetMapPane() const { return map_.get(); }
    CDlgPaneTrackBackControl* GetTrackBackControl() const { return control_.get(); }
    CDlgPaneTrackInfo* GetTrackInfo() const { return info_.get(); }
    fdclient::CDlgLoading* GetLoading() const { return loading_.get(); }
    void AddPoints(const std::vector<_VehicleTrack_S*>& points);
    void AddPoint(const _VehicleTrack_S& point);
    // The session's side of the window's commands, handed on to its control and point
    // list (null: unlinked).
    void Link(ITrackWindowHost* host);
    bool IsLinked() const { return host_ != nullptr; }
    // The vehicle task list (made on the first 0x1612); null before.
    fdtopbar::CDlgVehicleTask* GetVehicleTask() const { return tasks_.get(); }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

private:
    // the task window's pick
    void PlayVehicleTask(fdtopbar::CDlgVehicleTask&) override { PlayVehicleTask(); }
    // After a query has ended, once: the map shows the whole track it brought.
    void FitQueriedTrack();
    void ShowVehicleTasks(std::unique_ptr<fdtopbar::VehicleTaskRequest> request);

    std::unique_ptr<CDlgPaneMap> map_;
    std::unique_ptr<CDlgPaneTrackBackControl> control_;
    std::unique_ptr<CDlgPaneTrackInfo> info_;
    std::unique_ptr<fdclient::CDlgLoading> loading_;
    std::unique_ptr<fdtopbar::CDlgVehicleTask> tasks_;
    ITrackWindowHost* host_ = nullptr;
    bool mapStarted_ = false;
    bool fitPending_ = false;  // a query runs whose track the map has not been fitted to
};
