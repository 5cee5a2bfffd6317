/*
 * Holds the playback control, the map, the point pane and the loading window together, and relays
 * messages between them: playback steps go to the point pane, row clicks back to the control. A
 * query that reports busy leaves a fit pending, and its end moves the map to the track. Vehicle
 * tasks arrive as posted records, are listed in a dialog made on first use, and the chosen one
 * becomes a track search. The map starts only once a timer finds the user's map configuration
 * loaded. A child whose window couldn't be created stays null, so methods test the pointers before
 * use.
 */
#include "dlg_pane_track_new.h"

#include "foundation/log_file.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "client/controls/msg_tip.h"
#include "map_templates.h"
#include "client/topbar/dlg_vehicle_task.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"

using namespace portui;

CDlgPaneTrackNew::CDlgPaneTrackNew(CWnd* parent)
    : CDialog((RegisterMapTemplates(), UINT(IDD)), parent) {
    using C = CDlgPaneTrackBackControl;
    // posted on to the point list unchanged
    for (UINT m : {C::WM_TRACK_TOTAL, C::WM_TRACK_CURRENT, C::WM_TRACK_PLAY_START, C::WM_TRACK_VEHICLE,
                   C::WM_TRACK_EXPORT, C::WM_TRACK_PLAY_STATE, C::WM_TRACK_COUNT_HELD, C::WM_TRACK_RESET})
        MapMessage(m, [this, m](WPARAM w, LPARAM l) {
            if (info_) port::PostMessage(info_->GetSafeHwnd(), m, w, l);
            return LRESULT(0);
        });
    // The point record is read at once: the control may give it back to its pool.
    MapMessage(0x1601, [this](WPARAM w, LPARAM l) {
        if (info_) info_->SendMessage(0x1601, w, l);
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_CLEAR, [this](WPARAM w, LPARAM l) {
        // Sent, not posted: the charts are already cleared when this call returns.
        if (info_) info_->SendMessage(C::WM_TRACK_CLEAR, w, l);
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_SHOW_POINT, [this](WPARAM w, LPARAM l) {
        if (control_) port::PostMessage(control_->GetSafeHwnd(), C::WM_TRACK_SHOW_POINT, w, l);
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_BUSY, [this](WPARAM w, LPARAM) {
        // Busy with a query: its track is fitted when the query ends (the same
        // message, zero); busy playing the whole track at once fits nothing.
        if (w && control_ && control_->Search().IsSearching()) fitPending_ = true;
        // Comes before the loading window is tested, so the track is fitted even if that window
        // couldn't be created.
        if (!w) FitQueriedTrack();
        if (!loading_) return LRESULT(0);
        if (w) loading_->ShowLoading(this);
        else loading_->HideLoading();
        return LRESULT(0);
    });
    // the request is a heap record posted as lParam (the port's record messages)
    MapMessage(WM_TASK_REQUEST, [this](WPARAM, LPARAM l) {
        // The adopted record is owned from here on and is freed even when ShowVehicleTasks returns
        // early.
        ShowVehicleTasks(port::AdoptRecord<fdtopbar::VehicleTaskRequest>(l));
        return LRESULT(0);
    });
    MapMessage(WM_TASK_PLAY, [this](WPARAM, LPARAM) {
        PlayVehicleTask();
        return LRESULT(0);
    });
    MapMessage(CDlgPaneMap::WM_MAP_AREA_SEARCH, [this](WPARAM, LPARAM) {
        if (!map_) return LRESULT(0);
        if (host_) host_->VehiclesInArea(*this, map_->GetAreaSearch());
        else CLogFileA::GetInstance()->WriteLog(2, "Track window: not linked, vehicles in area not searched");
        return LRESULT(0);
    });
}

CDlgPaneTrackNew::~CDlgPaneTrackNew() = default;

BOOL CDlgPaneTrackNew::CreatePane(CWnd* parent, UINT id, bool visible) {
    if (!Create(IDD, parent)) return FALSE;
    SetDlgCtrlID(id);
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    return TRUE;
}

// Creates the children, then connects them. A pointer is reset when its window fails, so elsewhere
// a non-null child can be taken to have had a window.
BOOL CDlgPaneTrackNew::OnInitDialog() {
    CDialog::OnInitDialog();
    info_ = std::make_unique<CDlgPaneTrackInfo>();
    if (!info_->Create(CDlgPaneTrackInfo::IDD, this)) info_.reset();
    control_ = std::make_unique<CDlgPaneTrackBackControl>();
    if (!control_->Create(CDlgPaneTrackBackControl::IDD, this)) control_.reset();
    map_ = std::make_unique<CDlgPaneMap>();
    map_->SetPaneMode(0);
    if (!map_->Create(CDlgPaneMap::IDD, this)) map_.reset();
    loading_ = std::make_unique<fdclient::CDlgLoading>(this);
    if (!loading_->Create(fdclient::CDlgLoading::IDD, this)) loading_.reset();
    else loading_->ShowWindow(SW_HIDE);
    if (control_) {
        control_->SetMapPane(map_.get());
        control_->SetPointList(info_.get());
        control_->ShowWindow(SW_SHOW);
        // The point pane borrows the control's track data rather than copying it, so its rows
        // always read the control's current points.
        if (info_) info_->SetTrack(&control_->Data());
    }
    if (info_) info_->ShowWindow(SW_SHOW);
    if (map_) map_->ShowWindow(SW_SHOW);
    RecalcLayout();
    // Polls every 500 milliseconds until the map configuration is loaded; OnTimer then stops the
    // timer.
    SetTimer(kTimerAwaitLogin, 500);
    return TRUE;
}

// Runs the map's start once. The flag is set only if there is a map, and later calls return at
// once.
void CDlgPaneTrackNew::StartMap() {
    if (mapStarted_ || !map_) return;
    mapStarted_ = true;
    map_->Start();
}

void CDlgPaneTrackNew::OnTimer(UINT_PTR id) {
    if (id == kTimerAwaitLogin && COMMONMAPCFG_IsLoadUserMapConfigFinish()) {
        KillTimer(kTimerAwaitLogin);
        StartMap();
    }
    CDialog::OnTimer(id);
}

// The dialog is kept for later requests and only given new task data. If creation fails, tasks_
// stays null and the next request tries again.
void CDlgPaneTrackNew::ShowVehicleTasks(std::unique_ptr<fdtopbar::VehicleTaskRequest> request) {
    if (!request) return;
    if (!tasks_) {
        fdtopbar::IVehicleTaskPlayer& player = *this;
        auto tasks = std::make_unique<fdtopbar::CDlgVehicleTask>(player, this);
        if (!tasks->Create(fdtopbar::IDD_VEHICLE_TASK, this)) return;
        tasks_ = std::move(tasks);
    }
    tasks_->SetTaskInfo(*request);
    tasks_->CenterWindow();
    tasks_->ShowWindow(SW_SHOW);
}

// Turns the selected task into an ordinary track query: its vehicle is looked up by the task's id,
// and its begin and end become the span. An unknown vehicle gives a tip and no search.
void CDlgPaneTrackNew::PlayVehicleTask() {
    if (!control_ || !tasks_) return;
    tasks_->ShowWindow(SW_HIDE);
    const fdtopbar::VehicleTaskRecord task = tasks_->GetSelTask();
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(fdtopbar::TaskIdno(task).c_str());
    if (!vehicle) {
        fdclient::ShowMsgTipById(39621);
        return;
    }
    control_->SearchTrack(vehicle, Vonvert2SystemTime(_tagGPSTime{fdtopbar::TaskBegin(task)}),
                          Vonvert2SystemTime(_tagGPSTime{fdtopbar::TaskEnd(task)}));
}

// Moves the map to the track once per query. fitPending_ is set only while a search runs, so the
// end of a fast playback, which sends the same zero message, leaves the operator's view alone. If
// a search is still running, the fit stays pending.
void CDlgPaneTrackNew::FitQueriedTrack() {
    if (!fitPending_ || !control_ || control_->Search().IsSearching()) return;
    fitPending_ = false;
    if (!map_) return;
    // The points the map draws: valid positions the query kept, in the strings the
    // track is drawn from.
    CTrackData& data = control_->Data();
    double west = 0, south = 0, east = 0, north = 0;
    size_t used = 0;
    for (size_t i = 0; i < data.Count(); ++i) {
        const _VehicleTrack_S& p = *data.Points()[i];
        if (!data.Drawn(i) || !IsValidGPS(p.Gps) || p.nUnValid != 0) continue;
        const double lon = std::wcstod(GetLang(p.Gps).c_str(), nullptr), lat = std::wcstod(GetLat(p.Gps).c_str(), nullptr);
        if (!std::isfinite(lon) || !std::isfinite(lat)) continue;
        // The first usable point sets all four edges; starting from zero would stretch the box to
        // 0, 0. Points at 113.9, 22.5 and 114.1, 22.6 give west 113.9, south 22.5, east 114.1 and
        // north 22.6.
        if (used++ == 0) west = east = lon, south = north = lat;
        west = std::min(west, lon), east = std::max(east, lon);
        south = std::min(south, lat), north = std::max(north, lat);
    }
    // With no usable point the view stays where it was.
    if (used > 0) map_->FitView(west, south, east, north);
}

void CDlgPaneTrackNew::SetTrackVehicle(fleetbase::VehicleId vehicle) {
    if (control_) control_->SetTrackVehicle(vehicle);
}

void CDlgPaneTrackNew::SetMileageUnit(int unit) {
    if (control_) control_->SetMileageUnit(unit);
}

// The host reaches only children that already exist, so this has to be called after the pane has
// been created. The point pane also gets the control, whose track request its recordings command
// reads.
void CDlgPaneTrackNew::Link(ITrackWindowHost* host) {
    host_ = host;
    if (control_) control_->Link(host);
    if (info_) info_->Link(host, control_.get());
}

// Hands a whole batch straight to the point pane's charts, without a message for each point.
void CDlgPaneTrackNew::AddPoints(const std::vector<_VehicleTrack_S*>& points) {
    if (info_) info_->AddPoints(points);
}

void CDlgPaneTrackNew::AddPoint(const _VehicleTrack_S& point) {
    if (info_) info_->AddPoint(point);
}

// Places the control in a left column and the map over the point pane to its right. The framed
// edition at 1200 x 800 has a column of 300: the control gets 290 x 790 at 5, 5, the map 892 x 494
// at 305, 0, and the point pane 892 x 296 starting at 499.
void CDlgPaneTrackNew::RecalcLayout() {
    const QRect rc = GetClientRect();
    const bool e12 = COMMONVERSION_IsVersions(edition::kFramed) != 0;
    // The configured width counts only when positive, otherwise it is 285. The edition checks come
    // afterwards so that their fixed widths override it.
    int column = COMMONINI_ReadIniInt(69);
    if (column <= 0) column = 285;
    if (e12) column = 300;
    if (COMMONVERSION_IsVersions(edition::kFixedTop)) column = kStripWidth;
    const bool e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    if (control_) {
        if (e12) control_->MoveWindow(QRect(5, 5, column - 10, std::max(0, rc.height() - 10)));
        // edition 18: the top 285 x 50 of the column belongs to the page strip
        else if (e18) control_->MoveWindow(QRect(0, kStripHeight, kStripWidth, std::max(0, rc.height() - kStripHeight)));
        else control_->MoveWindow(QRect(0, 0, column, rc.height()));
        if (e12 || e18) control_->LayoutForEdition();
    }
    const int left = column + (e12 ? 5 : 1);
    const int right = rc.width() - (e12 ? 3 : 1);
    const int width = std::max(0, right - left);
    // Layout window 5 is the map and 23 the point pane. With the map off, the point pane fills the
    // whole right side, even if 23 is off too.
    if (COMMONLAYOUT_IsShowLayoutWnd(5)) {
        const bool list = COMMONLAYOUT_IsShowLayoutWnd(23) != 0;
        const int mapH = list ? int(rc.height() * 0.618) : rc.height();
        if (map_) {
            map_->MoveWindow(QRect(left, 0, width, mapH));
            map_->ShowWindow(SW_SHOW);
        }
        if (info_) {
            if (list) {
                const int top = mapH + (e12 ? 5 : 0);
                info_->MoveWindow(QRect(left, top, width, std::max(0, rc.height() - top - (e12 ? 5 : 0))));
                info_->ShowWindow(SW_SHOW);
            } else {
                info_->ShowWindow(SW_HIDE);
            }
        }
    } else {
        if (map_) map_->ShowWindow(SW_HIDE);
        if (info_) {
            info_->MoveWindow(QRect(left, 0, width, rc.height()));
            info_->ShowWindow(SW_SHOW);
        }
    }
}

// Can run before OnInitDialog has made the children, which is why RecalcLayout tests each pointer.
void CDlgPaneTrackNew::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RecalcLayout();
}

// TRUE swallows the key when it is meant for the pane itself. For a child the answer is FALSE, so
// the key is dispatched normally without reaching the base class's dialog handling.
BOOL CDlgPaneTrackNew::PreTranslateMessage(MSG* msg) {
    // Enter and Esc go on to the focused control; the pane itself closes on neither
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return msg->hwnd == m_hWnd;
    return CDialog::PreTranslateMessage(msg);
}

// The children hold plain pointers to one another, so all four windows are destroyed before the
// first of these objects is freed. The task dialog goes first, as it refers back to this pane as
// its player.
void CDlgPaneTrackNew::OnDestroy() {
    if (tasks_) tasks_->DestroyWindow();
    tasks_.reset();
    for (CWnd* w : std::initializer_list<CWnd*>{loading_.get(), control_.get(), info_.get(), map_.get()})
        if (w && w->GetSafeHwnd()) w->DestroyWindow();
    loading_.reset();
    control_.reset();
    info_.reset();
    map_.reset();
    CDialog::OnDestroy();
}
