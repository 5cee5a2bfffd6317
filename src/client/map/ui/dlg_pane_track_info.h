#pragma once
// The lower pane of the track window: the list of the track's points (an owner-data
// list: row texts are made from the playback control's point list when a row is
// shown), a speed chart and a fuel chart behind three tab buttons. It follows the
// playback through the messages the track window relays, exports the rows to a
// spreadsheet and starts the recording search at a chosen point.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/map/track_address_cache.h"
#include "client/map/track_query.h"
#include "track_charts.h"
#include "track_window_host.h"
#include "foundation/controls/cx_button_kinds.h"
#include "port/ui/portui.h"

class CDlgPaneTrackBackControl;

class CDlgPaneTrackInfo : public portui::CDialog {
public:
    enum { IDD = 343 };
    static constexpr portui::UINT IDC_LIST = 1294, IDC_TAB_LIST = 1004, IDC_TAB_SPEED = 1005, IDC_TAB_FUEL = 1006;
    static constexpr portui::UINT kCmdRecordSearch = 32862;
    static constexpr portui::UINT WM_ADDRESSES = 0x1640;  // answers of the address lookups arrived

    explicit CDlgPaneTrackInfo(portui::CWnd* parent = nullptr);
    ~CDlgPaneTrackInfo() override;

    // The point list the rows are read from (the playback control's track).
    void SetTrack(CTrackData* data) { data_ = data; }
    void AddPoints(const std::vector<_VehicleTrack_S*>& points);
    void AddPoint(const _VehicleTrack_S& point);
    // The text of a cell (row = point index).
    QString RowText(int row, int col);
    portui::CListCtrl& List() { return list_; }
    CWndTrackSpeed& SpeedChart() { return speed_; }
    CWndTrackYouliang& FuelChart() { return fuel_; }
    int DistanceMode() const { return distanceMode_; }
    int ShownTab() const { return tab_; }
    void ShowTab(int tab);  // 0 list, 1 speed, 2 fuel
    bool FuelTabShown() const;
    // Writes the rows to a spreadsheet (the save dialog asks where).
    void Export();
    CTrackAddressCache& Addresses() { return addresses_; }
    // The session's side of the recordings command, and the control whose track request
    // gives the span and the vehicle (null: unlinked).
    void Link(ITrackWindowHost* host, const CDlgPaneTrackBackControl* control) {
        host_ = host;
        control_ = control;
    }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    portui::BOOL OnNotify(portui::WPARAM wParam, portui::LPARAM lParam, portui::LRESULT* result) override;

private:
    void OnVehicle(fleetbase::VehicleId vehicle);
    void OnRowClick(int row);
    void OnRowRightClick();

    CTrackData* data_ = nullptr;
    ITrackWindowHost* host_ = nullptr;
    const CDlgPaneTrackBackControl* control_ = nullptr;
    portui::CListCtrl list_;
    CWndTrackSpeed speed_;
    CWndTrackYouliang fuel_;
    CTrackAddressCache addresses_;
    std::array<fdui::CCxTextButton, 3> tabs_;
    int distanceMode_ = 0;
    int tab_ = 0;
};
