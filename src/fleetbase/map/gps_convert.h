#pragma once
// Datum conversion of positions, GPS records and map objects into the datum of
// the current map, through the map control's conversion.
#include <cstdint>

#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/map/map_records.h"

namespace fleetbase {

class CGpsConvert {
public:
    static CGpsConvert& Instance();

    // Converts the record's position in place (taken as datum kind 0).
    void GPSConvert(_tagGPSVehicleGps& gps) const;
    // Converts both point lists of a map object into the current map's datum.
    // 1 when every point was converted and kept; 0 when a point was dropped (its
    // conversion failed, the two lists differ in length, or the converted lists
    // no longer fit their fields) or the record is null.
    int MarkerConvert(_tagGPSMapMarker* marker) const;
    int Convert(int srcKind, double x, double y, int dstKind, double* outX, double* outY) const;
    int GetCurMapType() const;
    int GetCurMapGPSType() const;

private:
    CGpsConvert() = default;
};

}  // namespace fleetbase
