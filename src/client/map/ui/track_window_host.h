#pragma once
// What the track window and its panes ask of the session: the vehicles-in-area search
// of an area drawn on its map, the line dialog for a track kept as a user line and
// the main map and event pane that take that line, and the recordings of the track
// shown. The session links the track window once the panes it reaches exist; a
// command of an unlinked window is written to the log and does nothing else.
#include <string>

#include "client/map/track_play_info.h"
#include "fleetbase/map/map_records.h"
#include "port/ui/portui.h"

class ITrackWindowHost {
public:
    virtual ~ITrackWindowHost() = default;
    // The vehicles-in-area search (over `parent`) of an area drawn on the track map.
    virtual void VehiclesInArea(portui::CWnd& parent, const _tagGPSMapMarker& area) = 0;
    // The marker, point and line dialog in line mode: true on OK with the line filled.
    virtual bool RunLineDialog(portui::CWnd& parent, const std::wstring& lons, const std::wstring& lats,
                               _tagGPSMapLine& line) = 0;
    // A new user line: onto the main map pane and into the event pane's line list.
    virtual void AddUserLine(const _tagGPSMapLine& line) = 0;
    // The recording page searches the vehicle's recordings over the track's span.
    virtual void SearchRecordings(const _tagTrackPlayInfo& track) = 0;
};
