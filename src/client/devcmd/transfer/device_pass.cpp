/*
 * Takes a queue of devices through a transfer one at a time. Start fills the queue and Next opens
 * an action for the first device that can be served; the action's messages then arrive in
 * OnMessage, where a finish or a failure closes it and moves on to the next device.
 */
#include "device_pass.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fleetbase/fleet/common_fleet.h"

namespace fdtransfer {

void CDevicePass::Start(port::HWND window, std::vector<PassTarget> targets) {
    Stop();
    window_ = window;
    queue_.assign(targets.begin(), targets.end());
    running_ = true;
    Next();
}

void CDevicePass::CloseCurrent() {
    // The relay closes before the action, so this transfer's messages are disowned before its
    // handle goes.
    relay_.Close();
    if (action_handle_) action_.CloseAction(action_handle_);
    action_handle_ = 0;
    current_ = 0;
}

void CDevicePass::Stop() {
    CloseCurrent();
    queue_.clear();
    running_ = false;
}

void CDevicePass::Drop(uint64_t token) {
    std::erase_if(queue_, [token](const PassTarget& t) { return t.token == token; });
    if (!running_ || !action_handle_ || current_ != token) return;
    CloseCurrent();
    Next();
}

void CDevicePass::Next() {
    while (running_ && !queue_.empty()) {
        const PassTarget target = queue_.front();
        queue_.pop_front();
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(target.device.value);
        if (!device || !COMMONDEV_GetDevInt(device, 15)) {
            view_.OnTargetOffline(target.token);
            continue;
        }
        const char* idno = COMMONDEV_GetIDNOForChar(device);
        // A null id becomes an empty string, and at most 259 characters are read.
        const fleetbase::DeviceIdno id(std::string(idno ? idno : "", idno ? strnlen(idno, 259) : 0));
        current_ = target.token;
        view_.OnTargetStarted(target.token);
        action_handle_ = action_.OpenAction(id, relay_.Open(window_, message_), &CTransferRelay::OnMessage);
        if (action_handle_) {
            // (the start's answer is not an outcome: the platform client gives 1 for a
            // started worker; an action that could not be made fails at once)
            action_.StartAction(action_handle_);
            return;
        }
        relay_.Close();
        current_ = 0;
        view_.OnTargetFailed(target.token, 1);
    }
    // Stop may have been called from a view callback in the loop; then no end is reported.
    if (!running_) return;
    // Cleared before the view is told, so that it can start a new pass from OnPassEnded.
    running_ = false;
    view_.OnPassEnded(0);
}

portui::LRESULT CDevicePass::OnMessage(portui::WPARAM w, portui::LPARAM l) {
    if (!relay_.Owns(w) || !action_handle_) return 0;  // a transfer stopped, or of another pass
    const int msg = CTransferRelay::MsgOf(l), param = CTransferRelay::ParamOf(l);
    // Copied because CloseCurrent sets current_ to 0 before the view is told.
    const uint64_t token = current_;
    if (msg == kMsgProgress) {
        view_.OnTargetProgress(token, param);
    } else if (msg == kMsgFinished) {
        CloseCurrent();
        view_.OnTargetDone(token);
        Next();
    } else if (msg == kMsgFailed) {
        CloseCurrent();
        view_.OnTargetFailed(token, param);
        // Code 2 ends the whole pass: if the second of five targets fails with it, the other three
        // are not tried. Any other code goes on to the third.
        if (param == 2) {
            queue_.clear();
            running_ = false;
            view_.OnPassEnded(2);
            return portui::LRESULT(-1);
        }
        Next();
    }
    return 0;
}

}  // namespace fdtransfer
