#pragma once
// The device pass of the firmware upgrade and file sending windows: once the file is
// on the platform, one device after the other gets the transfer (a firmware upgrade or
// a file send), each device's progress and outcome reported to the window by the
// token of its target. The pass works on its own copy of the targets: a row removed
// while the pass runs takes its device out of the pass, a row added waits for the
// next pass, and a message of a transfer that was stopped (or of another pass)
// changes nothing.
#include <cstdint>
#include <deque>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"
#include "transfer_ui.h"

namespace fdtransfer {

struct PassTarget {
    uint64_t token = 0;  // the target's row token (CTargetList)
    fleetbase::DeviceId device;
};

// How one device gets the transfer: the platform's device action of the window.
class IDeviceAction {
public:
    virtual ~IDeviceAction() = default;
    // Opens the action for a device with its callback; 0 when it could not be made.
    virtual PLATLINK_HANDLE OpenAction(const fleetbase::DeviceIdno& device, void* user, FUNUploadMsgCB callback) = 0;
    virtual void StartAction(PLATLINK_HANDLE action) = 0;
    // Stops and closes it.
    virtual void CloseAction(PLATLINK_HANDLE action) = 0;
};

// What the window is told, each by the target's token.
class IDevicePassView {
public:
    virtual ~IDevicePassView() = default;
    virtual void OnTargetStarted(uint64_t token) = 0;
    // The device is gone or offline: passed over.
    virtual void OnTargetOffline(uint64_t token) = 0;
    virtual void OnTargetProgress(uint64_t token, int percent) = 0;
    virtual void OnTargetDone(uint64_t token) = 0;
    virtual void OnTargetFailed(uint64_t token, int code) = 0;
    // The pass ended by itself: `code` 0 once every target was served, else the code
    // of the failure that stopped it (the connection).
    virtual void OnPassEnded(int code) = 0;
};

class CDevicePass {
public:
    // `message` is the window's message for the device messages (handed to OnMessage).
    CDevicePass(IDeviceAction& action, IDevicePassView& view, port::UINT message)
        : action_(action), view_(view), message_(message) {}
    ~CDevicePass() { Stop(); }
    CDevicePass(const CDevicePass&) = delete;
    CDevicePass& operator=(const CDevicePass&) = delete;

    // Serves the targets in their order (a running pass is stopped first).
    void Start(port::HWND window, std::vector<PassTarget> targets);
    // Stops the device being served; the pass ends without telling the view.
    void Stop();
    // A target taken out of the pass (its row removed): not served; when it is being
    // served its transfer is stopped and the pass goes on with the next target.
    void Drop(uint64_t token);
    bool Running() const { return running_; }
    bool Serving() const { return action_handle_ != 0; }
    // The token of the target being served, 0 when none.
    uint64_t Current() const { return action_handle_ ? current_ : 0; }
    // The window's handler of `message`.
    portui::LRESULT OnMessage(portui::WPARAM w, portui::LPARAM l);

private:
    void Next();
    void CloseCurrent();

    IDeviceAction& action_;
    IDevicePassView& view_;
    port::UINT message_;
    port::HWND window_ = 0;
    std::deque<PassTarget> queue_;
    uint64_t current_ = 0;
    PLATLINK_HANDLE action_handle_ = 0;
    CTransferRelay relay_;
    bool running_ = false;
};

}  // namespace fdtransfer
