#pragma once
// What a map pane asks of the session it is part of: the marker, point and line
// dialog, the event pane's marker and line lists, the alarm pictures and dispatch of
// an alarm marker, the live video, talkback, monitoring, snapshot, device dialogs and
// commands, full screen, the dispatch window, the map component's download page and
// the restart after a map type change. The session links each pane to its host once
// the panes it reaches exist (CDlgPaneMap::Link); an operator's command on a pane
// that is not linked is written to the log and does nothing else.
#include <cstdint>
#include <string>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/map/map_records.h"

class IMapPaneHost {
public:
    virtual ~IMapPaneHost() = default;
    // The marker, point and line dialog, run modally with the drawing code and its
    // texts; true on OK with the record filled (`line` is given in line mode).
    virtual bool RunMarkerDialog(int code, const std::wstring& t1, const std::wstring& t2, const std::wstring& t3,
                                 _tagGPSMapMarker& marker, _tagGPSMapLine* line) = 0;
    // The event pane's marker and line lists.
    virtual void AddEventMarker(const _tagGPSMapMarker& marker) = 0;
    virtual void AddEventLine(const _tagGPSMapLine& line) = 0;
    // Menu groups 2 (alarm picture) and 3 (dispatch to the alarm) of an alarm marker.
    virtual void AlarmMarkerMenu(uint32_t key, int group) = 0;
    // The main window's operations on a vehicle picked on the map.
    virtual void OpenLive(FleetHandle vehicle, int channel) = 0;
    virtual void Talkback(FleetHandle vehicle, FleetHandle device) = 0;
    virtual void Monitor(FleetHandle device, int channel) = 0;
    virtual void Snapshot(FleetHandle vehicle, int channel) = 0;
    // Items of the device menu: 0 information, 1 parameters, 2 upgrade, 3-6 controls.
    virtual void DeviceCommand(FleetHandle device, int item) = 0;
    virtual void ToggleFullScreen() = 0;
    // Edition 11: the dispatch window for a vehicle (message 0x2407), when it is
    // hidden: the target (the vehicle's position in datum 2, millionths of a degree)
    // and the vehicle with its device's name (device kinds 1, 256, 17).
    virtual bool DispatchHidden() = 0;
    virtual void OpenDispatch(int lonE6, int latE6, fleetbase::VehicleId vehicle, const std::wstring& deviceName) = 0;
    // A new map type was written: the client restarts.
    virtual void RestartClient() = 0;
    // Opens the map component's download page.
    virtual void OpenUrl(const std::wstring& url) = 0;
};
