/*
 * Builds the folder and the name for a captured picture and moves the picture there. The strings
 * are meant to be chained: MakeCaptureFolder ends its result with a slash, and FileCapturedPicture
 * joins folder and base without adding one.
 */
#include "snapshot_files.h"

#include <cerrno>

#include "topbar_files.h"
#include "port/paths.h"

namespace fdtopbar {

std::string MakeCaptureFolder(const std::string& base, const std::string& vehicleName,
                              const fleetbase::VehicleIdno& vehicle, const QDate& day) {
    std::string root = base;
    if (!root.empty() && root.back() != '/') root += '/';
    const std::string folder = port::CleanPathComponent(vehicleName + "(" + vehicle.text + ")");
    const std::string date = day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    return root + folder + "/" + date + "/";
}

std::string MakeSnapshotBaseName(bool vehicleNaming, const std::string& vehicleName, const std::string& channelName,
                                 const QDateTime& now) {
    // For 3 May 2024, 14:07:09, the stamp is " 2024-05-03 14-07-09" after a vehicle name and
    // "-20240503-140709" after a channel name.
    const std::string stamp = vehicleNaming ? now.toString(QStringLiteral(" yyyy-MM-dd HH-mm-ss")).toStdString()
                                            : now.toString(QStringLiteral("-yyyyMMdd-HHmmss")).toStdString();
    return port::CleanPathComponent((vehicleNaming ? vehicleName : channelName) + stamp);
}

std::string FileCapturedPicture(const std::string& captured, const std::string& folder, const std::string& base) {
    if (captured.empty() || !FileExists(captured) || !port::MakeDirs(folder, 0755)) return {};
    // With base.BMP and base_1.BMP taken, n = 2 yields base_2.BMP.
    for (int n = 0; n <= 200; ++n) {
        const std::string path = folder + base + (n ? "_" + std::to_string(n) : std::string()) + ".BMP";
        if (MoveNoReplace(captured, path)) return path;
        // errno is tested first because the FileExists calls may change it.
        if (errno != EEXIST && FileExists(captured) && !FileExists(path)) return {};  // a real failure
    }
    return {};
}

}  // namespace fdtopbar
