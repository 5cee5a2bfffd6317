#pragma once
// The session's areas as SessionWiring makes them (private to this folder). Each area
// links its panes when it is made, with the main window and the areas before it that
// it calls, and takes its links back when it goes; what it keeps for the session is
// its own (wire_<area>.cpp).
#include <memory>
#include <string>
#include <vector>

#include "client/devtree/dialogs/dev_pane_launch.h"
#include "fleetbase/fleet/fleet_ids.h"

class CDlgVoIP;
class ToolTable;

namespace fdapp {

class CCorvanaDlg;
class SessionWiring;

// Device tree, device pane, status and channel-group panes, the device command
// windows. Its device calls go through the video area's talk page, made after it:
// they are reached through the session.
class DeviceTreeArea {
public:
    DeviceTreeArea(CCorvanaDlg& frame, SessionWiring& session);
    ~DeviceTreeArea();
    DeviceTreeArea(const DeviceTreeArea&) = delete;
    DeviceTreeArea& operator=(const DeviceTreeArea&) = delete;

    // the makers of the device command windows, put in the session's tool table
    void AddTools(ToolTable& table) const;
    // the window a device command opens for its target, as the device pane's menu opens
    // it (false for a name no window answers): the other panes' device commands take
    // this one path
    bool LaunchWindow(const std::string& name, const devtree_dialogs::LaunchTarget& target);
    void AddMissing(std::vector<std::string>& missing) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Video area, local recording, the tool pane's PTZ, colour and talk pages and the
// main window's live sound flag.
class VideoArea {
public:
    explicit VideoArea(CCorvanaDlg& frame);
    ~VideoArea();
    VideoArea(const VideoArea&) = delete;
    VideoArea& operator=(const VideoArea&) = delete;

    // the tool pane's talk page (null when the tool pane has none)
    CDlgVoIP* TalkPage() const;
    // live sound on in the video area; off: the area's windows stop their sound
    bool LiveSoundOn() const;
    void LiveSoundOff();
    // a call through the talk page (kind 2 talkback, 3 monitoring), false when there is
    // no talk page to make it; its end
    bool StartDeviceCall(fleetbase::DeviceId device, int kind, int channel);
    void StopDeviceCall();
    // the session's edition is handed to the video area
    bool EditionLinked() const;
    void AddMissing(std::vector<std::string>& missing) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Map panes, track window, fences and map objects.
class MapsArea {
public:
    MapsArea(CCorvanaDlg& frame, VideoArea& video, DeviceTreeArea& deviceTree);
    ~MapsArea();
    MapsArea(const MapsArea&) = delete;
    MapsArea& operator=(const MapsArea&) = delete;

    // an existing map object of the event pane's lists (1 marker or point, 2 line)
    void EditMapObject(int id, int kind);
    // the makers of the fence search and region windows, put in the session's tool table
    void AddTools(ToolTable& table) const;
    // the track window's vehicle box hands its vehicle to the track playback
    bool TrackVehicleLinked() const;
    // the session's edition is handed to the track playback
    bool PlaybackEditionLinked() const;
    void AddMissing(std::vector<std::string>& missing) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Event pane and the alarm windows.
class AlarmsArea {
public:
    AlarmsArea(CCorvanaDlg& frame, VideoArea& video, MapsArea& maps);
    ~AlarmsArea();
    AlarmsArea(const AlarmsArea&) = delete;
    AlarmsArea& operator=(const AlarmsArea&) = delete;

    // The plug-ins the area needs, once for the program's run, each a loop turn's work
    // of its own that the main window has done while the login dialog waits: the alarm
    // plug-ins' libraries bound (they start only when the area is made, with the user's
    // alarm action folder), and the device configuration plug-ins loaded. The area
    // does whatever is not done yet.
    static void BindAlarmPlugins();
    static void LoadConfigPlugins();

    // the session's editions are handed to the event pane (its commands, shield pages
    // and monitoring)
    bool EditionLinked() const;
    // the event pane's links this area and the shell area set (asked once both are made)
    void AddMissing(std::vector<std::string>& missing) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The alarm work's calls into the main window and the panes; the talk page's links.
class MainHostArea {
public:
    MainHostArea(CCorvanaDlg& frame, VideoArea& video);
    ~MainHostArea();
    MainHostArea(const MainHostArea&) = delete;
    MainHostArea& operator=(const MainHostArea&) = delete;

    void AddMissing(std::vector<std::string>& missing) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Top bar, report pages, snapshots and the shell's dialogs.
class ShellArea {
public:
    explicit ShellArea(CCorvanaDlg& frame);
    ~ShellArea();
    ShellArea(const ShellArea&) = delete;
    ShellArea& operator=(const ShellArea&) = delete;

    void AddMissing(std::vector<std::string>& missing) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace fdapp
