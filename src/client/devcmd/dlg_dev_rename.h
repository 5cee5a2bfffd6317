#pragma once
// Two small commands over the platform's user-transparent channel: renaming a
// vehicle (the rename dialog) and marking a device as in service or under
// maintenance (the status command and its progress dialog).
//
// The channel's callback runs on the platform client's thread and reaches its window
// only through a registered token: closing the channel or ending the window retires
// the token, so a late reply is dropped instead of reaching a freed window.
#include <QtCore/QString>

#include <cstdint>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

namespace fddevcmd {

// One user-transparent request at a time; what arrives is posted to a window.
class CUserTransparentChannel {
public:
    CUserTransparentChannel() = default;
    ~CUserTransparentChannel() { Close(); }
    CUserTransparentChannel(const CUserTransparentChannel&) = delete;
    CUserTransparentChannel& operator=(const CUserTransparentChannel&) = delete;

    // How a raw notification becomes a post: (kind, body, length) -> post it and its
    // word parameter, or not.
    using Translate = bool (*)(int kind, const void* body, int length, portui::WPARAM& out);
    // Closes an earlier channel, opens a new one and starts the request. False when
    // the platform refused (nothing will be posted).
    bool Start(const void* request, int length, portui::HWND window, portui::UINT message, Translate translate);
    // Stops and closes the channel; nothing is posted afterwards.
    void Close();
    bool open() const { return handle_ != 0; }
    // The mark of the open channel's posts (their long parameter); 0 when closed. A
    // post with another mark is of a channel closed after it was posted.
    uintptr_t token() const { return token_; }

private:
    PLATLINK_HANDLE handle_ = 0;
    uintptr_t token_ = 0;
};

class CDlgDevReName : public fdui::CDlgPopupBase {
public:
    enum { IDD = 463 };
    static constexpr portui::UINT IDC_NAME = 1015, WM_RENAME_REPLY = 5713;
    static constexpr int kMaxNameChars = 20;  // the characters a rename carries
    explicit CDlgDevReName(portui::CWnd* parent = nullptr);
    ~CDlgDevReName() override;

    void SetVehicle(FleetHandle vehicle) { vehicle_ = vehicle; }
    // Where a done rename is told (5713 with (0, vehicle)); none: nobody.
    void SetTreePane(portui::HWND pane) { treePane_ = pane; }
    bool channelOpen() const { return channel_.open(); }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void OnReply(int result);

    FleetHandle vehicle_ = 0;
    portui::HWND treePane_ = 0;
    QString newName_;
    CUserTransparentChannel channel_;
    fdui::CCxTextButton ok_, cancel_;
};

// The status command: Send(status, device id) over its own channel, the outcome (0
// done, 1 failed) posted to the notify window.
class CUserTransparentCmd {
public:
    void SetNotify(portui::HWND window, portui::UINT message) { window_ = window, message_ = message; }
    bool Send(int status, fleetbase::DeviceId deviceId);
    void Close() { channel_.Close(); }

private:
    CUserTransparentChannel channel_;
    portui::HWND window_ = 0;
    portui::UINT message_ = 0;
};

class CDlgDoDevStatus : public fdui::CDlgPopupBase {
public:
    enum { IDD = 380 };
    static constexpr portui::UINT WM_STATUS_DONE = portui::WM_USER + 10;
    CDlgDoDevStatus(CUserTransparentCmd& command, portui::CWnd* parent = nullptr);
    void SetCommand(int status, fleetbase::DeviceId deviceId) { status_ = status, deviceId_ = deviceId; }

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;

private:
    CUserTransparentCmd& command_;
    int status_ = 0;
    fleetbase::DeviceId deviceId_;
    fdui::CCxTextButton stop_;
};

// Runs the status command for a device modally (a call while one runs is ignored);
// the channel is closed afterwards in every case.
int ShowDoDevStatus(portui::CWnd* parent, fleetbase::DeviceId deviceId, int status);

}  // namespace fddevcmd
