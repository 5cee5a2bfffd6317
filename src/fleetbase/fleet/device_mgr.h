#pragma once
// The device manager: the library's index of every device of the fleet, by id and
// by identity string. It keeps copies of the devices the client hands it.
//
// The maps are immutable snapshots: a reload prepares the new maps without the
// manager lock and swaps them in under it, so the lock is held only for the swap;
// lookups take the lock to pick up the current snapshot.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fleetbase/fleet/device.h"
#include "fleetbase/fleet/idno_key.h"
#include "foundation/mutex_lock.h"

namespace fleetbase::fleet {

class CVMgrDevice {
public:
    // Filter flags
    static constexpr int kOnline = 0x1, kOffline = 0x10;
    static constexpr int kType1 = 0x1, kType3 = 0x10, kType2 = 0x100, kType4 = 0x1000;

    static CVMgrDevice& Instance();
    ~CVMgrDevice();

    // Replaces the fleet's devices from the caller's devices (first of an id wins).
    // With `adopt` the manager takes the given devices instead of copying them: new
    // ones are kept as they are (without their vehicle handle, as a copy), the
    // others (a kept id, a repeated one) are deleted.
    void UpdateDevInfo(const std::vector<DevicePtr>& devices, bool adopt = false);
    int FreeDevInfo();
    DevicePtr FindByID(int32_t id) const;
    DevicePtr FindByIDNO(std::string_view idno) const;
    int GetDeviceNum() const;
    // Moves on whenever the devices are replaced or freed.
    uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
    int GetOnlineDeviceNum() const;
    int GetLostDeviceNum() const;
    int GetDisAlarmNum() const;
    void GetStaticsInfo(int& total, int& online, int& lost, int& diskAlarm) const;
    static int IsMatchOnline(const CDevBase& device, int flags);
    static int IsMatchDevType(const CDevBase& device, int flags);
    static int IsMatchDevArrears(const CDevBase& device, int feeMask);
    static int IsMatchDev(const CDevBase& device, int online, int type, int feeMask);
    // Matching devices, ascending by id.
    std::vector<DevicePtr> GetAllDevMap(int online, int type, int feeMask) const;
    std::vector<DevicePtr> GetAll() const;
    void OffLineDevAddreeParse();

private:
    struct Snapshot {
        std::vector<std::pair<int32_t, DevicePtr>> byId;      // ascending id
        std::vector<std::pair<CIdnoKey, DevicePtr>> byIdno;   // ascending identity
        std::deque<std::string> longIdnos;                     // the texts of byIdno's long keys
    };
    CVMgrDevice() = default;
    std::shared_ptr<const Snapshot> Current() const;

    mutable CMutexLock lock_;
    std::mutex updateMu_;  // serialises reloads; taken before lock_
    std::shared_ptr<const Snapshot> snapshot_ = std::make_shared<Snapshot>();
    int32_t loadCount_ = 0;
    std::atomic<uint64_t> generation_{1};
};

}  // namespace fleetbase::fleet
