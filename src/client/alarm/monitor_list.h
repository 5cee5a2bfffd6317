#pragma once
// The vehicles under real-time monitoring: one row per vehicle, in display order,
// the vehicle's contribution to the seven state counters of the event pane's header,
// and its entry on the main map. Rows keep the vehicle id only: the vehicle's running
// state belongs to the fleet and is looked up on every use, so a fleet reload that
// frees the old states leaves no row pointing at them. GUI thread only.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/gps_records.h"

class IMainMapView;

// What the monitor list asks of the fleet, the device tree, the map and the
// running-state channel (the event pane gives the program's). ClassifyRows may call
// Gps, Online, Alarm, IoNames and ValidPosition on another thread than the GUI's.
class IMonitorSource {
public:
    virtual ~IMonitorSource() = default;
    virtual bool Exists(fleetbase::VehicleId vehicle) = 0;
    // the vehicle's current running state (null: none)
    virtual const _tagGPSVehicleGps* Gps(fleetbase::VehicleId vehicle) = 0;
    virtual bool Online(fleetbase::VehicleId vehicle) = 0;
    virtual bool Alarm(fleetbase::VehicleId vehicle, const _tagGPSVehicleGps& gps) = 0;
    virtual bool ValidPosition(const _tagGPSVehicleGps& gps) = 0;
    // a valid or a last-known position
    virtual bool Showable(const _tagGPSVehicleGps& gps) = 0;
    // the vehicle's map image, and its tree icon in `treeIcon` (one look at the
    // vehicle's state; -1: not known)
    virtual int MapImageAndIcon(fleetbase::VehicleId vehicle, int& treeIcon) = 0;
    virtual bool IoNames() = 0;  // ini item 82
    virtual void MarkInTree(fleetbase::VehicleId vehicle, bool monitored) = 0;
    virtual void UpdateTreeItem(fleetbase::VehicleId vehicle) = 0;
    // hands the vehicle's state to the map; `handed` is the row's, kept for the source
    virtual void UpdateOnMap(int entry, fleetbase::VehicleId vehicle, uint64_t& handed) = 0;
    // the running-state channel watches nothing: close it
    virtual void CloseChannelIfIdle() = 0;
    virtual uint32_t Tick() = 0;
    // The refresh batches: the device's vehicle (0 or invalid when unknown), and
    // whether the device's state is fresh (which clears the marks when it is).
    virtual fleetbase::VehicleId VehicleOfDevice(fleetbase::DeviceId device) = 0;
    virtual bool FreshRunning(fleetbase::DeviceId device) = 0;
    // the tree shows another icon than `icon` (-1: the vehicle's icon, worked out)
    virtual bool TreeIconDiffers(fleetbase::VehicleId vehicle, int icon) = 0;
    // The running-state notices: the vehicle of a fleet handle (0 or invalid when gone).
    virtual fleetbase::VehicleId VehicleOfHandle(FleetHandle vehicle) = 0;
    // A notice that came with the vehicle's number: the handle stands for it while the
    // row is refreshed (no search of the fleet for either).
    virtual void KnownHandle(fleetbase::VehicleId /*vehicle*/, FleetHandle /*handle*/) {}
};

class CMonitorList {
public:
    static constexpr int kCategories = 7;  // online, offline, alarm, engine on parked, engine off, invalid, io names
    static constexpr int kShownCategories = 6;

    struct Row {
        fleetbase::VehicleId vehicle;
        int mapEntry = 0;  // the map pane's entry, 0 until the vehicle was put on the map
        uint32_t addedTick = 0;
        int shown = 0;
        std::array<int8_t, kCategories> counts{};
        int mapImage = -1;
        uint32_t classified = 0;  // when the row was last classified (the list's count of classifications)
        uint64_t classifiedFleet = 0;  // the fleet's generation it was classified under
        bool detached = false;    // taken off the list (RemoveMany drops it next)
        int treeIcon = -1;        // the tree icon worked out with mapImage (-1: not known)
        int treeShows = -1;       // the icon the tree was last found showing (-1: not known)
        uint64_t handed = 0;      // what was last handed to the map (the source's UpdateOnMap digest)
    };

    // The source must outlive the list.
    explicit CMonitorList(IMonitorSource& source);
    // The main map the entries are drawn on (optional: null draws nothing).
    void LinkMap(IMainMapView* map) { map_ = map; }

    // false when the vehicle already has a row
    bool Add(fleetbase::VehicleId vehicle, bool atTop, bool forceMap);
    // The same at the end, its picture and icon worked out but its categories left to
    // a recount (StartRecount/ClassifyRows/FinishRecount) that follows: the device
    // tree's start check adds a whole fleet's online vehicles this way.
    bool AddForRecount(fleetbase::VehicleId vehicle);
    // Adds every id at the end (force map) and places the new rows on the map at once
    // (when the map is up); returns how many rows were made.
    int AddMany(const std::vector<fleetbase::VehicleId>& vehicles);
    bool Remove(fleetbase::VehicleId vehicle);
    // Removes many rows at once: their map entries go at once, their device tree items
    // (which the row kept current) are brought up to date later, a time box at a time,
    // by RefreshQueued and UpdateDeviceListStatus.
    int RemoveMany(const std::vector<fleetbase::VehicleId>& vehicles);
    void Clear();
    Row* Find(fleetbase::VehicleId vehicle);
    int IndexOf(fleetbase::VehicleId vehicle) const;
    // Refreshes a row from the vehicle's running state; true when its map image changed.
    bool Refresh(fleetbase::VehicleId vehicle, bool forceMap, bool insertOnMap);
    // Re-classifies every row.
    void RefreshAll();
    // Re-classifies rows from `from` on until `budgetMs` has passed (at least one
    // row); the index to go on from, 0 once the last row is done.
    size_t RefreshSome(size_t from, uint32_t budgetMs);
    // A re-classification of every row in three steps, the middle one on any thread:
    // the rows as they are now, their counts worked out from the fleet (through the
    // source, which then must be callable there; `cancel` ends it early), and the
    // counts taken over by the rows not classified again meanwhile. Ends with the
    // counters RefreshAll would leave.
    struct RecountJob {
        std::vector<fleetbase::VehicleId> vehicles;
        std::vector<uint32_t> classified;
        std::vector<std::array<int8_t, kCategories>> counts;
        std::vector<uint8_t> hasState;  // 0: no running state, the row keeps its counts
        bool complete = false;
    };
    RecountJob StartRecount() const;
    // Whether the vehicle's row was classified under the fleet as it is now (a recount
    // can pass it over: its states' changes reclassify it as they come).
    bool ClassifiedUnderThisFleet(fleetbase::VehicleId vehicle) const;
    // How many times a row was classified so far.
    uint32_t Classifications() const { return classifications_; }
    void ClassifyRows(RecountJob& job, const std::atomic<bool>* cancel = nullptr) const;
    void FinishRecount(const RecountJob& job);
    // Puts the vehicle on the map when it has no entry yet (locating).
    void EnsureOnMap(Row& row);

    // One time-boxed refresh batch over the watched devices (device ids, as the
    // running-state channel keeps them), continuing where the last one stopped. Returns
    // the vehicles collected: a monitored vehicle whose map image changed, and any
    // vehicle whose tree icon is stale.
    std::vector<fleetbase::VehicleId> UpdateDeviceListStatus(const std::set<fleetbase::DeviceId>& deviceIds,
                                                             uint32_t budgetMs);
    size_t BatchPosition() const { return batchPos_; }

    // Running-state notices: the vehicles whose running state changed, queued in the
    // order given, their rows refreshed later a time box at a time (RefreshQueued).
    // Vehicles without a row by then are passed over; one without its number, or whose
    // number was found under a fleet loaded again since (it may be another vehicle's
    // now), is found from its handle.
    void QueueChanged(const std::vector<fleetbase::NamedVehicle>& vehicles);
    // Refreshes queued rows (no forced map, no insert) until `budgetMs` has passed,
    // at least one; true while notices (or tree items of removed rows) are left.
    bool RefreshQueued(uint32_t budgetMs);
    size_t QueuedCount() const { return queued_.size(); }
    // Removed rows whose device tree item waits for its refresh.
    size_t StaleTreeItems() const { return treeStale_.size(); }

    int Count() const { return int(rows_.size()); }
    const Row* At(int index) const { return index >= 0 && index < Count() ? rows_[size_t(index)].get() : nullptr; }
    int Total() const { return total_; }
    int Counter(int category) const { return counters_[size_t(category)]; }
    // Set when a counter changed since the last call (the header needs a repaint).
    bool TakeCountsChanged();
    // The status name of a map image (the row colour), empty for others.
    static const wchar_t* StatusName(int mapImage);
    // The seven category counts of a vehicle with a GPS record.
    std::array<int8_t, kCategories> Classify(fleetbase::VehicleId vehicle, const _tagGPSVehicleGps& gps) const;

private:
    bool AddRow(fleetbase::VehicleId vehicle, bool atTop, bool forceMap, bool insertOnMap);
    void Recount(Row& row, bool remove);
    bool RefreshRow(Row& row, bool forceMap, bool insertOnMap);
    void UpdateOnMap(Row& row, bool refreshTreeItem, bool insert);
    // `refreshTree`: the tree item is refreshed now, else queued for later
    void Detach(Row& row, bool refreshTree);
    // Refreshes the queued tree items of removed rows until `budgetMs` has passed
    // since `start` (at least one); true while some are left.
    bool RefreshStaleTreeItems(uint32_t start, uint32_t budgetMs);

    IMonitorSource& source_;
    IMainMapView* map_ = nullptr;
    std::vector<std::unique_ptr<Row>> rows_;
    // Rows by vehicle id: ids below kDenseIds (a fleet's usual ids) in a table read
    // straight by id, others in a hash map. The periodic round looks every watched
    // vehicle up: a hash lookup per vehicle was a good share of its work.
    class RowIndex {
    public:
        static constexpr int kDenseIds = 1 << 20;
        Row* Get(fleetbase::VehicleId vehicle) const {
            const int id = vehicle.value;
            if (id >= 0 && id < kDenseIds) return size_t(id) < dense_.size() ? dense_[size_t(id)] : nullptr;
            auto it = sparse_.find(id);
            return it == sparse_.end() ? nullptr : it->second;
        }
        void Set(fleetbase::VehicleId vehicle, Row* row) {
            const int id = vehicle.value;
            if (id >= 0 && id < kDenseIds) {
                if (size_t(id) >= dense_.size() && !row) return;
                if (size_t(id) >= dense_.size())
                    dense_.resize(std::min<size_t>(kDenseIds, std::max<size_t>(size_t(id) + 1, dense_.size() * 2)),
                                  nullptr);
                dense_[size_t(id)] = row;
            } else if (row) {
                sparse_[id] = row;
            } else {
                sparse_.erase(id);
            }
        }
        void Clear() {
            std::vector<Row*>().swap(dense_);
            std::unordered_map<int, Row*>().swap(sparse_);
        }

    private:
        std::vector<Row*> dense_;
        std::unordered_map<int, Row*> sparse_;
    };
    RowIndex index_;
    std::array<int, kCategories> counters_{};
    int total_ = 0;
    bool countsChanged_ = false;
    size_t batchPos_ = 0;  // devices done in this round (0: a new round)
    fleetbase::DeviceId batchNext_;  // the device the next batch starts at
    uint32_t classifications_ = 0;
    std::deque<fleetbase::NamedVehicle> queued_;
    std::deque<fleetbase::VehicleId> treeStale_;
};
