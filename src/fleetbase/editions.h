#pragma once
// The edition bits of Versions.ini by name. An installation's edition mask turns on
// behaviour made for particular deployments; one bit usually changes several places,
// and the name says what the deployment is known by. Tests of a bit go through
// COMMONVERSION_IsVersions(edition::kX), of a sub-edition bit through
// COMMONVERSION_IsSubVersions(edition::kSubX).
#include "fleetbase/common_settings.h"

namespace edition {
inline constexpr int kReduced = 0;           // reduced client: no fees, no strip texts, fewer menu items
inline constexpr int kSimpleTalkback = 1;    // talkback offered on privilege alone
inline constexpr int kNoStatistics = 3;      // no disk alarm and statistics texts or pages
inline constexpr int kRawReportTexts = 4;    // vehicle records reach report plug-ins unconverted
inline constexpr int kSkin5 = 5;             // login skin 5; online rate from the lost rate
inline constexpr int kTwoTextDeviceTab = 7;  // the device tab's caption from two texts
inline constexpr int kLostRate = 9;          // online rate from the lost rate
inline constexpr int kWebPortal = 10;        // web map and web report server
inline constexpr int kCallStatus = 11;       // the call status tab, no channel groups
inline constexpr int kFramed = 12;           // framed arrangement, real-time strip, white texts
inline constexpr int kNoAlarmTypes = 13;     // no alarm type supported by the alarm plug-ins
inline constexpr int kExtraStates = 14;      // extra device states in the status texts
inline constexpr int kPwik = 15;             // line and custom queries instead of alarm shields
inline constexpr int kUndefine = 16;         // alarm picture window, slower track playback
inline constexpr int kNoRealStrip = 17;      // no real-time strip in the bottom bar
inline constexpr int kFixedTop = 18;         // fixed-top arrangement
inline constexpr int kFixedReportServer = 19;  // the first fixed outside report server
inline constexpr int kMapObjectRecords = 20;   // recordings searched by the vehicle's map objects
inline constexpr int kResizeBorders = 21;      // resize borders
inline constexpr int kSkin23 = 23;             // login skin 23
inline constexpr int kOtherReportServer = 24;  // the second fixed outside report server
inline constexpr int kSkin25 = 25;             // login skin 25 with web and mobile links

// Sub-edition bits.
inline constexpr int kSubDark = 0;  // the dark variant of an edition (grey skin, white captions)

// Whether the edition bit is set.
inline bool On(int bit) { return COMMONVERSION_IsVersions(bit) != 0; }
}  // namespace edition
