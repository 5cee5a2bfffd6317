/*
 * Carries out the actions set for an alarm: the plug-ins supply the action for the vehicle and
 * alarm type, and its flags and the operator's rights decide on preview, sound, monitoring,
 * handling window, recording and snapshots. RunAlarmLinkage also checks the daily time window,
 * while RunRecordLinkage goes straight to the action. Timed recordings live as keyed timer
 * entries, whose expiry is posted to the main window as a record and ends in OnTimedEntryExpired.
 * Repeated sounds advance from one player notification to the next through soundLeft_ and
 * soundPlay_. The panes in links_ are used without a test, so they must be linked before an action
 * runs.
 */
#include "alarm_linkage.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "capture_schedule.h"
#include "client/shell/event_info.h"
#include "play_wav.h"
#include "client/shell/lang_text.h"
#include "client/video/timer_manager.h"
#include "client/video/video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace {

// Bounds the channel masks of alarms, recordings and snapshots to channels 0 to 11; the preview
// mask is read up to channel 31.
constexpr int kMaxLinkChannels = 12;
// Bits of an action's nFlags. Bit 5 is not tested here.
constexpr uint8_t kFlagPreview = 1u << 0;
constexpr uint8_t kFlagSound = 1u << 1;
constexpr uint8_t kFlagDealWindow = 1u << 2;
constexpr uint8_t kFlagMonitor = 1u << 3;
constexpr uint8_t kFlagRecord = 1u << 4;
constexpr uint8_t kFlagSnapshot = 1u << 6;

bool Right(int n) { return COMMONPRIVILEGE_IsPrivilege(n) != 0; }
int StreamSetting() { return COMMONINI_ReadIniInt(17); }

// Seconds since local midnight, the unit of an action's begin and end times: 08:30:15 gives 28800
// + 1800 + 15 = 30615.
int LocalSecondsOfDay() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace

// Takes an event record, fills it and posts it to the event pane.
void CAlarmLinkage::PostEventLine(int type, int flag, const std::wstring& text) {
    _tagEventInfo* e = GetEventPool().Alloc();
    e->type = type;
    e->flag = flag;
    e->time = EventTimeNow();
    e->text = text;
    PostEventRecord(links_.events->Wnd(), e);
}

CAlarmLinkage::CAlarmLinkage(IAlarmPlugins* plugins) : plugins_(plugins ? plugins : &HostAlarmPlugins()) {}

// A clock_ that has been set replaces the local time, which lets a caller fix the moment the time
// windows are checked against.
int CAlarmLinkage::NowSeconds() const { return clock_ ? clock_() : LocalSecondsOfDay(); }

// Only type 4 carries channels, one bit each in the subtype: a subtype of 5 gives channels 0 and
// 2. For other types the list is empty, which tells the preview and recording steps to use the
// masks of the action instead.
std::vector<int> CAlarmLinkage::ChannelList(const _tagGPSVehicleAlarm& alarm) {
    std::vector<int> list;
    if (alarm.nAlarmType != 4) return list;
    const auto bits = uint16_t(alarm.nAlarmSubType);
    for (int n = 0; n < kMaxLinkChannels; ++n)
        if (bits & (1u << n)) list.push_back(n);
    return list;
}

// The stream setting is read at each call and goes into the key, so a start and a later lookup
// must run under the same setting to meet at one entry.
std::wstring CAlarmLinkage::TimedKey(fleetbase::VehicleId vehicle, int channel) {
    return GetVRKey(vehicle.value, channel, StreamSetting());
}

// Reads three numbers joined by '-'. "12-0-1" gives 12, 0 and 1, and "12--1-1" gives 12, -1 and 1,
// because the search for the separator starts one character after the number's first.
bool CAlarmLinkage::SplitKey(const std::wstring& key, int& a, int& b, int& c) {
    int v[3] = {};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // a leading '-' belongs to the number (negative channel or stream)
        size_t end = key.find(L'-', at + 1);
        if (i == 2) end = key.size();
        if (end == std::wstring::npos || end <= at) return false;
        try {
            size_t used = 0;
            v[i] = std::stoi(key.substr(at, end - at), &used);
            // Rejects trailing characters, such as "3x", which stoi alone would accept as 3.
            if (used != end - at) return false;
        } catch (...) {
            return false;
        }
        at = end + 1;
    }
    // The results are written only when all three numbers were read, so after a failure the
    // caller's values are unchanged.
    a = v[0];
    b = v[1];
    c = v[2];
    return true;
}

// Fills the caller's query with the action and tells whether it applies now. Both limits belong to
// the window: 28800 to 64800 covers 08:00:00 up to and including 18:00:00.
bool CAlarmLinkage::IsLinkageActive(fleetbase::VehicleId vehicle, const _tagGPSVehicleAlarm& alarm,
                                    _tagAlarmActionParam& query) {
    query.nVehiID = vehicle.value;
    // Type 113 carries the alarm it refers to in the subtype, so enabling and time window are
    // looked up under that type.
    query.nAlarmType = alarm.nAlarmType == 113 ? alarm.nAlarmSubType : alarm.nAlarmType;
    plugins_->GetDevAction(alarm, query);
    const int now = NowSeconds();
    return query.nEnable != 0 && query.nBeginTime <= now && now <= query.nEndTime;
}

void CAlarmLinkage::RunAlarmLinkage(FleetHandle vehicle, FleetHandle device, const _tagGPSVehicleAlarm& alarm) {
    const fleetbase::VehicleId vehicleId = fleetbase::VehicleIdOf(vehicle);
    _tagAlarmActionParam query{};
    if (!IsLinkageActive(vehicleId, alarm, query)) return;
    const std::vector<int> channels = ChannelList(alarm);
    // Asks a second time under the alarm's own type, since the window check may have used the
    // subtype.
    query.nAlarmType = alarm.nAlarmType;
    query.nVehiID = vehicleId.value;
    plugins_->GetDevAction(alarm, query);
    // The type was set to the alarm's own before the query, so a difference now means the plug-in
    // replaced it, and that is taken as the end of the alarm.
    RunLinkageActions(vehicle, device, alarm, query.action, channels, query.nAlarmType != alarm.nAlarmType);
}

// The subtype selects the action here, and neither the enable switch nor the time window is looked
// at. The empty channel list makes the action's own masks count. Returns false when the device or
// its vehicle is unknown.
bool CAlarmLinkage::RunRecordLinkage(const _tagGPSVehicleAlarm& alarm) {
    const std::string idno = alarmrec::DevIdno(alarm);
    const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str());
    const FleetHandle vehicle = device ? COMMONMGRVEHI_FindVehicleFromDev(idno.c_str()) : FleetHandle{};
    if (!device || !vehicle) return false;
    _tagAlarmActionParam query{};
    query.nVehiID = COMMONVEHICLE_GetDevInt(vehicle, 1);
    query.nAlarmType = alarm.nAlarmSubType;
    plugins_->GetDevAction(alarm, query);
    RunLinkageActions(vehicle, device, alarm, query.action, {}, false);
    return true;
}

void CAlarmLinkage::AddToMonitor(FleetHandle vehicle, fleetbase::VehicleId vehicleId) {
    // The row is added first so that there is one to locate.
    links_.events->AddVehiRunning(vehicle);
    links_.events->LocateVehiRunning(vehicleId);
}

// The end flag reaches preview, sound and recording; monitoring, the handling window and snapshots
// follow their flags at the end of an alarm too. Preview and sound test the operator's rights in
// their own methods.
void CAlarmLinkage::RunLinkageActions(FleetHandle vehicle, FleetHandle /*device*/, const _tagGPSVehicleAlarm& alarm,
                                      const _tagAlarmAction& action, const std::vector<int>& channels, bool end) {
    const fleetbase::VehicleId vehicleId = fleetbase::VehicleIdOf(vehicle);
    OpenLinkedPreview(vehicleId, action, channels, alarm, end);
    PlayLinkedSound(action, end);
    if (Right(kRightMonitor) && (action.nFlags & kFlagMonitor)) AddToMonitor(vehicle, vehicleId);
    if (COMMONSVRVER_IsSvrVerV7() && (action.nFlags & kFlagDealWindow))
        links_.events->ShowAlarmDeal(alarm);
    if (Right(kRightRecord) && (action.nFlags & kFlagRecord)) RunTimedRecording(vehicleId, action, channels, end);
    if (action.nFlags & kFlagSnapshot) {
        for (int n = 0; n < kMaxLinkChannels; ++n)
            if (action.uSnapChannels & (1u << n))
                CCaptureSchedule::Instance().AddCapture(vehicleId, n, int16_t(action.nSnapCount),
                                                        int16_t(action.nSnapInterval));
    }
}

void CAlarmLinkage::OpenLinkedPreview(fleetbase::VehicleId vehicleId, const _tagAlarmAction& action,
                                      const std::vector<int>& channels, const _tagGPSVehicleAlarm& alarm, bool end) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle || !Right(kRightVideo) || !(action.nFlags & kFlagPreview)) return;
    int reason = 0;
    if (!COMMONVEHICLE_IsEnableOpenVedio(vehicle, reason)) return;
    // Zero leaves the closing to the end of the alarm; with a time of its own a preview is not
    // closed from here.
    const int16_t ownTime = int16_t(action.nCloseSeconds & 0xFFFF);
    auto open = [&](int channel) {
        links_.video->AlarmPreview(vehicleId, channel, alarm, action);
    };
    auto close = [&](int channel, int stream) {
        links_.video->CloseAlarmPreviewAll(vehicleId, channel, stream);
    };
    if (!channels.empty()) {
        // Channels named by the alarm take precedence over the action's mask, and they close on
        // the configured stream, whereas the mask's channels close on the action's stream type.
        for (int channel : channels) {
            if (ownTime == 0 && end) close(channel, StreamSetting());
            else open(channel);
        }
        return;
    }
    const int count = COMMONVEHICLE_GetDevInt(vehicle, 2);
    // The second limit keeps the shift within the 32 bits of the mask, however many channels the
    // vehicle reports.
    for (int channel = 0; channel < count && channel < 32; ++channel) {
        if (!(action.uPreviewChannels & (1u << channel))) continue;
        if (end) {
            if (ownTime == 0) close(channel, int8_t(action.nStreamType));
        } else {
            open(channel);
        }
    }
}

void CAlarmLinkage::PlayLinkedSound(const _tagAlarmAction& action, bool end) {
    const std::string name = alarmrec::FieldText(action.szSound, sizeof action.szSound);
    if (!Right(kRightSound) || !(action.nFlags & kFlagSound) || name.empty()) return;
    if (end) {
        CPlayWav::Instance().Stop();
        // With no rounds left, a notification still on its way starts no further play.
        soundLeft_ = 0;
        return;
    }
    // The name comes from the operator's alarm actions: it stays inside the sound folder.
    const std::string base = port::WideToUtf8(COMMONCONFIG_GetAlarmWavPath());
    const std::string clean = port::CleanPathComponent(name);
    PlayAlarmSound(base + (base.empty() || base.back() == '/' ? "" : "/") + clean, action.nSoundCount);
}

// Replaces whatever is playing. A count of 3 plays once now and leaves 2 for OnSoundNotify; a
// count of zero or less just stops the current sound.
void CAlarmLinkage::PlayAlarmSound(const std::string& path, int count) {
    soundPath_ = path;
    soundLeft_ = count;
    CPlayWav::Instance().Stop();
    // Forgets the old play's number, so its late notification is not taken for the new sound.
    soundPlay_ = 0;
    if (soundLeft_ > 0) {
        --soundLeft_;
        soundPlay_ = CPlayWav::Instance().Play(soundPath_, links_.main->Wnd());
    }
}

// Starts the next round when the current play has ended normally. With a count of 3 the first
// notification takes soundLeft_ from 2 to 1, the second from 1 to 0, and the third finds 0 and
// leaves the player stopped. Notifications with another result do not continue the series.
void CAlarmLinkage::OnSoundNotify(port::WPARAM wParam, port::LPARAM lParam) {
    if (wParam != MCI_NOTIFY_SUCCESSFUL) return;
    // the end of a play that a newer sound replaced
    if (soundPlay_ == 0 || uint32_t(lParam) != soundPlay_) return;
    CPlayWav::Instance().Stop();
    soundPlay_ = 0;
    if (soundLeft_ > 0) {
        --soundLeft_;
        soundPlay_ = CPlayWav::Instance().Play(soundPath_, links_.main->Wnd());
    }
}

// Enters the timer in milliseconds, 30 seconds as 30000, then starts the recording and shows the
// tip. The timer is entered even if the channel is already recording.
void CAlarmLinkage::StartTimed(fleetbase::VehicleId vehicle, int channel, int seconds) {
    CTimerManager::Instance().Add(TimedKey(vehicle, channel), seconds * 1000);
    StartStopTimedRecord(vehicle, channel, true);
    ShowTimedRecordTip(vehicle, channel, seconds, true);
}

void CAlarmLinkage::RunTimedRecording(fleetbase::VehicleId vehicle, const _tagAlarmAction& action,
                                      const std::vector<int>& channels, bool end) {
    const int seconds = int16_t(action.nRecordSeconds);
    auto& rec = CVideoRecord::Instance();
    if (!channels.empty()) {
        for (int channel : channels) {
            if (channel == -1) break;
            if (!end) {
                // Tested before each channel, so the limit can be reached partway through the
                // list: channels already started go on, the rest are given up with one tip.
                if (rec.Count() >= kMaxLocalRecordings) {
                    links_.main->ShowMsgTip(LangTextInt(39704, kMaxLocalRecordings));
                    return;
                }
                StartTimed(vehicle, channel, seconds);
            } else if (!CTimerManager::Instance().Exists(TimedKey(vehicle, channel))) {
                rec.StopRecord(vehicle, channel);
            }
        }
        return;
    }
    // Without channels from the alarm the action's mask decides: a mask of 5 selects channels 0
    // and 2.
    for (int channel = 0; channel < kMaxLinkChannels; ++channel) {
        if (!(action.uRecordChannels & (1u << channel))) continue;
        if (!end) {
            StartTimed(vehicle, channel, seconds);
        } else if (CTimerManager::Instance().Exists(TimedKey(vehicle, channel))) {
            CTimerManager::Instance().Restart(TimedKey(vehicle, channel));
            rec.StopRecord(vehicle, channel);
        }
    }
}

void CAlarmLinkage::StartStopTimedRecord(fleetbase::VehicleId vehicleId, int channel, bool start) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle) return;
    const std::wstring name = COMMONVEHICLE_GetDevStr(vehicle, 1);
    // The event line counts channels from 1, while the code and the recorder count from 0.
    PostEventLine(104, 1, LangTextStrInt(start ? 39705 : 39706, name, channel + 1));
    auto& rec = CVideoRecord::Instance();
    if (start) {
        // A recording already running is kept and not started a second time.
        if (!rec.IsRecording(vehicleId, channel)) rec.StartRecord(vehicleId, channel, StreamSetting(), 1);
    } else {
        rec.StopRecord(vehicleId, channel);
    }
}

// The tip has two lines, the vehicle's name and below it the channel's name with the duration in
// seconds; the start flag picks the texts for beginning or end.
void CAlarmLinkage::ShowTimedRecordTip(fleetbase::VehicleId vehicleId, int channel, int seconds, bool start) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle) return;
    const std::wstring title = LangText(start ? 39707 : 39709);
    std::wstring body = LangText(39782) + L":" + COMMONVEHICLE_GetDevStr(vehicle, 1) + L"\r\n" +
                        COMMONVEHICLE_GetDevStr(vehicle, 3, channel) + L":" +
                        LangTextInt(start ? 39708 : 39710, seconds);
    links_.main->ShowPopupTip(body, title);
}

// Uses no member, it just turns the timer's key back into vehicle, channel and stream and posts
// them. A key that cannot be read is dropped without a message.
int CAlarmLinkage::PostTimedEntryExpired(port::HWND mainWnd, const std::wstring& key, int durationMs) {
    auto e = std::make_unique<TimedExpiry>();
    int vehicleId = 0;
    if (!SplitKey(key, vehicleId, e->channel, e->stream)) return 0;
    e->vehicle = fleetbase::VehicleId(vehicleId);
    e->durationMs = durationMs;
    // The record's ownership moves into the post, so e must not be used afterwards; a failed post
    // leaves just the log line.
    if (!port::PostRecord(mainWnd, kMsgTimedEntryExpired, port::WPARAM(durationMs), std::move(e)))
        CLogFileA::GetInstance()->WriteLog(2, "CAlarmLinkage: expiry of a timed recording could not be posted");
    return 0;
}

// Stops the recording first, so that the device pane is refreshed after the stop. The tip gets
// seconds again, 30000 ms becoming 30.
void CAlarmLinkage::OnTimedEntryExpired(const TimedExpiry& e) {
    StartStopTimedRecord(e.vehicle, e.channel, false);
    const FleetHandle vehicle = fleetbase::VehicleHandle(e.vehicle);
    if (vehicle) links_.devices->UpdateDeviceAll(vehicle);
    ShowTimedRecordTip(e.vehicle, e.channel, e.durationMs / 1000, false);
}

// A reduced linkage for state alarms: the same time window check, then just sound and monitoring,
// with the action taken from that first query.
void CAlarmLinkage::RaiseStateAlarm(FleetHandle vehicle, const _tagGPSVehicleAlarm& alarm, bool /*online*/) {
    const fleetbase::VehicleId vehicleId = fleetbase::VehicleIdOf(vehicle);
    _tagAlarmActionParam query{};
    if (!IsLinkageActive(vehicleId, alarm, query)) return;
    PlayLinkedSound(query.action, false);
    if (query.action.nFlags & kFlagMonitor) AddToMonitor(vehicle, vehicleId);
}

// A negative channel stands for the vehicle as a whole; otherwise the channel's name follows the
// vehicle's after a comma.
void CAlarmLinkage::AddVehicleEvent(FleetHandle vehicle, int channel) {
    const std::wstring name = COMMONVEHICLE_GetDevStr(vehicle, 1);
    const std::wstring what = channel < 0 ? name : name + L"," + COMMONVEHICLE_GetDevStr(vehicle, 3, channel);
    PostEventLine(105, 0, LangTextStr(31058, what));
}
