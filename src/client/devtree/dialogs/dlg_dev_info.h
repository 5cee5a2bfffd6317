#pragma once
// Folder devtree/dialogs/: the device tree's dialogs: device information, lists, search, statistics, pickers, channel groups.
//
// The device information dialog: the registration data of a device's vehicle and the
// device's own report of its state (firmware, machine kind, channels, disks, wireless
// and WIFI modules), asked of the device through the platform. Created once by the
// main window and shown modeless; a vehicle dragged from the device tree onto it
// replaces the device shown.
#include <array>
#include <cstdint>

#include "dev_status_record.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "foundation/controls/xlist_ctrl.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "platlink/platlink.h"

class CDlgDevInfo : public fdui::CDlgPopupBase {
public:
    enum { IDD = 208 };
    static constexpr portui::UINT WM_DEV_STATUS_REPLY = 0x2500;  // wParam a PLATLINK_MngMsg
    static constexpr portui::UINT IDC_REFRESH = 1004, IDC_STATE = 1170, IDC_CHANNELS = 1187, IDC_DISKS = 1186;

    explicit CDlgDevInfo(portui::CWnd* parent = nullptr);
    ~CDlgDevInfo() override;

    // Shows `device` and asks it for its state.
    void SetDevice(fleetbase::DeviceId device);
    void Refresh();
    fleetbase::DeviceId GetDeviceId() const { return device_; }
    // The identity the dialog shows and asks for.
    const char* GetIdentity() const { return idno_.data(); }
    // The last status record that was taken.
    const std::array<uint8_t, devtree_dialogs::DevStatusRecord::kSize>& GetStatusRecord() const { return record_; }

    // The drop target's operations, after those of the popup base.
    virtual portui::LRESULT OnDrop(fdui::COleDropInfo* info);
    virtual portui::LRESULT OnDropEx(fdui::COleDropInfo* info);
    virtual portui::LRESULT OnDragOver(fdui::COleDropInfo* info);

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;

    // The management-command callback: posts the reply to the dialog's window (the
    // user pointer carries the window handle), or releases it when that fails.
    static void OnMngMsg(PLATLINK_MngMsg* msg, void* user);

private:
    // The labels and values of each column take their texts' widths; the columns, their
    // frames and the window widen with them.
    void FitToTexts();
    void FillVehicleFields(FleetHandle vehicle);
    void RequestStatus();
    void ClearStatusFields();
    portui::LRESULT OnStatusReply(portui::WPARAM wParam, portui::LPARAM lParam);
    void ShowRecord(const devtree_dialogs::DevStatusRecord& rec);

    fleetbase::DeviceId device_;
    std::array<char, 32> idno_{};
    std::array<uint8_t, devtree_dialogs::DevStatusRecord::kSize> record_{};
    fdui::CXListCtrl channels_;
    fdui::CXListCtrl disks_;
    fdui::CCxTextButton refresh_;
    fdui::COleDropTargetEx dropTarget_;
};
