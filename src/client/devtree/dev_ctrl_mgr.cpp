#include "client/devtree/dev_ctrl_mgr.h"

#include <algorithm>
#include <unordered_set>

#include "client/devtree/pane_links.h"
#include "client/devtree/virtual_group_mgr.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "port/codepage.h"

namespace fddevtree {

using namespace portui;

namespace {

// The platform's built-in administrator account: it sees the top-level groups.
constexpr wchar_t kAdminUser[] = L"admin";

void Log(const char* line) {
    if (CLogFile* log = CLogFile::GetInstance()) log->WriteLog(2, L"%ls", port::Utf8ToWide(line).c_str());
}

QString Q(const std::wstring& w) { return QString::fromStdWString(w); }

HTREEITEM InsertItem(CTreeCtrl* tree, HTREEITEM parent, const QString& text, int image, LPARAM data,
                     bool buttonOnly = false) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    ins.item.pszText = text;
    ins.item.iImage = image;
    ins.item.iSelectedImage = image;
    ins.item.lParam = data;
    if (buttonOnly) {
        ins.item.mask |= TVIF_CHILDREN;
        ins.item.cChildren = 1;
    }
    return tree->InsertItem(&ins);
}

bool Images(const CTreeCtrl* tree, HTREEITEM item, int& image, int& selected) {
    return tree && item && tree->GetItemImage(item, image, selected);
}

// The sort key of one sibling, made once per sort.
struct SortKey {
    int kind = 2;  // 0 group, 1 vehicle, 2 anything else
    int online = 0;
    int type = 0;
    std::wstring name;
};

SortKey KeyOf(LPARAM data) {
    SortKey k;
    const auto h = static_cast<FleetHandle>(data);
    if (data <= 0 || static_cast<uint64_t>(data) > 0xFFFFFFFFull) return k;
    // vehicles first: they are most of the siblings
    if (COMMONVEHICLE_GetDevInt(h, 1) != 0) {
        k.kind = 1;
        k.online = COMMONVEHICLE_GetDevInt(h, 17) != 0;
        k.type = COMMONVEHICLE_GetDevInt(h, 3);
        k.name = COMMONVEHICLE_GetDevStr(h, 1);
    } else if (COMMONGROUP_GetGroupInfo(h)) {
        k.kind = 0;
        k.name = COMMONGROUP_GetGroupName(h);
    } else {
        std::wstring name = COMMONVEHICLE_GetDevStr(h, 1);  // a vehicle of id 0
        if (!name.empty()) {
            k.kind = 1;
            k.online = COMMONVEHICLE_GetDevInt(h, 17) != 0;
            k.type = COMMONVEHICLE_GetDevInt(h, 3);
            k.name = std::move(name);
        }
    }
    return k;
}

int CompareKeys(const SortKey& a, const SortKey& b) {
    if (a.kind == 1 || b.kind == 1) {
        if (a.kind != 1) return -1;
        if (b.kind != 1) return 1;
        if (a.online != b.online) return a.online ? -1 : 1;
        if (a.type != b.type) return a.type < b.type ? -1 : 1;
        const int c = a.name.compare(b.name);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.kind != b.kind) return a.kind == 0 ? -1 : 1;  // a group before anything else
    if (a.kind == 0) {
        const int c = a.name.compare(b.name);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return 0;
}

using KeyCache = std::unordered_map<LPARAM, SortKey>;

int CachedCompare(LPARAM a, LPARAM b, LPARAM cache) {
    const KeyCache& keys = *reinterpret_cast<const KeyCache*>(cache);
    const auto ia = keys.find(a), ib = keys.find(b);
    if (ia == keys.end() || ib == keys.end()) return CDevCtrlMgr::SortTreeProc(a, b, 0);
    return CompareKeys(ia->second, ib->second);
}

}  // namespace

struct CDevCtrlMgr::FillState {
    CTreeCtrl* tree = nullptr;
    DevRootData* root = nullptr;
    std::unordered_map<int, std::vector<FleetHandle>> groupsByParent;
    std::unordered_map<int, std::vector<FleetHandle>> vehiclesByGroup;
    std::unordered_set<int> visited;  // groups filled (a parent loop is filled once)
    bool ownTopItems = false;
    bool expand = false;
};

CDevCtrlMgr::CDevCtrlMgr() = default;
CDevCtrlMgr::~CDevCtrlMgr() = default;

// ---------------------------------------------------------------------------
// Views

void CDevCtrlMgr::AddTreeCtrl(CTreeCtrl* tree, const QString& rootText, int withChannels, int followStatus,
                              void* owner, int option) {
    views_.push_back(std::make_unique<CDevTreeCtrl>(tree, owner, rootText, withChannels, followStatus, option));
    if (tree && withChannels) InstallExpandHandler(tree);
}

void CDevCtrlMgr::AddListCtrl(CListCtrl* list, void* owner) {
    views_.push_back(std::make_unique<CDevListCtrl>(list, owner));
}

void CDevCtrlMgr::DelCtrl(CWnd* control) {
    if (!control) return;
    if (auto* tree = dynamic_cast<CTreeCtrl*>(control)) {
        if (tree->widget()) tree->DeleteAllItems();
        roots_.erase(tree);
        expandHooked_.erase(tree);
        if (paneTree_ == tree) paneTree_ = nullptr;
    }
    DelCtrlView(control);
}

void CDevCtrlMgr::DelCtrlView(CWnd* control) {
    views_.erase(std::remove_if(views_.begin(), views_.end(),
                                [control](const std::unique_ptr<CDevCtrl>& v) { return v->control() == control; }),
                 views_.end());
}

CDevTreeCtrl* CDevCtrlMgr::FindTreeView(const CWnd* control) const {
    for (const auto& v : views_)
        if (v->control() == control) return dynamic_cast<CDevTreeCtrl*>(v.get());
    return nullptr;
}

void CDevCtrlMgr::ReFillDevInfo(CWnd* control) {
    Log("CDevCtrlMgr ReFillDevInfo Start ");
    // a refill may register or drop views (a dialog closing): walk a copy
    std::vector<CDevCtrl*> views;
    for (const auto& v : views_)
        if (!control || v->control() == control) views.push_back(v.get());
    for (CDevCtrl* v : views) v->Refill(*this);
}

void CDevCtrlMgr::UpdateDeviceAll(FleetHandle vehicle, HTREEITEM* parent, int statusOnly, int noResort) {
    for (const auto& v : views_) v->UpdateDevice(*this, vehicle, parent, statusOnly, noResort);
}

void CDevCtrlMgr::InstallExpandHandler(CTreeCtrl* tree) {
    if (!tree || expandHooked_[tree]) return;
    expandHooked_[tree] = true;
    tree->MapReflect(TVN_ITEMEXPANDING, [this, tree](NMHDR* hdr, LRESULT*) -> BOOL {
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(hdr);
        if (nm->action == TVE_EXPAND) EnsureChannels(tree, nm->itemNew.hItem);
        return FALSE;  // the parent still hears of it
    });
}

// ---------------------------------------------------------------------------
// Filling

void CDevCtrlMgr::FillDeviceInfoEx(CTreeCtrl* tree, const QString& rootText, int withChannels, int followStatus,
                                   int option, int withVehicles) {
    (void)followStatus;
    (void)option;
    if (!tree || !tree->widget()) return;
    Log("DevCtrlMgr FillDeviceInfoEx Start ");
    CAutoLock lock(&fillLock_);
    tree->DeleteAllItems();
    auto data = std::make_unique<DevRootData>();
    DevRootData* root = data.get();
    roots_[tree] = std::move(data);
    if (withChannels) InstallExpandHandler(tree);

    const HTREEITEM rootItem = InsertItem(tree, TVI_ROOT, rootText, kImageRoot, reinterpret_cast<LPARAM>(root));
    const bool e15 = COMMONVERSION_IsVersions(15) != 0;
    const int key = e15 ? -1 : 0;
    const bool vehicles = !(e15 && withVehicles == 0);

    FillState fill;
    fill.tree = tree;
    fill.root = root;
    fill.ownTopItems = COMMONSVRVER_IsSvrVerV6() != 0 || COMMONAPP_GetLoginUsr() == kAdminUser;
    fill.expand = COMMONINI_ReadIniInt(96) != 0;
    FleetHandle* groups = nullptr;
    int groupCount = 0;
    COMMONMGRVEHI_GetGroup(&groups, groupCount);
    for (int i = 0; i < groupCount; ++i) {
        if (const _tagGPSDEVGroup* g = COMMONGROUP_GetGroupInfo(groups[i]))
            fill.groupsByParent[g->nParentID].push_back(groups[i]);
    }
    if (groupCount > 0) LIBCOMMON_Release(groups);
    if (vehicles) {
        // one pass over the fleet instead of one per group
        FleetHandle* all = nullptr;
        int count = 0;
        COMMONMGRVEHI_GetAllDevMap(&all, count, 17, 4369, 273);
        for (int i = 0; i < count; ++i) fill.vehiclesByGroup[COMMONVEHICLE_GetDevInt(all[i], 6)].push_back(all[i]);
        if (count > 0) LIBCOMMON_Release(all);
    }
    if (rootItem) {
        FillGroups(fill, rootItem, key, withChannels, vehicles);
        SortChildren(tree, rootItem);
        tree->Expand(rootItem, TVE_EXPAND);
        tree->Select(rootItem, TVGN_CARET);
    }
    Log("DevCtrlMgr FillDeviceInfoEx end");
}

void CDevCtrlMgr::FillGroups(FillState& fill, HTREEITEM item, int key, int withChannels, bool withVehicles) {
    CTreeCtrl* tree = fill.tree;
    auto groups = fill.groupsByParent.find(key);
    if (groups != fill.groupsByParent.end()) {
        const std::vector<FleetHandle> list = groups->second;
        for (FleetHandle g : list) {
            const _tagGPSDEVGroup* info = COMMONGROUP_GetGroupInfo(g);
            if (!info || !fill.visited.insert(info->nID).second) continue;
            const int id = info->nID;
            const bool own = key != 0 || fill.ownTopItems;
            HTREEITEM parent = item;
            if (own) {
                const HTREEITEM gi = InsertItem(tree, item, Q(COMMONGROUP_GetGroupName(g)), kImageGroup, LPARAM(g));
                if (!gi) continue;
                fill.root->groups[id] = gi;
                parent = gi;
            }
            FillGroups(fill, parent, id, withChannels, withVehicles);
            // a flattened group's children are sorted with the item they went under
            if (own) SortChildren(tree, parent);
            if (own && fill.expand) tree->Expand(parent, TVE_EXPAND);
        }
    }
    if (withVehicles) {
        auto v = fill.vehiclesByGroup.find(key);
        if (v != fill.vehiclesByGroup.end())
            for (FleetHandle vehicle : v->second) InsertDevItem(tree, item, vehicle, withChannels, 1);
    }
    if (fill.expand) tree->Expand(item, TVE_EXPAND);
}

HTREEITEM CDevCtrlMgr::InsertDevItem(CTreeCtrl* tree, HTREEITEM parent, FleetHandle vehicle, int withChannels,
                                     int registerItem) {
    if (!tree || !vehicle) return nullptr;
    const int icon = COMMONDEVIMG_GetDevIcon(vehicle);
    const bool channels = withChannels && COMMONVEHICLE_GetDevInt(vehicle, 2) > 0;
    const HTREEITEM item =
        InsertItem(tree, parent, Q(COMMONVEHICLE_GetDevStr(vehicle, 1)), icon, LPARAM(vehicle), channels);
    if (!item) return nullptr;
    if (registerItem) {
        if (DevRootData* root = GetRootData(tree)) root->vehicles[COMMONVEHICLE_GetDevInt(vehicle, 1)] = item;
        if (tree == paneTree_ && COMMONDEVIMG_GetDevMapImg(vehicle) == 3)
            CVirtualGroupMgr::Instance().AddMember(tree, kGroupAlarm, vehicle);
    }
    return item;
}

void CDevCtrlMgr::EnsureChannels(CTreeCtrl* tree, HTREEITEM item) {
    if (!tree || !item || tree->GetChildItem(item) || !IsDevItem(tree, item)) return;
    const auto vehicle = static_cast<FleetHandle>(tree->GetItemData(item));
    const int count = COMMONVEHICLE_GetDevInt(vehicle, 2);
    for (int i = 0; i < count; ++i) {
        TVINSERTSTRUCT ins;
        ins.hParent = item;
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
        ins.item.pszText = Q(COMMONVEHICLE_GetDevStr(vehicle, 3, i));
        ins.item.iImage = ins.item.iSelectedImage = GetChnIcon(vehicle, i);
        ins.item.lParam = i;
        ins.item.state = 0;  // a channel never shows a check box
        ins.item.stateMask = TVIS_STATEIMAGEMASK;
        tree->InsertItem(&ins);
    }
}

// ---------------------------------------------------------------------------
// Look-ups

HTREEITEM CDevCtrlMgr::GetLastRootItem(const CTreeCtrl* tree) {
    if (!tree) return nullptr;
    HTREEITEM item = tree->GetRootItem();
    if (!item) return nullptr;
    for (HTREEITEM next = tree->GetNextSiblingItem(item); next; next = tree->GetNextSiblingItem(item)) item = next;
    return item;
}

DevRootData* CDevCtrlMgr::GetRootData(const CTreeCtrl* tree) const {
    auto it = roots_.find(tree);
    if (it == roots_.end()) return nullptr;
    const HTREEITEM last = GetLastRootItem(tree);
    // only the root this manager made for the tree carries the maps
    if (!last || tree->GetItemData(last) != reinterpret_cast<UINT_PTR>(it->second.get())) return nullptr;
    return it->second.get();
}

HTREEITEM CDevCtrlMgr::FindDevItem(const CTreeCtrl* tree, int vehicleId) const {
    const DevRootData* root = GetRootData(tree);
    if (!root) return nullptr;
    auto it = root->vehicles.find(vehicleId);
    return it == root->vehicles.end() ? nullptr : it->second;
}

HTREEITEM CDevCtrlMgr::FindGroupItem(const CTreeCtrl* tree, int groupId) const {
    const DevRootData* root = GetRootData(tree);
    if (!root) return nullptr;
    auto it = root->groups.find(groupId);
    return it == root->groups.end() ? nullptr : it->second;
}

bool CDevCtrlMgr::IsDevItem(const CTreeCtrl* tree, HTREEITEM item) {
    int image = 0, selected = 0;
    return Images(tree, item, image, selected) && static_cast<unsigned>(image - kImageDevFirst) < 100u;
}
bool CDevCtrlMgr::IsGroupItem(const CTreeCtrl* tree, HTREEITEM item) {
    int image = 0, selected = 0;
    return Images(tree, item, image, selected) && image == kImageGroup && selected == kImageGroup;
}
bool CDevCtrlMgr::IsChnItem(const CTreeCtrl* tree, HTREEITEM item) {
    int image = 0, selected = 0;
    return Images(tree, item, image, selected) && image >= kImageChnFirst && image <= kImageChnLast &&
           selected >= kImageChnFirst && selected <= kImageChnLast;
}
bool CDevCtrlMgr::IsLastRootItem(const CTreeCtrl* tree, HTREEITEM item) {
    return item && item == GetLastRootItem(tree);
}
bool CDevCtrlMgr::IsVirtualGroupItem(const CTreeCtrl* tree, HTREEITEM item) {
    (void)tree;
    return item && CVirtualGroupMgr::Instance().FindGroupOfItem(0, item) >= 0;
}

// ---------------------------------------------------------------------------
// State changes

void CDevCtrlMgr::UpdateDevItem(FleetHandle vehicle, CTreeCtrl* tree, HTREEITEM* parent, int noResort) {
    const HTREEITEM item = FindDevItem(tree, COMMONVEHICLE_GetDevInt(vehicle, 1));
    if (!item) return;
    if (UpdateDevIcon(vehicle, tree, item) && !noResort && parent) *parent = tree->GetParentItem(item);
}

int CDevCtrlMgr::UpdateDevIcon(FleetHandle vehicle, CTreeCtrl* tree, HTREEITEM item) {
    if (!tree || !item || !vehicle) return 0;
    int result = 0;
    const int icon = COMMONDEVIMG_GetDevIcon(vehicle);
    int image = 0, selected = 0;
    tree->GetItemImage(item, image, selected);
    if (icon != image) {
        result = IsOfflineImage(image) != IsOfflineImage(icon) ? 1 : 0;
        tree->SetItemImage(item, icon, icon);
        CVirtualGroupMgr& groups = CVirtualGroupMgr::Instance();
        groups.UpdateMemberIcons(tree, 0, vehicle);
        if (COMMONDEVIMG_GetDevMapImg(vehicle) == 3)
            groups.AddMember(tree, kGroupAlarm, vehicle);
        else
            groups.RemoveMember(tree, kGroupAlarm, vehicle);
    }
    for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
        const int chn = GetChnIcon(vehicle, static_cast<int>(tree->GetItemData(c)));
        int ci = 0, cs = 0;
        tree->GetItemImage(c, ci, cs);
        if (ci != chn) tree->SetItemImage(c, chn, chn);
    }
    return result;
}

int CDevCtrlMgr::GetChnIcon(FleetHandle vehicle, int channel) const {
    ChannelState state;
    if (channelState_) channelState_(COMMONVEHICLE_GetDevInt(vehicle, 1), channel, state);
    return COMMONDEVIMG_GetChnIcon(state.recording, state.recording && state.running, !state.recording && state.shown);
}

// ---------------------------------------------------------------------------
// Order

int CDevCtrlMgr::SortTreeProc(LPARAM data1, LPARAM data2, LPARAM) { return CompareKeys(KeyOf(data1), KeyOf(data2)); }

void CDevCtrlMgr::SortChildren(CTreeCtrl* tree, HTREEITEM item) {
    if (!tree || !item) return;
    // keys are read once per child, not once per comparison
    KeyCache keys;
    for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
        const auto data = static_cast<LPARAM>(tree->GetItemData(c));
        if (!keys.count(data)) keys.emplace(data, KeyOf(data));
    }
    if (keys.size() < 2) return;
    TVSORTCB sort;
    sort.hParent = item;
    sort.lpfnCompare = &CachedCompare;
    sort.lParam = reinterpret_cast<LPARAM>(&keys);
    tree->SortChildrenCB(&sort);
}

void CDevCtrlMgr::GetAllDevItems(const CTreeCtrl* tree, std::map<int, HTREEITEM>& items,
                                 std::vector<std::string>& onlineIdnos) const {
    const HTREEITEM root = GetLastRootItem(tree);
    if (!root) return;
    // iterative walk: deep group trees do not grow the stack
    std::vector<HTREEITEM> stack;
    for (HTREEITEM c = tree->GetChildItem(root); c; c = tree->GetNextSiblingItem(c)) stack.push_back(c);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        const HTREEITEM item = stack.back();
        stack.pop_back();
        if (IsDevItem(tree, item)) {
            const auto v = static_cast<FleetHandle>(tree->GetItemData(item));
            items[COMMONVEHICLE_GetDevInt(v, 1)] = item;
            if (COMMONVEHICLE_GetDevInt(v, 17)) {
                const char* idno = COMMONVEHICLE_GetVehicleIDNOForChar(v);
                onlineIdnos.emplace_back(idno ? idno : "");
            }
        } else if (IsGroupItem(tree, item)) {
            std::vector<HTREEITEM> children;
            for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) children.push_back(c);
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
}

// ---------------------------------------------------------------------------
// Name suffixes

void CDevCtrlMgr::ShowNameSuffix(FleetHandle vehicle, CTreeCtrl* tree) {
    const int id = COMMONVEHICLE_GetDevInt(vehicle, 1);
    const std::wstring suffix = COMMONVEHICLE_GetDevStr(vehicle, 12);
    auto it = suffixes_.find(id);
    bool changed = false;
    if (it == suffixes_.end()) {
        suffixes_.emplace(id, suffix);
        changed = true;
    } else if (it->second != suffix) {
        it->second = suffix;
        changed = true;
    }
    if (!changed) return;
    const HTREEITEM item = FindDevItem(tree, id);
    if (!item) return;
    const std::wstring name = COMMONVEHICLE_GetDevStr(vehicle, 1);
    const std::wstring none = CLanguage::GetInstance()->GetString(kSuffixNone);
    tree->SetItemText(item, suffix == none ? Q(name) : Q(name + L"(" + suffix + L")"));
}

void CDevCtrlMgr::RestoreNames(CTreeCtrl* tree) {
    const std::wstring none = CLanguage::GetInstance()->GetString(kSuffixNone);
    for (const auto& [id, suffix] : suffixes_) {
        if (suffix == none) continue;
        const HTREEITEM item = FindDevItem(tree, id);
        if (!item) continue;
        const QString text = tree->GetItemText(item);
        const int at = text.lastIndexOf(QLatin1Char('('));
        if (at >= 0) tree->SetItemText(item, text.left(at));
    }
    suffixes_.clear();
}

void CDevCtrlMgr::ClearNameSuffixes() {
    if (COMMONINI_ReadIniInt(85)) suffixes_.clear();
}

}  // namespace fddevtree
