#pragma once
// How the session's panes reach each other: once the main window's panes have
// started, each area's wiring makes the link objects (narrow interfaces of the other
// panes) and hands them to its panes, and takes them back before the panes go. One
// file per area (wire_<area>.cpp); WireAll runs them in the start order.
#include <string>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"

class CDlgVoIP;

namespace fdapp {

class CCorvanaDlg;

// device tree, device pane, status and channel-group panes
void WireDeviceTree(CCorvanaDlg& frame);
void UnwireDeviceTree();
// video area, local recording, talk and the alarm work's video calls
void WireVideo(CCorvanaDlg& frame);
void UnwireVideo();
// map pane, track window, fences and map objects
void WireMaps(CCorvanaDlg& frame);
void UnwireMaps();
// event pane and the alarm windows
void WireAlarms(CCorvanaDlg& frame);
void UnwireAlarms();
// the alarm work's calls into the main window and the panes
void WireMainHost(CCorvanaDlg& frame);
void UnwireMainHost();
// top bar, report pages, snapshots and the shell's dialogs
void WireShell(CCorvanaDlg& frame);
void UnwireShell();

// What one area offers the others' wiring: the live sound flag of the video area,
// a call through the talk page (kind 2 talkback, 3 monitoring; false when there is no
// talk page to make it) (wire_video.cpp); the
// map object dialog for the event pane's lists (wire_maps.cpp).
bool LiveSoundOn();
void LiveSoundOff();
bool StartDeviceCall(fleetbase::DeviceId device, int kind, int channel);
void StopDeviceCall();
// The tool pane's talk page of the session (null before the video area is wired).
CDlgVoIP* TalkPage();
void EditEventPaneMapObject(int id, int kind);

// All of the above, in that order (unwiring in the reverse order).
void WireAll(CCorvanaDlg& frame);
void UnwireAll();

// The links between the panes that the session needs and that are not set: empty
// once WireAll has run. The main window logs each as an error at the session's
// start; a test asserts there are none.
std::vector<std::string> MissingLinks();
// Each area's part of that list (wire_devtree.cpp, wire_video.cpp, wire_main_host.cpp,
// wire_alarms.cpp, wire_maps.cpp, wire_shell.cpp).
void AddMissingDeviceTreeLinks(std::vector<std::string>& missing);
void AddMissingVideoLinks(std::vector<std::string>& missing);
void AddMissingMainHostLinks(std::vector<std::string>& missing);
void AddMissingAlarmLinks(std::vector<std::string>& missing);
void AddMissingMapsLinks(std::vector<std::string>& missing);
void AddMissingShellLinks(std::vector<std::string>& missing);
// The device search box's hand-off to the track pane is set (wire_maps.cpp).
bool TrackVehicleLinked();
// The session's edition holders are handed to the video area, the track playback and
// the event pane with the shield pages (wire_video.cpp, wire_maps.cpp, wire_alarms.cpp).
bool VideoEditionLinked();
bool PlaybackEditionLinked();
bool AlarmEditionLinked();

}  // namespace fdapp
