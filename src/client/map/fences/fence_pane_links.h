#pragma once
// What the fence and map object dialogs ask of the main window's other panes: the
// event pane (its map object lists, its monitor rows and its region list), the
// navigation column's status pane and the track page. The map area's wiring gives
// each dialog the links it needs when the dialog is made.
#include "client/map/track_play_info.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/map/map_records.h"

// The map object dialog: the event pane's entries of an object it edited.
class IMapObjectEditLinks {
public:
    virtual ~IMapObjectEditLinks() = default;
    virtual void UpdateMapMarker(const _tagGPSMapMarker& marker) = 0;
    // oldId: the line's id before the platform stored it (an edited line may get a new one)
    virtual void UpdateMapLine(const _tagGPSMapLine& line, int oldId) = 0;
};

// The vehicles-in-a-fence window: a result row's vehicle is shown by the event
// pane's monitor row and by the status pane.
class IFenceVehicleLinks {
public:
    virtual ~IFenceVehicleLinks() = default;
    virtual void LocateVehiRunning(fleetbase::VehicleId vehicle) = 0;
    virtual void SetStatusDevice(fleetbase::VehicleId vehicle) = 0;
};

// The track page replays a span of a vehicle (it switches to itself, stops a running
// query and starts this one).
class ITrackReplayLinks {
public:
    virtual ~ITrackReplayLinks() = default;
    virtual void ReplayTrack(const _tagTrackPlayInfo& info) = 0;
};

// The administrative regions window: the event pane's region list follows the
// regions shown (their number).
class IRegionListLinks {
public:
    virtual ~IRegionListLinks() = default;
    virtual void RegionsChanged(int shown) = 0;
};
