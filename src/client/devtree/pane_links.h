#pragma once
// What the device pane needs of the panes the main window owns: the video area, the
// event pane, the main window itself, the track window, the recording search, the
// tool pane's status pane and the channel-group pane. The main window sets these
// hooks once its panes have started and clears them before the panes go; every hook
// may be empty, the pane then does nothing for it (a query answers null or false).
// The local recorder and the polling channel groups are called directly.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

struct _tagGPSVehicleAlarm;
struct _tagEventInfo;
class CDlgPanePreview;

namespace fddevtree {

// What an edition changes in a fleet reload: edition 15 drops the fleet's groups and
// clears its lines. Asked on the GUI thread when the reload is applied.
class IReloadEdition {
public:
    virtual ~IReloadEdition() = default;
    // Deletes every group object of the map and empties it; nonzero when it did.
    virtual int DeleteGroups(std::map<int, FleetHandle>& groups) const = 0;
    virtual int ClearLines() const = 0;
};

struct CDevPaneLinks {
    // ---- video area (null while there is none)
    std::function<CDlgPanePreview*()> preview;
    // ---- channel-group pane: its tree again after the groups changed
    std::function<void()> refillChannelGroups;
    // ---- event pane
    std::function<void(const _tagGPSVehicleAlarm& record)> addAlarm;
    std::function<void(_tagEventInfo* record)> addEvent;  // takes the pool record
    std::function<void(int vehicleId)> updateVehiRunning;
    std::function<void(int vehicleId)> addVehiRunning;
    std::function<void(const std::vector<int>& vehicleIds, bool locate)> addVehiRunningList;
    std::function<void(int vehicleId)> delVehiRunning;
    std::function<void(int onlineMask)> addAllToMonitor;
    std::function<void(int onlineMask)> removeAllFromMonitor;
    std::function<void()> clearVehiRunning;
    std::function<void(const std::map<int, portui::HTREEITEM>& items)> markMonitoredInTree;
    std::function<void()> refreshMonitorRows;
    std::function<void(int vehicleId)> locateVehiRunning;
    std::function<void(int vehicleId)> resolveAddress;  // the vehicle's current address
    std::function<void(int groupId, int mask)> addGroupToMonitor;
    std::function<void(int groupId, int mask)> removeGroupFromMonitor;
    std::function<void(int number, int mask)> addVirtualGroupToMonitor;
    std::function<void(int number, int mask)> removeVirtualGroupFromMonitor;
    // ---- main window
    // every device of the pane: `count` identities of 32 bytes each, zero-filled
    std::function<void(std::vector<char> packed, int count)> setAlarmSubDevices;
    std::function<void(uint32_t vehicle, const _tagGPSVehicleAlarm& record, bool online)> raiseStateAlarm;
    std::function<void(const std::wstring& title, const std::wstring& text)> showPopupTip;
    std::function<void(int vehicleId, int channel)> addVehicleEvent;  // an alarm confirmed
    std::function<portui::CWnd*()> systemSetup;                        // the system settings window
    // ---- track window, recording search, tool pane
    std::function<void(int vehicleId)> setTrackVehicle;
    std::function<void(int vehicleId, int channel)> setSearchDevice;
    std::function<void(int vehicleId)> setStatusDevice;
    // ---- the edition's reload behaviour (required; the program hands in its edition holder)
    const IReloadEdition* reloadEdition = nullptr;
};

CDevPaneLinks& DevPaneLinks();

}  // namespace fddevtree
