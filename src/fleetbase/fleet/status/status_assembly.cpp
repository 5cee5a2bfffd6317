// Device- and vehicle-bound fragments and the assembly of a complete status.
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/status/status_frame.h"
#include "fleetbase/fleet/status/status_texts.h"
#include "fleetbase/fleet/status/status_words.h"
#include "fleetbase/fleet/texts/text_support.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "fleetbase/editions.h"

namespace fleetbase::status {

using fleet::CVehicleBaseMgr;
using fleet::DevicePtr;
using fleet::VehiclePtr;
using texts::Format;
using texts::Lang;

namespace {

constexpr int kItemTrafficJudge = 91;
constexpr int kAttrDevType = 3;
constexpr int kAttrDiskType = 11;
constexpr int kAttrOnline = 15;
constexpr int kAttrType1 = 48;
constexpr int kAttrSimpleKind = 50;
constexpr int kAttrFullKind = 51;
constexpr int kAttrProtocol6 = 53;
constexpr int kAttrVideo = 55;

// `bit` must be 0 to 31, the valid shift counts of a 32-bit word.
constexpr bool Bit(uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

// Searches the vehicle manager by device ID. The result may be null, so each user tests it first.
VehiclePtr VehicleOf(const CDevBase& device) {
    return CVehicleBaseMgr::Instance().FindVechicleFromDevID(device.GetDevID());
}

bool IsV7() { return COMMONSVRVER_IsSvrVerV7() != 0; }

// The last device of the list with (video = true) or without the video ability.
DevicePtr LastDevice(const std::vector<DevicePtr>& devices, bool video) {
    // Walks from the back, so of several matching devices the last one wins. Null entries are
    // passed over, and null is returned when nothing matches.
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        if (*it && (((*it)->GetDevInt(kAttrVideo) != 0) == video)) return *it;
    return nullptr;
}

// Returns a reference and not a copy, to the device's state or to `fallback`; use it only while
// both are alive. A null device or one without a running state gives the fallback.
const _tagGPSVehicleGps& RunningRecord(const DevicePtr& device, const _tagGPSVehicleGps& fallback) {
    if (!device) return fallback;
    const _GPSVehicleState* state = device->GetVehiRunning();
    return state ? state->Gps : fallback;
}

// 1 when all devices have the same video ability (or there is at most one).
bool DevicesAgree(const std::vector<DevicePtr>& devices) {
    // False means that the list holds at least one device with and one without the video ability,
    // so LastDevice finds one of each.
    if (devices.size() <= 1) return true;
    const bool first = devices.front()->GetDevInt(kAttrVideo) != 0;
    for (const DevicePtr& d : devices)
        if ((d->GetDevInt(kAttrVideo) != 0) != first) return false;
    return true;
}

// Both arrears and a fee about to end count. The number of days plays no part here.
bool FeeAlarm(const CVehicleBase& vehicle) {
    int fee = 0, days = 0;
    vehicle.GetConstsStatus(fee, days);
    return fee == fleet::CDevStatus::kFeeArrears || fee == fleet::CDevStatus::kFeeEnding;
}

enum class Assembly { kNone, kSimple, kFull };

// The edition test comes first and overrules the device's abilities. Of the abilities, the full
// kinds go before the simple one. Text and alarm test both choose through here, so they cannot
// take different paths for the same device.
Assembly ChooseAssembly(const CDevBase& device) {
    if (COMMONVERSION_IsVersions(edition::kCallStatus) != 0) return Assembly::kSimple;
    if (device.GetDevInt(kAttrType1) != 0 || device.GetDevInt(kAttrFullKind) != 0) return Assembly::kFull;
    if (device.GetDevInt(kAttrSimpleKind) != 0) return Assembly::kSimple;
    return Assembly::kNone;
}

// Appends the names of the entries whose bit is set: heading, ":" and the list.
template <class BitTest, class Name>
bool AppendNameList(int count, BitTest bitSet, Name name, int heading, std::wstring& text) {
    // The names are gathered apart from `text`, so that without a set bit `text` gets neither
    // heading nor separator. With bits 0 and 2 set out of three, the result is the heading, a
    // colon and names 0 and 2. Returns whether anything was added.
    std::wstring list;
    for (int i = 0; i < count; ++i) {
        if (!bitSet(i)) continue;
        AddSeparator(list, kComma);
        list += name(i);
    }
    if (list.empty()) return false;
    AddSeparator(text, kComma);
    text += Lang(heading);
    text += L":";
    text += list;
    return true;
}

// The working set of one FormatStatus2String call. It holds references to the caller's record and
// texts, so it must not outlive that call. The record to read is passed to each method, because
// the position and device parts can come from different devices.
struct Parts {
    const _tagGPSVehicleGps& given;
    CDevBase& device;
    const VehiclePtr& vehicle;
    std::wstring& status;
    std::wstring& alarm;
    std::wstring& other;
    int withTemperature;

    // Writes the fragments that depend on the position record: speed, status bits, traffic, fees,
    // fences and alarm word. Each addition to the alarm text needs its counterpart in
    // AlarmTests::Position.
    void Position(const _tagGPSVehicleGps& r) {
        const bool type1 = device.GetDevInt(kAttrDevType) == 1;
        if (type1) {
            FormatACCFragment(r, status);
            FormatSpeedFragment(r, status, alarm);
        }
        FormatStatusBits(r.uiStatus1, status);
        // Besides writing the alarm text, this stores the traffic result in the device, so
        // formatting a status is not a pure read.
        if (COMMONINI_ReadIniInt(kItemTrafficJudge) != 0) device.SetFlowStatus(FormatTrafficStatus(r.uiStatus2, alarm));
        if (type1 && withTemperature != 0) FormatTemperatureInfo(r, device, status);
        // This prints nothing on V7; there the alarm word below takes its turn.
        if (COMMONVERSION_IsVersions(edition::kReduced) == 0) FormatCostsStatus(device, alarm);
        const bool v7 = IsV7();
        if (v7 && device.GetDevInt(kAttrProtocol6) != 0) {
            GetRunStatus(r, status);
            GetEncipherStatus(r, status);
            GetOilStatus(r, status);
            GetElectricStatus(r, status);
            GetCarDoorStatus(r, status);
        }
        GetMapFenceStatus(r.uiStatus2, alarm);
        // exData reads through `vehicle`, so it may be called only when there is one. A null
        // pointer makes the alarms appear without details.
        if (v7) AnalyseAlarmWord(r, vehicle ? &exData() : nullptr, alarm);
    }

    // Writes what belongs to the recorder: disks, mobile network and channel names. The names are
    // kept by the vehicle, so without one the last three lists are left out.
    void Device(const _tagGPSVehicleGps& r) {
        // The disk flag is of no use here; the texts carry the result.
        int dropped = 0;
        FormatDiskStatus(r.uiStatus1, status, alarm, device.GetDevInt(kAttrDiskType), dropped);
        Format3GStatus(r.uiStatus1, status);
        if (vehicle) {
            FormatIOInputAlarm(*vehicle, r.uiStatus1, r.uiIOStatus, other);
            FormatVideoLost(*vehicle, r.uiIOStatus, other);
            FormatChannelState(*vehicle, r.uiIOStatus, other);
        }
    }

    // Fetched on first use and kept, so the vehicle is asked at most once per assembly, and not at
    // all when the alarm word is not analysed.
    const _tagGPSVehicleStateExDataAlarm& exData() {
        if (!haveEx) {
            ex = vehicle->GetGPSVehicleStateExData();
            haveEx = true;
        }
        return ex;
    }
    _tagGPSVehicleStateExDataAlarm ex{};
    bool haveEx = false;
};

// Answers whether Parts would write an alarm text, without building it. The conditions follow
// those of Parts one by one and have to be changed with them.
struct AlarmTests {
    CDevBase& device;
    const VehiclePtr& vehicle;

    bool Position(const _tagGPSVehicleGps& r) const {
        // These two bits count only for device type 1, as the speed fragment is written only for
        // it.
        if (device.GetDevInt(kAttrDevType) == 1 && (Bit(r.uiStatus1, 14) || Bit(r.uiStatus1, 16))) return true;
        if (COMMONINI_ReadIniInt(kItemTrafficJudge) != 0 && (Bit(r.uiStatus2, 9) || Bit(r.uiStatus2, 11)))
            return true;
        const bool v7 = IsV7();
        // Fees are tested only off V7, since FormatCostsStatus writes nothing on V7.
        if (COMMONVERSION_IsVersions(edition::kReduced) == 0 && !v7 && vehicle && FeeAlarm(*vehicle)) return true;
        // The low eight bits are the counterpart of the fence texts, so any one of them is enough.
        if ((r.uiStatus2 & 0xFFu) != 0) return true;
        // The two masks cover exactly the bits listed in the table of AnalyseAlarmWord. A bit
        // added there must be added here, or its alarm would be named but not counted.
        constexpr uint32_t kAlarmBits = 0x1FFFFFF8u;                          // alarm word bits 3-28
        constexpr uint32_t kStatus2Alarms = (1u << 15) | (1u << 16) | 0xFE000000u;  // 15, 16, 25-31
        return v7 && ((r.uiAlarm & kAlarmBits) != 0 || (r.uiStatus2 & kStatus2Alarms) != 0);
    }

    bool Disk(const _tagGPSVehicleGps& r) const {
        return DiskStatusAlarms(r.uiStatus1, device.GetDevInt(kAttrDiskType));
    }
};

}  // namespace

// ---------------------------------------------------------------- single fragments

void FormatACCStatus2Str(const _tagGPSVehicleGps& gps, const CDevBase& device, std::wstring& statusText,
                         std::wstring& /*alarmText*/) {
    if (device.GetDevInt(kAttrDevType) == 1) FormatACCFragment(gps, statusText);
}

int SGetDevStatus(const _tagGPSVehicleGps& gps, int alarmFlag, const CDevBase& device) {
    // Offline is decided first and always gives 2, whatever the record says.
    if (device.GetDevInt(kAttrOnline) == 0) return 2;
    return SGetDevStatusNoOnline(gps, alarmFlag);
}

// A device without a vehicle still gets its alarms named, only without details. The extended data
// is a local copy that lives until the names are written.
void AnalyseAlarmStatus(const _tagGPSVehicleGps& gps, const CDevBase& device, std::wstring& text) {
    const VehiclePtr vehicle = VehicleOf(device);
    if (!vehicle) {
        AnalyseAlarmWord(gps, nullptr, text);
        return;
    }
    const _tagGPSVehicleStateExDataAlarm ex = vehicle->GetGPSVehicleStateExData();
    AnalyseAlarmWord(gps, &ex, text);
}

// ---------------------------------------------------------------- disks of a vehicle

void Format3GAndHDDStatus2Str(const _tagGPSVehicleGps& gps, const CVehicleBase& vehicle, std::wstring& statusText,
                              std::wstring& alarmText) {
    // The disk type comes from the last video device, the disk bits from the given record. Without
    // a video device the disks are left out, but the network text is written either way.
    if (const DevicePtr video = LastDevice(vehicle.GetDevList(), true)) {
        int dropped = 0;
        FormatDiskStatus(gps.uiStatus1, statusText, alarmText, video->GetDevInt(kAttrDiskType), dropped);
    }
    Format3GStatus(gps.uiStatus1, statusText);
}

// Returns the flag and not whether text was added: a shielded alarm gives 1 with alarmText
// unchanged. The status text is thrown away. Without a video device the result is 0.
int ParseIsDiskAlarm(const _tagGPSVehicleGps& gps, const CVehicleBase& vehicle, std::wstring& alarmText) {
    int flag = 0;
    if (const DevicePtr video = LastDevice(vehicle.GetDevList(), true)) {
        std::wstring dropped;
        FormatDiskStatus(gps.uiStatus1, dropped, alarmText, video->GetDevInt(kAttrDiskType), flag);
    }
    return flag;
}

void FormatMoreDevHDDStatus(const CVehicleBase& vehicle, std::wstring& statusText, std::wstring& alarmText,
                            int& diskAlarm) {
    for (const DevicePtr& device : vehicle.GetDevList()) {
        if (!device) continue;
        const _GPSVehicleState* state = device->GetVehiRunning();
        // Each device adds its own disks, and diskAlarm collects over all of them. A device
        // without a running state is read as word 0, that is one disk in state 0, which raises the
        // flag.
        FormatDiskStatus(state ? state->Gps.uiStatus1 : 0, statusText, alarmText, device->GetDevInt(kAttrDiskType),
                         diskAlarm);
    }
}

// A vehicle with no device online returns 0 before any record is read, so old records do not
// alarm. Otherwise the record of the last video device is used.
int VehicleIsDiskAlarm(const CVehicleBase& vehicle, std::wstring& text) {
    const std::vector<DevicePtr> devices = vehicle.GetDevList();
    bool online = false;
    for (const DevicePtr& d : devices) online = online || (d && d->GetDevInt(kAttrOnline) != 0);
    if (!online) return 0;
    const DevicePtr video = LastDevice(devices, true);
    _tagGPSVehicleGps record{};
    if (video) {
        record = RunningRecord(video, record);
    } else if (const _GPSVehicleState* state = vehicle.GetVehiRunning()) {
        record = state->Gps;
    }
    return ParseIsDiskAlarm(record, vehicle, text);
}

// ---------------------------------------------------------------- IO, video, temperatures, fees

void FormatIOInputAlarm(CVehicleBase& vehicle, uint32_t status1, uint32_t ioWord, std::wstring& text) {
    const int bound = std::as_const(vehicle).GetDeviceInfo()->NameTables[0];  // the byte at offset 232
    const int count = bound < 16 ? bound : 16;                 // entries from 16 on have no bit
    // Inputs 0 to 7 are bits 20 to 27 of status word 1, inputs 8 to 15 the same bits of the IO
    // word: input 9 is bit 12 + 9 = 21.
    const bool any = AppendNameList(
        count, [&](int i) { return i < 8 ? Bit(status1, 20 + i) : Bit(ioWord, 12 + i); },
        [&](int i) { return vehicle.GetIOInName(i); }, 31077, text);
    // Written in both cases, so the flag drops again once no input is set. This is why the vehicle
    // is not const here.
    vehicle.SetIOStatusAlarm(any ? 1 : 0);
}

namespace {
// At most 8, because each channel state has eight bits in the IO word: a ninth channel would read
// bit 8, which belongs to channel 0 of the next group.
int VideoChannels(const CVehicleBase& vehicle) {
    const int n = vehicle.GetChnCount();
    return n < 8 ? n : 8;
}
}  // namespace

// Lists the channels whose bit is set among bits 0 to 7 of the IO word.
void FormatVideoLost(const CVehicleBase& vehicle, uint32_t ioWord, std::wstring& text) {
    AppendNameList(
        VideoChannels(vehicle), [&](int i) { return Bit(ioWord, i); }, [&](int i) { return vehicle.GetChnName(i); },
        39814, text);
}

// Same as FormatVideoLost, but for bits 8 to 15 and under another heading.
void FormatChannelState(const CVehicleBase& vehicle, uint32_t ioWord, std::wstring& text) {
    AppendNameList(
        VideoChannels(vehicle), [&](int i) { return Bit(ioWord, 8 + i); },
        [&](int i) { return vehicle.GetChnName(i); }, 39816, text);
}

// Tests the same bits as FormatVideoLost but stops at the first one and asks for no names.
int IsVideoLost(const CVehicleBase& vehicle, const _tagGPSVehicleGps& gps) {
    const int n = VideoChannels(vehicle);
    for (int i = 0; i < n; ++i)
        if (Bit(gps.uiIOStatus, i)) return 1;
    return 0;
}

// The count sits in a different slot of the device parameters for types 1 and 3; other types have
// no sensors. The upper limit matters because callers use the count to index sTemperature.
int TemperatureSensorCount(const CDevBase& device) {
    const _tagGPSVehiDevRelation* relation = device.GetDevRelationInfo();
    int count = 0;
    switch (relation->nDevType) {
    case 1: count = relation->PerDev[::perdev::kMdvrTempCount]; break;
    case 3: count = relation->PerDev[::perdev::kDvsTempCount]; break;
    default: break;
    }
    return count < kMaxTemperatureSensors ? count : kMaxTemperatureSensors;
}

void FormatTemperatureInfo(const _tagGPSVehicleGps& gps, const CDevBase& device, std::wstring& text) {
    const int count = TemperatureSensorCount(device);
    std::wstring list;
    for (int i = 0; i < count; ++i) {
        list += device.GetTempSensorName(i);
        list += L":";
        // Stored in tenths: -5 is written as -0.5.
        list += Format(L"%0.1f", static_cast<double>(static_cast<float>(gps.sTemperature[i]) / 10.0f));
        list += L" ";
    }
    JoinB(text, list, kCommaSpace);
}

// Adds the fee text, for example the heading followed by 3 and text 68029. Nothing is written on
// V7, without a vehicle or in any other fee state.
void FormatCostsStatus(const CDevBase& device, std::wstring& text) {
    if (IsV7()) return;
    const VehiclePtr vehicle = VehicleOf(device);
    if (!vehicle) return;
    int fee = 0, days = 0;
    vehicle->GetConstsStatus(fee, days);
    int head = 0;
    if (fee == fleet::CDevStatus::kFeeArrears)
        head = 10082;
    else if (fee == fleet::CDevStatus::kFeeEnding)
        head = 10085;
    else
        return;
    // The day count may be negative; only its size is shown, so -3 is written as 3.
    const int count = days < 0 ? -days : days;
    JoinS(text, Format(L"%ls%d%ls", Lang(head).c_str(), count, Lang(68029).c_str()), kComma);
}

// ---------------------------------------------------------------- assembly

void FormatStatus2String(const _tagGPSVehicleGps& gps, CDevBase& device, std::wstring& statusText,
                         std::wstring& alarmText, std::wstring& otherText, int withTemperature) {
    // Appends to the three texts and clears none of them. The simple assembly works from the given
    // record alone; the full one may read the records of several devices of the vehicle.
    switch (ChooseAssembly(device)) {
    case Assembly::kNone: return;
    case Assembly::kSimple:
        if (COMMONINI_ReadIniInt(kItemTrafficJudge) != 0)
            device.SetFlowStatus(FormatTrafficStatus(gps.uiStatus2, alarmText));
        FormatCostsStatus(device, alarmText);
        AppendIOState(gps.uiIOStatus, statusText);
        GetMapFenceStatus(gps.uiStatus2, alarmText);
        return;
    case Assembly::kFull: break;
    }
    const VehiclePtr vehicle = VehicleOf(device);
    Parts parts{gps, device, vehicle, statusText, alarmText, otherText, withTemperature};
    const std::vector<DevicePtr> devices = vehicle ? vehicle->GetDevList() : std::vector<DevicePtr>();
    // With one device or no vehicle, the given record serves for both parts.
    if (devices.size() <= 1) {
        parts.Position(gps);
        parts.Device(gps);
    } else if (DevicesAgree(devices)) {
        parts.Position(gps);
        // The position stays that of the given record, while disks and channels come from the last
        // video device, or from the same record when no device has video.
        parts.Device(RunningRecord(LastDevice(devices, true), gps));
    } else {
        // In a mixed set each part is read from the device that can supply it, and the recorder's
        // texts go first. The given record is used only where a device has no running state.
        parts.Device(RunningRecord(LastDevice(devices, true), gps));
        parts.Position(RunningRecord(LastDevice(devices, false), gps));
    }
}

namespace {

// Yes-or-no twin of FormatStatus2String with the same choice of assembly and records, but it
// builds no text and stores nothing in the device. `owner` saves the search for the vehicle: null
// means look it up, while a pointer to an empty VehiclePtr means there is none.
int AlarmStatus(const _tagGPSVehicleGps& gps, CDevBase& device, const VehiclePtr* owner) {
    auto vehicleOf = [&]() { return owner ? *owner : VehicleOf(device); };
    switch (ChooseAssembly(device)) {
    case Assembly::kNone: return 0;
    case Assembly::kSimple: {
        // Traffic bits 9 and 11 alarm only while the traffic setting is on.
        if (COMMONINI_ReadIniInt(kItemTrafficJudge) != 0 && (Bit(gps.uiStatus2, 9) || Bit(gps.uiStatus2, 11)))
            return 1;
        // The vehicle is needed only for the fee test, so on V7 it is not looked up.
        if (!IsV7()) {
            const VehiclePtr vehicle = vehicleOf();
            if (vehicle && FeeAlarm(*vehicle)) return 1;
        }
        return (gps.uiStatus2 & 0xFFu) != 0 ? 1 : 0;
    }
    case Assembly::kFull: break;
    }
    const VehiclePtr vehicle = vehicleOf();
    const AlarmTests tests{device, vehicle};
    // most vehicles have one device: no copy of the list for them
    if (!vehicle || vehicle->DeviceCount() <= 1) return tests.Position(gps) || tests.Disk(gps) ? 1 : 0;
    const std::vector<DevicePtr> devices = vehicle->GetDevList();
    // Tested again on the copy, because the list is read after the count and may have changed in
    // between.
    if (devices.size() <= 1) return tests.Position(gps) || tests.Disk(gps) ? 1 : 0;
    // The position test runs first, and the disk record is looked up only if it finds nothing.
    if (DevicesAgree(devices))
        return tests.Position(gps) || tests.Disk(RunningRecord(LastDevice(devices, true), gps)) ? 1 : 0;
    return tests.Disk(RunningRecord(LastDevice(devices, true), gps)) ||
                   tests.Position(RunningRecord(LastDevice(devices, false), gps))
               ? 1
               : 0;
}

}  // namespace

// For callers that do not know the vehicle; each call may search the vehicle manager.
int IsAlarmStatus(const _tagGPSVehicleGps& gps, CDevBase& device) { return AlarmStatus(gps, device, nullptr); }

// For callers that already hold the vehicle, such as a loop over the fleet. An empty `owner` is
// taken as it is and does not lead to a search.
int IsAlarmStatus(const _tagGPSVehicleGps& gps, CDevBase& device, const VehiclePtr& owner) {
    return AlarmStatus(gps, device, &owner);
}

}  // namespace fleetbase::status
