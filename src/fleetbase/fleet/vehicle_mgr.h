#pragma once
// The vehicle manager: the library's copy of every vehicle and group of the fleet,
// with indexes from vehicle identity, vehicle id, device identity and device id to
// the vehicle. Vehicle lists come in ascending identity order, group lists in
// ascending group id.
//
// Locks, in this order: the fleet lock, then the group lock, then the device-index
// lock; a vehicle's own lock may be taken under the fleet lock, never the reverse.
// The maps are immutable snapshots: a reload prepares new maps without the fleet
// lock and swaps them in under it (the group map and device indexes under their own
// locks, in order), so no lock is held for longer than a swap.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fleetbase/fleet/group.h"
#include "fleetbase/fleet/idno_key.h"
#include "fleetbase/fleet/vehicle.h"
#include "foundation/mutex_lock.h"

namespace fleetbase::fleet {

using VehiclePtr = std::shared_ptr<CVehicleBase>;
using GroupPtr = std::shared_ptr<CDevGroup>;

class CVehicleBaseMgr {
public:
    // Moves on with every reload or clearing of the fleet: what was worked out from the
    // fleet under another number may be out of date.
    uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
    static CVehicleBaseMgr& Instance();
    ~CVehicleBaseMgr();

    // Replaces the fleet (first of an identity or group id wins). New vehicles are
    // copies; with `adopt` the manager takes the given vehicles instead (a loader
    // that gives its objects up): new ones are kept as they are, the others (a kept
    // identity, a repeated one) are deleted. Groups are always copied.
    void UpdateVehiInfo(const std::vector<VehiclePtr>& vehicles, const std::vector<GroupPtr>& groups,
                        bool adopt = false);
    // Deletes every vehicle and group (library unload).
    void Clear();

    VehiclePtr FindDvsDeviceByIDNO(std::string_view idno) const;
    VehiclePtr FindDvsDeviceByID(int32_t id) const;
    DevicePtr FindDevByVehicleIDNO(std::string_view idno) const;
    DevicePtr FindDevByVehicleID(int32_t id) const;
    VehiclePtr FindVehicleFromDev(std::string_view deviceIdno) const;
    VehiclePtr FindVechicleFromDevID(int32_t deviceId) const;
    VehiclePtr FindDevByName(std::wstring_view name) const;
    GroupPtr FindDvsGroupByID(int32_t id) const;
    GroupPtr FindCompanyGroupByID(int32_t id) const;
    int CheckGroupID(int32_t id) const;
    std::vector<GroupPtr> GetGroup() const;

    static int IsMatchOnline(const CVehicleBase& vehicle, int mask);
    static int IsMatchDevType(const CVehicleBase& vehicle, int mask);
    static int IsMatchDevArrears(const CVehicleBase& vehicle, int mask);
    static int IsMatchDev(const CVehicleBase& vehicle, int online, int type, int fee);
    std::vector<VehiclePtr> GetAllDevMap(int online, int type, int fee) const;
    // Whether GetAllDevMap would find any vehicle (stops at the first).
    bool HasDevMap(int online, int type, int fee) const;
    std::vector<VehiclePtr> GetGroupDev(int32_t group, int online, int type, int fee) const;
    std::vector<VehiclePtr> GetGroupAllDev(int32_t group, int online, int type, int fee) const;
    // Every vehicle in identity order (a snapshot taken under the fleet lock).
    std::vector<VehiclePtr> GetAll() const;
    std::vector<VehiclePtr> SearchDevice(std::wstring_view text) const;
    std::vector<VehiclePtr> SearchDevice(std::wstring_view t1, std::wstring_view t2, std::wstring_view t3,
                                         std::wstring_view t4, std::wstring_view t5) const;
    int GetDeviceNum() const;
    int GetOnlineDeviceNum() const;
    int GetLostDeviceNum() const;

private:
    // The numbers of a by-number list apart from its vehicles: a look-up reads a few
    // cache lines of numbers instead of a whole entry per step, and tries the number's
    // own place first (vehicle and device numbers are mostly dense).
    struct IdKeys {
        std::vector<int32_t> keys;
        void Fill(const std::vector<std::pair<int32_t, VehiclePtr>>& entries);
        // the entry's place, or -1
        ptrdiff_t Find(int32_t id) const;
    };
    struct Fleet {
        std::vector<VehiclePtr> byIdno;                      // ascending identity (bytes, unsigned)
        std::vector<std::pair<int32_t, VehiclePtr>> byId;    // ascending vehicle id
        IdKeys idKeys;                                       // byId's numbers
    };
    struct Groups {
        std::vector<GroupPtr> byId;                          // ascending group id
    };
    struct DeviceIndex {
        std::vector<std::pair<CIdnoKey, VehiclePtr>> byIdno;
        std::deque<std::string> longIdnos;  // the texts of byIdno's long keys
        std::vector<std::pair<int32_t, VehiclePtr>> byId;
        IdKeys idKeys;  // byId's numbers
    };
    CVehicleBaseMgr() = default;
    std::shared_ptr<const Fleet> CurrentFleet() const;
    std::shared_ptr<const Groups> CurrentGroups() const;      // under the fleet lock
    std::shared_ptr<const Groups> GroupsOnly() const;         // under the group lock alone
    std::shared_ptr<const DeviceIndex> CurrentIndex() const;
    static GroupPtr FindGroup(const Groups& groups, int32_t id);
    std::wstring GroupName(const Groups& groups, int32_t id, bool& known) const;
    // The searched texts of every vehicle of a fleet snapshot, lowered and in UTF-8,
    // one after the other (each ends with a separator no typed text holds).
    struct SearchTexts {
        std::weak_ptr<const Fleet> fleet;
        uint64_t generation = 0;
        bool utf8Mode = false;
        std::string blob;
        std::vector<uint32_t> ends;  // blob end of each vehicle's texts, fleet order
    };
    bool MatchesText(const CVehicleBase& vehicle, const Groups& groups, std::wstring_view lowered,
                     std::unordered_map<int32_t, bool>& groupHits) const;
    std::shared_ptr<const SearchTexts> SearchTextsFor(const std::shared_ptr<const Fleet>& fleet) const;

    mutable CMutexLock fleetLock_;
    mutable CMutexLock groupLock_;
    mutable CMutexLock indexLock_;
    std::mutex updateMu_;  // serialises reloads; taken before the fleet lock
    int32_t updateCount_ = 0;
    std::shared_ptr<const Fleet> fleet_ = std::make_shared<Fleet>();
    std::atomic<uint64_t> generation_{1};
    std::shared_ptr<const Groups> groups_ = std::make_shared<Groups>();
    std::shared_ptr<const DeviceIndex> index_ = std::make_shared<DeviceIndex>();
    mutable std::mutex searchMu_;  // builds and swaps the search texts
    mutable std::shared_ptr<const SearchTexts> searchTexts_;
};

}  // namespace fleetbase::fleet
