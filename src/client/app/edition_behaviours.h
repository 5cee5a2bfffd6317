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

// The edition bits of Versions.ini this program asks, by what they change.
namespace edition {
inline constexpr int kNoStripTexts = 0;      // the status strip draws no texts
inline constexpr int kNoCountTexts = 3;      // no disk alarm and statistics texts
inline constexpr int kSkin5 = 5;             // login skin 5; online rate from the lost rate
inline constexpr int kTwoTextDeviceTab = 7;  // the device tab's caption from two texts
inline constexpr int kLostRate = 9;          // online rate from the lost rate
inline constexpr int kCallStatus = 11;       // the call status tab, no channel groups
inline constexpr int kFramed = 12;           // framed arrangement, real-time strip, white texts
inline constexpr int kPwik = 15;             // line and custom queries instead of alarm shields
inline constexpr int kUndefine = 16;         // alarm picture window, slower track playback
inline constexpr int kNoRealStrip = 17;      // no real-time strip in the bottom bar
inline constexpr int kFixedTop = 18;         // fixed-top arrangement
inline constexpr int kResizeBorders = 21;    // resize borders
inline constexpr int kSkin23 = 23;           // login skin 23
inline constexpr int kSkin25 = 25;           // login skin 25 with web and mobile links
// Whether the edition bit is set.
bool On(int bit);
}  // namespace edition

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
