#pragma once
// What the alarm dispatcher, the linkage actions, the message centre, the launchers
// and the talk panel need of the main window and of the other panes. The main
// window fills these hooks once its panes exist; an empty hook makes its action do
// nothing (a test reads false), so every piece here works before its neighbours do.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "port/winmsg.h"

struct _tagEventInfo;
struct _tagGPSVehicleAlarm;
struct _tagAlarmAction;

struct CMainWndHost {
    // The main window: where 0x1409, 0x3500, 0x07E9 and the sound's end notice go.
    port::HWND mainWnd = 0;
    // The event pane's window (0x500 event lines, 0x07EA capture state, 0x07EB pictures).
    port::HWND eventPaneWnd = 0;

    // Event pane.
    std::function<void(const _tagGPSVehicleAlarm& alarm)> addAlarm;  // copies what it keeps
    std::function<void(std::vector<uint8_t> record)> addPushRecord;
    std::function<void(std::vector<uint8_t> record)> addCustomAlarmRecord;
    std::function<void(FleetHandle vehicle)> addVehiRunning;  // (vehicle, 0, 1, 1, 0)
    std::function<void(int vehiId)> locateVehiRunning;
    std::function<bool(int vehiId)> isVehiMonitored;
    std::function<void(FleetHandle vehicle)> delVehiRunning;

    // Device pane.
    std::function<void(FleetHandle device, const _tagGPSVehicleAlarm& alarm)> onDeviceOnline;
    std::function<void(FleetHandle vehicle)> updateDeviceAll;  // the vehicle of a live channel
    std::function<void(FleetHandle tempVehicle)> updateVehicleDevices;
    std::function<bool()> isLastCtrlCode18;
    // Running-state channel: add (device id, identity) or remove (device id).
    std::function<void(int devId, const std::string& idno)> addRunningWatch;
    std::function<void(int devId)> removeRunningWatch;

    // Video area.
    std::function<void(int vehiId, int channel, const _tagGPSVehicleAlarm& alarm, const _tagAlarmAction& action)>
        alarmPreview;
    std::function<void(int vehiId, int channel, int stream)> closeAlarmPreviewAll;
    std::function<void(FleetHandle device, const _tagGPSVehicleAlarm& alarm)> onNewPicture;
    std::function<bool()> isSoundOn;
    std::function<void()> soundOff;  // turns the video sound off on every page

    // Command window (received line), media list, message-centre text table, the
    // alarm handling window.
    std::function<void(const std::wstring& line)> cmdReceived;
    std::function<void(const _tagGPSVehicleAlarm& alarm)> mediaListAdd;
    std::function<void(const _tagGPSVehicleAlarm& alarm)> showMessageCentreEvent;
    std::function<void(const _tagGPSVehicleAlarm& alarm)> showAlarmDeal;

    // Main window: message tip (text), countdown tip, restore when minimised, the
    // push-to-talk window of a device.
    std::function<void(const std::wstring& text)> showMsgTip;
    std::function<int(int type, int reason, bool modal, int argument, const std::wstring& text1,
                      const std::wstring& text2)>
        showCountdownTip;
    std::function<void()> restoreIfMinimised;
    std::function<void(FleetHandle device)> showPushToTalk;
    // A toast (body, title); empty: the program's own toast window (popup_toast.h).
    std::function<void(const std::wstring& body, const std::wstring& title)> showPopupTip;

    // Talk: start a call (kind 2 talkback, 3 monitoring) through the tool pane.
    std::function<void(int devId, int kind, int channel)> startVoIP;
};

CMainWndHost& MainWndHost();

// A language text; with "%d"/"%s" filled by the helpers below.
std::wstring LangText(int id);
std::wstring LangTextInt(int id, int n);
std::wstring LangTextStr(int id, const std::wstring& s);
std::wstring LangTextStrInt(int id, const std::wstring& s, int n);
// Narrow platform text (the ANSI code page) to wide.
std::wstring AnsiToWide(const std::string& s);
