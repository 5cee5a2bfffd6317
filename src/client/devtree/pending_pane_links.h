#pragma once
// What the device tree needs of panes and services that are not part of it: the
// event pane, the main window, the track window, the recording search, the tool
// pane, the video area, the local recorder, the polling groups, the channel-group
// pane and the edition behaviour. Every hook may be left empty; the tree then does
// nothing for it (a query answers false or 0). The main window fills these once its
// panes exist.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port/ui/portui.h"

struct _tagGPSVehicleAlarm;
struct _tagEventInfo;

namespace fddevtree {

struct CDevPaneLinks {
    // ---- local recorder: a recording of (vehicle, channel) exists / runs; end one.
    std::function<bool(int vehicleId, int channel, bool& running)> recordState;
    std::function<void(int vehicleId, int channel, int stream)> stopRecord;
    // ---- video area: the current page shows (vehicle, channel) on a stream; every
    // window title again; a channel's windows rename, close (all four pages).
    std::function<bool(int vehicleId, int channel, int stream)> channelShown;
    std::function<void()> refreshTitlesAll;
    std::function<void(int vehicleId, int channel)> showChannelTitle;
    std::function<void(int vehicleId, int channel, int stream)> closeChannel;
    // ---- polling groups (store and the video area's view of them): the groups that
    // hold (vehicle, channel); rename or drop it there; re-check and refill.
    std::function<std::vector<int>(int vehicleId, int channel)> pollGroupsOf;
    std::function<void(int group, int vehicleId, int channel)> renamePollChannel;
    std::function<void(int group, int vehicleId, int channel)> removePollChannel;
    std::function<void()> checkPollGroups;
    std::function<void()> refillChannelGroups;
    // ---- event pane
    std::function<void(const _tagGPSVehicleAlarm& record)> addAlarm;
    std::function<void(_tagEventInfo* record)> addEvent;  // takes the pool record
    std::function<void(int vehicleId)> updateVehiRunning;
    std::function<void(int vehicleId)> addVehiRunning;
    std::function<void(const std::vector<int>& vehicleIds, bool locate)> addVehiRunningList;
    std::function<void(int vehicleId)> delVehiRunning;
    std::function<void(int onlineMask)> addAllToMonitor;
    std::function<void()> clearVehiRunning;
    std::function<void(const std::map<int, portui::HTREEITEM>& items)> markMonitoredInTree;
    std::function<void()> refreshMonitorRows;
    std::function<void(int vehicleId)> locateVehiRunning;
    std::function<void(int groupId, int mask)> addGroupToMonitor;
    std::function<void(int groupId)> removeGroupFromMonitor;
    std::function<void(int number, int mask)> addVirtualGroupToMonitor;
    std::function<void(int number)> removeVirtualGroupFromMonitor;
    // ---- main window
    std::function<void(const std::vector<std::string>& idnos)> setAlarmSubDevices;
    std::function<void(int vehicleId, int online)> raiseStateAlarm;
    std::function<void(const std::wstring& title, const std::wstring& text)> showPopupTip;
    // ---- track window, recording search, tool pane
    std::function<void(int vehicleId)> setTrackVehicle;
    std::function<void(int vehicleId, int channel)> setSearchDevice;
    std::function<void(int vehicleId)> setStatusDevice;
    // ---- edition behaviour: groups left out (edition 15); lines cleared after a reload.
    std::function<bool()> dropGroups;
    std::function<void()> clearLines;
};

CDevPaneLinks& DevPaneLinks();

}  // namespace fddevtree
