#include "dev_ctrl_mgr.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

#include "virtual_group_mgr.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/ui/turn_share.h"

namespace fddevtree {

void RunNextTurn(std::function<void()> fn) {
    auto* timer = new QTimer(qApp);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(0);
}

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

using KeyCache = std::unordered_map<LPARAM, SortKey>;

int CachedCompare(LPARAM a, LPARAM b, LPARAM cache) {
    const KeyCache& keys = *reinterpret_cast<const KeyCache*>(cache);
    const auto ia = keys.find(a), ib = keys.find(b);
    if (ia == keys.end() || ib == keys.end()) return CDevCtrlMgr::SortTreeProc(a, b, 0);
    return CompareSortKeys(ia->second, ib->second);
}

}  // namespace

CDevCtrlMgr::CDevCtrlMgr() = default;
CDevCtrlMgr::~CDevCtrlMgr() {
    for (auto& [tree, job] : jobs_) StopJob(*job);
}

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
        CancelFill(tree);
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

struct CDevCtrlMgr::FillJob {
    int serial = 0;
    CTreeCtrl* tree = nullptr;
    DevRootData* root = nullptr;
    int withChannels = 0;
    FillOptions options;
    FillPlan plan;
    std::atomic<bool> cancel{false};
    std::thread worker;
    size_t next = 0;                  // the next operation
    std::vector<HTREEITEM> slotItems;  // slot -> item
    std::vector<uint8_t> inAlarm;     // per operation: the vehicle's map image is the alarm one
    bool opsDone = false;             // every item in: the alarm list's members come next
    std::function<void()> done;
};

void CDevCtrlMgr::StopJob(FillJob& job) {
    job.cancel = true;
    if (job.worker.joinable()) job.worker.join();
}

void CDevCtrlMgr::CancelFill(const CTreeCtrl* tree) {
    auto it = jobs_.find(tree);
    if (it == jobs_.end()) return;
    StopJob(*it->second);
    jobs_.erase(it);
}

bool CDevCtrlMgr::IsFilling(const CTreeCtrl* tree) const { return jobs_.count(tree) != 0; }

std::unique_ptr<CDevCtrlMgr::FillJob> CDevCtrlMgr::BeginFill(CTreeCtrl* tree, const QString& rootText,
                                                             int withChannels, int withVehicles) {
    Log("DevCtrlMgr FillDeviceInfoEx Start ");
    auto job = std::make_unique<FillJob>();
    job->serial = ++fillSerial_;
    job->tree = tree;
    job->withChannels = withChannels;
    tree->DeleteAllItems();
    auto data = std::make_unique<DevRootData>();
    if (const auto old = roots_.find(tree); old != roots_.end() && old->second) {
        // the indexes keep their memory from fill to fill (emptied)
        data->groups.TakeEmptied(old->second->groups);
        data->vehicles.TakeEmptied(old->second->vehicles);
    }
    job->root = data.get();
    roots_[tree] = std::move(data);
    if (withChannels) InstallExpandHandler(tree);
    const HTREEITEM rootItem = InsertItem(tree, TVI_ROOT, rootText, kImageRoot, reinterpret_cast<LPARAM>(job->root));
    job->slotItems.push_back(rootItem);
    const bool e15 = COMMONVERSION_IsVersions(edition::kPwik) != 0;
    job->options.key = e15 ? -1 : 0;
    job->options.withVehicles = !(e15 && withVehicles == 0);
    job->options.ownTopItems = COMMONSVRVER_IsSvrVerV6() != 0 || COMMONAPP_GetLoginUsr() == kAdminUser;
    job->options.expand = COMMONINI_ReadIniInt(96) != 0;
    // the fleet root is the selection while the tree fills, as it is after
    if (rootItem) tree->Select(rootItem, TVGN_CARET);
    return job;
}

bool CDevCtrlMgr::RunOps(FillJob& job, std::chrono::steady_clock::time_point until) {
    CAutoLock lock(&fillLock_);
    CTreeCtrl* tree = job.tree;
    const FillPlan& plan = job.plan;
    if (job.slotItems.size() < size_t(plan.slotCount)) job.slotItems.resize(size_t(plan.slotCount), nullptr);
    if (job.inAlarm.size() < plan.ops.size()) job.inAlarm.resize(plan.ops.size(), 0);
    const bool timed = until != std::chrono::steady_clock::time_point::max();
    const bool alarmList = tree == paneTree_;
    const size_t first = job.next;
    if (first == 0) job.root->vehicles.Reserve(plan.joinOrder.size());  // grown once, not step by step
    while (job.next < plan.ops.size()) {
        if (timed && (job.next & 31) == 0 && std::chrono::steady_clock::now() >= until) break;
        if (timed && sliceSteps_ > 0 && job.next - first >= size_t(sliceSteps_)) break;
        const size_t index = job.next++;
        const FillOp& op = plan.ops[index];
        const HTREEITEM parent = job.slotItems[size_t(op.parent)];
        if (!parent) continue;  // the parent's insertion failed: its subtree goes too
        switch (op.kind) {
            case FillOp::kGroup: {
                const HTREEITEM gi =
                    InsertItem(tree, parent, Q(COMMONGROUP_GetGroupName(op.handle)), kImageGroup, LPARAM(op.handle));
                job.slotItems[size_t(op.slot)] = gi;
                if (gi) job.root->groups.Set(op.id, gi);
                break;
            }
            case FillOp::kVehicle: {
                const bool channels = job.withChannels && op.channels > 0;
                const HTREEITEM item = InsertItem(tree, parent, op.name, op.icon, LPARAM(op.handle), channels);
                if (!item) break;
                job.root->vehicles.Set(op.id, item);
                job.inAlarm[index] = alarmList && op.mapImage == 3;
                break;
            }
            case FillOp::kExpand:
                if (const HTREEITEM item = job.slotItems[size_t(op.slot)]) tree->Expand(item, TVE_EXPAND);
                break;
        }
    }
    // the fleet root opens as soon as it has children to show
    if (const HTREEITEM root = job.slotItems.front(); root && !(tree->GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED))
        tree->Expand(root, TVE_EXPAND);
    return job.next >= plan.ops.size();
}

void CDevCtrlMgr::EndFill(FillJob& job) {
    CTreeCtrl* tree = job.tree;
    // the vehicles in alarm join the alarm list in fleet order, as one batch
    std::vector<std::pair<fleetbase::VehicleId, FleetHandle>> alarmed;
    std::unordered_map<int, const FillOp*> ops;  // vehicle id -> its operation, as the plan read it
    for (int op : job.plan.joinOrder)
        if (job.inAlarm[size_t(op)]) {
            const FillOp& o = job.plan.ops[size_t(op)];
            alarmed.emplace_back(fleetbase::VehicleId(o.id), o.handle);
            ops.emplace(o.id, &o);
        }
    // the member items show what the fleet items show: icon and name as the plan read
    // them, with channel children as InsertDevItem gives them
    auto makeItem = [this, tree, &ops](HTREEITEM branch, fleetbase::VehicleId id, FleetHandle vehicle) -> HTREEITEM {
        const auto it = ops.find(id.value);
        if (it == ops.end() || it->second->handle != vehicle) return InsertDevItem(tree, branch, vehicle, 1, 0);
        const FillOp& o = *it->second;
        return InsertItem(tree, branch, o.name, o.icon, LPARAM(vehicle), o.channels > 0);
    };
    if (!alarmed.empty()) CVirtualGroupMgr::Instance().AddMembers(tree, kGroupAlarm, std::move(alarmed), makeItem);
    if (const HTREEITEM root = job.slotItems.front()) {
        tree->Expand(root, TVE_EXPAND);
        if (!tree->GetSelectedItem()) tree->Select(root, TVGN_CARET);
    }
    Log("DevCtrlMgr FillDeviceInfoEx end");
}

void CDevCtrlMgr::FillDeviceInfoEx(CTreeCtrl* tree, const QString& rootText, int withChannels, int followStatus,
                                   int option, int withVehicles) {
    (void)followStatus;
    (void)option;
    if (!tree || !tree->widget()) return;
    // a sliced fill of this tree in progress ends here, whole, and is told so
    std::function<void()> done;
    if (auto it = jobs_.find(tree); it != jobs_.end()) {
        done = std::move(it->second->done);
        StopJob(*it->second);
        jobs_.erase(it);
    }
    std::unique_ptr<FillJob> job = BeginFill(tree, rootText, withChannels, withVehicles);
    BuildFillPlan(job->options, job->plan);
    RunOps(*job, std::chrono::steady_clock::time_point::max());
    EndFill(*job);
    if (done) done();
}

void CDevCtrlMgr::StartFill(CTreeCtrl* tree, const QString& rootText, int withChannels, int withVehicles,
                            std::function<void()> done) {
    if (!tree || !tree->widget()) return;
    CancelFill(tree);
    std::unique_ptr<FillJob> job = BeginFill(tree, rootText, withChannels, withVehicles);
    job->done = std::move(done);
    FillJob* raw = job.get();
    const int serial = job->serial;
    jobs_[tree] = std::move(job);
    // the plan reads only fleet objects: it is made off this thread
    raw->worker = std::thread([this, raw, serial, tree] {
        if (!BuildFillPlan(raw->options, raw->plan, &raw->cancel)) return;
        QMetaObject::invokeMethod(
            qApp, [this, tree, serial] { ScheduleSlice(tree, serial); }, Qt::QueuedConnection);
    });
}

void CDevCtrlMgr::ScheduleSlice(const CTreeCtrl* tree, int serial) {
    auto it = jobs_.find(tree);
    if (it == jobs_.end() || it->second->serial != serial) return;  // cancelled or replaced
    if (it->second->worker.joinable()) it->second->worker.join();
    RunNextTurn([this, tree, serial] { RunSlice(tree, serial); });
}

void CDevCtrlMgr::RunSlice(const CTreeCtrl* tree, int serial) {
    auto it = jobs_.find(tree);
    if (it == jobs_.end() || it->second->serial != serial) return;
    FillJob& job = *it->second;
    if (!job.opsDone) {
        // the items a slice at a time; the alarm list's members in a turn of their own
        job.opsDone = RunOps(job, portui::AwaitedSliceDeadline(std::chrono::milliseconds(kFillSliceMs)));
        RunNextTurn([this, tree, serial] { RunSlice(tree, serial); });
        return;
    }
    std::unique_ptr<FillJob> finished = std::move(it->second);
    jobs_.erase(it);
    EndFill(*finished);
    // and what follows the fill a turn later
    if (finished->done) RunNextTurn(std::move(finished->done));
}

void CDevCtrlMgr::ReFillDevInfoSliced(CTreeCtrl* sliced, std::function<void()> done) {
    Log("CDevCtrlMgr ReFillDevInfo Start ");
    std::vector<CDevCtrl*> views;
    for (const auto& v : views_) views.push_back(v.get());
    bool started = false;
    for (CDevCtrl* v : views) {
        auto* treeView = dynamic_cast<CDevTreeCtrl*>(v);
        if (treeView && sliced && v->control() == sliced && v->owner() && !started) {
            started = true;
            StartFill(sliced, treeView->rootText(), treeView->withChannels(), 1, std::move(done));
            continue;
        }
        v->Refill(*this);
    }
    if (!started && done) done();
}

HTREEITEM CDevCtrlMgr::InsertDevItem(CTreeCtrl* tree, HTREEITEM parent, FleetHandle vehicle, int withChannels,
                                     int registerItem) {
    if (!tree || !vehicle) return nullptr;
    int mapImage = 0;
    const int icon = COMMONDEVIMG_GetDevIconAndMapImg(vehicle, &mapImage);
    const bool channels = withChannels && COMMONVEHICLE_GetDevInt(vehicle, 2) > 0;
    const HTREEITEM item =
        InsertItem(tree, parent, Q(COMMONVEHICLE_GetDevStr(vehicle, 1)), icon, LPARAM(vehicle), channels);
    if (!item) return nullptr;
    if (registerItem) {
        if (DevRootData* root = GetRootData(tree)) root->vehicles.Set(COMMONVEHICLE_GetDevInt(vehicle, 1), item);
        if (tree == paneTree_ && mapImage == 3)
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

HTREEITEM CDevCtrlMgr::FindDevItem(const CTreeCtrl* tree, fleetbase::VehicleId vehicle) const {
    const DevRootData* root = GetRootData(tree);
    if (!root) return nullptr;
    return root->vehicles.Find(vehicle.value);
}

HTREEITEM CDevCtrlMgr::FindGroupItem(const CTreeCtrl* tree, int groupId) const {
    const DevRootData* root = GetRootData(tree);
    if (!root) return nullptr;
    return root->groups.Find(groupId);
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
    const HTREEITEM item = FindDevItem(tree, fleetbase::VehicleIdOf(vehicle));
    if (!item) return;
    if (UpdateDevIcon(vehicle, tree, item) && !noResort && parent) *parent = tree->GetParentItem(item);
}

int CDevCtrlMgr::UpdateDevIcon(FleetHandle vehicle, CTreeCtrl* tree, HTREEITEM item) {
    if (!tree || !item || !vehicle) return 0;
    int result = 0;
    int mapImage = 0;
    const int icon = COMMONDEVIMG_GetDevIconAndMapImg(vehicle, &mapImage);
    int image = 0, selected = 0;
    tree->GetItemImage(item, image, selected);
    if (icon != image) {
        result = IsOfflineImage(image) != IsOfflineImage(icon) ? 1 : 0;
        tree->SetItemImage(item, icon, icon);
        CVirtualGroupMgr& groups = CVirtualGroupMgr::Instance();
        groups.UpdateMemberIcons(tree, 0, vehicle);
        if (mapImage == 3)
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
    const ChannelState state = channelStates_ ? channelStates_->QueryChannelState(
                                                    fleetbase::VehicleIdOf(vehicle), channel)
                                              : ChannelState{};
    return COMMONDEVIMG_GetChnIcon(state.recording, state.recording && state.running, !state.recording && state.shown);
}

// ---------------------------------------------------------------------------
// Order

int CDevCtrlMgr::SortTreeProc(LPARAM data1, LPARAM data2, LPARAM) {
    return CompareSortKeys(SortKeyOf(data1), SortKeyOf(data2));
}

void CDevCtrlMgr::SortChildren(CTreeCtrl* tree, HTREEITEM item) {
    if (!tree || !item) return;
    // keys are read once per child, not once per comparison
    KeyCache keys;
    for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
        const auto data = static_cast<LPARAM>(tree->GetItemData(c));
        if (!keys.count(data)) keys.emplace(data, SortKeyOf(data));
    }
    if (keys.size() < 2) return;
    TVSORTCB sort;
    sort.hParent = item;
    sort.lpfnCompare = &CachedCompare;
    sort.lParam = reinterpret_cast<LPARAM>(&keys);
    tree->SortChildrenCB(&sort);
}

namespace {

// Keys read when a comparison first needs them, each once.
struct LazyKeys {
    std::unordered_map<LPARAM, SortKey> keys;
    const SortKey& Of(LPARAM data) {
        auto it = keys.find(data);
        if (it == keys.end()) it = keys.emplace(data, SortKeyOf(data)).first;
        return it->second;
    }
    static int Compare(LPARAM a, LPARAM b, LPARAM self) {
        auto& k = *reinterpret_cast<LazyKeys*>(self);
        const SortKey& ka = k.Of(a);
        return CompareSortKeys(ka, k.Of(b));
    }
};

}  // namespace

void CDevCtrlMgr::ResortMoved(CTreeCtrl* tree, HTREEITEM item, const std::vector<HTREEITEM>& moved) {
    if (!tree || !item) return;
    if (moved.empty()) {
        SortChildren(tree, item);
        return;
    }
    // the others are in order: each moved one is placed by a binary search, which
    // reads the keys of a few of them
    LazyKeys keys;
    TVSORTCB sort;
    sort.hParent = item;
    sort.lpfnCompare = &LazyKeys::Compare;
    sort.lParam = reinterpret_cast<LPARAM>(&keys);
    tree->SortMovedCB(&sort, moved.data(), static_cast<int>(moved.size()));
}

void CDevCtrlMgr::GetAllDevItems(const CTreeCtrl* tree, std::map<fleetbase::VehicleId, HTREEITEM>& items,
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
            items[fleetbase::VehicleId(COMMONVEHICLE_GetDevInt(v, 1))] = item;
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
    const fleetbase::VehicleId id = fleetbase::VehicleIdOf(vehicle);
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
