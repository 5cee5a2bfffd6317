#pragma once
// Mobile data traffic of one device: today's and this month's use, the rest of the
// monthly package and the days to the settlement day, and the monitoring settings
// (limits and reminders) written back to the device. The correction dialog sets the
// device's month-used counter. Both modal.
#include <QtCore/QString>

#include <optional>

#include "client/devcmd/send_msg.h"
#include "fleetbase/fleet/common_fleet.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"
#include "transfer_rules.h"

namespace fdtransfer {

// The replies of the traffic commands (read, write, clear, correction).
inline constexpr portui::UINT WM_FLOW_READ = 0x0400 + 8449;    // 0x2501
inline constexpr portui::UINT WM_FLOW_WRITE = 0x0400 + 8450;   // 0x2502
inline constexpr portui::UINT WM_FLOW_CLEAR = 0x0400 + 8451;   // 0x2503
inline constexpr portui::UINT WM_FLOW_ADJUST = 0x0400 + 8452;  // 0x2504

class CDlg3gFlowManualAdjust : public fdui::CDlgPopupBase {
public:
    enum { IDD = 258 };
    explicit CDlg3gFlowManualAdjust(portui::CWnd* parent = nullptr);
    ~CDlg3gFlowManualAdjust() override;
    void SetDevice(FleetHandle device) { device_ = device; }
    bool succeeded() const { return success_; }
    QString valueText() const { return value_; }

    // The value when it passes; else the message is shown and nullopt returned.
    std::optional<double> ValidateValue();
    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void OnReply();
    void Release();

    FleetHandle device_ = 0;
    QString value_;
    PLATLINK_HANDLE handle_ = 0;
    bool success_ = false;
    fddevcmd::CMngReplyInbox inbox_;
};

class CDlgDev3gConfig : public fdui::CDlgPopupBase {
public:
    enum { IDD = 237 };
    static constexpr portui::UINT IDC_TODAY = 1000, IDC_MONTH = 1001, IDC_REMAIN = 1002, IDC_DAYS = 1004,
                                  IDC_PACKAGE = 1005, IDC_DAY_LIMIT = 1006, IDC_SETTLE = 1007,
                                  IDC_DAY_PERCENT = 1008, IDC_MONTH_PERCENT = 1009, IDC_CLEAR = 1014,
                                  IDC_ADJUST = 1015, IDC_MONITOR = 1281, IDC_STATUS = 1282, IDC_DAY_REMIND = 1403,
                                  IDC_MONTH_REMIND = 1404, IDC_REFRESH = 3;

    explicit CDlgDev3gConfig(portui::CWnd* parent = nullptr);
    ~CDlgDev3gConfig() override;
    void SetDevice(FleetHandle device) { device_ = device; }

    void ReadStatistics();
    void OnClear();
    void OnAdjust();
    void EnableControls(bool on);
    void EnableLimitControls(bool on);
    // The record last read (nullopt before the first good read).
    const std::optional<NetFlowParam>& record() const { return record_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    // The controls in Qt layouts over the template: every caption and unit keeps its
    // whole text, the reminders beside the limits, the window as large as they need.
    void LayOut();
    void OnReplies();
    void OnReadReply(PLATLINK_MngMsg* msg);
    void OnWriteReply(PLATLINK_MngMsg* msg);
    void OnClearReply(PLATLINK_MngMsg* msg);
    static void Release(PLATLINK_HANDLE& h);
    bool CheckRange(portui::UINT id, int min, int max, int message);
    int Int(portui::UINT id) const;

    FleetHandle device_ = 0;
    std::optional<NetFlowParam> record_;
    PLATLINK_HANDLE read_ = 0, write_ = 0, clear_ = 0;
    fddevcmd::CMngReplyInbox inbox_;
};

}  // namespace fdtransfer
