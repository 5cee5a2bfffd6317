#pragma once
// Two customer editions change the client in many small places; those places ask
// these holders, whose operations act only when their edition bit is set and
// return whether it is (edition 15: CVersionForPwik, edition 16: CVersionForUndefine).
// EditionTable lists what Versions.ini turns on, for the start-up log.
#include <QtCore/QString>

#include <map>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

namespace fdapp {

// The edition bits set in Versions.ini (bit, sub-edition bits) as a readable table.
struct EditionRow {
    int bit;
    bool on;
    const char* effect;
};
std::vector<EditionRow> EditionTable();
QString EditionSummary();

class CVersionForPwik {
public:
    static CVersionForPwik& Instance();
    int IsVersion() const;
    // Deletes every group object of the map and empties it (edition 15).
    int DeleteGroups(std::map<int, FleetHandle>& groups) const;
    int ClearLines() const { return IsVersion(); }
};

class CVersionForUndefine {
public:
    static constexpr int kAlarmPicWindowType = 101;
    static CVersionForUndefine& Instance();
    int IsVersion() const;
    // The alarm picture window is shown only in layout type 3.
    int ShowAlarmPicWnd(portui::CWnd* wnd, int showCommand) const;
    // Track playback steps 2000 / speed milliseconds (others use 1000 / speed).
    int GetPlaybackInterval(int& interval, int speed) const;
    bool IsAlarmPicWnd(int windowType) const { return windowType == kAlarmPicWindowType; }
};

}  // namespace fdapp
