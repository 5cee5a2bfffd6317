#pragma once
// What the alarm side draws on the main map pane: the alarm markers, the monitored
// vehicles, the user's map objects (on the main map and the track window's map) and
// the administrative regions. The alarm library cannot link the map windows, so the
// session hands the alarm markers and the event pane an implementation once the main
// map exists (LinkMap). The map is optional to them: a layout without a map, or a
// session before its map, draws nothing.
#include <string>

#include "fleetbase/fleet/fleet_ids.h"

class IMainMapView {
public:
    // What the map draws of a monitored vehicle; its popup texts are made by the map
    // from the fleet when a popup shows them.
    struct VehicleMark {
        int lonE6 = 0, latE6 = 0;  // millionths of a degree
        int heading = 0, image = 0;
        bool placed = false;  // it has a position (else nothing is drawn)
    };

    virtual ~IMainMapView() = default;
    // Alarm markers: a map vehicle entry that is no vehicle (name text, icon, alarm
    // type); its key, 0 when the map took none.
    virtual int InsertVehicleEx(const std::wstring& name, int icon, int alarmType) = 0;
    virtual void UpdateVehicleText(int key, const std::wstring& lng, const std::wstring& lat, const std::wstring& time,
                                   const std::wstring& popup) = 0;
    virtual void SelectVehicle(int key) = 0;
    virtual void DeleteVehicle(int key) = 0;
    // Monitored vehicles: the map entry of a vehicle (0 when none was made).
    virtual int AddVehicle(fleetbase::VehicleId vehicle) = 0;
    // The vehicle's running state changed: its mark moves, an open popup of it is made again.
    virtual void UpdateVehicle(int entry, const VehicleMark& mark) = 0;
    virtual void ShowVehicle(int entry) = 0;
    // User map objects (kind 0 marker, 1 point) and lines, on the main map and on the
    // track window's map.
    virtual void InsertMarker(int id, int kind, bool show) = 0;
    virtual void DeleteMarker(int id) = 0;
    virtual void InsertLine(int id, bool show) = 0;
    virtual void DeleteLine(int id) = 0;
    virtual void SelectMarker(int id, int point) = 0;
    virtual void CenterOnLine(int id) = 0;
    // Administrative regions.
    virtual bool IsRegionShown(int id) = 0;
    virtual void SelectRegion(int id) = 0;
    virtual void InsertRegion(int id) = 0;
    virtual void DeleteRegion(int id) = 0;
};
