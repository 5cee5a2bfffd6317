#pragma once
// The resources around a point picked on the map: the online vehicles of the militia
// kind inside a circle and the user's fire-extinguisher points inside it with the sum
// of their quantities. The found vehicles go to the dispatch window with the centre
// as target.
#include <QtCore/QString>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/xlist_ctrl.h"
#include "port/ui/portui.h"

namespace fddevcmd {

class CDlgSendCMD;

// What the resource search asks of the main window's tool windows.
class IResSearchLinks {
public:
    virtual ~IResSearchLinks() = default;
    // The dispatch window the dispatch button fills (the main window's); null when
    // the main window has none.
    virtual CDlgSendCMD* DispatchWindow() = 0;
    // Shows the alarm picture window (button 1014).
    virtual void AlarmPicture() = 0;
};

class CDlgResSearch : public portui::CDialog {
public:
    enum { IDD = 309 };
    static constexpr portui::UINT IDC_LNG = 1003, IDC_LAT = 1385, IDC_RADIUS = 1001, IDC_VEHICLES = 1000,
                                  IDC_EXTINGUISHERS = 1002, IDC_SEARCH = 1004, IDC_DISPATCH = 1006, IDC_SMS = 1005,
                                  IDC_TAB_VEHICLES = 1089, IDC_TAB_POINTS = 1090, IDC_ALARM_PIC = 1014,
                                  IDC_VEHICLE_LIST = 1104, IDC_POINT_LIST = 1105;
    CDlgResSearch(IResSearchLinks& links, portui::CWnd* parent);

    void SetCenter(const QString& lng, const QString& lat);
    void Search();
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
    IResSearchLinks& links_;
};

}  // namespace fddevcmd
