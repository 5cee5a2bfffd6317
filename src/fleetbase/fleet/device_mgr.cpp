/*
 * Keeps the fleet's devices in a snapshot with two sorted lists, one by id and one by identity,
 * and answers lookups, counts and filtered lists from it. A reader takes a shared reference
 * through Current() and then searches or walks without the manager lock. UpdateDevInfo and
 * FreeDevInfo take turns on updateMu_, replace the snapshot as a whole and raise generation_, and
 * only then delete the devices that fell out. The devices themselves are shared between snapshots,
 * so a device whose id survives a reload stays the same object with new values.
 */
#include "fleetbase/fleet/device_mgr.h"

#include <algorithm>
#include <utility>

#include "fleetbase/fleet/snapshot.h"

namespace fleetbase::fleet {

CVMgrDevice& CVMgrDevice::Instance() {
    static CVMgrDevice manager;
    return manager;
}

CVMgrDevice::~CVMgrDevice() { FreeDevInfo(); }

// The lock covers only the copy of the pointer; the reference then keeps the snapshot alive
// however long the caller walks it, even if a reload replaces it meanwhile.
std::shared_ptr<const CVMgrDevice::Snapshot> CVMgrDevice::Current() const {
    CAutoLock lock(&lock_);
    return snapshot_;
}

// Merges the given devices with the current ones by id. With old ids 1, 2, 4 and input 2, 3, 4,
// device 1 is dropped, 2 and 4 are updated in place and 3 is new. A new device is the given object
// itself when `adopt` is set, a factory copy otherwise.
void CVMgrDevice::UpdateDevInfo(const std::vector<DevicePtr>& devices, bool adopt) {
    std::lock_guard update(updateMu_);
    // Input ordered by id; the first device of an id wins. Each device's identity is
    // read here too, while its record is at hand: a kept device takes the record of
    // its source, so the identity is the source's in every case.
    // (The given devices and their records stay as they are until the end.)
    struct Input {
        int32_t id;
        const DevicePtr* device;
        std::string_view idno;
    };
    std::vector<Input> input;
    input.reserve(devices.size());
    size_t given = 0;
    // A large fleet's devices and records lie far beyond the caches: each is asked
    // for ahead of its turn, the device first, its record once the device is near.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (i + 2 * kAhead < devices.size() && devices[i + 2 * kAhead])
            __builtin_prefetch(devices[i + 2 * kAhead].get());
        // as_const picks the reading overload. The writable one would give the device a record
        // block of its own and end the trust in its cached fields.
        if (i + kAhead < devices.size() && devices[i + kAhead])
            __builtin_prefetch(std::as_const(*devices[i + kAhead]).GetDevRelationInfo());
        const DevicePtr& d = devices[i];
        if (!d) continue;
        // Counts repeated ids too, so that the comparison with `adopted` at the end notices given
        // objects that were left out.
        ++given;
        input.push_back({d->GetDevID(), &d, FieldText(d->GetIDNOForChar(), 32)});
    }
    const auto byId = [](const Input& a, const Input& b) { return a.id < b.id; };
    // The loader hands its devices over in id order: nothing to sort then.
    if (!std::is_sorted(input.begin(), input.end(), byId)) std::stable_sort(input.begin(), input.end(), byId);
    // Keeps the first entry of each run of equal ids. That is the first one given only because the
    // sort above is stable.
    input.erase(std::unique(input.begin(), input.end(), [](const Input& a, const Input& b) { return a.id == b.id; }),
                input.end());

    // Prepare the new maps without the manager lock.
    std::shared_ptr<const Snapshot> old = Current();
    auto next = std::make_shared<Snapshot>();
    next->byId.reserve(input.size());
    next->byIdno.reserve(input.size());
    std::vector<DevicePtr> dropped;
    size_t adopted = 0;
    const CFactoryDevice& factory = CFactoryDevice::Instance();
    // Walks the old list in step with the input; both ascend by id, so one pass finds what is
    // kept, new or dropped.
    auto o = old->byId.begin();
    for (const Input& in : input) {
        const int32_t id = in.id;
        const DevicePtr& source = *in.device;
        while (o != old->byId.end() && o->first < id) dropped.push_back((o++)->second);
        DevicePtr taken;
        if (o != old->byId.end() && o->first == id) {
            // The existing object is refreshed rather than replaced, so pointers to it held
            // elsewhere stay current. Readers of the old snapshot see these changes before the
            // swap.
            taken = o->second;
            taken->CopyRelationFrom(*source);
            taken->UpdateVehiRunning(*source->GetVehiRunning(), 1);
            taken->SetOnline(source->IsOnline());
            ++o;
        } else if (adopt) {
            source->SetDevVehicleHandle(0);
            taken = source;
            ++adopted;
        } else {
            taken = factory.CopyDevice(*source);
        }
        if (!taken) continue;
        // This entry copies `taken` and has to come first, because the next line moves it away.
        next->byIdno.emplace_back(CIdnoKey(in.idno, next->longIdnos), taken);
        next->byId.emplace_back(id, std::move(taken));
    }
    while (o != old->byId.end()) dropped.push_back((o++)->second);

    // Identity index: where two devices share an identity the lower id is indexed.
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Entries were added in ascending id order and the sort is stable, so for ids 3 and 7 with one
    // identity the entry of 3 comes first and survives. Device 7 can still be found by id.
    if (!std::is_sorted(next->byIdno.begin(), next->byIdno.end(), byKey))
        std::stable_sort(next->byIdno.begin(), next->byIdno.end(), byKey);
    next->byIdno.erase(std::unique(next->byIdno.begin(), next->byIdno.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                       next->byIdno.end());

    {
        // `old` still holds the replaced snapshot, so nothing is destroyed under the lock.
        // loadCount_ is set, not raised: it is 1 after any number of loads.
        CAutoLock lock(&lock_);
        snapshot_ = std::move(next);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        loadCount_ = 1;
    }
    // Deleted only after the swap, so a lookup that starts now no longer returns them.
    for (const DevicePtr& d : dropped) DeleteObject(d->Handle());
    // The given devices that were not taken as they are (none when every one was).
    if (adopt && adopted != given) {
        // Compares objects, not ids: a given device whose id was already known, or came twice,
        // shares its id with a listed device but may be a different object.
        std::vector<const CDevBase*> taken;
        taken.reserve(input.size());
        for (const auto snap = Current(); const auto& [id, d] : snap->byId) taken.push_back(d.get());
        std::sort(taken.begin(), taken.end());
        for (const DevicePtr& d : devices) {
            if (d && !std::binary_search(taken.begin(), taken.end(), d.get())) DeleteObject(d->Handle());
        }
    }
    ReleaseSnapshot(old);
}

int CVMgrDevice::FreeDevInfo() {
    std::lock_guard update(updateMu_);
    std::shared_ptr<const Snapshot> old;
    {
        CAutoLock lock(&lock_);
        old = std::move(snapshot_);
        // An empty snapshot, not null, because readers use the result of Current() unchecked.
        snapshot_ = std::make_shared<Snapshot>();
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    if (old) {
        for (const auto& entry : old->byId) DeleteObject(entry.second->Handle());
    }
    ReleaseSnapshot(old);
    return 1;
}

DevicePtr CVMgrDevice::FindByID(int32_t id) const {
    const auto snap = Current();
    auto it = std::lower_bound(snap->byId.begin(), snap->byId.end(), id,
                               [](const auto& e, int32_t key) { return e.first < key; });
    // lower_bound stops at the first id not below the one sought: with ids 2 and 5, a search for 3
    // lands on 5, so equality is checked as well.
    return it != snap->byId.end() && it->first == id ? it->second : nullptr;
}

DevicePtr CVMgrDevice::FindByIDNO(std::string_view idno) const {
    const auto snap = Current();
    auto it = std::lower_bound(snap->byIdno.begin(), snap->byIdno.end(), idno,
                               [](const auto& e, std::string_view key) { return e.first < key; });
    return it != snap->byIdno.end() && it->first == idno ? it->second : nullptr;
}

int CVMgrDevice::GetDeviceNum() const { return static_cast<int>(Current()->byId.size()); }

int CVMgrDevice::GetOnlineDeviceNum() const {
    int n = 0;
    // Holding the snapshot in the loop's own variable keeps its list alive until the loop ends.
    for (const auto snap = Current(); const auto& e : snap->byId) n += e.second->IsOnline() ? 1 : 0;
    return n;
}

int CVMgrDevice::GetLostDeviceNum() const {
    int n = 0;
    for (const auto snap = Current(); const auto& e : snap->byId) n += e.second->IsLost();
    return n;
}

int CVMgrDevice::GetDisAlarmNum() const {
    int n = 0;
    for (const auto snap = Current(); const auto& e : snap->byId) {
        std::wstring text;
        if (e.second->IsDiskAlarm(text) && !text.empty()) ++n;
    }
    return n;
}

// Takes the four counts from one snapshot, so they describe the same set of devices; separate
// calls to the single counters could straddle a reload.
void CVMgrDevice::GetStaticsInfo(int& total, int& online, int& lost, int& diskAlarm) const {
    total = online = lost = diskAlarm = 0;
    for (const auto snap = Current(); const auto& e : snap->byId) {
        ++total;
        online += e.second->IsOnline() ? 1 : 0;
        lost += e.second->IsLost();
        std::wstring text;
        if (e.second->IsDiskAlarm(text) && !text.empty()) ++diskAlarm;
    }
}

// The device's state chooses which flag is tested: with both flags set any device passes, with
// neither none does.
int CVMgrDevice::IsMatchOnline(const CDevBase& device, int flags) {
    return device.IsOnline() ? ((flags & kOnline) ? 1 : 0) : ((flags & kOffline) ? 1 : 0);
}

// A type outside 1 to 4 matches no mask.
int CVMgrDevice::IsMatchDevType(const CDevBase& device, int flags) {
    switch (device.GetDevType()) {
        case 1: return (flags & kType1) ? 1 : 0;
        case 3: return (flags & kType3) ? 1 : 0;
        case 2: return (flags & kType2) ? 1 : 0;
        case 4: return (flags & kType4) ? 1 : 0;
        default: return 0;
    }
}

// Any shared bit is enough: state 0x10 passes mask 0x11. A state of 0 passes no mask.
int CVMgrDevice::IsMatchDevArrears(const CDevBase& device, int feeMask) {
    return (device.GetFeeState() & feeMask) != 0 ? 1 : 0;
}

int CVMgrDevice::IsMatchDev(const CDevBase& device, int online, int type, int feeMask) {
    return IsMatchOnline(device, online) && IsMatchDevType(device, type) && IsMatchDevArrears(device, feeMask) ? 1 : 0;
}

// All three masks must match, so a zero in one of them gives an empty list. The returned pointers
// keep their devices alive after the snapshot is replaced.
std::vector<DevicePtr> CVMgrDevice::GetAllDevMap(int online, int type, int feeMask) const {
    std::vector<DevicePtr> result;
    for (const auto snap = Current(); const auto& e : snap->byId) {
        if (IsMatchDev(*e.second, online, type, feeMask)) result.push_back(e.second);
    }
    return result;
}

std::vector<DevicePtr> CVMgrDevice::GetAll() const {
    std::vector<DevicePtr> result;
    const auto snap = Current();
    result.reserve(snap->byId.size());
    for (const auto& e : snap->byId) result.push_back(e.second);
    return result;
}

void CVMgrDevice::OffLineDevAddreeParse() {
    // The list is complete before the first request, so ParseCurGPS runs without the manager lock.
    // Devices whose fee state shares no bit with 0x11 are passed over.
    for (const DevicePtr& d : GetAllDevMap(kOffline, 0x1111, 0x11)) d->ParseCurGPS();
}

}  // namespace fleetbase::fleet
