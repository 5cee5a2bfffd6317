#include "monitor_list.h"

#include <algorithm>

#include "fleetbase/fleet/texts/common_texts.h"
#include "main_map_view.h"

namespace {

// Slot codes of the classification and the category each counts in.
int CategoryOf(int code) {
    switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 2;
    case 9: return 3;
    case 10: return 4;
    case 2: return 5;
    case 11: return 6;
    default: return -1;
    }
}

fleetbase::VehicleId V(int vehiId) { return fleetbase::VehicleId(vehiId); }
// the number of a vehicle the source found, 0 when it found none
int Known(fleetbase::VehicleId vehicle) { return vehicle.IsValid() ? vehicle.value : 0; }

}  // namespace

CMonitorList::CMonitorList(IMonitorSource& source) : source_(source) {}

const wchar_t* CMonitorList::StatusName(int mapImage) {
    switch (mapImage) {
    case 0: return L"HaveSpeed";
    case 1: return L"NoSpeed";
    case 2: return L"Valid_Fail";
    case 3: return L"Warn_Except_Gps";
    case 9: return L"ACC_On";
    case 10: return L"ACC_Off";
    case 11: return L"IO_Name";
    default: return L"";
    }
}

std::array<int8_t, CMonitorList::kCategories> CMonitorList::Classify(int vehiId, const _tagGPSVehicleGps& gps) const {
    int slots[kCategories];
    std::fill(std::begin(slots), std::end(slots), -1);
    const bool online = source_.Online(V(vehiId));
    slots[0] = online ? 0 : 1;
    const bool ioBits = (gps.uiStatus1 & 0x0FF00000u) || (gps.uiIOStatus & 0x0FFF0000u);
    if (source_.IoNames() && ioBits) {
        if (online) slots[1] = 11;
    } else if (source_.Alarm(V(vehiId), gps)) {
        if (online) slots[1] = 3;
    } else if (!source_.ValidPosition(gps)) {
        slots[1] = 2;
    } else if (online && (gps.uiStatus1 & 0x2000u)) {
        if (!(gps.uiStatus1 & 0x2u)) slots[1] = 10;
        else if (gps.nParkTime > 180) slots[1] = 9;
    }
    std::array<int8_t, kCategories> counts{};
    for (int code : slots) {
        if (code == -1) break;
        const int c = CategoryOf(code);
        if (c >= 0) ++counts[size_t(c)];
    }
    return counts;
}

void CMonitorList::Recount(Row& row, bool remove) {
    if (remove) {
        bool changed = false;
        for (int c = 0; c < kCategories; ++c) {
            if (row.counts[size_t(c)]) changed = true;
            counters_[size_t(c)] -= row.counts[size_t(c)];
            row.counts[size_t(c)] = 0;
        }
        --total_;
        countsChanged_ = true;
        (void)changed;
        return;
    }
    const _tagGPSVehicleGps* gps = source_.Gps(V(row.vehicleId));
    if (!gps) return;
    const auto fresh = Classify(row.vehicleId, *gps);
    row.classified = ++classifications_;
    if (fresh != row.counts) {
        for (int c = 0; c < kCategories; ++c) counters_[size_t(c)] += fresh[size_t(c)] - row.counts[size_t(c)];
        row.counts = fresh;
        countsChanged_ = true;
    }
    if (total_ != Count()) countsChanged_ = true;
    total_ = Count();
}

bool CMonitorList::TakeCountsChanged() {
    const bool c = countsChanged_;
    countsChanged_ = false;
    return c;
}

void CMonitorList::UpdateOnMap(Row& row, bool refreshTreeItem, bool insert) {
    if (insert && !row.mapEntry && map_) row.mapEntry = map_->AddVehicle(fleetbase::VehicleId(row.vehicleId));
    const _tagGPSVehicleGps* gps = source_.Gps(V(row.vehicleId));
    if (row.mapEntry && gps && source_.Showable(*gps)) source_.UpdateOnMap(row.mapEntry, V(row.vehicleId), row.handed);
    if (refreshTreeItem) source_.UpdateTreeItem(V(row.vehicleId));
}

void CMonitorList::EnsureOnMap(Row& row) {
    if (!row.mapEntry) UpdateOnMap(row, true, true);
}

bool CMonitorList::Add(int vehiId, bool atTop, bool forceMap) { return AddRow(vehiId, atTop, forceMap, false); }

bool CMonitorList::AddRow(int vehiId, bool atTop, bool forceMap, bool insertOnMap) {
    if (index_.Get(vehiId)) return false;
    auto row = std::make_unique<Row>();
    row->vehicleId = vehiId;
    row->addedTick = source_.Tick();
    Row* raw = row.get();
    if (atTop) rows_.insert(rows_.begin(), std::move(row));
    else rows_.push_back(std::move(row));
    index_.Set(vehiId, raw);
    source_.MarkInTree(V(vehiId), true);
    total_ = Count();
    countsChanged_ = true;
    Refresh(vehiId, forceMap, insertOnMap);
    return true;
}

int CMonitorList::AddMany(const std::vector<int>& ids) {
    int made = 0;
    rows_.reserve(rows_.size() + ids.size());
    // a group (or the whole fleet) added while the map is up is drawn at once, not at
    // each vehicle's next state change
    for (int id : ids) made += AddRow(id, false, true, true) ? 1 : 0;
    return made;
}

bool CMonitorList::Refresh(int vehiId, bool forceMap, bool insertOnMap) {
    Row* row = Find(vehiId);
    return row && RefreshRow(*row, forceMap, insertOnMap);
}

bool CMonitorList::RefreshRow(Row& row, bool forceMap, bool insertOnMap) {
    row.treeIcon = -1;
    const int id = row.vehicleId;
    const int image = source_.MapImageAndIcon(V(id), row.treeIcon);
    const bool changed = image != row.mapImage;
    if (changed) row.mapImage = image;
    if (forceMap || changed) Recount(row, false);
    UpdateOnMap(row, forceMap && changed, insertOnMap);
    row.shown = 1;
    return changed;
}

void CMonitorList::RefreshAll() {
    for (auto& row : rows_) Recount(*row, false);
}

size_t CMonitorList::RefreshSome(size_t from, uint32_t budgetMs) {
    const uint32_t start = source_.Tick();
    size_t i = from;
    while (i < rows_.size()) {
        Recount(*rows_[i++], false);
        // the clock is read every 64 rows
        if ((i & 63) == 0 && source_.Tick() - start >= budgetMs) break;
    }
    return i < rows_.size() ? i : 0;
}

CMonitorList::RecountJob CMonitorList::StartRecount() const {
    RecountJob job;
    job.ids.reserve(rows_.size());
    job.classified.reserve(rows_.size());
    for (const auto& row : rows_) {
        job.ids.push_back(row->vehicleId);
        job.classified.push_back(row->classified);
    }
    return job;
}

void CMonitorList::ClassifyRows(RecountJob& job, const std::atomic<bool>* cancel) const {
    job.counts.assign(job.ids.size(), {});
    job.hasState.assign(job.ids.size(), 0);
    for (size_t i = 0; i < job.ids.size(); ++i) {
        if ((i & 63) == 0 && cancel && cancel->load(std::memory_order_relaxed)) return;
        const _tagGPSVehicleGps* gps = source_.Gps(V(job.ids[i]));
        if (!gps) continue;
        job.counts[i] = Classify(job.ids[i], *gps);
        job.hasState[i] = 1;
    }
    job.complete = true;
}

void CMonitorList::FinishRecount(const RecountJob& job) {
    if (!job.complete) return;
    for (size_t i = 0; i < job.ids.size(); ++i) {
        if (!job.hasState[i]) continue;
        Row* found = index_.Get(job.ids[i]);
        // a row removed, or classified again since the job began, keeps what it has
        if (!found || found->classified != job.classified[i]) continue;
        Row& row = *found;
        row.classified = ++classifications_;
        const auto& fresh = job.counts[i];
        if (fresh == row.counts) continue;
        for (int c = 0; c < kCategories; ++c) counters_[size_t(c)] += fresh[size_t(c)] - row.counts[size_t(c)];
        row.counts = fresh;
        countsChanged_ = true;
    }
    if (total_ != Count()) countsChanged_ = true;
    total_ = Count();
}

void CMonitorList::Detach(Row& row, bool refreshTree) {
    if (row.mapEntry && map_) map_->DeleteVehicle(row.mapEntry);
    row.mapEntry = 0;
    // the tree's item and monitoring mark: now, or queued for later slices
    if (!refreshTree) treeStale_.push_back(row.vehicleId);
    else if (source_.Exists(V(row.vehicleId)))
        source_.UpdateTreeItem(V(row.vehicleId));
    Recount(row, true);
    if (refreshTree) source_.MarkInTree(V(row.vehicleId), false);
    row.shown = 0;
    index_.Set(row.vehicleId, nullptr);
}

bool CMonitorList::Remove(int vehiId) {
    Row* row = index_.Get(vehiId);
    if (!row) return false;
    Detach(*row, true);
    rows_.erase(std::find_if(rows_.begin(), rows_.end(), [row](const auto& r) { return r.get() == row; }));
    total_ = Count();
    if (rows_.empty()) source_.CloseChannelIfIdle();
    return true;
}

int CMonitorList::RemoveMany(const std::vector<int>& ids) {
    int gone = 0;
    for (int id : ids) {
        Row* row = index_.Get(id);
        if (!row) continue;
        // a whole fleet's tree items refreshed here would hold the window for long
        Detach(*row, false);
        row->detached = true;
        ++gone;
    }
    if (!gone) return 0;
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [](const auto& r) { return r->detached; }), rows_.end());
    total_ = Count();
    if (rows_.empty()) source_.CloseChannelIfIdle();
    return gone;
}

void CMonitorList::QueueChanged(const std::vector<FleetHandle>& vehicles) {
    queued_.insert(queued_.end(), vehicles.begin(), vehicles.end());
}

bool CMonitorList::RefreshStaleTreeItems(uint32_t start, uint32_t budgetMs) {
    size_t done = 0;
    while (!treeStale_.empty()) {
        if (done && (done & 15) == 0 && source_.Tick() - start >= budgetMs) break;
        const int id = treeStale_.front();
        treeStale_.pop_front();
        ++done;
        // a vehicle watched again meanwhile has its item kept by its row
        if (Find(id)) continue;
        if (source_.Exists(V(id))) source_.UpdateTreeItem(V(id));
        source_.MarkInTree(V(id), false);
    }
    if (treeStale_.empty()) std::deque<int>().swap(treeStale_);
    return !treeStale_.empty();
}

bool CMonitorList::RefreshQueued(uint32_t budgetMs) {
    const uint32_t start = source_.Tick();
    if (!treeStale_.empty() && RefreshStaleTreeItems(start, budgetMs)) return true;
    size_t done = 0;
    while (!queued_.empty()) {
        // the clock is read every 16 vehicles: one refresh formats the map texts
        if (done && (done & 15) == 0 && source_.Tick() - start >= budgetMs) break;
        const FleetHandle vehicle = queued_.front();
        queued_.pop_front();
        ++done;
        const int id = Known(source_.VehicleOfHandle(vehicle));
        if (Row* row = id ? Find(id) : nullptr) RefreshRow(*row, false, false);
    }
    // a long queue gives its memory back once drained
    if (queued_.empty()) std::deque<FleetHandle>().swap(queued_);
    return !queued_.empty();
}

void CMonitorList::Clear() {
    queued_.clear();
    if (rows_.empty()) return;
    // every row goes: the map entries at once, the tree's items later (as RemoveMany
    // does), the counters and the index whole rather than row by row
    for (const auto& row : rows_) {
        if (row->mapEntry && map_) map_->DeleteVehicle(row->mapEntry);
        treeStale_.push_back(row->vehicleId);
    }
    counters_ = {};
    countsChanged_ = true;
    index_.Clear();
    rows_.clear();
    total_ = 0;
    source_.CloseChannelIfIdle();
}

CMonitorList::Row* CMonitorList::Find(int vehiId) {
    return index_.Get(vehiId);
}

int CMonitorList::IndexOf(int vehiId) const {
    const Row* row = index_.Get(vehiId);
    if (!row) return -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == row) return int(i);
    return -1;
}

std::vector<int> CMonitorList::UpdateDeviceListStatus(const std::set<int>& devices, uint32_t budgetMs) {
    std::vector<int> collected;
    const uint32_t start = source_.Tick();
    // the tree items of removed rows first, in the same time box (the batch below
    // still takes at least one device, so a round goes on in its next slice)
    if (!treeStale_.empty()) RefreshStaleTreeItems(start, budgetMs);
    // a batch goes on from the device it stopped before, found by its id: the set
    // may have changed since, and walking it from the start costs a whole pass
    auto it = batchPos_ ? devices.lower_bound(batchNext_) : devices.begin();
    size_t pos = batchPos_;
    bool visited = false;
    int lastVehicle = 0;  // the vehicle of the device before (a vehicle's devices often follow each other)
    for (; it != devices.end(); ++it, ++pos) {
        if (visited && source_.Tick() - start >= budgetMs) break;
        visited = true;
        const int devId = *it;
        const int vehiId = Known(source_.VehicleOfDevice(fleetbase::DeviceId(devId)));
        if (!vehiId || !source_.FreshRunning(fleetbase::DeviceId(devId))) continue;
        // (its other device's fresh state was just taken: the vehicle is done)
        if (vehiId == lastVehicle) continue;
        lastVehicle = vehiId;
        if (Row* row = Find(vehiId)) {
            // The row's map image may have changed already in a refresh that does not
            // touch the tree (a running-state notice): the tree's icon is compared too,
            // or the tree would keep the old state for good.
            const bool changed = RefreshRow(*row, false, true);
            // (an icon the tree was last found showing is not asked about again: the
            // tree takes its icons from the same state)
            bool stale = changed;
            if (!stale && (row->treeIcon < 0 || row->treeIcon != row->treeShows)) {
                stale = source_.TreeIconDiffers(V(vehiId), row->treeIcon);
                row->treeShows = stale ? -1 : row->treeIcon;
            }
            if (stale) collected.push_back(vehiId);
        } else if (source_.TreeIconDiffers(V(vehiId), -1)) {
            collected.push_back(vehiId);
        }
    }
    if (it != devices.end()) {
        batchPos_ = std::max<size_t>(pos, 1);
        batchNext_ = *it;
    } else {
        batchPos_ = 0;
    }
    return collected;
}
