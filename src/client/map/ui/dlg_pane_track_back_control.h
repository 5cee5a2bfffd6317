#pragma once
// The control pane of the track window: the operator picks a vehicle and a span,
// runs the track query and replays the track on the track window's map with a
// moving marker, fixed start, end and parking markers, optional labels, red bridges
// over invalid stretches, a speed slider and a progress slider. Each step is
// reported to the track window, which relays it to the point list.
#include <QtGui/QImage>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dlg_dev_combobox.h"
#include "client/map/track_play_info.h"
#include "client/map/track_query.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/map/map_records.h"
#include "fleetbase/editions.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/tip_smart.h"
#include "outside/geomap/view/geomapview.h"
#include "port/ui/portui.h"
#include "track_window_host.h"

class CDlgPaneMap;
class CDlgPaneTrackInfo;

namespace fdmap {
// The edition with its own track playback step (handed in by the program's wiring;
// none: every edition steps 1000 / speed milliseconds).
class IPlaybackEdition {
public:
    virtual ~IPlaybackEdition() = default;
    // Nonzero when the edition sets `interval` for the speed.
    virtual int GetPlaybackInterval(int& interval, int speed) const = 0;
};
}  // namespace fdmap

// The vehicle box of the control hands its chosen vehicle to the control itself.
class CDlgPaneTrackBackControl : public portui::CDialog, private ITrackVehicleTarget {
public:
    enum { IDD = 285 };
    // messages to the parent (the track window)
    static constexpr portui::UINT WM_TRACK_TOTAL = 0x1600, WM_TRACK_CURRENT = 0x1602, WM_TRACK_PLAY_START = 0x1604,
                                  WM_TRACK_VEHICLE = 0x1605, WM_TRACK_EXPORT = 0x1606, WM_TRACK_BUSY = 0x1607,
                                  WM_TRACK_PLAY_STATE = 0x1608, WM_TRACK_COUNT_HELD = 0x1609,
                                  WM_TRACK_RESET = 0x1610, WM_TRACK_CLEAR = 0x1611;
    // messages the control receives
    static constexpr portui::UINT WM_TRACK_SHOW_POINT = 0x1603, WM_TRACK_AUTO_PLAY = 0x1604,
                                  WM_TRACK_PROGRESS = 0x3405, WM_TRACK_STOP_QUERY = 0xFBE;
    static constexpr int kVehicleMarker = 1000, kRedTracks = 500, kDrawBlock = 10000;
    // The map id of the fixed marker or label of track point `index`: the point's index,
    // stepped past the moving vehicle marker's id so that none is ever shared.
    static constexpr int PointMarkerId(int index) { return index < kVehicleMarker ? index : index + 1; }
    static constexpr portui::UINT_PTR kTimerPlay = 0;

    explicit CDlgPaneTrackBackControl(portui::CWnd* parent = nullptr);
    ~CDlgPaneTrackBackControl() override;

    void SetMapPane(CDlgPaneMap* pane) { mapPane_ = pane; }
    void SetEdition(const fdmap::IPlaybackEdition* edition) { edition_ = edition; }
    const fdmap::IPlaybackEdition* Edition() const { return edition_; }
    // The playback step in milliseconds at a speed of 1 to 10.
    int PlayPeriod(int speed) const;
    // The session's side of the line command (null: unlinked).
    void Link(ITrackWindowHost* host) { host_ = host; }
    // The point list that takes the whole track at once (fast mode, reopened tracks).
    void SetPointList(CDlgPaneTrackInfo* list) { pointList_ = list; }

    // The vehicle box (and the track window) take the vehicle; the window is told.
    void SetTrackVehicle(fleetbase::VehicleId vehicle) override;
    CDlgDevCombobox* VehicleBox() const { return vehicles_.get(); }
    void SetTrackPlayInfo(const _tagTrackPlayInfo& info);
    void GetTrackPlayInfo(_tagTrackPlayInfo& info) const;
    void SetMileageUnit(int unit);
    void SearchTrack(FleetHandle vehicle, const SYSTEMTIME& begin, const SYSTEMTIME& end);
    void OnSearch();
    void StopSearch();
    // Reopens a cached track file (the open button after the file was chosen).
    bool OpenTrackFile(const std::string& fileName);

    // playback
    void OnPlay();
    void StartPlay();
    void Pause();
    void OnStop();
    void Reset();
    void Clear();
    void SetSpeed(int position);
    void SetProgress(int position);
    void SetFastMode(bool fast);
    void OnDelete();
    void OnExport();
    void OnLine();
    void OnOpenFile();

    CTrackData& Data() { return data_; }
    CTrackSearch& Search() { return *search_; }
    int PlayState() const { return playState_; }
    int Mode() const { return mode_; }
    int PlayIndex() const { return playIndex_; }
    int Period() const { return period_; }
    int NextPush() const { return nextPush_; }
    MAP_TRACK MainTrack() const { return mainTrack_; }
    int RedTracksUsed() const { return nextRed_; }
    int RedTracksMade() const;
    fleetbase::VehicleId TrackVehicle() const { return data_.vehicleId; }
    int ProgressPos() const;

    // Editions 12 and 18: the children where the window position settings put them,
    // the picture buttons in a row (the track window asks for it when it lays out).
    void LayoutForEdition();
    // The play button's tip (play, or pause while playing).
    QString PlayTip();

    portui::BOOL OnInitDialog() override;
    void OnPaint(QPainter& dc) override;
    portui::BOOL OnCtlColor(portui::CTLCOLOR* cc, portui::CWnd* control, portui::UINT kind) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnHScroll(portui::UINT code, portui::UINT pos, portui::CWnd* bar) override;
    void OnDestroy() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;
    void OnSize(portui::UINT type, int cx, int cy) override;

private:
    // query (dlg_pane_track_back_control.cpp)
    portui::LRESULT OnQueryMsg(portui::WPARAM w, portui::LPARAM l);
    portui::LRESULT OnQueryPoint(portui::LPARAM l);
    portui::LRESULT OnQueryCount(portui::LPARAM l);
    void OnQueryFinished();
    void RefreshControls();
    void PostParent(portui::UINT msg, portui::WPARAM w = 0, portui::LPARAM l = 0);
    void SendParent(portui::UINT msg, portui::WPARAM w = 0, portui::LPARAM l = 0);
    bool ReadSpan(SYSTEMTIME& begin, SYSTEMTIME& end) const;
    void ShowMileage();
    // appearance (track_control_look.cpp)
    void SetupLook();
    void ShowPlayLook(bool playing);
    void PlaceVehicleList();
    void PlaceButtonRow(int cx);  // the picture buttons side by side inside the width
    // playback (track_back_play.cpp)
    void FirstTrack();
    void DrawTrack();
    void TrackPlay();
    void UpdateMarker(int id, const _VehicleTrack_S& p, int kind);
    int PointKind(int index) const;
    void DeleteDrawn();
    void KillPlayTimer();

    CDlgPaneMap* mapPane_ = nullptr;
    ITrackWindowHost* host_ = nullptr;
    CDlgPaneTrackInfo* pointList_ = nullptr;
    std::unique_ptr<CDlgDevCombobox> vehicles_;
    CTrackData data_;
    std::unique_ptr<CTrackSearch> search_;
    int playState_ = 0;  // 0 stopped, 1 playing, 2 paused
    int mode_ = 0;       // 0 normal, 1 fast
    int playIndex_ = 0;
    int period_ = 200;
    const fdmap::IPlaybackEdition* edition_ = nullptr;
    bool timerOn_ = false;
    MAP_HANDLE map_ = 0;
    MAP_TRACK mainTrack_ = 0;
    std::array<MAP_TRACK, kRedTracks> red_{};
    int nextRed_ = 0;
    int nextPush_ = 0;
    bool bridged_ = false;
    bool labelWarned_ = false;
    int progressPos_ = 0;
    int progressMax_ = 100;
    fdui::CTipSmart tips_;
    std::map<portui::UINT, std::unique_ptr<fdui::CCxButton>> imageButtons_;
    std::vector<std::unique_ptr<fdui::CCxButton>> textButtons_;
    QImage background_;
};
