#pragma once
// The command and text window: the operator types a text and sends it to the devices
// of its list; each device's refusal comes back as a line of the record log. One
// instance sends text messages (kind 1), another transparent serial data (kind 4096).
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/devcmd/cmd_target.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "send_msg.h"

namespace fddevcmd {

class CDlgCmdSend : public fdui::CDlgPopupBase {
public:
    enum { IDD = 180 };
    static constexpr portui::UINT IDC_TEXT = 1000, IDC_LOG = 1001, IDC_PRESET = 1004, IDC_LIST = 1104;
    static constexpr portui::UINT WM_SEND_REPLY = portui::WM_USER + 255, WM_ENTER_SEND = portui::WM_USER + 1;
    static constexpr portui::UINT kFirstPreset = 33211, kPresetEditor = 33231;
    enum Column { kDevice, kAnswer };  // the answer of each device to the last send

    explicit CDlgCmdSend(portui::CWnd* parent = nullptr);
    ~CDlgCmdSend() override;

    void SetSendType(int kind);
    // Replaces the list with the target's devices: of the fleet's, a group's, a virtual
    // group's or the vehicle's vehicles those ticked in the device tree, or the device.
    void AddDevices(const CmdTarget& target);
    void AppendLog(const QString& text);
    // Adds one device when its vehicle takes texts, it is online, not listed yet and
    // (with `checkTree`) its vehicle is ticked in the device tree.
    bool AddDevice(fleetbase::DeviceId deviceId, bool checkTree);
    void AddVehicles(const std::vector<FleetHandle>& vehicles);
    // The Send action: checks, sends, logs; `clearBox` empties the send box.
    void Send(const QString& text, bool clearBox);

    int kind() const { return kind_; }
    int maxLength() const { return maxLength_; }
    bool pending() const { return pending_; }
    CSendMsg* sender() const { return sender_.get(); }
    std::vector<fleetbase::DeviceId> ListedDevices() const;
    portui::CListCtrl& list() { return list_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

private:
    void OnReply(PLATLINK_MngMsg* msg, uint32_t sendNo);
    void DrainReplies();
    // The row of a listed device (the index is rebuilt after rows go).
    int RowOf(fleetbase::DeviceId deviceId);
    void RowsChanged() { rowIndexDirty_ = true; }
    void SetPending(bool on);
    void ShowPresetMenu();
    void SendPreset(int slot);
    void RunPresetEditor();
    portui::LRESULT OnDragOver(portui::WPARAM w);
    portui::LRESULT OnDrop(portui::WPARAM w);

    portui::CListCtrl list_;
    portui::CImageList images_;
    fdui::CCxTextButton send_, cancel_, preset_;
    fdui::COleDropTargetEx drop_;
    std::unique_ptr<CSendMsg> sender_;
    std::unordered_set<fleetbase::DeviceId> listed_;  // the rows' devices (their item data)
    std::unordered_map<fleetbase::DeviceId, int> rowOf_;  // device -> row
    bool rowIndexDirty_ = false;
    int kind_ = 0;
    int maxLength_ = 255;
    uint32_t lastEnter_ = 0;
    bool pending_ = false;
    bool listRegistered_ = false;
};

}  // namespace fddevcmd
