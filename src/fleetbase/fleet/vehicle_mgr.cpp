/*
 * Holds the fleet's vehicles, groups and device index as snapshots that are replaced whole. A
 * reload builds new maps aside, swaps them in under the locks and deletes what fell out, while
 * lookups, filters and searches copy a shared pointer and then work without the manager's locks. A
 * snapshot fixes which vehicles and groups belong to it, not their contents, because kept objects
 * are refreshed in place. The order of locks is updateMu_, then fleetLock_, then groupLock_ or
 * indexLock_. Text searches also use a cached lowered copy of the fleet's texts, guarded by
 * searchMu_.
 */
#include "fleetbase/fleet/vehicle_mgr.h"

#include <algorithm>
#include <cwctype>
#include <set>
#include <thread>
#include <utility>

#include "fleetbase/fleet/snapshot.h"
#include "port/codepage.h"

namespace fleetbase::fleet {

namespace {

template <class V>
const V* FindSortedText(const std::vector<std::pair<CIdnoKey, V>>& v, std::string_view key) {
    // Needs a vector already passed through SortKeepFirst: sorted for the binary search, and with
    // one entry per key. The returned pointer points into the vector, so the caller must keep the
    // snapshot while using it.
    auto it = std::lower_bound(v.begin(), v.end(), key, [](const auto& e, std::string_view k) { return e.first < k; });
    return it != v.end() && it->first == key ? &it->second : nullptr;
}

// Sorts by key keeping the input order among equal keys, then keeps the first of each key.
template <class K, class V>
void SortKeepFirst(std::vector<std::pair<K, V>>& v) {
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The loader hands its fleet over in key order: nothing to sort then.
    if (!std::is_sorted(v.begin(), v.end(), byKey)) std::stable_sort(v.begin(), v.end(), byKey);
    // Equal keys are neighbours by now and unique keeps the first of each run. Because the sort is
    // stable, that is the first in input order: (5,a) (3,b) (5,c) becomes (3,b) (5,a).
    v.erase(std::unique(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), v.end());
}

std::wstring Lower(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// Whether `candidate`, lowered character by character, contains `lowered` (searched
// in place: a search over the whole fleet allocates nothing per text).
bool ContainsLower(std::wstring_view candidate, std::wstring_view lowered) {
    // An empty needle matches every text, and has to leave here because the loop reads lowered[0].
    if (lowered.empty()) return true;
    if (candidate.size() < lowered.size()) return false;
    auto low = [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); };
    // Adding on the left avoids an unsigned subtraction. A text of 5 characters and a needle of 3
    // give the starts 0, 1 and 2.
    for (size_t i = 0; i + lowered.size() <= candidate.size(); ++i) {
        if (low(candidate[i]) != lowered[0]) continue;
        size_t j = 1;
        while (j < lowered.size() && low(candidate[i + j]) == lowered[j]) ++j;
        if (j == lowered.size()) return true;
    }
    return false;
}

// A vehicle without a main device yields an empty text, which only an empty needle can match.
std::wstring MainDevText(const CVehicleBase& vehicle, int n) {
    const DevicePtr main = vehicle.GetMainDevice();
    return main ? main->GetDevStr(n, 0) : std::wstring();
}

}  // namespace

CVehicleBaseMgr& CVehicleBaseMgr::Instance() {
    // Built on the first call; the language makes concurrent first calls wait for that one
    // construction.
    static CVehicleBaseMgr manager;
    return manager;
}

CVehicleBaseMgr::~CVehicleBaseMgr() { Clear(); }

std::shared_ptr<const CVehicleBaseMgr::Fleet> CVehicleBaseMgr::CurrentFleet() const {
    // The lock covers only the copy of the pointer. The copy keeps the snapshot alive after a
    // reload has replaced it.
    CAutoLock lock(&fleetLock_);
    return fleet_;
}

std::shared_ptr<const CVehicleBaseMgr::Groups> CVehicleBaseMgr::CurrentGroups() const {
    // A reload holds fleetLock_ for its whole swap, so taking it here waits until a swap under way
    // is complete. GroupsOnly does not wait and may return new groups while fleet_ is still the
    // old one.
    CAutoLock fleet(&fleetLock_);
    CAutoLock group(&groupLock_);
    return groups_;
}

std::shared_ptr<const CVehicleBaseMgr::Groups> CVehicleBaseMgr::GroupsOnly() const {
    CAutoLock group(&groupLock_);
    return groups_;
}

std::shared_ptr<const CVehicleBaseMgr::DeviceIndex> CVehicleBaseMgr::CurrentIndex() const {
    CAutoLock lock(&indexLock_);
    return index_;
}

// ---------------------------------------------------------------------------
// Reload

void CVehicleBaseMgr::UpdateVehiInfo(const std::vector<VehiclePtr>& vehicles, const std::vector<GroupPtr>& groups,
                                     bool adopt) {
    // Held to the end, so no other reload or Clear can replace the maps between reading the old
    // ones and swapping in the new ones.
    std::lock_guard update(updateMu_);
    // Incoming vehicles by identity and groups by id; the first of a key wins. (The
    // given vehicles keep their identities while the manager works.)
    std::vector<std::pair<std::string_view, VehiclePtr>> incoming;
    incoming.reserve(vehicles.size());
    size_t given = 0;
    // A large fleet's vehicles lie far beyond the caches: each is asked for ahead.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < vehicles.size(); ++i) {
        if (i + kAhead < vehicles.size() && vehicles[i + kAhead])
            __builtin_prefetch(vehicles[i + kAhead]->GetVehiIDNO());
        const VehiclePtr& v = vehicles[i];
        // Null entries are skipped here and not counted below.
        if (v) incoming.emplace_back(v->IDNOView(), v);
        // Counts duplicates too, so a repeated identity makes this exceed the number adopted and
        // triggers the clean-up at the end.
        given += v ? 1 : 0;
    }
    SortKeepFirst(incoming);
    std::vector<std::pair<int32_t, GroupPtr>> incomingGroups;
    for (const GroupPtr& g : groups) {
        if (g) incomingGroups.emplace_back(g->GetID(), g);
    }
    SortKeepFirst(incomingGroups);

    // Prepare the new maps without the fleet lock. Kept vehicles are refreshed in
    // place (under their own locks); new ones are copies.
    std::shared_ptr<const Fleet> old = CurrentFleet();
    auto next = std::make_shared<Fleet>();
    next->byIdno.reserve(incoming.size());
    std::vector<VehiclePtr> dropped;
    size_t adopted = 0;
    const CFactoryVehicle& factory = CFactoryVehicle::Instance();
    // Both lists are in identity order, so one walk pairs them. With old A, C, D and incoming B,
    // C: A is dropped, B is new, C is kept and D is dropped after the loop. The result is built in
    // the same order, which the binary searches and the next reload depend on.
    auto o = old->byIdno.begin();
    for (const auto& [idno, source] : incoming) {
        while (o != old->byIdno.end() && (*o)->IDNOView() < std::string_view(idno)) dropped.push_back(*o++);
        if (o != old->byIdno.end() && (*o)->IDNOView() == std::string_view(idno)) {
            const VehiclePtr& kept = *o++;
            // The devices are copied before the kept vehicle is touched, since source may be that
            // same vehicle and its present devices are deleted further down.
            const std::vector<DevicePtr> sources = source->GetDevList();
            std::vector<DevicePtr> copies;
            copies.reserve(sources.size());
            for (const DevicePtr& d : sources) {
                // A device the factory cannot copy is left out; the vehicle itself stays.
                if (DevicePtr c = CFactoryDevice::Instance().CopyDevice(*d)) copies.push_back(std::move(c));
            }
            // Taken by value for the same reason: the state must not change while the kept vehicle
            // is being rewritten.
            const _GPSVehicleState running = *source->GetVehiRunning();
            if (kept != source) kept->CopyDevInfoFrom(*source);
            kept->Status().Update(running, 1);
            kept->SetUpDateDeviceList(copies);  // deletes the devices it held
            next->byIdno.push_back(kept);
            continue;
        }
        // Only a vehicle with a new identity is adopted. One that matches an existing vehicle has
        // just been merged into it, and the given object is left for the clean-up at the end.
        if (adopt) {
            // As a copy would be: its own state is the one its devices give.
            source->Status().Update(*source->GetVehiRunning(), 1);
            next->byIdno.push_back(source);
            ++adopted;
            continue;
        }
        VehiclePtr copy = factory.CreateObject(0);
        // Without an object the vehicle is missing from the new fleet, and the reload goes on with
        // the rest.
        if (!copy) continue;
        copy->SetVehiIDNO(source->GetVehiIDNO());
        copy->CopyDevInfoFrom(*source);
        copy->Status().Update(*source->GetVehiRunning(), 1);
        for (const DevicePtr& d : source->GetDevList()) copy->AddDevice(*d);
        next->byIdno.push_back(std::move(copy));
    }
    while (o != old->byIdno.end()) dropped.push_back(*o++);

    // Vehicle ids (each vehicle under its current id; the first in identity order
    // keeps an id) and the device indexes (a key keeps its first vehicle).
    next->byId.reserve(next->byIdno.size());
    auto index = std::make_shared<DeviceIndex>();
    // Room for two devices per vehicle is only a starting capacity; the vectors grow when there
    // are more.
    index->byIdno.reserve(2 * next->byIdno.size());
    index->byId.reserve(2 * next->byIdno.size());
    for (size_t i = 0; i < next->byIdno.size(); ++i) {
        // Fetches in two stages: the vehicle object 16 places ahead, then at 8 places ahead the
        // device data reached through it, by which time the vehicle itself has probably arrived.
        if (i + 2 * kAhead < next->byIdno.size()) __builtin_prefetch(next->byIdno[i + 2 * kAhead].get());
        if (i + kAhead < next->byIdno.size())
            next->byIdno[i + kAhead]->ForEachDevice(
                [](const DevicePtr& d) { __builtin_prefetch(std::as_const(*d).GetDevRelationInfo()); });
        const VehiclePtr& v = next->byIdno[i];
        next->byId.emplace_back(v->GetVehiID(), v);
        // Every device leads to its vehicle, not just the main one, so a vehicle can appear
        // several times under different keys.
        v->ForEachDevice([&](const DevicePtr& d) {
            index->byIdno.emplace_back(CIdnoKey(FieldText(d->GetIDNOForChar(), 32), index->longIdnos), v);
            index->byId.emplace_back(d->GetDevID(), v);
        });
    }
    // byId may end up shorter than byIdno: a vehicle whose id is already taken by an earlier one
    // stays in the fleet and is found by identity, but not by id.
    SortKeepFirst(next->byId);
    SortKeepFirst(index->byIdno);
    SortKeepFirst(index->byId);
    // Has to follow the sorting and removal of duplicates, because a position in idKeys is used
    // directly as a position in byId.
    next->idKeys.Fill(next->byId);
    index->idKeys.Fill(index->byId);

    // Groups: kept groups take the new record, new ones are copies.
    std::shared_ptr<const Groups> oldGroups = GroupsOnly();
    auto nextGroups = std::make_shared<Groups>();
    std::vector<GroupPtr> droppedGroups;
    auto g = oldGroups->byId.begin();
    // The same paired walk as for the vehicles, this time by group id.
    for (const auto& [id, source] : incomingGroups) {
        while (g != oldGroups->byId.end() && (*g)->GetID() < id) droppedGroups.push_back(*g++);
        if (g != oldGroups->byId.end() && (*g)->GetID() == id) {
            // The incoming group may be the very object already held, and then there is nothing to
            // copy. Otherwise the record is changed in place, so holders of the old snapshot see
            // it too.
            if (*g != source) (*g)->SetInfo(*source->GetInfo());
            nextGroups->byId.push_back(*g++);
        } else if (GroupPtr copy = MakeObject<CDevGroup>()) {
            copy->SetInfo(*source->GetInfo());
            nextGroups->byId.push_back(std::move(copy));
        }
    }
    while (g != oldGroups->byId.end()) droppedGroups.push_back(*g++);

    // Swap, in lock order; the old maps are released here, after the locks.
    std::shared_ptr<const DeviceIndex> oldIndex;
    {
        // Held across all three replacements, so a reader taking fleetLock_ and then groupLock_
        // gets either the old fleet and groups or the new ones. CurrentIndex takes only indexLock_
        // and can see the new index slightly before the new fleet.
        CAutoLock fleet(&fleetLock_);
        {
            CAutoLock group(&groupLock_);
            // oldGroups still refers to the previous map, so this assignment destroys nothing
            // while the locks are held. The local `old` does the same for the fleet.
            groups_ = std::move(nextGroups);
        }
        {
            CAutoLock devIndex(&indexLock_);
            oldIndex = std::exchange(index_, std::move(index));
        }
        fleet_ = std::move(next);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        updateCount_ = 1;
    }
    // Deletion waits until after the swap, when a new lookup can no longer return these vehicles.
    for (const VehiclePtr& v : dropped) DeleteObject(v->Handle());
    for (const GroupPtr& d : droppedGroups) DeleteObject(d->Handle());
    // If 5 vehicles are given, one matches an existing identity and one is a duplicate, 3 are
    // adopted and the other 2 must be deleted here.
    if (adopt && adopted != given) {
        // The given vehicles that were not taken as they are (none when every one was).
        std::vector<const CVehicleBase*> taken;
        taken.reserve(incoming.size());
        // Reads the fleet just installed, since `next` has been moved from; updateMu_ ensures it
        // is still the same one. A given vehicle that was already in the fleet is found here as
        // well and so is not deleted.
        for (const auto fleet = CurrentFleet(); const VehiclePtr& v : fleet->byIdno) taken.push_back(v.get());
        std::sort(taken.begin(), taken.end());
        for (const VehiclePtr& v : vehicles) {
            if (v && !std::binary_search(taken.begin(), taken.end(), v.get())) DeleteObject(v->Handle());
        }
    }
    ReleaseSnapshot(oldIndex);
    ReleaseSnapshot(old);
    ReleaseSnapshot(oldGroups);
}

void CVehicleBaseMgr::Clear() {
    std::lock_guard update(updateMu_);
    std::shared_ptr<const Fleet> fleet;
    std::shared_ptr<const Groups> groups;
    std::shared_ptr<const DeviceIndex> index;
    {
        CAutoLock fleetLock(&fleetLock_);
        {
            CAutoLock group(&groupLock_);
            // Empty maps are installed rather than null pointers, because readers dereference the
            // snapshots without checking.
            groups = std::exchange(groups_, std::make_shared<Groups>());
        }
        {
            CAutoLock devIndex(&indexLock_);
            index = std::exchange(index_, std::make_shared<DeviceIndex>());
        }
        fleet = std::exchange(fleet_, std::make_shared<Fleet>());
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    // As in a reload, objects are deleted after the locks are released and the emptied maps are
    // visible.
    for (const VehiclePtr& v : fleet->byIdno) DeleteObject(v->Handle());
    for (const GroupPtr& g : groups->byId) DeleteObject(g->Handle());
    ReleaseSnapshot(index);
    ReleaseSnapshot(fleet);
    ReleaseSnapshot(groups);
}

// ---------------------------------------------------------------------------
// Lookups

VehiclePtr CVehicleBaseMgr::FindDvsDeviceByIDNO(std::string_view idno) const {
    const auto fleet = CurrentFleet();
    // Relies on vehicles keeping their identity while they are in the fleet; changing one in place
    // would break the order this search needs.
    auto it = std::lower_bound(fleet->byIdno.begin(), fleet->byIdno.end(), idno,
                               [](const VehiclePtr& v, std::string_view k) { return v->IDNOView() < k; });
    return it != fleet->byIdno.end() && (*it)->IDNOView() == idno ? *it : nullptr;
}

void CVehicleBaseMgr::IdKeys::Fill(const std::vector<std::pair<int32_t, VehiclePtr>>& entries) {
    // A plain array of the ids lets a search run over adjacent integers without stepping over the
    // vehicle pointers.
    keys.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) keys[i] = entries[i].first;
}

ptrdiff_t CVehicleBaseMgr::IdKeys::Find(int32_t id) const {
    if (keys.empty()) return -1;
    // dense numbers: the number's own place, counted from the first
    const int64_t guess = int64_t(id) - int64_t(keys.front());
    // The difference is taken in 64 bits, as two 32-bit ids can lie too far apart for 32. With
    // keys 100, 101, 102, 105, id 102 gives place 2 and hits at once, while 105 gives 5, which is
    // out of range, and goes on to the binary search.
    if (guess >= 0 && guess < int64_t(keys.size()) && keys[size_t(guess)] == id) return ptrdiff_t(guess);
    const auto it = std::lower_bound(keys.begin(), keys.end(), id);
    return it != keys.end() && *it == id ? it - keys.begin() : -1;
}

VehiclePtr CVehicleBaseMgr::FindDvsDeviceByID(int32_t id) const {
    const auto fleet = CurrentFleet();
    // The keys and the entries come from one snapshot, so the position is valid for both.
    const ptrdiff_t at = fleet->idKeys.Find(id);
    return at >= 0 ? fleet->byId[size_t(at)].second : nullptr;
}

DevicePtr CVehicleBaseMgr::FindDevByVehicleIDNO(std::string_view idno) const {
    const VehiclePtr v = FindDvsDeviceByIDNO(idno);
    return v ? v->GetMainDevice() : nullptr;
}

DevicePtr CVehicleBaseMgr::FindDevByVehicleID(int32_t id) const {
    const VehiclePtr v = FindDvsDeviceByID(id);
    return v ? v->GetMainDevice() : nullptr;
}

VehiclePtr CVehicleBaseMgr::FindVehicleFromDev(std::string_view deviceIdno) const {
    const auto index = CurrentIndex();
    const VehiclePtr* v = FindSortedText(index->byIdno, deviceIdno);
    // Copies the pointer out before the local index snapshot is released, since v points into it.
    return v ? *v : nullptr;
}

VehiclePtr CVehicleBaseMgr::FindVechicleFromDevID(int32_t deviceId) const {
    const auto index = CurrentIndex();
    const ptrdiff_t at = index->idKeys.Find(deviceId);
    return at >= 0 ? index->byId[size_t(at)].second : nullptr;
}

VehiclePtr CVehicleBaseMgr::FindDevByName(std::wstring_view name) const {
    // A linear scan for an exact, case-sensitive name; among equal names the first in identity
    // order is returned. Declaring the snapshot in the loop header keeps it alive for the whole
    // loop.
    for (const auto fleet = CurrentFleet(); const VehiclePtr& v : fleet->byIdno) {
        if (v->GetVehiName() == name) return v;
    }
    return nullptr;
}

// Takes the snapshot as an argument so that a caller making several lookups stays within one set
// of groups.
GroupPtr CVehicleBaseMgr::FindGroup(const Groups& groups, int32_t id) {
    auto it = std::lower_bound(groups.byId.begin(), groups.byId.end(), id,
                               [](const GroupPtr& g, int32_t k) { return g->GetID() < k; });
    return it != groups.byId.end() && (*it)->GetID() == id ? *it : nullptr;
}

GroupPtr CVehicleBaseMgr::FindDvsGroupByID(int32_t id) const { return FindGroup(*CurrentGroups(), id); }

GroupPtr CVehicleBaseMgr::FindCompanyGroupByID(int32_t id) const {
    const auto groups = CurrentGroups();
    std::set<int32_t> visited;
    GroupPtr g = FindGroup(*groups, id);
    // Climbs from the group itself through its parents to the first one of class 0 or 1. If group
    // 7 has class 2 and its parent 3 has class 1, the answer is 3. The visited set ends the climb
    // when parents form a loop, and the result is then null, as it is for an unknown parent.
    while (g && visited.insert(g->GetID()).second) {
        const int8_t cls = g->GetInfo()->cGroupClass;
        if (cls == 0 || cls == 1) return g;
        g = FindGroup(*groups, g->GetParentID());
    }
    return nullptr;
}

int CVehicleBaseMgr::CheckGroupID(int32_t id) const { return FindGroup(*GroupsOnly(), id) ? 1 : 0; }

std::vector<GroupPtr> CVehicleBaseMgr::GetGroup() const { return CurrentGroups()->byId; }

// ---------------------------------------------------------------------------
// Filters and lists

int CVehicleBaseMgr::IsMatchOnline(const CVehicleBase& vehicle, int mask) {
    // Bit 0x1 admits online vehicles and 0x10 the others, so 0x11 admits both and 0 none.
    return vehicle.IsOnline() ? ((mask & 0x1) ? 1 : 0) : ((mask & 0x10) ? 1 : 0);
}

int CVehicleBaseMgr::IsMatchDevType(const CVehicleBase& vehicle, int mask) {
    // The mask digits do not follow the type numbers: type 3 uses 0x10 and type 2 uses 0x100. A
    // mask of 0x1111 admits types 1 to 4; other types are refused by every mask.
    switch (vehicle.GetDevType()) {
        case 1: return (mask & 0x1) ? 1 : 0;
        case 3: return (mask & 0x10) ? 1 : 0;
        case 2: return (mask & 0x100) ? 1 : 0;
        case 4: return (mask & 0x1000) ? 1 : 0;
        default: return 0;
    }
}

int CVehicleBaseMgr::IsMatchDevArrears(const CVehicleBase& vehicle, int mask) {
    // One shared bit is enough, and a fee state of 0 passes no mask.
    return (vehicle.GetFeeState() & mask) != 0 ? 1 : 0;
}

int CVehicleBaseMgr::IsMatchDev(const CVehicleBase& vehicle, int online, int type, int fee) {
    // All three filters must pass, so a zero mask in any of them excludes every vehicle.
    return IsMatchOnline(vehicle, online) && IsMatchDevType(vehicle, type) && IsMatchDevArrears(vehicle, fee) ? 1 : 0;
}

std::vector<VehiclePtr> CVehicleBaseMgr::GetAllDevMap(int online, int type, int fee) const {
    std::vector<VehiclePtr> result;
    for (const auto fleet = CurrentFleet(); const VehiclePtr& v : fleet->byIdno) {
        if (IsMatchDev(*v, online, type, fee)) result.push_back(v);
    }
    return result;
}

bool CVehicleBaseMgr::HasDevMap(int online, int type, int fee) const {
    const std::shared_ptr<const Fleet> fleet = CurrentFleet();
    for (const VehiclePtr& v : fleet->byIdno)
        if (IsMatchDev(*v, online, type, fee)) return true;
    return false;
}

std::vector<VehiclePtr> CVehicleBaseMgr::GetGroupDev(int32_t group, int online, int type, int fee) const {
    std::vector<VehiclePtr> result;
    for (const auto fleet = CurrentFleet(); const VehiclePtr& v : fleet->byIdno) {
        // Matches only vehicles directly in the group; GetGroupAllDev includes the groups below
        // it.
        if (v->GetGroupID() == group && IsMatchDev(*v, online, type, fee)) result.push_back(v);
    }
    return result;
}

std::vector<VehiclePtr> CVehicleBaseMgr::GetGroupAllDev(int32_t group, int online, int type, int fee) const {
    std::shared_ptr<const Fleet> fleet;
    std::shared_ptr<const Groups> groups;
    {
        // Both pointers are copied under nested locks so that they belong together; two separate
        // calls could have a reload fall between them.
        CAutoLock fleetLock(&fleetLock_);
        fleet = fleet_;
        CAutoLock groupLock(&groupLock_);
        groups = groups_;
    }
    // Groups at or below `group`.
    std::set<int32_t> below;
    for (const GroupPtr& g : groups->byId) {
        // Group 0 selects every known group. A vehicle whose group id is not in the list is still
        // left out, as only known ids enter `below`.
        if (group == 0 || g->GetID() == group) {
            below.insert(g->GetID());
            continue;
        }
        std::set<int32_t> visited{g->GetID()};
        int32_t parent = g->GetParentID();
        // Climbs from each group towards the root. Asked for group 1, group 9 with parent 4 moves
        // up to 4, finds parent 1 and is included. The comparison comes before the lookup, so
        // children count even if the requested group has no record.
        while (parent != 0) {
            if (parent == group) {
                below.insert(g->GetID());
                break;
            }
            const GroupPtr up = FindGroup(*groups, parent);
            // Ends the climb at an unknown parent, or at one already seen, without which a loop of
            // parents would never finish.
            if (!up || !visited.insert(parent).second) break;
            parent = up->GetParentID();
        }
    }
    std::vector<VehiclePtr> result;
    for (const VehiclePtr& v : fleet->byIdno) {
        if (below.count(v->GetGroupID()) && IsMatchDev(*v, online, type, fee)) result.push_back(v);
    }
    return result;
}

std::vector<VehiclePtr> CVehicleBaseMgr::GetAll() const { return CurrentFleet()->byIdno; }

// ---------------------------------------------------------------------------
// Searches

std::wstring CVehicleBaseMgr::GroupName(const Groups& groups, int32_t id, bool& known) const {
    const GroupPtr g = FindGroup(groups, id);
    // Tells a missing group from one with an empty name: both give empty text, which an empty
    // needle would match.
    known = g != nullptr;
    return g ? g->GetName() : std::wstring();
}

bool CVehicleBaseMgr::MatchesText(const CVehicleBase& v, const Groups& groups, std::wstring_view lowered,
                                   std::unordered_map<int32_t, bool>& groupHits) const {
    // a group's name is looked at once per search
    auto hit = groupHits.find(v.GetGroupID());
    if (hit == groupHits.end()) {
        bool known = false;
        const std::wstring group = GroupName(groups, v.GetGroupID(), known);
        hit = groupHits.emplace(v.GetGroupID(), known && ContainsLower(group, lowered)).first;
    }
    if (hit->second) return true;
    if (ContainsLower(v.GetCombinedText(), lowered)) return true;
    if (ContainsLower(MainDevText(v, 4), lowered)) return true;
    if (ContainsLower(v.GetVehiName(), lowered)) return true;
    for (const DevicePtr& d : v.GetDevList()) {
        if (ContainsLower(d->GetIDNO(), lowered)) return true;
    }
    return ContainsLower(v.GetDriverName(), lowered);
}

namespace {

constexpr char kTextEnd = '\x1f';  // ends each searched text in the lowered copy

// How many threads a pass over `count` vehicles uses (slices of at least 16,384).
size_t SliceCount(size_t count) {
    constexpr size_t kSliceMin = 16384;
    // Up to 32,767 vehicles stay on one thread and 50,000 give 3 slices, with a ceiling of 4 or
    // the hardware's thread count if lower. That count may be reported as 0, hence the inner max,
    // which keeps the upper bound at 1 or more.
    return std::clamp<size_t>(count / kSliceMin, 1, std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
}

// Runs `work(slice, slices)` for every slice, the first one on this thread.
template <class F>
void ForSlices(size_t count, F work) {
    const size_t slices = SliceCount(count);
    std::vector<std::thread> workers;
    // Each thread gets its own copy of `work`, but what the callable captured by reference is
    // shared, so each slice must write only to its own slot.
    for (size_t slice = 1; slice < slices; ++slice) workers.emplace_back(work, slice, slices);
    work(size_t(0), slices);
    // Joining before returning keeps the caller's captured locals alive for the threads and
    // completes the results.
    for (std::thread& t : workers) t.join();
}

void AppendLowered(std::string& out, const std::wstring& text) {
    std::wstring low(text);
    // Folds case exactly as Lower does for the needle; a different folding would make the two
    // disagree.
    for (wchar_t& c : low) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    out += port::WideToUtf8(low);
    // Keeps a match from running across two texts: with "ab" and "cd" stored side by side, "bc" is
    // not found.
    out += kTextEnd;
}

// Whether a lowered needle can be looked for in the UTF-8 copy: it must not hold the
// separator, nor a code unit that has no UTF-8 form of its own.
bool FitsSearchTexts(std::wstring_view lowered) {
    for (wchar_t c : lowered) {
        const auto u = static_cast<uint32_t>(c);
        // A refused needle is not an error; SearchDevice then compares the wide texts through
        // MatchesText.
        if (u == uint32_t(kTextEnd) || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<const CVehicleBaseMgr::SearchTexts> CVehicleBaseMgr::SearchTextsFor(
    const std::shared_ptr<const Fleet>& fleet) const {
    // Held through a rebuild, so searches arriving meanwhile wait and then use the finished copy.
    std::lock_guard lock(searchMu_);
    // Read before the texts, so if it advances during the build, the copy carries the older number
    // and is built again next time.
    const uint64_t generation = FleetTextGeneration();
    const bool utf8 = IsUtf8Mode();
    // The copy is reused only for the same generation, text mode and fleet snapshot. Its positions
    // refer to places in that one fleet, so a copy for another fleet would pair texts with the
    // wrong vehicles.
    if (searchTexts_ && searchTexts_->generation == generation && searchTexts_->utf8Mode == utf8 &&
        searchTexts_->fleet.lock() == fleet)
        return searchTexts_;
    // Built again: the texts a plain search looks at, group names aside (those are
    // few and looked at once per search).
    const std::vector<VehiclePtr>& all = fleet->byIdno;
    const size_t slices = SliceCount(all.size());
    std::vector<std::string> blobs(slices);
    std::vector<std::vector<uint32_t>> ends(slices);
    ForSlices(all.size(), [&](size_t slice, size_t count) {
        // One slice ends where the next begins, so none is skipped or repeated: 50,000 vehicles in
        // 3 slices split at 16,666 and 33,333.
        const size_t begin = all.size() * slice / count, end = all.size() * (slice + 1) / count;
        std::string& blob = blobs[slice];
        blob.reserve((end - begin) * 48);
        ends[slice].reserve(end - begin);
        for (size_t i = begin; i < end; ++i) {
            const CVehicleBase& v = *all[i];
            // These must stay the same texts that MatchesText examines, apart from the group name,
            // or the two search paths would give different hits.
            AppendLowered(blob, v.GetCombinedText());
            AppendLowered(blob, MainDevText(v, 4));
            AppendLowered(blob, v.GetVehiName());
            for (const DevicePtr& d : v.GetDevList()) AppendLowered(blob, d->GetIDNO());
            AppendLowered(blob, v.GetDriverName());
            ends[slice].push_back(static_cast<uint32_t>(blob.size()));
        }
    });
    auto texts = std::make_shared<SearchTexts>();
    texts->fleet = fleet;
    texts->generation = generation;
    texts->utf8Mode = utf8;
    size_t total = 0;
    for (const std::string& b : blobs) total += b.size();
    texts->blob.reserve(total);
    texts->ends.reserve(all.size());
    for (size_t slice = 0; slice < slices; ++slice) {
        const auto base = static_cast<uint32_t>(texts->blob.size());
        texts->blob += blobs[slice];
        // Turns positions within a slice into positions in the joined text: after a first slice of
        // 100 bytes, ends 20 and 45 become 120 and 145.
        for (uint32_t e : ends[slice]) texts->ends.push_back(base + e);
    }
    searchTexts_ = std::move(texts);
    return searchTexts_;
}

std::vector<VehiclePtr> CVehicleBaseMgr::SearchDevice(std::wstring_view text) const {
    std::shared_ptr<const Fleet> fleet;
    std::shared_ptr<const Groups> groups;
    {
        CAutoLock fleetLock(&fleetLock_);
        fleet = fleet_;
        CAutoLock groupLock(&groupLock_);
        groups = groups_;
    }
    const std::wstring lowered = Lower(text);
    const std::vector<VehiclePtr>& all = fleet->byIdno;
    std::shared_ptr<const SearchTexts> texts;
    std::string needle;
    // An empty search text takes the MatchesText path, where it matches every vehicle, so the
    // whole fleet is returned.
    if (!lowered.empty() && FitsSearchTexts(lowered)) {
        texts = SearchTextsFor(fleet);
        needle = port::WideToUtf8(lowered);
    }
    // A big fleet is searched in slices on a few threads; the hits keep fleet order.
    std::vector<std::vector<VehiclePtr>> hits(SliceCount(all.size()));
    ForSlices(all.size(), [&](size_t slice, size_t count) {
        // One map per slice, so the threads share no changing state; a group's name may be
        // examined once in each slice.
        std::unordered_map<int32_t, bool> groupHits;
        const size_t begin = all.size() * slice / count, end = all.size() * (slice + 1) / count;
        for (size_t i = begin; i < end; ++i) {
            bool hit;
            if (texts) {
                const std::string_view blob(texts->blob);
                // A vehicle's texts run from the previous vehicle's end to its own; the first
                // starts at 0.
                const size_t from = i ? texts->ends[i - 1] : 0;
                hit = blob.substr(from, texts->ends[i] - from).find(needle) != std::string_view::npos;
                // Group names are not in the joined text, so they are tried only after it has
                // failed.
                if (!hit) {
                    auto g = groupHits.find(all[i]->GetGroupID());
                    if (g == groupHits.end()) {
                        bool known = false;
                        const std::wstring group = GroupName(*groups, all[i]->GetGroupID(), known);
                        g = groupHits.emplace(all[i]->GetGroupID(), known && ContainsLower(group, lowered)).first;
                    }
                    hit = g->second;
                }
            } else {
                hit = MatchesText(*all[i], *groups, lowered, groupHits);
            }
            if (hit) hits[slice].push_back(all[i]);
        }
    });
    std::vector<VehiclePtr> result;
    // Joining the parts in slice order restores identity order, whichever thread finished first.
    for (auto& part : hits) result.insert(result.end(), part.begin(), part.end());
    return result;
}

std::vector<VehiclePtr> CVehicleBaseMgr::SearchDevice(std::wstring_view t1, std::wstring_view t2,
                                                      std::wstring_view t3, std::wstring_view t4,
                                                      std::wstring_view t5) const {
    std::shared_ptr<const Fleet> fleet;
    std::shared_ptr<const Groups> groups;
    {
        CAutoLock fleetLock(&fleetLock_);
        fleet = fleet_;
        CAutoLock groupLock(&groupLock_);
        groups = groups_;
    }
    const std::wstring l1 = Lower(t1), l2 = Lower(t2), l3 = Lower(t3), l4 = Lower(t4), l5 = Lower(t5);
    std::vector<VehiclePtr> result;
    for (const VehiclePtr& v : fleet->byIdno) {
        auto textOrGroup = [&](const std::wstring& l) {
            if (ContainsLower(v->GetCombinedText(), l)) return true;
            bool known = false;
            const std::wstring group = GroupName(*groups, v->GetGroupID(), known);
            return known && ContainsLower(group, l);
        };
        // Each non-empty text must match its own field or fields, and empty ones are ignored, so
        // five empty texts return the whole fleet. The third and fifth accept the combined text or
        // the group name, and the fourth accepts a main device text or the vehicle name.
        if (!l1.empty() && !ContainsLower(MainDevText(*v, 4), l1)) continue;
        if (!l2.empty() && !ContainsLower(v->GetDriverName(), l2)) continue;
        if (!l3.empty() && !textOrGroup(l3)) continue;
        if (!l4.empty() && !ContainsLower(MainDevText(*v, 2), l4) && !ContainsLower(v->GetVehiName(), l4)) continue;
        if (!l5.empty() && !textOrGroup(l5)) continue;
        result.push_back(v);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Counts

int CVehicleBaseMgr::GetDeviceNum() const { return static_cast<int>(CurrentFleet()->byIdno.size()); }

int CVehicleBaseMgr::GetOnlineDeviceNum() const {
    int n = 0;
    // The snapshot fixes which vehicles are counted, but each state is read as it stands now, so
    // the count can change without a reload.
    for (const auto fleet = CurrentFleet(); const VehiclePtr& v : fleet->byIdno) n += v->IsOnline();
    return n;
}

int CVehicleBaseMgr::GetLostDeviceNum() const {
    int n = 0;
    for (const auto fleet = CurrentFleet(); const VehiclePtr& v : fleet->byIdno) n += v->IsLost();
    return n;
}

}  // namespace fleetbase::fleet
