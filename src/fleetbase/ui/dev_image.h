#pragma once
// The state images of vehicles and channels: the order of the image list and the
// rules that turn a vehicle's running state into an icon state, a tree index and a
// map icon number.
#include <cstdint>
#include <string>
#include <vector>

namespace fleetbase::ui {

// Icon states of a vehicle, the slot of its image within its icon type's ten.
enum DevState : int {
    kStateAlarm = 0,
    kStateOffline = 1,
    kStateOnline = 2,
    kStateNoPosition = 3,
    kStateStopAccOff = 4,
    kStateStopAccOn = 5,
    kStateIOAlarm = 6,
};

class CDevImage {
public:
    static constexpr int kIconTypes = 10;
    static constexpr int kFirstVehicleImage = 15;
    static constexpr int kParkLimit = 180;  // seconds parked before "parked with ignition on"

    // The file names of the image list in order, relative to the common skin folder.
    static std::vector<std::string> ImageFiles();
    // An icon type outside 1-10 counts as 1.
    static int ClampIconType(int type) { return type >= 1 && type <= kIconTypes ? type : 1; }
    static int TreeIndex(int iconType, int state) { return ClampIconType(iconType) * 10 + state + 5; }
    static int MapImage(int state);
    static int ChnIcon(int recording, int running, int shown);
};

}  // namespace fleetbase::ui
