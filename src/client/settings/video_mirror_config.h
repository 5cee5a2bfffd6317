#pragma once
// The flip chosen for each live channel (0 none, 1 left-right, 2 upside-down), kept
// in "Mirroring.ini" of the preview folder, section "CONFIG", key "<device>_<channel>"
// where <device> is the number of the channel's vehicle (the live channel's id).
// Every call reads or writes the file; a write replaces the file atomically, so a
// crash in the middle leaves the previous file whole.
#include <mutex>
#include <string>

#include "fleetbase/fleet/fleet_ids.h"

namespace fdclient {

class CVideoMirrorConfig {
public:
    enum : int { kNone = 0, kLeftRight = 1, kUpsideDown = 2 };

    static CVideoMirrorConfig& Get();

    int GetMirror(fleetbase::VehicleId vehicleId, int channel);
    // Mode 1 or 2 is written; any other mode deletes the channel's key. False when the
    // file cannot be written.
    bool SetMirror(fleetbase::VehicleId vehicleId, int channel, int mode);
    // The file, built from the preview folder on first use.
    std::string GetPath();

private:
    std::mutex mu_;
    std::string path_;
};

}  // namespace fdclient
