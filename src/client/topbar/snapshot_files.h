#pragma once
// Where the snapshot viewer files a new picture: under the capture folder (setting
// 23) in "<vehicle>(<identity>)/<yyyy-mm-dd>/", named after the channel (or the
// vehicle in one edition) and the local time, ".BMP"; names from the vehicle, its
// identity and the channel are cleaned path components, and a taken name gets "_n"
// (1 to 200). A file is never overwritten: the move itself refuses an existing name.
#include <QtCore/QDateTime>

#include <string>

#include "fleetbase/fleet/fleet_ids.h"

namespace fdtopbar {

std::string MakeCaptureFolder(const std::string& base, const std::string& vehicleName,
                              const fleetbase::VehicleIdno& vehicle, const QDate& day);
std::string MakeSnapshotBaseName(bool vehicleNaming, const std::string& vehicleName,
                                 const std::string& channelName, const QDateTime& now);
// Moves `captured` into `folder` (created as needed) as base + ".BMP" or the first
// free base + "_n.BMP"; the new path, or empty when nothing was moved.
std::string FileCapturedPicture(const std::string& captured, const std::string& folder, const std::string& base);

}  // namespace fdtopbar
