/*
 * Lets a device pane run without its surroundings by having one object play all five interfaces
 * the pane talks to. The pane reaches it through the bundle from Links(), which refers back to
 * this same object, so the fake must outlive the pane linked to it. Vehicle and device ids are
 * mostly unwrapped to plain ints on the way, so tests can compare numbers. Members are looked up
 * at each call and can be set or replaced after linking. The reload edition works differently: it
 * has no callbacks, but answers with fixed values and records some of what it is asked.
 */
#pragma once
// The device pane's collaborators for a test of the pane alone: each call goes to the
// matching member when the test set it and is dropped otherwise (an event's pool
// record is freed). Link a pane with `pane.Link(&fake.Links())`.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/devtree/pane_links.h"
#include "client/shell/event_info.h"

namespace fdtest {

class FakeDevPaneLinks final : public fddevtree::IDevPaneVideo,
                               public fddevtree::IMonitorList,
                               public fddevtree::IDevPaneShell,
                               public fddevtree::ISelectionFollowers,
                               public fddevtree::IReloadEdition {
public:
    using VehicleId = fleetbase::VehicleId;
    std::function<CDlgPanePreview*()> preview;
    std::function<void(int devId, int kind, int channel)> startCall;
    std::function<void(int devId)> stopCall;
    // The record comes by reference, so a handler that keeps it past the call should copy it.
    std::function<void(const _tagGPSVehicleAlarm&)> addAlarm;
    // A handler set here takes over the record: the fake returns it to the pool only when this is
    // empty, so the handler must see to freeing it.
    std::function<void(_tagEventInfo*)> addEvent;
    std::function<void(int)> updateVehiRunning, addVehiRunning, delVehiRunning, locateVehiRunning, resolveAddress;
    std::function<void(const std::vector<int>&, bool)> addVehiRunningList;
    std::function<void(int)> addAllToMonitor, removeAllFromMonitor;
    std::function<void()> clearVehiRunning, refreshMonitorRows, refillChannelGroups;
    std::function<void(const std::map<fleetbase::VehicleId, portui::HTREEITEM>&)> markMonitoredInTree;
    std::function<void(int, int)> addGroupToMonitor, removeGroupFromMonitor, addVirtualGroupToMonitor,
        removeVirtualGroupFromMonitor;
    std::function<void(std::vector<char>, int)> setAlarmSubDevices;
    std::function<void(FleetHandle, const _tagGPSVehicleAlarm&, bool)> raiseStateAlarm;
    std::function<void(const std::wstring&, const std::wstring&)> showPopupTip;
    std::function<void(int, int)> addVehicleEvent, setSearchDevice;
    std::function<portui::CWnd*()> systemSetup;
    std::function<void(int)> setTrackVehicle, setStatusDevice;

    // Refers to a member, so its address stays good for as long as the fake lives.
    const fddevtree::DevPaneLinks& Links() const { return links_; }

    // Without a handler the pane is told there is no preview; SystemSetup answers null in the same
    // way.
    CDlgPanePreview* Preview() override { return preview ? preview() : nullptr; }
    void StartDeviceCall(fleetbase::DeviceId d, int kind, int channel) override {
        if (startCall) startCall(d.value, kind, channel);
    }
    void StopDeviceCall(fleetbase::DeviceId d) override {
        if (stopCall) stopCall(d.value);
    }
    void AddAlarm(const _tagGPSVehicleAlarm& r) override {
        if (addAlarm) addAlarm(r);
    }
    void AddEvent(_tagEventInfo* e) override {
        if (addEvent)
            addEvent(e);
        else
            GetEventPool().Free(e);
    }
    void UpdateVehiRunning(VehicleId v) override { Call(updateVehiRunning, v); }
    void AddVehiRunning(VehicleId v) override { Call(addVehiRunning, v); }
    void AddVehiRunningList(const std::vector<VehicleId>& vs, bool locate) override {
        // Leaves before the ids are converted when nobody listens.
        if (!addVehiRunningList) return;
        std::vector<int> ids;
        // Order and duplicates are kept, and an empty list still reaches the handler, so a test
        // sees exactly what the pane sent.
        for (VehicleId v : vs) ids.push_back(v.value);
        addVehiRunningList(ids, locate);
    }
    void DelVehiRunning(VehicleId v) override { Call(delVehiRunning, v); }
    void AddAllToMonitor(int m) override {
        if (addAllToMonitor) addAllToMonitor(m);
    }
    void RemoveAllFromMonitor(int m) override {
        if (removeAllFromMonitor) removeAllFromMonitor(m);
    }
    void ClearVehiRunning() override {
        if (clearVehiRunning) clearVehiRunning();
    }
    // Unlike the other calls, the map is passed on with its VehicleId keys and tree items as they
    // are.
    void MarkMonitoredInTree(const std::map<fleetbase::VehicleId, portui::HTREEITEM>& items) override {
        if (markMonitoredInTree) markMonitoredInTree(items);
    }
    void RefreshMonitorRows() override {
        if (refreshMonitorRows) refreshMonitorRows();
    }
    void LocateVehiRunning(VehicleId v) override { Call(locateVehiRunning, v); }
    void ResolveAddress(VehicleId v) override { Call(resolveAddress, v); }
    void AddGroupToMonitor(int g, int m) override { Call2(addGroupToMonitor, g, m); }
    void RemoveGroupFromMonitor(int g, int m) override { Call2(removeGroupFromMonitor, g, m); }
    void AddVirtualGroupToMonitor(int n, int m) override { Call2(addVirtualGroupToMonitor, n, m); }
    void RemoveVirtualGroupFromMonitor(int n, int m) override { Call2(removeVirtualGroupFromMonitor, n, m); }
    void SetAlarmSubDevices(std::vector<char> packed, int count) override {
        // `packed` is this call's own copy, so it can be moved on to the handler.
        if (setAlarmSubDevices) setAlarmSubDevices(std::move(packed), count);
    }
    void RaiseStateAlarm(FleetHandle v, const _tagGPSVehicleAlarm& r, bool online) override {
        if (raiseStateAlarm) raiseStateAlarm(v, r, online);
    }
    void ShowPopupTip(const std::wstring& title, const std::wstring& text) override {
        if (showPopupTip) showPopupTip(title, text);
    }
    // Channel values go through unchecked, including any that mean "no channel".
    void AddVehicleEvent(VehicleId v, int channel) override { Call2(addVehicleEvent, v.value, channel); }
    portui::CWnd* SystemSetup() override { return systemSetup ? systemSetup() : nullptr; }
    void SetTrackVehicle(VehicleId v) override { Call(setTrackVehicle, v); }
    void SetSearchDevice(VehicleId v, int channel) override { Call2(setSearchDevice, v.value, channel); }
    void SetStatusDevice(VehicleId v) override { Call(setStatusDevice, v); }
    void RefillChannelGroups() override {
        if (refillChannelGroups) refillChannelGroups();
    }
    // The reload's edition: `groupless` answers IsVersion (0: an edition without a
    // reload behaviour of its own); what it was asked and handed is counted.
    int groupless = 0;
    // Mutable because the interface's methods are const yet have to count their calls.
    mutable int isVersionAsked = 0;
    mutable std::vector<size_t> groupsAtDelete;  // the size of each group map handed to DeleteGroups
    int IsVersion() const override {
        ++isVersionAsked;
        return groupless;
    }
    // Notes only the size and leaves the map untouched, so the caller still has every group handle
    // after the call.
    int DeleteGroups(std::map<int, FleetHandle>& groups) const override {
        groupsAtDelete.push_back(groups.size());
        return 0;
    }
    int ClearLines() const override { return 0; }

private:
    // Calling an empty std::function throws std::bad_function_call, so this test is what lets a
    // test leave members unset.
    static void Call(const std::function<void(int)>& f, VehicleId v) {
        if (f) f(v.value);
    }
    // The same guard for calls with two numbers, passed on in the order given.
    static void Call2(const std::function<void(int, int)>& f, int a, int b) {
        if (f) f(a, b);
    }
    // The same object fills all five slots, each time as a different base interface. Those bases
    // are complete before this member is built. A copied fake would still have its bundle pointing
    // at the first object, so link the original.
    fddevtree::DevPaneLinks links_{*this, *this, *this, *this, *this};
};

}  // namespace fdtest
