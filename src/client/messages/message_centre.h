#pragma once
// Folder messages/: the message centre: platform messages, business requests, command replies and toasts.
//
// Replies of management commands sent without a callback of their own (SMS, PTZ,
// vehicle control, password change, GPS interval), as the platform client's message
// centre reports them: posted to the main window as 0x506, turned into event lines
// and toasts there, and released.
#include <string>

#include "fleetbase/fleet/fleet_ids.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"

inline constexpr port::UINT kMsgMCMessage = 0x506;

// The message-centre callback (platform client thread): `user` is the main window's
// handle; the record is posted in wParam and released here when the post fails.
void OnMCMessageCallback(PLATLINK_MngMsg* msg, void* user);
// Registers the callback for `mainWnd`.
void RegisterMCMessageCallback(port::HWND mainWnd);

// What one reply gives: a toast and an event line, each optional.
struct MCOutcome {
    bool toast = false;
    std::wstring title, body;
    bool event = false;
    int eventType = 0, eventFlag = 0;
    std::wstring eventText;
    // a vehicle control 18 that succeeded: close the alarm previews of channels 0-3
    // of this vehicle id
    int closePreviewsOf = 0;
};

// What the replies' handling asks of the device pane, the video area and the event
// pane.
class IMessageCentreLinks {
public:
    virtual ~IMessageCentreLinks() = default;
    // The device pane's last vehicle control was 18 (the replies' handling does not
    // ask it: each reply names its own control).
    virtual bool IsLastCtrlCode18() const = 0;
    virtual void CloseAlarmPreviewAll(fleetbase::VehicleId vehicle, int channel, int stream) = 0;
    // Event lines are posted there.
    virtual port::HWND EventPaneWnd() const = 0;
};

class CMessageCentre {
public:
    // What the reply gives (no effect).
    static MCOutcome Evaluate(const PLATLINK_MngMsg& msg);
    // Handler of 0x506: shows and posts what Evaluate gives, then releases the record.
    static void OnMCMessage(PLATLINK_MngMsg* msg, IMessageCentreLinks& links);

    // Vehicle control: the result text of control value `v`; `flag` 0 or 1.
    static std::wstring VehicleControlText(uint32_t v, bool ok);
};
