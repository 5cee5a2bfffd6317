/*
 * Keeps numbered groups of vehicles beside the fleet and shows them as branches of the device
 * tree. A group holds its members twice: a list from the oldest addition to the newest, which
 * decides who leaves at the cap, and a map from vehicle id to tree item, where null means a member
 * without an item. Init loads the groups and UnInit saves the stored ones. Membership is kept even
 * while a group is hidden or the tree has no widget, and ShowGroups makes the missing items later.
 * Changes to the order list are made under lock_.
 */
#include "virtual_group_mgr.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <unordered_map>

#include "dev_ctrl_mgr.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/ini.h"

namespace fddevtree {

using namespace portui;

namespace {

constexpr int kSettingMembers = 129, kSettingEnable = 131, kSettingMaxCount = 132, kSettingShow = 133,
              kSettingTreeInfo = 134;
constexpr size_t kCappedRead = 2598;  // what the settings reader returns at most for long texts
constexpr int kNoImage = -1;

int IndexedInt(int n, int index) {
    return port::ParseProfileInt(port::WideToUtf8(COMMONINI_ReadIniStrEx(n, index)));
}

fleetbase::VehicleId VehicleId(FleetHandle vehicle) { return fleetbase::VehicleId(COMMONVEHICLE_GetDevInt(vehicle, 1)); }

}  // namespace

CVirtualGroupMgr::CVirtualGroupMgr() = default;
CVirtualGroupMgr::~CVirtualGroupMgr() = default;

// The reference stays valid after the move, because the group lives on the heap and the map only
// takes over the pointer. A group already under this number is destroyed, so older pointers to it
// must not be kept.
VirtualGroup& CVirtualGroupMgr::Create(int number, const QString& name, bool stored, int cap) {
    auto g = std::make_unique<VirtualGroup>();
    g->number = number;
    g->name = name;
    g->stored = stored;
    g->cap = cap;
    VirtualGroup& ref = *g;
    groups_[number] = std::move(g);
    return ref;
}

void CVirtualGroupMgr::Init() {
    if (IsInitialised()) return;
    // Must be set before the first LoadGroup: whether this path is empty decides how the member
    // list is read and whether its end may be cut.
    treeInfoPath_ = COMMONINI_ReadIniStr(kSettingTreeInfo);
    auto text = [](int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); };
    LoadGroup(Create(kGroupAttention, text(17002), true, 2));
    LoadGroup(Create(kGroupAlarm, text(17003), false, 100));
    LoadGroup(Create(kGroupStored, QString(), true, 100));
}

void CVirtualGroupMgr::UnInit() {
    // Saving has to come before the clear, which destroys the member lists.
    for (const auto& [number, g] : groups_) SaveGroup(*g);
    CAutoLock lock(&lock_);
    groups_.clear();
}

// Reads ids separated by commas, keeps their order and skips parts that are no positive number:
// "12, 7,abc" gives 12 and 7. A cutAt of 0 means the text is whole. With cutAt 10, "101,102,10"
// has 10 characters, so everything from the last comma on is dropped and 101 and 102 remain.
std::list<fleetbase::VehicleId> CVirtualGroupMgr::ParseMembers(const std::wstring& text, size_t cutAt) {
    std::list<fleetbase::VehicleId> ids;
    size_t end = text.size();
    // a read that stopped at the cap ends in the middle of an id: drop that id
    if (cutAt && text.size() >= cutAt) {
        const size_t comma = text.rfind(L',');
        end = comma == std::wstring::npos ? 0 : comma;
    }
    size_t start = 0;
    while (start < end) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos || comma > end) comma = end;
        std::wstring part = text.substr(start, comma - start);
        // A blank part ends up empty: with no other character found, the first erase removes
        // everything, and in the second npos + 1 wraps to 0.
        part.erase(0, part.find_first_not_of(L" \t"));
        part.erase(part.find_last_not_of(L" \t") + 1);
        long long value = 0;
        // at most ten digits are summed: a longer text is no id (and never overflows)
        bool ok = !part.empty() && part.size() <= 10;
        for (wchar_t c : part) {
            if (!ok || c < L'0' || c > L'9') {
                ok = false;
                break;
            }
            value = value * 10 + (c - L'0');
        }
        // Ten digits can still exceed an int: 9999999999 is dropped here, 2147483647 is kept.
        if (ok && value > 0 && value <= INT_MAX) ids.emplace_back(static_cast<int32_t>(value));
        start = comma + 1;
    }
    return ids;
}

std::wstring CVirtualGroupMgr::ReadStored(int number) const {
    // read from the file whole: the settings reader stops at 2,598 characters, far
    // below a list of 5,000 members
    if (!treeInfoPath_.empty()) {
        const std::string section = "ADDITIONAL_" + std::to_string(number);
        return port::Utf8ToWide(port::GetProfileString(section, "VehiID", "", port::WideToUtf8(treeInfoPath_)));
    }
    std::wstring text = COMMONINI_ReadIniStrEx(kSettingMembers, number);
    return text;
}

void CVirtualGroupMgr::LoadGroup(VirtualGroup& g) {
    if (g.stored) {
        const std::wstring text = ReadStored(g.number);
        // The whole read from the file needs no cut; the settings reader's text does once it
        // reaches the cap.
        const std::list<fleetbase::VehicleId> ids = ParseMembers(text, treeInfoPath_.empty() ? kCappedRead : 0);
        CAutoLock lock(&lock_);
        for (fleetbase::VehicleId id : ids) {
            if (g.members.count(id)) continue;  // an id listed twice is one member
            g.order.push_back(id);
            g.members[id] = nullptr;
        }
    }
    // Both the group's own setting and the common one must be nonzero for the group to show.
    g.shown = IndexedInt(kSettingEnable, g.number) != 0 && COMMONINI_ReadIniInt(kSettingShow) != 0;
    // Replaces the cap given to Create. 0 means no limit, so a negative setting also lifts it. A
    // loaded list longer than the cap is not shortened here, but by a later addition.
    g.cap = std::max(0, IndexedInt(kSettingMaxCount, g.number));
}

void CVirtualGroupMgr::SaveGroup(const VirtualGroup& g) {
    if (!g.stored) return;
    std::wstring text;
    // Written from oldest to newest, so the next load restores the order in which members leave at
    // the cap. An empty group writes an empty text, which clears the stored list.
    for (fleetbase::VehicleId id : g.order) {
        if (!text.empty()) text += L',';
        text += std::to_wstring(id.value);
    }
    COMMONINI_WriteIniStrEx(kSettingMembers, g.number, text);
}

VirtualGroup* CVirtualGroupMgr::FindGroup(int number) {
    auto it = groups_.find(number);
    return it == groups_.end() ? nullptr : it->second.get();
}

// Null means either that the vehicle is no member or that it is one without an item, so this is no
// test of membership.
HTREEITEM CVirtualGroupMgr::FindMember(int number, FleetHandle vehicle) {
    if (!vehicle) return nullptr;
    VirtualGroup* g = FindGroup(number);
    if (!g) return nullptr;
    auto it = g->members.find(VehicleId(vehicle));
    return it == g->members.end() ? nullptr : it->second;
}

HTREEITEM CVirtualGroupMgr::CreateBranch(CTreeCtrl* tree, VirtualGroup& g) {
    if (!tree || !tree->widget()) return nullptr;
    // after the branch of the nearest lower-numbered group that has one, else first
    HTREEITEM after = TVI_FIRST;
    // Relies on groups_ running in ascending number: the last branch met before g.number is the
    // one to follow.
    for (auto it = groups_.begin(); it != groups_.end() && it->first < g.number; ++it)
        if (it->second->item) after = it->second->item;
    TVINSERTSTRUCT ins;
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    ins.item.pszText = QStringLiteral("%1(%2)").arg(g.name).arg(g.order.size());
    ins.item.iImage = ins.item.iSelectedImage = kNoImage;
    ins.item.lParam = 0;
    g.item = tree->InsertItem(&ins);
    return g.item;
}

void CVirtualGroupMgr::SetBranchText(CTreeCtrl* tree, const VirtualGroup& g) {
    if (tree && g.item) tree->SetItemText(g.item, QStringLiteral("%1(%2)").arg(g.name).arg(g.order.size()));
}

namespace {

// The member item takes the check state of the vehicle's item in the fleet tree.
void CopyCheck(CTreeCtrl* tree, HTREEITEM member, fleetbase::VehicleId vehicle) {
    const HTREEITEM fleetItem = CDevCtrlMgr::Instance().FindDevItem(tree, vehicle);
    // Callers may pass a null member, as groups that are not shown have no items.
    if (!member || !fleetItem) return;
    tree->SetItemState(member, tree->GetItemState(fleetItem, TVIS_STATEIMAGEMASK), TVIS_STATEIMAGEMASK);
}

}  // namespace

void CVirtualGroupMgr::AddMember(CTreeCtrl* tree, int number, FleetHandle vehicle) {
    if (!tree || !vehicle) return;
    VirtualGroup* g = FindGroup(number);
    if (!g) return;
    const fleetbase::VehicleId id = VehicleId(vehicle);
    // Already the newest: its place would not change, so its item is left alone.
    if (!g->order.empty() && g->order.back() == id) return;
    // A member named again moves to the newest place, so its old entry and item go first. If it
    // was the sole member, its branch goes too and is made again below.
    if (g->members.count(id)) RemoveLocked(tree, *g, id);
    // the oldest member makes room, whether or not the fleet still knows it
    while (g->cap != 0 && static_cast<int>(g->order.size()) >= g->cap && !g->order.empty())
        RemoveLocked(tree, *g, g->order.front());
    HTREEITEM member = nullptr;
    {
        CAutoLock lock(&lock_);
        // Added before the branch is made or its text set, since both print the size of this list.
        g->order.push_back(id);
    }
    if (g->shown && tree->widget()) {
        if (!g->item) CreateBranch(tree, *g);
        if (g->item) {
            member = CDevCtrlMgr::Instance().InsertDevItem(tree, g->item, vehicle, 1, 0);
            CopyCheck(tree, member, id);
            SetBranchText(tree, *g);
        }
    }
    // A null item is stored as well: the vehicle is a member from here on, and ShowGroups fills in
    // the item once the group can be shown.
    g->members[id] = member;
}

void CVirtualGroupMgr::AddMembers(CTreeCtrl* tree, int number, const std::vector<FleetHandle>& vehicles) {
    std::vector<std::pair<fleetbase::VehicleId, FleetHandle>> seq;
    seq.reserve(vehicles.size());
    for (FleetHandle v : vehicles)
        if (v) seq.emplace_back(VehicleId(v), v);
    AddMembers(tree, number, std::move(seq));
}

// Gives the result of repeated AddMember calls but rebuilds the lists once. With cap 3, members 1,
// 2, 3 and seq 3, 2, 5: member 3 is the newest and stays, kept is 1, 3 and added is 2, 5. That
// makes 4, so one is dropped from the front and the order becomes 3, 2, 5. A given insertItem
// makes the new items in place of InsertDevItem.
void CVirtualGroupMgr::AddMembers(CTreeCtrl* tree, int number, std::vector<std::pair<fleetbase::VehicleId, FleetHandle>> seq,
                                  const MemberItemMaker& insertItem) {
    if (!tree) return;
    VirtualGroup* g = FindGroup(number);
    if (!g) return;
    // One AddMember after the other keeps the members in the order of their last
    // addition and, at the cap, only the newest: that order is worked out directly.
    std::erase_if(seq, [](const std::pair<fleetbase::VehicleId, FleetHandle>& v) { return v.second == 0; });
    if (seq.empty()) return;
    std::unordered_map<fleetbase::VehicleId, size_t> last;  // id -> its last place in seq
    last.reserve(seq.size());
    for (size_t i = 0; i < seq.size(); ++i) last[seq[i].first] = i;
    // the newest member named only at the start of seq was never moved: it stays
    // where it is with its item
    fleetbase::VehicleId newest;
    bool keepNewest = false;
    if (!g->order.empty()) {
        newest = g->order.back();
        size_t run = 0;
        while (run < seq.size() && seq[run].first == newest) ++run;
        // True when the newest member opens seq and does not come back later. In 3, 3, 5 its last
        // place is 1 and the run is 2, so it stays; in 3, 5, 3 it has to move behind 5.
        keepNewest = run > 0 && last[newest] == run - 1;
    }
    std::vector<std::pair<fleetbase::VehicleId, FleetHandle>> added;  // in the order of their last addition
    for (size_t i = 0; i < seq.size(); ++i)
        if (last[seq[i].first] == i && !(keepNewest && seq[i].first == newest)) added.push_back(seq[i]);
    std::vector<fleetbase::VehicleId> kept;  // older members not named again, oldest first
    kept.reserve(g->order.size());
    for (fleetbase::VehicleId id : g->order)
        if (!last.count(id) || (keepNewest && id == newest)) kept.push_back(id);
    size_t drop = 0;
    const size_t total = kept.size() + added.size();
    if (g->cap > 0 && total > size_t(g->cap)) drop = total - size_t(g->cap);
    // what stays: the older ones past the dropped front, then the added ones past it
    std::unordered_map<fleetbase::VehicleId, bool> keep;
    keep.reserve(kept.size());
    for (size_t i = drop; i < kept.size(); ++i) keep.emplace(kept[i], true);
    std::unordered_map<fleetbase::VehicleId, FleetHandle> fresh;  // added members that stay: each needs a new item
    // When the additions alone exceed the cap, the drop reaches into them: with cap 2, one kept
    // and five added, 4 are dropped, the kept one and the first three added, so the last two
    // remain.
    const size_t firstAdded = drop > kept.size() ? drop - kept.size() : 0;
    for (size_t i = firstAdded; i < added.size(); ++i) fresh.emplace(added[i].first, added[i].second);
    std::vector<HTREEITEM> dropped;  // items of members that left or moved
    {
        CAutoLock lock(&lock_);
        // A member named again is not in keep either, so it is erased with its old item and
        // entered anew below with a null one.
        for (auto it = g->members.begin(); it != g->members.end();) {
            if (keep.count(it->first)) {
                ++it;
                continue;
            }
            if (it->second) dropped.push_back(it->second);
            it = g->members.erase(it);
        }
        g->order.clear();
        for (size_t i = drop; i < kept.size(); ++i) g->order.push_back(kept[i]);
        for (size_t i = firstAdded; i < added.size(); ++i) {
            g->order.push_back(added[i].first);
            g->members[added[i].first] = nullptr;
        }
    }
    if (!tree->widget()) return;
    // The branch itself can stay: seq was not empty and a cap leaves at least one member, so the
    // group is never empty here.
    if (g->item)
        for (HTREEITEM item : dropped) tree->DeleteItem(item);
    if (!g->shown) return;
    if (!g->item) CreateBranch(tree, *g);
    if (!g->item) return;  // a failed branch leaves the members without items
    // Walks the order list, so new items are made from the oldest addition to the newest; members
    // that stayed in place keep their items.
    for (fleetbase::VehicleId id : g->order) {
        auto it = fresh.find(id);
        if (it == fresh.end()) continue;
        const HTREEITEM member = insertItem ? insertItem(g->item, id, it->second)
                                            : CDevCtrlMgr::Instance().InsertDevItem(tree, g->item, it->second, 1, 0);
        CopyCheck(tree, member, id);
        g->members[id] = member;
    }
    SetBranchText(tree, *g);
}

// Takes lock_ itself, and the callers here do not hold it. The id is passed by value because
// AddMember hands in order.front(), the very element erased below. Without a widget only the lists
// change; with one, the last member takes the branch with it.
void CVirtualGroupMgr::RemoveLocked(CTreeCtrl* tree, VirtualGroup& g, fleetbase::VehicleId vehicle) {
    CAutoLock lock(&lock_);
    auto it = g.members.find(vehicle);
    if (it == g.members.end()) return;
    auto pos = std::find(g.order.begin(), g.order.end(), vehicle);
    if (pos != g.order.end()) g.order.erase(pos);
    if (g.item && tree && tree->widget()) {
        if (it->second) tree->DeleteItem(it->second);
        if (g.order.empty()) {
            tree->DeleteItem(g.item);
            g.item = nullptr;
        } else {
            SetBranchText(tree, g);
        }
    }
    // Erased last, as the item handle is read through this iterator above.
    g.members.erase(it);
}

void CVirtualGroupMgr::RemoveMember(CTreeCtrl* tree, int number, FleetHandle vehicle) {
    if (!vehicle) return;
    if (VirtualGroup* g = FindGroup(number)) RemoveLocked(tree, *g, VehicleId(vehicle));
}

void CVirtualGroupMgr::UpdateMemberIcons(CTreeCtrl* tree, int number, FleetHandle vehicle) {
    if (!tree || !vehicle) return;
    const fleetbase::VehicleId id = VehicleId(vehicle);
    int icon = -1;  // worked out for the first member item only
    for (const auto& [n, g] : groups_) {
        if (number != 0 && n != number) continue;
        auto it = g->members.find(id);
        if (it == g->members.end() || !it->second) continue;
        // Asked for once and reused, however many groups hold the vehicle.
        if (icon < 0) icon = COMMONDEVIMG_GetDevIcon(vehicle);
        tree->SetItemImage(it->second, icon, icon);
    }
}

void CVirtualGroupMgr::UpdateTreeIcons(CTreeCtrl* tree, int number, FleetHandle vehicle, bool checked) {
    if (!tree || !vehicle) return;
    const fleetbase::VehicleId id = VehicleId(vehicle);
    // Number 0 means all groups and also sets the fleet item. That has to happen first, since the
    // loop below copies the state from it; for a single group, checked is not used and the fleet
    // item's present state is copied.
    if (number == 0) {
        if (const HTREEITEM item = CDevCtrlMgr::Instance().FindDevItem(tree, id))
            tree->SetItemState(item, checked ? 0x3000 : 0x1000, TVIS_STATEIMAGEMASK);
    }
    for (const auto& [n, g] : groups_) {
        if (number != 0 && n != number) continue;
        auto it = g->members.find(id);
        if (it != g->members.end()) CopyCheck(tree, it->second, id);
    }
}

// Forgets the item handles without deleting anything from the tree; members and order stay, so
// ShowGroups can build the branches again. Meant for items that are gone: any still in the tree
// would remain there, and ShowGroups would add second ones.
void CVirtualGroupMgr::ResetItems(int number) {
    CAutoLock lock(&lock_);
    for (const auto& [n, g] : groups_) {
        if (number != 0 && n != number) continue;
        for (auto& m : g->members) m.second = nullptr;
        g->item = nullptr;
    }
}

void CVirtualGroupMgr::ShowGroups(CTreeCtrl* tree, int number) {
    if (!tree || !tree->widget()) return;
    for (const auto& [n, gp] : groups_) {
        if (number != 0 && n != number) continue;
        VirtualGroup& g = *gp;
        if (g.order.empty() || !g.shown) continue;
        if (!g.item && !CreateBranch(tree, g)) continue;
        // Collected first and erased after the loop, because erasing from the map while walking it
        // would invalidate the loop's position.
        std::vector<fleetbase::VehicleId> gone;
        for (auto& [id, item] : g.members) {
            const FleetHandle v = fleetbase::VehicleHandle(id);
            if (!v) {
                gone.push_back(id);
            } else if (!item) {
                // Members that already have an item are passed over, so a repeated call adds no
                // duplicates.
                item = CDevCtrlMgr::Instance().InsertDevItem(tree, g.item, v, 1, 0);
                CopyCheck(tree, item, id);
            }
        }
        {
            CAutoLock lock(&lock_);
            for (fleetbase::VehicleId id : gone) {
                auto pos = std::find(g.order.begin(), g.order.end(), id);
                if (pos != g.order.end()) g.order.erase(pos);
                g.members.erase(id);
            }
        }
        // The branch was made before the fleet was asked for its vehicles; if none of them is
        // known any more, it goes again.
        if (g.order.empty()) {
            tree->DeleteItem(g.item);
            g.item = nullptr;
        } else {
            SetBranchText(tree, g);
        }
    }
}

// Matches branch items, not the members below them; -1 stands for no match, a null item included.
int CVirtualGroupMgr::FindGroupOfItem(int number, HTREEITEM item) const {
    if (!item) return -1;
    for (const auto& [n, g] : groups_) {
        if (number != 0 && n != number) continue;
        if (g->item == item) return n;
    }
    return -1;
}

}  // namespace fddevtree
