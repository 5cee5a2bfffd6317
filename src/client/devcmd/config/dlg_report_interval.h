#pragma once
// Two small value dialogs of the vehicle menu: the GPS report interval (0..3600
// seconds, which the caller sends to the vehicle) and the deviation time (1..60
// minutes, which the dialog sends itself to the vehicle's main device as transparent
// serial data and waits for the answer).
#include <QtCore/QString>

#include <string>

#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

namespace fdcfg {

class CDlgDevGpsIntervalSet : public fdui::CDlgPopupBase {
public:
    enum { IDD = 242 };
    static constexpr portui::UINT IDC_INTERVAL = 1196, IDC_LABEL = 1256, IDC_RANGE = 1252;
    static constexpr int kMaxInterval = 3600;
    explicit CDlgDevGpsIntervalSet(portui::CWnd* parent = nullptr);

    int interval() const { return interval_; }
    // The edit's text checked: -1 empty, -2 out of 0..3600, else the seconds.
    static int ParseInterval(const QString& text);

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int interval_ = 10;
    fdui::CCxTextButton ok_, cancel_;
};

class CDlgDeviaTimeSetup : public fdui::CDlgPopupBase {
public:
    enum { IDD = 416 };
    static constexpr portui::UINT IDC_VALUE = 1000, IDC_LABEL = 1555, IDC_SEND = 1199, IDC_CANCEL = 1554,
                                  WM_DEVIA_REPLY = portui::WM_USER + 1001;
    explicit CDlgDeviaTimeSetup(portui::CWnd* parent = nullptr);
    ~CDlgDeviaTimeSetup() override;

    void SetDevIDNO(const fleetbase::DeviceIdno& idno) { idno_ = fleetbase::DeviceIdno(idno.view().substr(0, 259)); }
    // The minutes of the edit's text when they lie in 1..60 (fractions cut), else -1.
    static int ParseMinutes(const QString& text);

    portui::BOOL OnInitDialog() override;
    void OnSend();
    void OnDestroy() override;

private:
    fleetbase::DeviceIdno idno_;
    PLATLINK_HANDLE handle_ = 0;
    fdui::CCxTextButton send_, cancel_;
};

// The vehicle menu's commands: the interval is asked and sent to the device
// (`deviceId`); the deviation time dialog is run for that device.
int RunGpsIntervalSet(portui::CWnd* parent, fleetbase::DeviceId deviceId);
int RunDeviaTimeSetup(portui::CWnd* parent, fleetbase::DeviceId deviceId);

}  // namespace fdcfg
