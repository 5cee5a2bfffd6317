#pragma once
// The main window's handling of the vehicle alarm feed (0x1410): device information
// changes, pushed and custom records for the event pane, and alarm records, which
// are converted to the map's datum, given to the alarm plug-ins for a reaction kind
// and dispatched by it. The feed is drained in slices of a few milliseconds, so a
// storm of alarms never blocks input; what waits is bounded and what is dropped is
// counted in the log.
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "alarm_record.h"
#include "client/shell/sub_vehi.h"
#include "alarm_linkage.h"
#include "alarm_plugins.h"

// 0x1406 to the main window: the operator accepted a device's call (wParam the device id).
inline constexpr port::UINT kMsgDeviceCallAccepted = 0x1406;

class CAlarmDispatch {
public:
    // Records waiting beyond this are dropped, oldest first.
    static constexpr size_t kMaxBacklog = 8192;

    CAlarmDispatch(CAlarmLinkage& linkage, IAlarmLaunchers& launchers, IAlarmPlugins* plugins = nullptr);

    // The panes and the main window the records reach (all required); nothing is
    // handled before they are linked. Unlinked with an empty set before they go.
    void Link(const AlarmLinks& links) { links_ = links; }
    bool IsLinked() const { return links_.complete(); }

    // Records are handled only after the session has started.
    void SetStarted(bool started) { started_ = started; }
    bool started() const { return started_; }
    // Where the records come from (the program's alarm subscription by default).
    void SetFeed(CSubVehiAlarm* feed) { feed_ = feed; }
    // The longest slice of one drain (8 ms by default).
    void SetSliceBudget(std::chrono::microseconds budget) { budget_ = budget; }

    // Handler of 0x1410: takes what the feed queued and works through it; when the
    // slice ends with records left it posts 0x1410 again to the main window.
    void OnFeedMessage();
    // One record of the feed.
    void OnSubscribeData(int kind, std::vector<uint8_t> bytes);
    void OnAlarmRecord(_tagGPSVehicleAlarm& alarm);
    void DispatchAlarm(int kind, const _tagGPSVehicleAlarm& alarm);
    void OnDevInfoChanged(const std::vector<uint8_t>& record);
    void UpdateRunningWatch(FleetHandle device, bool online);
    void AddEventToPane(const _tagGPSVehicleAlarm& alarm);
    // Handler of 0x1406.
    void OnDeviceCallAccepted(fleetbase::DeviceId device);
    // Posts 0x1406 to the main window (the call tip's accept).
    void PostDeviceCallAccepted(fleetbase::DeviceId device) const;

    struct Counters {
        uint64_t handled = 0;  // records handled
        uint64_t dropped = 0;  // dropped because the backlog was full
        uint64_t slices = 0;   // drains that ended with records left
        size_t backlogPeak = 0;
    };
    const Counters& counters() const { return counters_; }
    size_t backlog() const { return backlog_.size(); }

private:
    void DeviceCallRequest(FleetHandle device, const _tagGPSVehicleAlarm& alarm);
    void Attribute38Notice(const _tagGPSVehicleAlarm& alarm);
    void RunKind9(const _tagGPSVehicleAlarm& alarm);
    void LogCounters(bool force);

    CAlarmLinkage& linkage_;
    IAlarmLaunchers& launchers_;
    IAlarmPlugins* plugins_;
    AlarmLinks links_;
    CSubVehiAlarm* feed_;
    bool started_ = false;
    bool repostPending_ = false;
    std::chrono::microseconds budget_{8000};
    std::deque<SubAlarmRecord> backlog_;
    Counters counters_;
    uint64_t loggedDropped_ = 0;
    std::chrono::steady_clock::time_point lastLog_{};
};
