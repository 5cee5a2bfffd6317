#pragma once
// What the video area asks of the window that hosts it and of the other panes (main
// window, device pane, event pane, tool pane). The wiring links the area to one
// implementation once the panes exist (CDlgPanePreview::Link) and unlinks it before
// they go; the area's pages and windows reach it through the area. Everything here is
// called on the GUI thread; what the recording threads call is IRecordingHost
// (video_record.h).
#include <QtGui/QImage>

#include <string>

#include "fleetbase/fleet/fleet_ids.h"
#include "port/winmsg.h"

struct _tagEventInfo;
struct PVSnapshotRecord;

namespace fdvideo {

using fleetbase::DeviceId;
using fleetbase::VehicleId;

// The main window: sound, tips, privileges, the settings every window follows and the
// dialogs the windows open.
class IVideoShell {
public:
    virtual ~IVideoShell() = default;
    // The shared live sound flag, its flip, "stop sound in every window".
    virtual bool IsSoundOn() const = 0;
    virtual void FlipSound() = 0;
    virtual void StopAllSound() = 0;
    // Popup tip (title, text); message tip by text number with its argument already
    // formatted into the text.
    virtual void ShowPopupTip(const std::wstring& title, const std::wstring& text) = 0;
    virtual void ShowMsgTip(int textId, const std::wstring& text) = 0;
    // Privilege check with its refusal tip (true: allowed).
    virtual bool CheckPrivilegeTip(int privilege) = 0;
    // Device picture capture of the vehicle a window shows.
    virtual void CaptureDevicePicture(VehicleId vehicle) = 0;
    // The picture idle windows show (null when the skin has none).
    virtual QImage Logo() const = 0;
    // Every video window re-applies the ratio / the stream mode.
    virtual void ReapplyRatio() = 0;
    virtual void ReapplyStreamMode() = 0;
    // Polling manager dialog for a window index.
    virtual void RunPollingManager(int index) = 0;
    // Layout pane 18 (full screen) shown; full screen of the video area on or off.
    virtual bool IsFullScreen() const = 0;
    virtual void ToggleFullScreen() = 0;
    // The cover prompt; true on OK.
    virtual bool AskCover() = 0;
    // The channel-group editor, modal; true when it changed something.
    virtual bool RunChannelGroupEditor() = 0;
};

// The device pane and the event pane. A window names the vehicle whose channel it
// shows (an id no vehicle has names nothing).
class IVideoPanes {
public:
    virtual ~IVideoPanes() = default;
    // Event pane: a filled event record (posted as 0x500); false when it was not taken
    // (the record stays the caller's).
    virtual bool PostEvent(_tagEventInfo* record) = 0;
    // Event pane: a snapshot record (posted as its picture; the pane owns it then);
    // false when it was not taken.
    virtual bool PostSnapshot(PVSnapshotRecord* record) = 0;
    // Event pane: the vehicle of the selected window.
    virtual void SetEventDevice(VehicleId vehicle) = 0;
    // Device pane: a message (0x1405 icon refresh, 0x1635 ...), posted.
    virtual void PostDevicePane(port::UINT msg, port::WPARAM w, port::LPARAM l) = 0;
    // Device pane: locate a vehicle; select it and open all its channels.
    virtual void LocateDevice(VehicleId vehicle) = 0;
    virtual void OpenDevice(VehicleId vehicle) = 0;
    // Device pane: refresh a vehicle's entry with (1) or without (0) the local
    // recording mark.
    virtual void UpdateDeviceAll(VehicleId vehicle, int mark) = 0;
};

// The tool pane: the talk page's calls and the PTZ page.
class IVideoToolPane {
public:
    virtual ~IVideoToolPane() = default;
    // Start (kind 2 talkback, 3 monitoring) and end a call of a device.
    virtual void StartVoIP(DeviceId device, int kind, int channel) = 0;
    virtual void StopVoIP(DeviceId device) = 0;
    // No call runs, or the operator agreed to end it (true).
    virtual bool ConfirmStopVoIP() = 0;
    // The selected channel's two PTZ bits.
    virtual void SetPtzChannel(int bit0, int bit1, int zero) = 0;
};

// What the tool pane's colour page sends its values to (the selected page of the video
// area), in the order sent: exposure, brightness, contrast, hue, saturation. The page
// is told kMsgColorDone when the command ended or none was sent.
// The PTZ page's target (the video area): (command code, parameter, speed) to the
// selected window's channel; 1 when the command went out, 0 when not.
class IPtzTarget {
public:
    virtual ~IPtzTarget() = default;
    virtual int SendPtz(int command, int parameter, int speed) = 0;
};

class IColorTarget {
public:
    virtual ~IColorTarget() = default;
    virtual int SetVideoColor(const int values[5]) = 0;
};

// Everything the area asks, in one object the wiring hands it.
class IVideoAreaHost : public IVideoShell, public IVideoPanes, public IVideoToolPane {};

}  // namespace fdvideo

// A language text with its first "%d" replaced by `n` (and "%s" by `s`).
std::wstring FormatText(int textId, int n);
std::wstring FormatTextStr(int textId, const std::wstring& s);
// The common library's privilege test, never a tip.
bool HostCheckPrivilegeQuiet(int privilege);
