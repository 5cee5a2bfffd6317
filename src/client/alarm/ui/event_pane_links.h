#pragma once
// What the event pane asks of the other panes and of the main window's windows. The
// main window's wiring gives the pane one implementation of each when its panes exist
// (CDlgPaneEvent::Link...) and takes them back before they go. GUI thread only.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/alarm/alarm_record.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"

class IJt808Session;

namespace fdalarm {

// The device pane, its tree and the navigation pane.
class IEventPaneDevices {
public:
    virtual ~IEventPaneDevices() = default;
    virtual void SelectDevice(fleetbase::VehicleId vehicle) = 0;
    virtual void LocateDevice(fleetbase::VehicleId vehicle) = 0;
    // the tree's icon and check mark of a vehicle that is or is no longer monitored
    virtual void UpdateTreeIcons(fleetbase::VehicleId vehicle, bool monitored) = 0;
    virtual void UpdateDevice(fleetbase::VehicleId vehicle) = 0;
    // the image of the vehicle's tree item, -1 when it has none
    virtual int ItemImage(fleetbase::VehicleId vehicle) = 0;
    // the driver names behind the subscribed devices (device ids) of a refresh batch
    virtual void ShowDriverNames(const std::set<fleetbase::DeviceId>& devices) = 0;
    virtual void UpdateDeviceListStatus(const std::vector<fleetbase::VehicleId>& vehicles) = 0;
    virtual int OnlineVehicles() = 0;
    // the tree has set up its GPS subscription
    virtual bool GpsSubscribed() = 0;
    // the devices the operator picks (a modal list); empty on cancel
    virtual std::vector<fleetbase::DeviceId> PickDevices() = 0;
    virtual std::vector<fleetbase::VehicleId> VirtualGroupMembers(int group) = 0;
    // the vehicle the navigation pane shows the state of
    virtual void SetStatusDevice(fleetbase::VehicleId vehicle) = 0;
};

// The device pane's control commands on an alarm's vehicle.
class IEventPaneDeviceCommands {
public:
    virtual ~IEventPaneDeviceCommands() = default;
    // the device control window for the alarm clearing code on the vehicle (sends on OK)
    virtual void SendCtrlWithText(fleetbase::VehicleId vehicle) = 0;
};

// The main window's tool windows and commands.
class IEventPaneWindows {
public:
    virtual ~IEventPaneWindows() = default;
    virtual void ShowAlarmPictures(const _tagGPSVehicleAlarm& alarm) = 0;
    virtual void ShowDevicePicture(const _tagGPSVehicleAlarm& alarm) = 0;
    // the dispatch window for an alarm's dispatch id and point, with its targets (name, device)
    virtual void Dispatch(const std::string& dispatchId, int x, int y,
                          const std::vector<std::pair<std::wstring, fleetbase::DeviceId>>& targets) = 0;
    virtual void HandlingReport(const _tagGPSVehicleAlarm& alarm, fleetbase::VehicleId vehicle) = 0;
    virtual void StartListen(fleetbase::DeviceId device) = 0;
    virtual void CapturePicture(fleetbase::VehicleId vehicle) = 0;
    virtual void TextMessage(fleetbase::DeviceId device) = 0;
    virtual void ShowAdminRegion() = 0;
    // the area upload's list: kind 0 add, 1 update, 2 remove
    virtual void AreaUpload(int markerId, int kind) = 0;
    // the map object editor (kind 1 marker or point, 2 line)
    virtual void EditMapObject(int id, int kind) = 0;
    // the logged-in session the handling window's JT/T 808 window opens with
    virtual const IJt808Session& Jt808Session() const = 0;
};

// The main window's pages and lists the pane's buttons and plug-in alarms open.
class IEventPaneShell {
public:
    virtual ~IEventPaneShell() = default;
    // a custom alarm of the plug-in page: its page, then the record
    virtual void SendPluginPage(const _tagGPSVehicleAlarm& alarm, int subType) = 0;
    virtual void ShowShieldSettings() = 0;
    // the shield page of the settings shows the shielded alarm types again
    virtual void RefreshShieldPage() = 0;
    virtual void ShowMediaList() = 0;
};

// The snapshot viewer. A picture row names the vehicle (and its channel) the picture
// was taken from.
class IEventPaneSnapshot {
public:
    virtual ~IEventPaneSnapshot() = default;
    // moves the file into the capture folder; the new path
    virtual std::wstring SaveToCaptureFolder(fleetbase::VehicleId vehicle, int channel, const std::wstring& path) = 0;
    virtual void ShowPicture(fleetbase::VehicleId vehicle, int channel, const std::wstring& caption,
                             const std::wstring& path) = 0;
    virtual bool SnapshotVisible() = 0;
};

}  // namespace fdalarm
