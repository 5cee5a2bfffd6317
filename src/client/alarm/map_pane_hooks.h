#pragma once
// What the alarm markers, the monitor list and the map object lists ask of the main
// map pane. The alarm library cannot link the map windows, so it reaches the pane
// through these hooks: the program plugs the real pane in at start-up and clears them
// at the end of the session; each does nothing while it is not set.
#include <functional>
#include <string>

struct MapPaneHooks {
    // alarm markers: a map vehicle entry that is no vehicle (name text, icon, alarm type) -> its id (nonzero)
    std::function<int(const std::wstring& name, int icon, int alarmType)> insertVehicleEx;
    std::function<void(int id, const std::wstring& lng, const std::wstring& lat, const std::wstring& time,
                       const std::wstring& popup)>
        updateVehicleText;
    std::function<void(int id)> selectVehicle;
    std::function<void(int id)> deleteVehicle;
    // monitored vehicles: the entry of a vehicle id (nonzero)
    std::function<int(int vehiId)> addVehicle;
    // What the map draws of a monitored vehicle; its popup texts are made by the map
    // from the fleet when a popup shows them.
    struct VehicleMark {
        int lonE6 = 0, latE6 = 0;  // millionths of a degree
        int heading = 0, image = 0;
        bool placed = false;  // it has a position (else nothing is drawn)
    };
    // The vehicle's running state changed: its mark moves, an open popup of it is made again.
    std::function<void(int entry, const VehicleMark& mark)> updateVehicle;
    std::function<void(int entry)> showVehicle;
    // user map objects (kind 0 marker, 1 point) and lines, on the main map and on the track window's map
    std::function<void(int id, int kind, bool show)> insertMarker;
    std::function<void(int id)> deleteMarker;
    std::function<void(int id, bool show)> insertLine;
    std::function<void(int id)> deleteLine;
    std::function<void(int id, int point)> selectMarker;
    std::function<void(int id)> centerOnLine;
    // administrative regions
    std::function<bool(int id)> isRegionShown;
    std::function<void(int id)> selectRegion, insertRegion, deleteRegion;
};

// The main map pane's hooks (one set for the program).
MapPaneHooks& MainMapPane();
