/*
 * Takes the queued feed records into a backlog and works through them one at a time: OnFeedMessage
 * calls OnSubscribeData, which splits by record kind, and alarm records go on through
 * OnAlarmRecord to DispatchAlarm. The plug-ins choose the reaction kind there, and the panes, the
 * linkage or the launchers carry it out. Link must have supplied the panes before a record is
 * taken, and SetStarted(true) must have come before alarm and device information records have an
 * effect. A device information record takes its own path, rebuilding the vehicle's devices and its
 * running row.
 */
#include "alarm_dispatch.h"

#include <cstring>

#include "client/shell/lang_text.h"
#include "client/video/voice_talkback.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"

namespace {

FleetHandle FindDevice(const _tagGPSVehicleAlarm& a) {
    return COMMONMGRDEV_FindDvsDeviceByIDNO(alarmrec::DevIdno(a).c_str());
}
// Vehicle and device are both looked up by the device's id text in the alarm; callers test the
// handle and drop the step when it is empty.
FleetHandle FindVehicle(const _tagGPSVehicleAlarm& a) {
    return COMMONMGRVEHI_FindVehicleFromDev(alarmrec::DevIdno(a).c_str());
}

}  // namespace

// Without plug-ins of its own the dispatch uses the host's, so plugins_ is never null; feed_ can
// be set to null later and is tested before use.
CAlarmDispatch::CAlarmDispatch(CAlarmLinkage& linkage, IAlarmLaunchers& launchers, IAlarmPlugins* plugins)
    : linkage_(linkage), launchers_(launchers), plugins_(plugins ? plugins : &HostAlarmPlugins()), feed_(&CSubVehiAlarm::Instance()) {}

void CAlarmDispatch::OnFeedMessage() {
    // Cleared before anything else, so that this drain can post a follow-up message for itself.
    repostPending_ = false;
    // the feed keeps its records until the panes are linked
    if (!IsLinked()) return;
    if (feed_) {
        for (auto& r : feed_->TakePending()) {
            // A full backlog loses its oldest record for each new one, so after a burst the latest
            // 8192 remain, still in order of arrival.
            if (backlog_.size() >= kMaxBacklog) {
                backlog_.pop_front();
                ++counters_.dropped;
            }
            backlog_.push_back(std::move(r));
        }
    }
    // Measured after the feed was taken over and before the drain, which is when the queue is
    // longest.
    counters_.backlogPeak = std::max(counters_.backlogPeak, backlog_.size());
    const auto until = std::chrono::steady_clock::now() + budget_;
    int n = 0;
    while (!backlog_.empty()) {
        // The record leaves the queue before it is handled, so a drain entered again from a
        // handler would go on with the next record and not repeat this one.
        SubAlarmRecord r = std::move(backlog_.front());
        backlog_.pop_front();
        OnSubscribeData(r.kind, std::move(r.bytes));
        // the clock is read every few records only
        if ((++n & 7) == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    if (!backlog_.empty()) {
        ++counters_.slices;
        // The flag takes the result of the post: if posting fails it stays false, and the next
        // feed message carries on with what is left.
        if (!repostPending_ && links_.main->Wnd())
            repostPending_ = port::PostMessage(links_.main->Wnd(), kMsgSubVehiAlarm, 0, 0);
    }
    LogCounters(false);
}

void CAlarmDispatch::LogCounters(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // Unforced, a line is written when the drop count has changed since the last line and ten
    // seconds have passed. Drops inside those ten seconds are not lost to the log, because
    // loggedDropped_ moves on only when a line is written.
    if (!force && (counters_.dropped == loggedDropped_ || now - lastLog_ < std::chrono::seconds(10))) return;
    lastLog_ = now;
    loggedDropped_ = counters_.dropped;
    CLogFileA::GetInstance()->WriteLog(2, "CAlarmDispatch: handled %llu, dropped %llu, backlog peak %zu",
                                      static_cast<unsigned long long>(counters_.handled),
                                      static_cast<unsigned long long>(counters_.dropped), counters_.backlogPeak);
}

// Counts each record that arrives while linked, including those of unknown kind or too short to
// use. The bytes are owned by this call and moved on to the event pane for the two kinds it keeps
// whole.
void CAlarmDispatch::OnSubscribeData(int kind, std::vector<uint8_t> bytes) {
    if (!IsLinked()) return;
    ++counters_.handled;
    switch (kind) {
    case kSubKindDevInfo:
        OnDevInfoChanged(bytes);
        break;
    case kSubKindAlarm:
        // A shorter record would be read past its end, so it is ignored; bytes beyond the
        // structure are left out. The copy also gives the fields their proper alignment, which a
        // byte buffer does not promise.
        if (bytes.size() >= sizeof(_tagGPSVehicleAlarm)) {
            _tagGPSVehicleAlarm alarm;
            std::memcpy(&alarm, bytes.data(), sizeof alarm);
            OnAlarmRecord(alarm);
        }
        break;
    case kSubKindLongAlarm:
        links_.events->AddPushRecord(std::move(bytes));
        break;
    case kSubKindEventAlarm:
        // Custom alarm records reach the pane only from a V7 server.
        if (COMMONSVRVER_IsSvrVerV7()) links_.events->AddCustomAlarmRecord(std::move(bytes));
        break;
    default:
        break;
    }
}

// Converts the position inside the caller's record, and does so first, so that the plug-ins, the
// panes and the linkage all work with the converted one. The picture upload of type 130 follows
// the dispatch whatever the reaction kind was.
void CAlarmDispatch::OnAlarmRecord(_tagGPSVehicleAlarm& alarm) {
    if (!started_) return;
    const std::string idno = alarmrec::DevIdno(alarm);
    COMMONGPSCONVERT_GPSConvert(idno.c_str(), &alarm.Gps);
    const int kind = plugins_->GetAlarmHandle(alarm);
    DispatchAlarm(kind, alarm);
    if (alarm.nAlarmType == 130) plugins_->AlarmPicUpload(alarm);
}

// Needs both the device and its vehicle; if either is unknown there is neither linkage nor event
// line. Kind 15 shares these steps.
void CAlarmDispatch::RunKind9(const _tagGPSVehicleAlarm& alarm) {
    const FleetHandle device = FindDevice(alarm);
    const char* idno = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
    const FleetHandle vehicle = idno ? COMMONMGRVEHI_FindVehicleFromDev(idno) : FleetHandle{};
    if (!device || !vehicle) return;
    linkage_.RunAlarmLinkage(vehicle, device, alarm);
    AddEventToPane(alarm);
    if (alarm.nAlarmType == 162) Attribute38Notice(alarm);
}

// Numbers without a case, such as 4 and 8, do nothing. Device and vehicle are looked up anew for
// each alarm, so no handle is kept between records.
void CAlarmDispatch::DispatchAlarm(int kind, const _tagGPSVehicleAlarm& alarm) {
    if (!IsLinked()) return;
    switch (kind) {
    case 1:
        if (const FleetHandle device = FindDevice(alarm)) {
            // the device manager keeps a record of the device apart from the copy its
            // vehicle holds (which the device pane updates): both take the new state,
            // or whatever asks the device manager (the dispatch's terminals, the
            // running-state watch) goes on with the state of the login
            COMMONDEV_SetOnline(device, alarm.nAlarmType == 17 ? 1 : 0);
            links_.devices->OnDeviceOnline(device, alarm);
            UpdateRunningWatch(device, alarm.nAlarmType == 17);
        }
        break;
    case 2:
        if (const FleetHandle device = FindDevice(alarm)) DeviceCallRequest(device, alarm);
        break;
    case 3:
        if (const FleetHandle device = FindDevice(alarm))
            links_.video->OnNewPicture(device, alarm);
        break;
    case 5: {
        // The window opens even when the device is unknown; the text line, "[device] description",
        // needs the device.
        launchers_.ShowCmdSend();
        if (const FleetHandle device = FindDevice(alarm)) {
            const std::wstring line = L"[" + COMMONDEV_GetDevStr(device, 1) + L"] " +
                                      AnsiToWide(alarmrec::FieldText(alarm.szDesc, sizeof alarm.szDesc));
            links_.main->CmdReceived(line);
        }
        break;
    }
    case 6:
        links_.main->MediaListAdd(alarm);
        break;
    case 7:
        links_.events->ShowMessageCentreEvent(alarm);
        if (alarm.nAlarmSubType == 29) launchers_.ShowRecordPopupEx(alarm);
        break;
    case 9:
        RunKind9(alarm);
        break;
    case 10:
        // the linkage finds device and vehicle itself; the event line follows once
        linkage_.RunRecordLinkage(alarm);
        AddEventToPane(alarm);
        break;
    case 11:
        launchers_.PostRecordPopup(alarm);
        break;
    case 12:
        AddEventToPane(alarm);
        launchers_.ShowDevicePicture(alarm);
        break;
    case 13:
        AddEventToPane(alarm);
        Attribute38Notice(alarm);
        break;
    case 14:
        AddEventToPane(alarm);
        break;
    case 15:
        RunKind9(alarm);
        // The plug-in gets 16, not 15, so it sees the same number as for kind 16, and it is called
        // even if RunKind9 stopped early for want of a vehicle.
        plugins_->AlarmProcess(16, alarm);
        break;
    case 16:
        plugins_->AlarmProcess(kind, alarm);
        break;
    default:
        break;
    }
}

// Alarms of devices that belong to no known vehicle leave no line in the event pane.
void CAlarmDispatch::AddEventToPane(const _tagGPSVehicleAlarm& alarm) {
    if (!FindVehicle(alarm)) return;
    links_.events->AddAlarm(alarm);
}

void CAlarmDispatch::Attribute38Notice(const _tagGPSVehicleAlarm& alarm) {
    const FleetHandle device = FindDevice(alarm);
    // The tip is shown only for devices whose attribute 38 is not zero.
    if (!device || COMMONDEV_GetDevInt(device, 38) == 0) return;
    const FleetHandle vehicle = FindVehicle(alarm);
    if (!vehicle) return;
    const std::wstring text = LangText(35018) + COMMONVEHICLE_GetDevStr(vehicle, 1) + L"," + LangText(31158);
    links_.main->ShowMsgTip(text);
}

void CAlarmDispatch::DeviceCallRequest(FleetHandle device, const _tagGPSVehicleAlarm& alarm) {
    // A call from the device already in talkback is ignored, so it neither restores the window nor
    // shows a second tip.
    if (CVoiceTalkback::Instance().IsDevice(AnsiToWide(alarmrec::DevIdno(alarm)))) return;
    links_.main->RestoreIfMinimised();
    uint32_t packed;
    // Time is read as one 32-bit word with the hour in bits 15 to 19, minutes in 20 to 25 and
    // seconds in 26 to 31. For example 2018770944 is 30 << 26 plus 5 << 20 plus 8 << 15 and prints
    // as 08:05:30.
    std::memcpy(&packed, &alarm.Time, sizeof packed);
    wchar_t when[16];
    std::swprintf(when, 16, L"%02u:%02u:%02u", (packed >> 15) & 0x1F, (packed >> 20) & 0x3F, (packed >> 26) & 0x3F);
    links_.main->ShowCountdownTip(2, 0, true, COMMONDEV_GetDevInt(device, 1), COMMONDEV_GetDevStr(device, 1), when);
}

// Sends the device's id and not its handle, so the handler does not depend on a handle that was
// valid when the tip was shown.
void CAlarmDispatch::PostDeviceCallAccepted(fleetbase::DeviceId device) const {
    port::PostMessage(links_.main->Wnd(), kMsgDeviceCallAccepted, port::WPARAM(device.value), 0);
}

void CAlarmDispatch::OnDeviceCallAccepted(fleetbase::DeviceId device) {
    if (!IsLinked()) return;
    links_.main->StartVoIP(device, 2, 98);
}

// Sets the watch to match the state: a device that is online with attribute 18 at zero is added,
// and in each other case it is removed, also when it is online.
void CAlarmDispatch::UpdateRunningWatch(FleetHandle device, bool online) {
    const fleetbase::DeviceId devId = fleetbase::DeviceIdOf(device);
    if (online && COMMONDEV_GetDevInt(device, 18) == 0)
        links_.devices->AddRunningWatch(devId, fleetbase::DeviceIdno(COMMONDEV_GetIDNOForChar(device)));
    else
        links_.devices->RemoveRunningWatch(devId);
}

void CAlarmDispatch::OnDevInfoChanged(const std::vector<uint8_t>& record) {
    if (!started_ || record.size() < kDevInfoRecordSize) return;
    // One byte longer than the 32 copied and zeroed, so the id is terminated even when it fills
    // its field.
    char idno[33] = {};
    std::memcpy(idno, record.data() + 36, 32);
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(idno);
    if (!vehicle) return;
    _tagGPSDEVDevInfo info;
    std::memcpy(info.Bytes, record.data(), sizeof info.Bytes);
    // A temporary vehicle carries the new information to the device pane. It must be cleared and
    // deleted at the end, so a return added between here and there would leak it.
    const FleetHandle temp = COMMONFACTORYVEHI_CreateObject(0);
    COMMONVEHICLE_UpdateDevInfo(temp, &info);
    if (COMMONSVRVER_IsSvrVerV6()) {
        const FleetHandle device = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSDevInfo* devInfo = COMMONVEHICLE_GetDeviceInfo(temp);
        const FleetHandle mainDev = COMMONVEHICLE_GetDevInfo(temp, 1);
        _tagGPSVehiDevRelation* rel = mainDev ? COMMONDEV_GetDevRelationInfo(mainDev) : nullptr;
        _tagGPSVehiDevRelation fresh;
        if (devInfo && rel) {
            auto* di = reinterpret_cast<uint8_t*>(devInfo);
            const auto* rb = reinterpret_cast<const uint8_t*>(rel);
            static constexpr int kFrom[] = {257, 258, 259, 260, 261, 262, 263};
            static constexpr int kTo[] = {200, 201, 202, 203, 204, 206, 207};
            // Copies by pairs, such as 258 to 201 and 262 to 206; the targets skip 205, which is
            // why two tables are used and not one block copy.
            for (size_t i = 0; i < std::size(kFrom); ++i) di[kTo[i]] = rb[kFrom[i]];
            std::memcpy(di + 208, rb + 268, 4);
            std::memcpy(di + 212, rb + 272, 4);
            fresh.nID = rel->nID;
        }
        COMMONDEV_SetDevRelationInfo(device, &fresh);
        COMMONVEHICLE_AddDevice(temp, device);
        COMMONFACTORYDEV_DeleteObject(device);
        // The source field may fill all 32 bytes without a terminator, hence the zero set in the
        // last one.
        std::memcpy(fresh.szDevIDNO, record.data() + 36, 32);
        fresh.szDevIDNO[31] = 0;
        if (mainDev) COMMONDEV_SetDevRelationInfo(mainDev, &fresh);
    }
    // The pane receives the temporary vehicle before the fleet's own vehicle takes over the same
    // information on the next line.
    links_.devices->UpdateVehicleDevices(temp);
    COMMONVEHICLE_UpdateDevInfo(vehicle, &info);
    const int vehiId = COMMONVEHICLE_GetDevInt(vehicle, 1);
    // A monitored vehicle's running row is taken out and added again, so that it is built from the
    // updated vehicle.
    if (links_.events->IsVehiMonitored(fleetbase::VehicleId(vehiId))) {
        links_.events->DelVehiRunning(vehicle);
        links_.events->AddVehiRunning(vehicle);
    }
    // Passed as online, so attribute 18 alone decides here whether the main device is watched.
    if (const FleetHandle mainDev = COMMONVEHICLE_GetDevInfo(vehicle, 1)) UpdateRunningWatch(mainDev, true);
    COMMONVEHICLE_ClearDevice(temp);
    COMMONFACTORYVEHI_DeleteObject(temp);
}
