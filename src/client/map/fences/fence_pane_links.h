#pragma once
// The panes of the main window the fence and map object dialogs reach: the event
// pane (its map object lists, its monitor rows and its region list), the navigation
// column's status pane and the track page. The main window sets these when its
// panes have started and clears them before the panes go; each may be empty (the
// dialogs then do without).
#include <functional>

#include "client/map/track_play_info.h"
#include "fleetbase/map/map_records.h"
#include "port/winmsg.h"

struct FencePaneLinks {
    // the event pane's entries of an edited map object (the line's id before the
    // platform stored it: the platform may give an edited line a new id)
    std::function<void(const _tagGPSMapMarker&)> updateMapMarker;
    std::function<void(const _tagGPSMapLine&, int oldId)> updateMapLine;
    // the event pane's monitor row and the status pane show a vehicle (vehicle id)
    std::function<void(int vehiId)> locateVehiRunning;
    std::function<void(int vehiId)> setStatusDevice;
    // the track page replays a span of a vehicle
    std::function<void(const _tagTrackPlayInfo&)> replayTrack;
    // receives 0x1652 when the shown regions change
    port::HWND eventPane = 0;
};
FencePaneLinks& GetFencePaneLinks();
