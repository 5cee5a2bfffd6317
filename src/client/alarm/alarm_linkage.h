#pragma once
// The linkage actions of an alarm: live previews of channels, the alarm sound a
// number of times, the monitor list, the alarm handling window, timed local
// recordings with their event lines and toasts, and snapshot series. Runs on the
// main window's thread; only PostTimedEntryExpired runs on the timer thread.
#include <string>
#include <vector>

#include "alarm_record.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "alarm_links.h"
#include "alarm_plugins.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/winmsg.h"

// 0x1409 to the main window: a timed recording's entry expired. lParam is a
// TimedExpiry record (the full key: vehicle id, channel and stream), wParam the
// entry's length in milliseconds.
inline constexpr port::UINT kMsgTimedEntryExpired = 0x1409;
struct TimedExpiry {
    fleetbase::VehicleId vehicle;
    int channel = 0;
    int stream = 0;
    int durationMs = 0;
};

// Rights the linkage tests.
inline constexpr int kRightMonitor = 613;
inline constexpr int kRightVideo = 621;
inline constexpr int kRightSound = 622;
inline constexpr int kRightRecord = 627;
inline constexpr int kMaxLocalRecordings = 64;

class CAlarmLinkage {
public:
    explicit CAlarmLinkage(IAlarmPlugins* plugins = nullptr);

    // The panes and the main window the actions reach (all required); unlinked with
    // an empty set before they go.
    void Link(const AlarmLinks& links) { links_ = links; }
    bool IsLinked() const { return links_.complete(); }

    bool IsLinkageActive(fleetbase::VehicleId vehicle, const _tagGPSVehicleAlarm& alarm, _tagAlarmActionParam& query);
    // Reaction kinds 9 and 15.
    void RunAlarmLinkage(FleetHandle vehicle, FleetHandle device, const _tagGPSVehicleAlarm& alarm);
    // Reaction kind 10: true when the device and its vehicle were found (the caller
    // then adds the event line).
    bool RunRecordLinkage(const _tagGPSVehicleAlarm& alarm);
    void RunLinkageActions(FleetHandle vehicle, FleetHandle device, const _tagGPSVehicleAlarm& alarm,
                           const _tagAlarmAction& action, const std::vector<int>& channels, bool end);
    void OpenLinkedPreview(fleetbase::VehicleId vehicle, const _tagAlarmAction& action, const std::vector<int>& channels,
                           const _tagGPSVehicleAlarm& alarm, bool end);
    void PlayLinkedSound(const _tagAlarmAction& action, bool end);
    void PlayAlarmSound(const std::string& path, int count);
    // MM_MCINOTIFY of the sound player (wParam, lParam as posted).
    void OnSoundNotify(port::WPARAM wParam, port::LPARAM lParam);
    void RunTimedRecording(fleetbase::VehicleId vehicle, const _tagAlarmAction& action, const std::vector<int>& channels,
                           bool end);
    void StartStopTimedRecord(fleetbase::VehicleId vehicle, int channel, bool start);
    void ShowTimedRecordTip(fleetbase::VehicleId vehicle, int channel, int seconds, bool start);
    // The timer manager's expiry callback (timer thread): splits the key and posts
    // 0x1409 to `mainWnd`; 0.
    static int PostTimedEntryExpired(port::HWND mainWnd, const std::wstring& key, int durationMs);
    // Handler of 0x1409.
    void OnTimedEntryExpired(const TimedExpiry& expiry);
    void RaiseStateAlarm(FleetHandle vehicle, const _tagGPSVehicleAlarm& alarm, bool online);
    void AddVehicleEvent(FleetHandle vehicle, int channel);

    // Channels 0-11 set in the sub-type of a type-4 alarm; empty for other types.
    static std::vector<int> ChannelList(const _tagGPSVehicleAlarm& alarm);
    // The key of a timed recording: vehicle id, channel and the stream setting.
    static std::wstring TimedKey(fleetbase::VehicleId vehicle, int channel);
    // Splits "a-b-c" into its integers; false unless there are three.
    static bool SplitKey(const std::wstring& key, int& a, int& b, int& c);

    // The sound that plays: path and the plays still to come.
    const std::string& soundPath() const { return soundPath_; }
    int soundLeft() const { return soundLeft_; }

    // The local time of day in seconds (tests set it).
    void SetClock(int (*secondsOfDay)()) { clock_ = secondsOfDay; }

private:
    void AddToMonitor(FleetHandle vehicle, fleetbase::VehicleId vehicleId);
    void StartTimed(fleetbase::VehicleId vehicle, int channel, int seconds);
    int NowSeconds() const;
    void PostEventLine(int type, int flag, const std::wstring& text);

    IAlarmPlugins* plugins_;
    AlarmLinks links_;
    std::string soundPath_;
    int soundLeft_ = 0;
    uint32_t soundPlay_ = 0;
    int (*clock_)() = nullptr;
};
