#include "vehicle_running.h"

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/tick.h"

namespace {

constexpr int kSettingIgnoreGps = 106;
constexpr int kDevAttrId = 1;
constexpr int kDevAttrOnline = 15;
constexpr int kDevAttrHasVideo = 55;
constexpr int kVehiAttrDevCount = 12;
constexpr int kVehiDevGps = 6;  // the device a two-device vehicle takes its position from
constexpr size_t kStateExKindAt = 36;
constexpr size_t kStateExDataAt = 40;

// The device and the vehicle of each identity a state came from, found once for the
// fleet as it is (a fleet of 200,000 devices sends as many states a second, and each
// was searched for twice among the fleet's sorted identities). Emptied when either
// manager's devices change; only identities the fleet holds are kept, so it holds at
// most one entry a device of the fleet. One a thread: the states come on the
// subscription's thread and the status download's.
struct Owners {
    FleetHandle device{}, vehicle{};
    fleetbase::VehicleId vehicleId;
    uint64_t fleet = 0;  // the vehicle manager's generation they were found under
};

class StateOwners {
public:
    // The device of `idno` (0 when the fleet has none), its vehicle (0 when none) and
    // that vehicle's number.
    Owners Find(std::string_view idno) {
        const uint64_t devices = COMMONMGRDEV_GetGeneration();
        const uint64_t vehicles = COMMONMGRVEHI_GetFleetGeneration();
        if (devices != devices_ || vehicles != vehicles_) {
            owners_.clear();
            devices_ = devices;
            vehicles_ = vehicles;
        }
        if (auto it = owners_.find(idno); it != owners_.end()) return it->second;
        const std::string text(idno);
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(text.c_str());
        if (!device) return {};
        Owners found{device, COMMONMGRVEHI_FindVehicleFromDev(text.c_str()), {}, vehicles};
        found.vehicleId = fleetbase::VehicleIdOf(found.vehicle);
        owners_.emplace(text, found);
        return found;
    }

    size_t Size() const { return owners_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    uint64_t devices_ = 0, vehicles_ = 0;
    std::unordered_map<std::string, Owners, Hash, std::equal_to<>> owners_;
};

thread_local StateOwners t_owners;

}  // namespace

CVehicleRunning::~CVehicleRunning() {
    RemoveAll();
    Close();
}

CVehicleRunning& CVehicleRunning::Instance() {
    static CVehicleRunning instance;
    return instance;
}

int CVehicleRunning::Open() {
    std::lock_guard o(openLock_);
    if (channel_) return 1;
    PLATLINK_HANDLE h = 0;
    PLATLINK_VROpenVehiRun(&h);
    PLATLINK_VRSetRunningCB(h, this, &CVehicleRunning::RunningCB);
    if (COMMONSVRVER_IsSvrVerV7()) PLATLINK_VRSetStateExDataCB(h, this, &CVehicleRunning::StateExCB);
    const int result = PLATLINK_VRStartVRChan(h);
    if (result != 0) {
        PLATLINK_VRCloseVehiRun(h);
        return result;
    }
    channel_ = h;
    return 0;
}

int CVehicleRunning::Close() {
    std::lock_guard o(openLock_);
    // the device calls hold lock_ while they use the channel: it closes under it
    std::lock_guard g(lock_);
    const PLATLINK_HANDLE h = channel_.exchange(0);
    if (!h) return 1;
    PLATLINK_VRSetRunningCB(h, nullptr, nullptr);
    PLATLINK_VRSetStateExDataCB(h, nullptr, nullptr);
    PLATLINK_VRStopVRChan(h);
    PLATLINK_VRCloseVehiRun(h);
    subscribed_.clear();  // a new channel starts without devices
    return 0;
}

bool CVehicleRunning::IsOpen() const { return channel_ != 0; }

int CVehicleRunning::AddDevice(fleetbase::DeviceId device, const fleetbase::DeviceIdno& idno) {
    int result = 1;
    if (!channel_) result = Open();
    std::lock_guard g(lock_);
    const PLATLINK_HANDLE h = channel_;
    if (!h) return result;
    if (subscribed_.count(device)) return result;
    PLATLINK_VRAddDevice(h, device.value, idno.c_str());
    subscribed_.insert(device);
    return 0;
}

void CVehicleRunning::AddDevices(const std::map<fleetbase::DeviceId, FleetHandle>& devices) {
    if (devices.empty()) return;
    if (!channel_ && Open() != 0 && !channel_) return;
    // a whole fleet at once: one lock, and the set grows at its end when the ids
    // come in order
    std::lock_guard g(lock_);
    const PLATLINK_HANDLE h = channel_;
    if (!h) return;
    for (const auto& [key, device] : devices) {
        if (!device) continue;
        const fleetbase::DeviceId id(COMMONDEV_GetDevInt(device, kDevAttrId));
        const auto at = subscribed_.lower_bound(id);
        if (at != subscribed_.end() && *at == id) continue;
        const char* idno = COMMONDEV_GetIDNOForChar(device);
        PLATLINK_VRAddDevice(h, id.value, idno ? idno : "");
        subscribed_.insert(at, id);
    }
}

int CVehicleRunning::RemoveDevice(fleetbase::DeviceId device) {
    std::lock_guard g(lock_);
    if (!channel_ || !subscribed_.count(device)) return 1;
    PLATLINK_VRDelDevice(channel_, device.value);
    subscribed_.erase(device);
    return 0;
}

void CVehicleRunning::RemoveAll() {
    std::lock_guard g(lock_);
    if (const PLATLINK_HANDLE h = channel_)
        for (fleetbase::DeviceId id : subscribed_) PLATLINK_VRDelDevice(h, id.value);
    subscribed_.clear();
}

bool CVehicleRunning::IsEmpty() const {
    std::lock_guard g(lock_);
    return subscribed_.empty();
}

bool CVehicleRunning::HasDevice(fleetbase::DeviceId device) const {
    std::lock_guard g(lock_);
    return subscribed_.count(device) != 0;
}

void CVehicleRunning::RunningCB(const void* record, void* user) {
    if (user && record) static_cast<CVehicleRunning*>(user)->OnRunning(static_cast<const _GPSVehicleState*>(record));
}

void CVehicleRunning::StateExCB(const void* record, void* user) {
    if (user && record) static_cast<CVehicleRunning*>(user)->OnStateEx(record);
}

bool CVehicleRunning::IgnoreGps() {
    // the setting is read at most every 100 ms: a whole fleet's states arrive at once
    const uint32_t now = port::GetTickCount();
    const uint32_t last = ignoreGpsTick_.load(std::memory_order_relaxed);
    if (last == 0 || now - last >= 100) {
        ignoreGps_.store(COMMONINI_ReadIniInt(kSettingIgnoreGps) != 0, std::memory_order_relaxed);
        ignoreGpsTick_.store(now ? now : 1, std::memory_order_relaxed);
    }
    return ignoreGps_.load(std::memory_order_relaxed);
}

void CVehicleRunning::OnRunning(const _GPSVehicleState* in) {
    if (!in || IgnoreGps()) return;
    _GPSVehicleState state;
    std::memcpy(&state, in, sizeof state);
    char idno[33] = {};
    std::memcpy(idno, state.szDevIDNO, 32);
    // the device is looked up once: a state of a device the fleet does not hold is
    // neither converted nor kept
    const auto [device, vehicle, vehicleId, fleet] = t_owners.Find(idno);
    if (!device) return;
    COMMONGPSCONVERT_GPSConvert(/*devId*/ 0, &state.Gps);
    COMMONDEV_UpdateVehiRunning(device, &state, 1);
    if (!vehicle) return;
    if (COMMONVEHICLE_GetDevInt(vehicle, kVehiAttrDevCount) == 2) {
        // the vehicle follows its GPS device while that one is online: a recorder beside
        // it is not taken. The vehicle's own copies are compared (the device manager
        // keeps objects of its own, which no vehicle lists).
        const FleetHandle own = COMMONVEHICLE_GetDevice(vehicle, idno);
        const FleetHandle gps = COMMONVEHICLE_GetDevInfo(vehicle, kVehiDevGps);
        if (own && gps && own != gps && COMMONDEV_GetDevInt(own, kDevAttrHasVideo) &&
            COMMONDEV_GetDevInt(gps, kDevAttrOnline)) {
            // its position is not the vehicle's, its alarm is
            const int alarm = COMMON_IsVehicleAlarmStatus(state.Gps, vehicle, own);
            if (COMMONVEHICLE_SetSideAlarm(vehicle, own, alarm)) NoteChanged(vehicle, vehicleId, fleet);
            return;
        }
        // this device's state is the vehicle's now: its alarm shows through it
        if (own) COMMONVEHICLE_SetSideAlarm(vehicle, own, 0);
    }
    COMMONVEHICLE_UpdateVehiRunning(vehicle, &state, 1);
    NoteChanged(vehicle, vehicleId, fleet);
}

size_t CVehicleRunning::OwnersKeptOnThisThread() { return t_owners.Size(); }

void CVehicleRunning::OnStateEx(const void* record) {
    const uint8_t* p = static_cast<const uint8_t*>(record);
    int32_t kind;
    std::memcpy(&kind, p + kStateExKindAt, 4);
    if (kind != 1) return;
    char idno[33] = {};
    std::memcpy(idno, p, 32);
    const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno);
    if (!vehicle) return;
    _tagGPSVehicleStateExDataAlarm data;
    std::memcpy(&data, p + kStateExDataAt, sizeof data);
    COMMONVEHICLE_SetGPSVehicleStateExData(vehicle, &data);
}

void CVehicleRunning::SetNotify(port::HWND window, port::UINT message) {
    std::lock_guard g(changedLock_);
    notifyWnd_ = window;
    notifyMsg_ = message;
    changed_.clear();
    messagePending_ = false;
}

void CVehicleRunning::NoteChanged(FleetHandle vehicle, fleetbase::VehicleId id, uint64_t fleet) {
    std::lock_guard g(changedLock_);
    if (!notifyWnd_) return;
    changed_.insert_or_assign(vehicle, Named{id, fleet});
    if (messagePending_) return;
    messagePending_ = port::PostMessage(notifyWnd_, notifyMsg_, 0, 0);
    if (!messagePending_) changed_.clear();  // nobody to take them
}

std::vector<fleetbase::NamedVehicle> CVehicleRunning::TakeChanged() {
    // the set is swapped out whole: clearing a set that once held a fleet wipes all
    // its buckets on every take, however few vehicles changed since
    std::unordered_map<FleetHandle, Named> taken;
    {
        std::lock_guard g(changedLock_);
        taken.swap(changed_);
        // the next round is about as big: its set is made that big at once, not grown
        // (and rehashed) a notice at a time on the receiving thread
        changed_.reserve(taken.size());
        messagePending_ = false;
    }
    std::vector<fleetbase::NamedVehicle> named;
    named.reserve(taken.size());
    for (const auto& [handle, n] : taken) named.push_back({handle, n.id, n.fleet});
    return named;
}
