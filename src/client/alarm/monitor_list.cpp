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

// a vehicle the source found: none for an invalid or a zero id
bool Known(fleetbase::VehicleId vehicle) { return vehicle.value > 0; }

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

std::array<int8_t, CMonitorList::kCategories> CMonitorList::Classify(fleetbase::VehicleId vehicle, const _tagGPSVehicleGps& gps) const {
    int slots[kCategories];
    std::fill(std::begin(slots), std::end(slots), -1);
    const bool online = source_.Online(vehicle);
    slots[0] = online ? 0 : 1;
    const bool ioBits = (gps.uiStatus1 & 0x0FF00000u) || (gps.uiIOStatus & 0x0FFF0000u);
    if (source_.IoNames() && ioBits) {
        if (online) slots[1] = 11;
    } else if (source_.Alarm(vehicle, gps)) {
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
    const _tagGPSVehicleGps* gps = source_.Gps(row.vehicle);
    if (!gps) return;
    const auto fresh = Classify(row.vehicle, *gps);
    row.classified = ++classifications_;
    row.classifiedFleet = COMMONMGRVEHI_GetFleetGeneration();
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
    if (insert && !row.mapEntry && map_) row.mapEntry = map_->AddVehicle(row.vehicle);
    const _tagGPSVehicleGps* gps = source_.Gps(row.vehicle);
    if (row.mapEntry && gps && source_.Showable(*gps)) source_.UpdateOnMap(row.mapEntry, row.vehicle, row.handed);
    if (refreshTreeItem) source_.UpdateTreeItem(row.vehicle);
}

void CMonitorList::EnsureOnMap(Row& row) {
    if (!row.mapEntry) UpdateOnMap(row, true, true);
}

bool CMonitorList::Add(fleetbase::VehicleId vehicle, bool atTop, bool forceMap) {
    return AddRow(vehicle, atTop, forceMap, false);
}

bool CMonitorList::AddRow(fleetbase::VehicleId vehicle, bool atTop, bool forceMap, bool insertOnMap) {
    if (index_.Get(vehicle)) return false;
    auto row = std::make_unique<Row>();
    row->vehicle = vehicle;
    row->addedTick = source_.Tick();
    Row* raw = row.get();
    if (atTop) rows_.insert(rows_.begin(), std::move(row));
    else rows_.push_back(std::move(row));
    index_.Set(vehicle, raw);
    source_.MarkInTree(vehicle, true);
    total_ = Count();
    countsChanged_ = true;
    Refresh(vehicle, forceMap, insertOnMap);
    return true;
}

bool CMonitorList::AddForRecount(fleetbase::VehicleId vehicle) {
    if (index_.Get(vehicle)) return false;
    auto row = std::make_unique<Row>();
    row->vehicle = vehicle;
    row->addedTick = source_.Tick();
    Row* raw = row.get();
    rows_.push_back(std::move(row));
    index_.Set(vehicle, raw);
    source_.MarkInTree(vehicle, true);
    total_ = Count();
    countsChanged_ = true;
    raw->treeIcon = -1;
    raw->mapImage = source_.MapImageAndIcon(vehicle, raw->treeIcon);
    raw->shown = 1;
    return true;
}

int CMonitorList::AddMany(const std::vector<fleetbase::VehicleId>& vehicles) {
    int made = 0;
    rows_.reserve(rows_.size() + vehicles.size());
    // a group (or the whole fleet) added while the map is up is drawn at once, not at
    // each vehicle's next state change
    for (fleetbase::VehicleId vehicle : vehicles) made += AddRow(vehicle, false, true, true) ? 1 : 0;
    return made;
}

bool CMonitorList::Refresh(fleetbase::VehicleId vehicle, bool forceMap, bool insertOnMap) {
    Row* row = Find(vehicle);
    return row && RefreshRow(*row, forceMap, insertOnMap);
}

bool CMonitorList::RefreshRow(Row& row, bool forceMap, bool insertOnMap) {
    row.treeIcon = -1;
    const int image = source_.MapImageAndIcon(row.vehicle, row.treeIcon);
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
    job.vehicles.reserve(rows_.size());
    job.classified.reserve(rows_.size());
    for (const auto& row : rows_) {
        job.vehicles.push_back(row->vehicle);
        job.classified.push_back(row->classified);
    }
    return job;
}

void CMonitorList::ClassifyRows(RecountJob& job, const std::atomic<bool>* cancel) const {
    job.counts.assign(job.vehicles.size(), {});
    job.hasState.assign(job.vehicles.size(), 0);
    for (size_t i = 0; i < job.vehicles.size(); ++i) {
        if ((i & 63) == 0 && cancel && cancel->load(std::memory_order_relaxed)) return;
        const _tagGPSVehicleGps* gps = source_.Gps(job.vehicles[i]);
        if (!gps) continue;
        job.counts[i] = Classify(job.vehicles[i], *gps);
        job.hasState[i] = 1;
    }
    job.complete = true;
}

bool CMonitorList::ClassifiedUnderThisFleet(fleetbase::VehicleId vehicle) const {
    const Row* row = index_.Get(vehicle);
    return row && row->classified != 0 && row->classifiedFleet == COMMONMGRVEHI_GetFleetGeneration();
}

void CMonitorList::FinishRecount(const RecountJob& job) {
    if (!job.complete) return;
    const uint64_t fleet = COMMONMGRVEHI_GetFleetGeneration();
    for (size_t i = 0; i < job.vehicles.size(); ++i) {
        if (!job.hasState[i]) continue;
        Row* found = index_.Get(job.vehicles[i]);
        // a row removed, or classified again since the job began, keeps what it has
        if (!found || found->classified != job.classified[i]) continue;
        Row& row = *found;
        row.classified = ++classifications_;
        row.classifiedFleet = fleet;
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
    if (!refreshTree) treeStale_.push_back(row.vehicle);
    else if (source_.Exists(row.vehicle))
        source_.UpdateTreeItem(row.vehicle);
    Recount(row, true);
    if (refreshTree) source_.MarkInTree(row.vehicle, false);
    row.shown = 0;
    index_.Set(row.vehicle, nullptr);
}

bool CMonitorList::Remove(fleetbase::VehicleId vehicle) {
    Row* row = index_.Get(vehicle);
    if (!row) return false;
    Detach(*row, true);
    rows_.erase(std::find_if(rows_.begin(), rows_.end(), [row](const auto& r) { return r.get() == row; }));
    total_ = Count();
    if (rows_.empty()) source_.CloseChannelIfIdle();
    return true;
}

int CMonitorList::RemoveMany(const std::vector<fleetbase::VehicleId>& vehicles) {
    int gone = 0;
    for (fleetbase::VehicleId vehicle : vehicles) {
        Row* row = index_.Get(vehicle);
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

void CMonitorList::QueueChanged(const std::vector<fleetbase::NamedVehicle>& vehicles) {
    queued_.insert(queued_.end(), vehicles.begin(), vehicles.end());
}

bool CMonitorList::RefreshStaleTreeItems(uint32_t start, uint32_t budgetMs) {
    size_t done = 0;
    while (!treeStale_.empty()) {
        if (done && (done & 15) == 0 && source_.Tick() - start >= budgetMs) break;
        const fleetbase::VehicleId vehicle = treeStale_.front();
        treeStale_.pop_front();
        ++done;
        // a vehicle watched again meanwhile has its item kept by its row
        if (Find(vehicle)) continue;
        if (source_.Exists(vehicle)) source_.UpdateTreeItem(vehicle);
        source_.MarkInTree(vehicle, false);
    }
    if (treeStale_.empty()) std::deque<fleetbase::VehicleId>().swap(treeStale_);
    return !treeStale_.empty();
}

bool CMonitorList::RefreshQueued(uint32_t budgetMs) {
    const uint32_t start = source_.Tick();
    if (!treeStale_.empty() && RefreshStaleTreeItems(start, budgetMs)) return true;
    size_t done = 0;
    while (!queued_.empty()) {
        // the clock is read every 16 vehicles: one refresh formats the map texts
        if (done && (done & 15) == 0 && source_.Tick() - start >= budgetMs) break;
        const fleetbase::NamedVehicle vehicle = queued_.front();
        queued_.pop_front();
        ++done;
        // a number stands for the handle only under the fleet it was found in
        const bool named = vehicle.id.IsValid() && vehicle.fleet == COMMONMGRVEHI_GetFleetGeneration();
        const fleetbase::VehicleId id = named ? vehicle.id : source_.VehicleOfHandle(vehicle.handle);
        Row* row = Known(id) ? Find(id) : nullptr;
        if (!row) continue;
        if (named) source_.KnownHandle(id, vehicle.handle);
        RefreshRow(*row, false, false);
    }
    // a long queue gives its memory back once drained
    if (queued_.empty()) std::deque<fleetbase::NamedVehicle>().swap(queued_);
    return !queued_.empty();
}

void CMonitorList::Clear() {
    queued_.clear();
    if (rows_.empty()) return;
    // every row goes: the map entries at once, the tree's items later (as RemoveMany
    // does), the counters and the index whole rather than row by row
    for (const auto& row : rows_) {
        if (row->mapEntry && map_) map_->DeleteVehicle(row->mapEntry);
        treeStale_.push_back(row->vehicle);
    }
    counters_ = {};
    countsChanged_ = true;
    index_.Clear();
    rows_.clear();
    total_ = 0;
    source_.CloseChannelIfIdle();
}

CMonitorList::Row* CMonitorList::Find(fleetbase::VehicleId vehicle) {
    return index_.Get(vehicle);
}

int CMonitorList::IndexOf(fleetbase::VehicleId vehicle) const {
    const Row* row = index_.Get(vehicle);
    if (!row) return -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == row) return int(i);
    return -1;
}

std::vector<fleetbase::VehicleId> CMonitorList::UpdateDeviceListStatus(const std::set<fleetbase::DeviceId>& deviceIds,
                                                                       uint32_t budgetMs) {
    std::vector<fleetbase::VehicleId> collected;
    const uint32_t start = source_.Tick();
    // the tree items of removed rows first, in the same time box (the batch below
    // still takes at least one device, so a round goes on in its next slice)
    if (!treeStale_.empty()) RefreshStaleTreeItems(start, budgetMs);
    // a batch goes on from the device it stopped before, found by its id: the set
    // may have changed since, and walking it from the start costs a whole pass
    auto it = batchPos_ ? deviceIds.lower_bound(batchNext_) : deviceIds.begin();
    size_t pos = batchPos_;
    bool visited = false;
    // the vehicle of the device before (a vehicle's devices often follow each other)
    fleetbase::VehicleId lastVehicle;
    for (; it != deviceIds.end(); ++it, ++pos) {
        if (visited && source_.Tick() - start >= budgetMs) break;
        visited = true;
        const fleetbase::DeviceId device = *it;
        const fleetbase::VehicleId vehicle = source_.VehicleOfDevice(device);
        if (!Known(vehicle) || !source_.FreshRunning(device)) continue;
        // (its other device's fresh state was just taken: the vehicle is done)
        if (vehicle == lastVehicle) continue;
        lastVehicle = vehicle;
        if (Row* row = Find(vehicle)) {
            // The row's map image may have changed already in a refresh that does not
            // touch the tree (a running-state notice): the tree's icon is compared too,
            // or the tree would keep the old state for good.
            const bool changed = RefreshRow(*row, false, true);
            // (an icon the tree was last found showing is not asked about again: the
            // tree takes its icons from the same state)
            bool stale = changed;
            if (!stale && (row->treeIcon < 0 || row->treeIcon != row->treeShows)) {
                stale = source_.TreeIconDiffers(vehicle, row->treeIcon);
                row->treeShows = stale ? -1 : row->treeIcon;
            }
            if (stale) collected.push_back(vehicle);
        } else if (source_.TreeIconDiffers(vehicle, -1)) {
            collected.push_back(vehicle);
        }
    }
    if (it != deviceIds.end()) {
        batchPos_ = std::max<size_t>(pos, 1);
        batchNext_ = *it;
    } else {
        batchPos_ = 0;
    }
    return collected;
}
