#pragma once
// The resources around a point picked on the map: the online vehicles of the militia
// kind inside a circle and the user's fire-extinguisher points inside it with the sum
// of their quantities. The found vehicles go to the dispatch window with the centre
// as target.
#include <QtCore/QString>

#include <functional>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/xlist_ctrl.h"
#include "port/ui/portui.h"

namespace fddevcmd {

class CDlgSendCMD;

class CDlgResSearch : public portui::CDialog {
public:
    enum { IDD = 309 };
    static constexpr portui::UINT IDC_LNG = 1003, IDC_LAT = 1385, IDC_RADIUS = 1001, IDC_VEHICLES = 1000,
                                  IDC_EXTINGUISHERS = 1002, IDC_SEARCH = 1004, IDC_DISPATCH = 1006, IDC_SMS = 1005,
                                  IDC_TAB_VEHICLES = 1089, IDC_TAB_POINTS = 1090, IDC_ALARM_PIC = 1014,
                                  IDC_VEHICLE_LIST = 1104, IDC_POINT_LIST = 1105;
    explicit CDlgResSearch(portui::CWnd* parent = nullptr);

    void SetCenter(const QString& lng, const QString& lat);
    void Search();
    // The dispatch window the dispatch button fills (the main window's); none: the
    // button does nothing.
    void SetDispatchWindow(std::function<CDlgSendCMD*()> dispatch) { dispatch_ = std::move(dispatch); }
    // The alarm picture window (button 1014).
    void SetAlarmPicture(std::function<void()> show) { alarmPicture_ = std::move(show); }
    void OnDispatch();
    fdui::CXListCtrl& vehicles() { return vehicles_; }
    fdui::CXListCtrl& points() { return points_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnOK() override {}
    // The close button (and Esc): the pane hides and tells its parent, which gives
    // the map its room back.
    void OnCancel() override;
    static constexpr portui::UINT kMsgClosed = 0x1401;

private:
    void SelectTab(bool vehicles);

    QString lng_ = QStringLiteral("0"), lat_ = QStringLiteral("0");
    fdui::CXListCtrl vehicles_, points_;
    fdui::CCxTextButton search_, dispatchButton_, sms_, tabVehicles_, tabPoints_, close_;
    bool vehicleTab_ = true;
    std::function<CDlgSendCMD*()> dispatch_;
    std::function<void()> alarmPicture_;
};

}  // namespace fddevcmd
