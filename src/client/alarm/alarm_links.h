#pragma once
// What the alarm work (the feed's dispatcher and the linkage actions) asks of the
// event pane, the device pane, the video area and the main window. The wiring makes
// one implementation of each for the session and links them into the alarm work
// once the panes exist; the alarm work handles nothing before it is linked.
#include <cstdint>
#include <string>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/winmsg.h"

struct _tagGPSVehicleAlarm;
struct _tagAlarmAction;

// The event pane.
class IAlarmEventPane {
public:
    virtual ~IAlarmEventPane() = default;
    // The pane's window: event lines (0x500) are posted there.
    virtual port::HWND Wnd() const = 0;
    virtual void AddAlarm(const _tagGPSVehicleAlarm& alarm) = 0;  // copies what it keeps
    virtual void AddPushRecord(std::vector<uint8_t> record) = 0;
    virtual void AddCustomAlarmRecord(std::vector<uint8_t> record) = 0;
    // The monitor list: a vehicle joins, is shown, is asked for, leaves.
    virtual void AddVehiRunning(FleetHandle vehicle) = 0;
    virtual void LocateVehiRunning(fleetbase::VehicleId vehicle) = 0;
    virtual bool IsVehiMonitored(fleetbase::VehicleId vehicle) const = 0;
    virtual void DelVehiRunning(FleetHandle vehicle) = 0;
    // The alarm handling window.
    virtual void ShowAlarmDeal(const _tagGPSVehicleAlarm& alarm) = 0;
    // An inter-platform message as an event line of its own.
    virtual void ShowMessageCentreEvent(const _tagGPSVehicleAlarm& alarm) = 0;
};

// The device pane and the running-state channel.
class IAlarmDevicePane {
public:
    virtual ~IAlarmDevicePane() = default;
    virtual void OnDeviceOnline(FleetHandle device, const _tagGPSVehicleAlarm& alarm) = 0;
    virtual void UpdateDeviceAll(FleetHandle vehicle) = 0;  // the vehicle of a live channel
    virtual void UpdateVehicleDevices(FleetHandle tempVehicle) = 0;
    virtual void AddRunningWatch(fleetbase::DeviceId device, const fleetbase::DeviceIdno& idno) = 0;
    virtual void RemoveRunningWatch(fleetbase::DeviceId device) = 0;
};

// The video area.
class IAlarmVideoArea {
public:
    virtual ~IAlarmVideoArea() = default;
    virtual void AlarmPreview(fleetbase::VehicleId vehicle, int channel, const _tagGPSVehicleAlarm& alarm,
                              const _tagAlarmAction& action) = 0;
    virtual void CloseAlarmPreviewAll(fleetbase::VehicleId vehicle, int channel, int stream) = 0;
    virtual void OnNewPicture(FleetHandle device, const _tagGPSVehicleAlarm& alarm) = 0;
};

// The main window and the tools it owns.
class IAlarmMainWindow {
public:
    virtual ~IAlarmMainWindow() = default;
    // Where 0x1409, 0x1410, 0x1406 and the sound's end notice go.
    virtual port::HWND Wnd() const = 0;
    virtual void ShowMsgTip(const std::wstring& text) = 0;
    virtual int ShowCountdownTip(int type, int reason, bool modal, int argument, const std::wstring& text1,
                                 const std::wstring& text2) = 0;
    virtual void RestoreIfMinimised() = 0;
    // A call through the talk page (kind 2 talkback, 3 monitoring).
    virtual void StartVoIP(fleetbase::DeviceId device, int kind, int channel) = 0;
    // A text a device sent back, for the command window's log.
    virtual void CmdReceived(const std::wstring& line) = 0;
    // A media file an alarm announced, for the media list.
    virtual void MediaListAdd(const _tagGPSVehicleAlarm& alarm) = 0;
    // A toast (body, title).
    virtual void ShowPopupTip(const std::wstring& body, const std::wstring& title) = 0;
};

// The main window's tool windows that some reaction kinds open.
class IAlarmLaunchers {
public:
    virtual ~IAlarmLaunchers() = default;
    virtual void ShowDevicePicture(const _tagGPSVehicleAlarm& alarm) = 0;  // kind 12
    virtual void PostRecordPopup(const _tagGPSVehicleAlarm& alarm) = 0;    // kind 11
    virtual void ShowRecordPopupEx(const _tagGPSVehicleAlarm& alarm) = 0;  // kind 7, sub-type 29
    virtual void ShowCmdSend() = 0;                                        // kind 5
};

// The alarm work's collaborators, all required.
struct AlarmLinks {
    IAlarmEventPane* events = nullptr;
    IAlarmDevicePane* devices = nullptr;
    IAlarmVideoArea* video = nullptr;
    IAlarmMainWindow* main = nullptr;
    bool complete() const { return events && devices && video && main; }
};
