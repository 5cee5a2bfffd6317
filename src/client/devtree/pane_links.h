#pragma once
// What the device pane asks of the panes the main window owns: the video area, the
// event pane's monitoring list, the main window's alarm work, the panes that follow
// the tree's selection (track window, recording search, status page) and the
// channel-group pane. The wiring makes one implementation of each and links the pane
// to them once the panes exist (`CDlgPaneDev::Link`), unlinking before they go. An
// implementation answers for a pane that is not there (the event pane, the video
// area) itself; the device pane calls each link it has.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/ui/portui.h"

struct _tagGPSVehicleAlarm;
struct _tagEventInfo;
class CDlgPanePreview;

namespace fddevtree {

// What an edition changes in a fleet reload: edition 15 makes no group objects of the
// fleet's group records, drops any the reload holds and clears its lines. Asked on the
// GUI thread: IsVersion when the reload's download starts, the others when the reload
// is applied.
class IReloadEdition {
public:
    virtual ~IReloadEdition() = default;
    // Nonzero when the reload makes no group objects.
    virtual int IsVersion() const = 0;
    // Deletes every group object of the map and empties it; nonzero when it did.
    virtual int DeleteGroups(std::map<int, FleetHandle>& groups) const = 0;
    virtual int ClearLines() const = 0;
};

// The live video area and the device calls of the tool pane's talk panel.
class IDevPaneVideo {
public:
    virtual ~IDevPaneVideo() = default;
    // The session's video area; null while there is none.
    virtual CDlgPanePreview* Preview() = 0;
    // A talk (kind 2) or listen (kind 3) call with a device on a channel.
    virtual void StartDeviceCall(fleetbase::DeviceId device, int kind, int channel) = 0;
    virtual void StopDeviceCall(fleetbase::DeviceId device) = 0;
};

// The event pane's monitoring list and its alarm and event rows.
class IMonitorList {
public:
    virtual ~IMonitorList() = default;
    virtual void AddAlarm(const _tagGPSVehicleAlarm& record) = 0;
    // Takes the pool record (freed when there is no event pane).
    virtual void AddEvent(_tagEventInfo* record) = 0;
    virtual void UpdateVehiRunning(fleetbase::VehicleId vehicle) = 0;
    virtual void AddVehiRunning(fleetbase::VehicleId vehicle) = 0;
    // A row of the start's check of the online vehicles: its categories are counted by
    // the recount of the monitor rows that the check ends with (RefreshMonitorRows).
    virtual void AddStartRow(fleetbase::VehicleId vehicle) { AddVehiRunning(vehicle); }
    // `locate`: a single vehicle's row is also located.
    virtual void AddVehiRunningList(const std::vector<fleetbase::VehicleId>& vehicles, bool locate) = 0;
    virtual void DelVehiRunning(fleetbase::VehicleId vehicle) = 0;
    virtual void AddAllToMonitor(int onlineMask) = 0;
    virtual void RemoveAllFromMonitor(int onlineMask) = 0;
    virtual void ClearVehiRunning() = 0;
    // The tree items of vehicles whose monitoring mark is to be shown.
    virtual void MarkMonitoredInTree(const std::map<fleetbase::VehicleId, portui::HTREEITEM>& items) = 0;
    virtual void RefreshMonitorRows() = 0;
    virtual void LocateVehiRunning(fleetbase::VehicleId vehicle) = 0;
    // The vehicle's current address is looked up.
    virtual void ResolveAddress(fleetbase::VehicleId vehicle) = 0;
    virtual void AddGroupToMonitor(int groupId, int mask) = 0;
    virtual void RemoveGroupFromMonitor(int groupId, int mask) = 0;
    virtual void AddVirtualGroupToMonitor(int number, int mask) = 0;
    virtual void RemoveVirtualGroupFromMonitor(int number, int mask) = 0;
};

// The main window's alarm work, its tips and its system settings window.
class IDevPaneShell {
public:
    virtual ~IDevPaneShell() = default;
    // Every device of the pane: `count` identities of 32 bytes each, zero-filled.
    virtual void SetAlarmSubDevices(std::vector<char> packed, int count) = 0;
    virtual void RaiseStateAlarm(FleetHandle vehicle, const _tagGPSVehicleAlarm& record, bool online) = 0;
    virtual void ShowPopupTip(const std::wstring& title, const std::wstring& text) = 0;
    // An alarm the operator confirmed on a vehicle's channel.
    virtual void AddVehicleEvent(fleetbase::VehicleId vehicle, int channel) = 0;
    // The system settings window; null while there is none.
    virtual portui::CWnd* SystemSetup() = 0;
};

// The panes that follow the tree's selection: the track window, the recording
// page's search condition, the tool pane's status page, and the channel-group pane
// that lists the fleet's channels again after a reload.
class ISelectionFollowers {
public:
    virtual ~ISelectionFollowers() = default;
    virtual void SetTrackVehicle(fleetbase::VehicleId vehicle) = 0;
    virtual void SetSearchDevice(fleetbase::VehicleId vehicle, int channel) = 0;
    virtual void SetStatusDevice(fleetbase::VehicleId vehicle) = 0;
    virtual void RefillChannelGroups() = 0;
};

// The device pane's collaborators, all required: the wiring hands them in together.
struct DevPaneLinks {
    IDevPaneVideo& video;
    IMonitorList& monitor;
    IDevPaneShell& shell;
    ISelectionFollowers& followers;
    const IReloadEdition& reloadEdition;
};

}  // namespace fddevtree
