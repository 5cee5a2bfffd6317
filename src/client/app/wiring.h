#pragma once
// How the session's panes reach each other. Once the main window's panes have started,
// the main window makes one SessionWiring: its constructor makes the session's areas in
// the start order (device tree, video, maps, alarms, main host, shell), each given the
// main window and the areas before it that it calls; each area makes its link objects
// (narrow interfaces of the other panes) and hands them to its panes. The main window
// destroys it before its panes go: the areas take their links back in the reverse
// order. One file per area (wire_<area>.cpp, declared in session_areas.h); what an
// area keeps for the session is its own. The session's tool table (the makers of the
// main window's tool windows and modal tools) is the wiring's, filled in one place once
// the areas are made and handed to the launchers until the wiring goes. The few links
// that windows outliving the session hold (the fence windows, the map page's resource
// search, the device command windows' parent) are shared with those windows and reach
// no pane once their area has gone.
#include <memory>
#include <string>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"
#include "tool_windows.h"

class CDlgVoIP;

namespace fdapp {

class CCorvanaDlg;
class DeviceTreeArea;
class VideoArea;
class MapsArea;
class AlarmsArea;
class MainHostArea;
class ShellArea;

class SessionWiring {
public:
    explicit SessionWiring(CCorvanaDlg& frame);
    ~SessionWiring();
    SessionWiring(const SessionWiring&) = delete;
    SessionWiring& operator=(const SessionWiring&) = delete;

    // The links between the panes that the session needs and that are not set, and the
    // tool windows without their maker ("tools.<class>"): empty once the session is
    // wired.
    std::vector<std::string> MissingLinks() const;
    // What stops the session's start: empty when it is wired, else the words naming
    // each missing link or window (the main window shows them and ends the session).
    std::string StartRefusal() const;
    const ToolTable& Tools() const { return tools_; }
    // The device tree's, the video area's and the main host's part of that list.
    void AddMissingDeviceTreeLinks(std::vector<std::string>& missing) const;
    void AddMissingVideoLinks(std::vector<std::string>& missing) const;
    void AddMissingMainHostLinks(std::vector<std::string>& missing) const;

    // The tool pane's talk page of the session (null when the tool pane has none).
    CDlgVoIP* TalkPage() const;
    // A call through the talk page (kind 2 talkback, 3 monitoring; false when there is
    // no talk page to make it), and its end: the device tree, made before the video
    // area, calls through here.
    bool StartDeviceCall(fleetbase::DeviceId device, int kind, int channel);
    void StopDeviceCall();

private:
    void FillTools(CCorvanaDlg& frame);

    CCorvanaDlg& frame_;
    ToolTable tools_;
    // in the start order; destroyed in the reverse one
    std::unique_ptr<DeviceTreeArea> deviceTree_;
    std::unique_ptr<VideoArea> video_;
    std::unique_ptr<MapsArea> maps_;
    std::unique_ptr<AlarmsArea> alarms_;
    std::unique_ptr<MainHostArea> mainHost_;
    std::unique_ptr<ShellArea> shell_;
};

}  // namespace fdapp
