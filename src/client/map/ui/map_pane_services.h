#pragma once
// What the map pane asks of the main window and its other panes: the marker, point
// and line dialog, the event pane's marker and line lists, the alarm pictures and
// dispatch of an alarm marker, the live video, talkback, monitoring, snapshot,
// device dialogs and commands, full screen, the dispatch dialog and the restart
// after a map type change. The main window sets them when its panes have started
// and clears them before the panes go; an empty hook does nothing (and a dialog
// hook that is empty answers "cancelled").
#include <cstdint>
#include <functional>
#include <string>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/map/map_records.h"

struct MapPaneServices {
    // The marker, point and line dialog, run modally with the drawing code and its
    // texts; true on OK with the record filled (`line` is given in line mode).
    std::function<bool(int code, const std::wstring& t1, const std::wstring& t2, const std::wstring& t3,
                       _tagGPSMapMarker& marker, _tagGPSMapLine* line)>
        runMarkerDialog;
    // The event pane's marker and line lists.
    std::function<void(const _tagGPSMapMarker& marker)> addEventMarker;
    std::function<void(const _tagGPSMapLine& line)> addEventLine;
    // Menu groups 2 (alarm picture) and 3 (dispatch to the alarm) of an alarm marker.
    std::function<void(uint32_t key, int group)> alarmMarkerMenu;
    // The main window's operations on a vehicle picked on the map.
    std::function<void(FleetHandle vehicle, int channel)> openLive;
    std::function<void(FleetHandle vehicle, FleetHandle device)> talkback;
    std::function<void(FleetHandle device, int channel)> monitor;
    std::function<void(FleetHandle vehicle, int channel)> snapshot;
    std::function<void(FleetHandle device, int item)> deviceCommand;
    std::function<void()> toggleFullScreen;
    // Edition 11: the dispatch dialog for a vehicle (message 0x2407), when it is
    // hidden: the target (the vehicle's position in datum 2, millionths of a degree)
    // and the vehicle with its device's name (device kinds 1, 256, 17).
    std::function<bool()> dispatchHidden;
    std::function<void(int lonE6, int latE6, int vehiId, const std::wstring& deviceName)> openDispatch;
    // A new map type was written: restart the client.
    std::function<void()> restartClient;
    // Opens the map component's download page.
    std::function<void(const std::wstring& url)> openUrl;
};
