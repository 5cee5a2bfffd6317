/*
 * Reads and writes each channel's flip directly in an ini file; only the path is cached. GetPath
 * takes the non-recursive mutex itself, so a caller must not already hold it.
 */
#include "video_mirror_config.h"

#include <cstdio>

#include "fleetbase/common_settings.h"
#include "port/codepage.h"
#include "port/ini.h"

namespace fdclient {
namespace {

constexpr const char* kSection = "CONFIG";

// Vehicle 12 with channel 3 gives "12_3".
std::string Key(fleetbase::VehicleId vehicleId, int channel) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d_%d", vehicleId.value, channel);
    return buf;
}

}  // namespace

CVideoMirrorConfig& CVideoMirrorConfig::Get() {
    static CVideoMirrorConfig config;
    return config;
}

std::string CVideoMirrorConfig::GetPath() {
    std::lock_guard<std::mutex> lock(mu_);
    if (path_.empty()) path_ = port::WideToUtf8(COMMONCONFIG_GetPreviewPath()) + "Mirroring.ini";
    return path_;
}

// A missing key or a value other than 1 and 2 reads as no flip.
int CVideoMirrorConfig::GetMirror(fleetbase::VehicleId vehicleId, int channel) {
    const int mode = port::GetProfileInt(kSection, Key(vehicleId, channel), 0, GetPath());
    return (mode == kLeftRight || mode == kUpsideDown) ? mode : kNone;
}

// No flip is stored as an absent key. The key counts as absent only if it reads as empty text and
// the numeric read returns its -1 default.
bool CVideoMirrorConfig::SetMirror(fleetbase::VehicleId vehicleId, int channel, int mode) {
    const std::string path = GetPath();
    const std::string key = Key(vehicleId, channel);
    if (mode == kLeftRight || mode == kUpsideDown) return port::WriteProfileInt(kSection, key, mode, path);
    // nothing to delete: leave the file as it is (it may not even exist)
    if (port::GetProfileString(kSection, key, "", path).empty() &&
        port::GetProfileInt(kSection, key, -1, path) == -1)
        return true;
    return port::WriteProfileString(kSection, key, std::nullopt, path);
}

}  // namespace fdclient
