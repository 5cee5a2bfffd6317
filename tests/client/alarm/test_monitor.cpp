// The monitor list: one row per vehicle, the state counters, the map entries, the
// time-boxed refresh batches, and rows that never keep a fleet state's address.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "client/alarm/monitor_list.h"
#include "fake_main_map.h"

namespace {

fleetbase::VehicleId V(int id) { return fleetbase::VehicleId(id); }
std::vector<fleetbase::VehicleId> Vs(std::initializer_list<int> ids) {
    return std::vector<fleetbase::VehicleId>(ids.begin(), ids.end());
}
std::set<fleetbase::DeviceId> Ds(std::initializer_list<int> ids) {
    std::set<fleetbase::DeviceId> out;
    for (int id : ids) out.insert(fleetbase::DeviceId(id));
    return out;
}

struct FakeVehicle {
    bool online = true;
    bool alarm = false;
    int image = 0;
    bool fresh = false;
    _tagGPSVehicleGps gps;
};

using fleetbase::DeviceId;
using fleetbase::VehicleId;

// The fleet, tree and map of the tests: a vehicle's devices are its id * 10 + 0..9.
struct FakeFleet {
    std::map<int, FakeVehicle> vehicles;
    std::map<int, std::unique_ptr<_tagGPSVehicleGps>> states;
    std::map<int, bool> tree;
    std::map<int, bool> treeStale;  // the tree's icon of the vehicle is not its current one
    std::map<int, int> mapUpdates;
    std::map<int, int> treeUpdates;
    bool ioNames = false;
    int closed = 0;
    uint32_t now = 0, step = 0;
};

class FakeSource final : public IMonitorSource {
public:
    explicit FakeSource(FakeFleet& f) : f_(f) {}
    bool Exists(VehicleId v) override { return f_.vehicles.count(v.value) != 0; }
    // every call hands out a fresh copy: a row that kept the address would read freed memory
    const _tagGPSVehicleGps* Gps(VehicleId v) override {
        auto it = f_.vehicles.find(v.value);
        if (it == f_.vehicles.end()) return nullptr;
        f_.states[v.value] = std::make_unique<_tagGPSVehicleGps>(it->second.gps);
        return f_.states[v.value].get();
    }
    bool Online(VehicleId v) override { return f_.vehicles[v.value].online; }
    bool Alarm(VehicleId v, const _tagGPSVehicleGps&) override { return f_.vehicles[v.value].alarm; }
    bool ValidPosition(const _tagGPSVehicleGps& g) override { return (g.uiStatus1 & 1) != 0; }
    bool Showable(const _tagGPSVehicleGps& g) override { return ValidPosition(g); }
    int MapImageAndIcon(VehicleId v, int& treeIcon) override {
        treeIcon = -1;
        return f_.vehicles[v.value].image;
    }
    bool IoNames() override { return f_.ioNames; }
    void MarkInTree(VehicleId v, bool on) override { f_.tree[v.value] = on; }
    void UpdateTreeItem(VehicleId v) override { ++f_.treeUpdates[v.value]; }
    void UpdateOnMap(int entry, VehicleId, uint64_t&) override { ++f_.mapUpdates[entry]; }
    void CloseChannelIfIdle() override { ++f_.closed; }
    uint32_t Tick() override { return f_.now += f_.step; }
    VehicleId VehicleOfDevice(DeviceId d) override { return VehicleId(d.value / 10); }
    bool FreshRunning(DeviceId d) override {
        auto it = f_.vehicles.find(d.value / 10);
        if (it == f_.vehicles.end() || !it->second.fresh) return false;
        it->second.fresh = false;
        return true;
    }
    bool TreeIconDiffers(VehicleId v, int) override { return f_.treeStale[v.value]; }
    // running-state notices name a vehicle by its fleet handle: here id + 5000
    VehicleId VehicleOfHandle(FleetHandle h) override { return VehicleId(h > 5000 ? int(h) - 5000 : 0); }

private:
    FakeFleet& f_;
};

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override { list_.LinkMap(&map_); }

    FakeVehicle& Vehicle(int id, bool online, uint32_t status1, bool alarm = false, int park = 0) {
        FakeVehicle& v = fleet_[id];
        v.online = online;
        v.alarm = alarm;
        v.gps.uiStatus1 = status1;
        v.gps.nParkTime = park;
        return v;
    }
    std::array<int, 7> Counters() const {
        std::array<int, 7> c{};
        for (int i = 0; i < 7; ++i) c[size_t(i)] = list_.Counter(i);
        return c;
    }

    FakeFleet fake_;
    std::map<int, FakeVehicle>& fleet_ = fake_.vehicles;
    std::map<int, std::unique_ptr<_tagGPSVehicleGps>>& states_ = fake_.states;
    std::map<int, bool>& tree_ = fake_.tree;
    std::map<int, bool>& treeStale_ = fake_.treeStale;
    std::map<int, int>& mapUpdates_ = fake_.mapUpdates;
    std::map<int, int>& treeUpdates_ = fake_.treeUpdates;
    FakeMainMap map_;  // a vehicle's entry: 1000 + its id
    std::vector<int>& mapDeleted_ = map_.deleted;
    bool& ioNames_ = fake_.ioNames;
    int& closed_ = fake_.closed;
    uint32_t& now_ = fake_.now;
    uint32_t& step_ = fake_.step;
    FakeSource source_{fake_};
    CMonitorList list_{source_};
};

TEST_F(MonitorTest, CategoriesOfAVehicle) {
    //                     online offline alarm parked engineOff invalid io
    struct Case {
        const char* what;
        bool online, alarm, io;
        uint32_t status1;
        int park;
        std::array<int, 7> counts;
    } cases[] = {
        {"online moving", true, false, false, 0x1, 0, {1, 0, 0, 0, 0, 0, 0}},
        {"offline valid", false, false, false, 0x1, 0, {0, 1, 0, 0, 0, 0, 0}},
        {"online alarm", true, true, false, 0x1, 0, {1, 0, 1, 0, 0, 0, 0}},
        {"offline alarm counts only offline", false, true, false, 0x1, 0, {0, 1, 0, 0, 0, 0, 0}},
        {"offline invalid", false, false, false, 0x0, 0, {0, 1, 0, 0, 0, 1, 0}},
        {"engine off", true, false, false, 0x2001, 0, {1, 0, 0, 0, 1, 0, 0}},
        {"engine on parked 181 s", true, false, false, 0x2003, 181, {1, 0, 0, 1, 0, 0, 0}},
        {"engine on parked 180 s", true, false, false, 0x2003, 180, {1, 0, 0, 0, 0, 0, 0}},
        {"input names win over alarm", true, true, true, 0x00100001, 0, {1, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ioNames_ = c.io;
        Vehicle(1, c.online, c.status1, c.alarm, c.park);
        auto counts = list_.Classify(V(1), fleet_[1].gps);
        std::array<int, 7> got{};
        for (int i = 0; i < 7; ++i) got[size_t(i)] = counts[size_t(i)];
        EXPECT_EQ(got, c.counts);
    }
}

TEST_F(MonitorTest, CountersFollowTheRows) {
    Vehicle(1, true, 0x1);
    Vehicle(2, false, 0x0);
    Vehicle(3, true, 0x1, true);
    EXPECT_TRUE(list_.Add(V(1), false, true));
    EXPECT_TRUE(list_.Add(V(2), false, true));
    EXPECT_TRUE(list_.Add(V(3), true, true));
    EXPECT_FALSE(list_.Add(V(2), false, true)) << "one vehicle never has two rows";
    EXPECT_EQ(list_.Count(), 3);
    EXPECT_EQ(list_.At(0)->vehicle, V(3));
    EXPECT_EQ(list_.Total(), 3);
    EXPECT_EQ(Counters(), (std::array<int, 7>{2, 1, 1, 0, 0, 1, 0}));
    EXPECT_TRUE(tree_[1]);

    // vehicle 2 comes online with a valid position: a refresh with a changed map image recounts
    Vehicle(2, true, 0x1).image = 5;
    EXPECT_TRUE(list_.Refresh(V(2), false, false));
    EXPECT_EQ(Counters(), (std::array<int, 7>{3, 0, 1, 0, 0, 0, 0}));

    EXPECT_TRUE(list_.Remove(V(3)));
    EXPECT_FALSE(list_.Remove(V(3)));
    EXPECT_FALSE(tree_[3]);
    EXPECT_EQ(Counters(), (std::array<int, 7>{2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list_.Total(), 2);
    EXPECT_EQ(closed_, 0);
    list_.Clear();
    EXPECT_EQ(Counters(), (std::array<int, 7>{}));
    EXPECT_EQ(list_.Total(), 0);
    EXPECT_EQ(closed_, 1) << "the last row gone closes the running-state channel";
}

TEST_F(MonitorTest, MapEntriesComeAndGoWithTheRows) {
    Vehicle(1, true, 0x1);
    Vehicle(2, true, 0x0);  // no position: never drawn
    list_.Add(V(1), false, true);
    list_.Add(V(2), false, true);
    EXPECT_EQ(list_.Find(V(1))->mapEntry, 0) << "put on the map at its first refresh from the channel";
    list_.Refresh(V(1), false, true);
    list_.Refresh(V(2), false, true);
    EXPECT_EQ(list_.Find(V(1))->mapEntry, 1001);
    EXPECT_EQ(mapUpdates_[1001], 1);
    EXPECT_EQ(mapUpdates_.count(1002), 0u);
    list_.RemoveMany(Vs({1, 2, 7}));
    EXPECT_EQ(mapDeleted_, (std::vector<int>{1001, 1002}));
    EXPECT_EQ(list_.Count(), 0);
}

TEST_F(MonitorTest, RefreshBatchesResumeWhereTheyStopped) {
    std::set<fleetbase::DeviceId> devices;
    for (int v = 1; v <= 10; ++v) {
        Vehicle(v, true, 0x1).fresh = true;
        devices.insert(fleetbase::DeviceId(v * 10));
        list_.Add(V(v), false, true);
    }
    step_ = 10;  // every look at the clock is 10 ms later
    list_.UpdateDeviceListStatus(devices, 35);
    const size_t first = list_.BatchPosition();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, devices.size());
    // the vehicles of the first batch were refreshed (their fresh marks cleared), not the rest
    EXPECT_FALSE(fleet_[1].fresh);
    EXPECT_TRUE(fleet_[10].fresh);
    size_t guard = 0;
    while (list_.BatchPosition() != 0 && guard++ < 20) list_.UpdateDeviceListStatus(devices, 35);
    for (int v = 1; v <= 10; ++v) EXPECT_FALSE(fleet_[v].fresh) << v;
    step_ = 0;
    fleet_[4].image = 9;
    fleet_[4].fresh = true;
    EXPECT_EQ(list_.UpdateDeviceListStatus(devices, 200), Vs({4})) << "map image changed";
    EXPECT_EQ(list_.BatchPosition(), 0u) << "after the last device it starts again at the first";
}

// A running-state notice refreshes a monitored row without touching the tree: the next
// batch hands the vehicle to the tree while the tree's icon is not the current one,
// although the row's map image no longer changes then.
TEST_F(MonitorTest, ABatchHandsTheTreeAMonitoredVehicleWhoseIconANoticeChanged) {
    const std::set<fleetbase::DeviceId> devices{fleetbase::DeviceId(10), fleetbase::DeviceId(20)};
    for (int v = 1; v <= 2; ++v) {
        Vehicle(v, true, 0x1);
        list_.Add(V(v), false, true);
    }
    // vehicle 1 raises an alarm: the notice refreshes its row (image 3)
    fleet_[1].image = 3;
    fleet_[1].alarm = true;
    treeStale_[1] = true;
    list_.QueueChanged({{FleetHandle(5001)}});
    EXPECT_FALSE(list_.RefreshQueued(1000));
    EXPECT_EQ(list_.At(0)->mapImage, 3);
    EXPECT_EQ(list_.Counter(2), 1) << "the header counts the alarm at once";
    for (int v = 1; v <= 2; ++v) fleet_[v].fresh = true;
    EXPECT_EQ(list_.UpdateDeviceListStatus(devices, 1000), Vs({1}));
    // once the tree shows it, a fresh state with the same image hands over nothing
    treeStale_[1] = false;
    for (int v = 1; v <= 2; ++v) fleet_[v].fresh = true;
    EXPECT_TRUE(list_.UpdateDeviceListStatus(devices, 1000).empty());
    // a vehicle without fresh running data is not looked at, stale or not
    treeStale_[2] = true;
    EXPECT_TRUE(list_.UpdateDeviceListStatus(devices, 1000).empty());
}

// A vehicle whose two devices both bring fresh states is looked at once in a round,
// and the tree's icon is compared with the icon that look worked out.
TEST_F(MonitorTest, ARoundLooksAtAVehicleOnceThoughBothItsDevicesAreFresh) {
    // vehicle v's devices are 10v and 10v+1; its tree icon is 40 + v (vehicle 1: `icon1`)
    struct IconRound final : IMonitorSource {
        std::map<int, bool> fresh{{10, true}, {11, true}, {20, true}};
        int looks = 0, icon1 = 41;
        std::vector<int> compared;
        _tagGPSVehicleGps gps;
        bool Exists(VehicleId) override { return true; }
        const _tagGPSVehicleGps* Gps(VehicleId) override { return &gps; }
        bool Online(VehicleId) override { return true; }
        bool Alarm(VehicleId, const _tagGPSVehicleGps&) override { return false; }
        bool ValidPosition(const _tagGPSVehicleGps&) override { return true; }
        bool Showable(const _tagGPSVehicleGps&) override { return true; }
        int MapImageAndIcon(VehicleId v, int& icon) override {
            ++looks;
            icon = v.value == 1 ? icon1 : 40 + v.value;
            return 0;
        }
        bool IoNames() override { return false; }
        void MarkInTree(VehicleId, bool) override {}
        void UpdateTreeItem(VehicleId) override {}
        void UpdateOnMap(int, VehicleId, uint64_t&) override {}
        void CloseChannelIfIdle() override {}
        uint32_t Tick() override { return 0; }
        VehicleId VehicleOfDevice(DeviceId d) override { return VehicleId(d.value / 10); }
        bool FreshRunning(DeviceId d) override { return std::exchange(fresh[d.value], false); }
        bool TreeIconDiffers(VehicleId v, int icon) override {
            compared.push_back(icon);
            return v.value == 2;
        }
        VehicleId VehicleOfHandle(FleetHandle) override { return VehicleId(0); }
    } source;
    source.gps.uiStatus1 = 1;
    CMonitorList list(source);
    auto& fresh = source.fresh;
    auto& compared = source.compared;
    for (int v : {1, 2}) list.Add(V(v), false, true);
    source.looks = 0;
    EXPECT_EQ(list.UpdateDeviceListStatus(Ds({10, 11, 20}), 1000), Vs({2}));
    EXPECT_EQ(source.looks, 2) << "one look at each vehicle";
    EXPECT_EQ(compared, (std::vector<int>{41, 42})) << "the icons of those looks";
    EXPECT_FALSE(fresh[11]) << "the second device's fresh state is taken all the same";
    // the next round asks the tree only about the vehicle it did not show right, until
    // vehicle 1's icon changes
    compared.clear();
    for (int d : {10, 11, 20}) fresh[d] = true;
    EXPECT_EQ(list.UpdateDeviceListStatus(Ds({10, 11, 20}), 1000), Vs({2}));
    EXPECT_EQ(compared, std::vector<int>{42});
    source.icon1 = 77;
    compared.clear();
    for (int d : {10, 20}) fresh[d] = true;
    list.UpdateDeviceListStatus(Ds({10, 11, 20}), 1000);
    EXPECT_EQ(compared, (std::vector<int>{77, 42}));
    // a vehicle without a row has its icon worked out by the comparison
    fresh[30] = true;
    EXPECT_TRUE(list.UpdateDeviceListStatus(Ds({30}), 1000).empty());
    EXPECT_EQ(compared.back(), -1);
}

// Rows are found by any vehicle id, small ones and ones far beyond a fleet's size.
TEST_F(MonitorTest, RowsAreFoundByAnyVehicleId) {
    const std::vector<int> ids = {7, (1 << 20) - 1, 1 << 20, 2000000000};
    for (int id : ids) {
        Vehicle(id, true, 0x1);
        ASSERT_TRUE(list_.Add(V(id), false, true)) << id;
        EXPECT_FALSE(list_.Add(V(id), false, true)) << id << ": a second row";
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_NE(list_.Find(V(ids[i])), nullptr) << ids[i];
        EXPECT_EQ(list_.Find(V(ids[i]))->vehicle, V(ids[i]));
        EXPECT_EQ(list_.IndexOf(V(ids[i])), int(i));
    }
    for (int id : {0, 8, 1 << 19, (1 << 20) + 1, -1}) EXPECT_EQ(list_.Find(V(id)), nullptr) << id;
    EXPECT_TRUE(list_.Remove(V(1 << 20)));
    EXPECT_EQ(list_.Find(V(1 << 20)), nullptr);
    EXPECT_EQ(list_.RemoveMany(Vs({7, 2000000000})), 2);
    EXPECT_EQ(list_.Find(V(7)), nullptr);
    EXPECT_EQ(list_.Find(V(2000000000)), nullptr);
    ASSERT_NE(list_.Find(V((1 << 20) - 1)), nullptr);
    list_.Clear();
    EXPECT_EQ(list_.Find(V((1 << 20) - 1)), nullptr);
    EXPECT_EQ(list_.Count(), 0);
}

TEST_F(MonitorTest, ARoundGoesOnFromTheRightDeviceWhenTheWatchedSetChanges) {
    std::set<fleetbase::DeviceId> devices;
    for (int v = 1; v <= 10; ++v) {
        Vehicle(v, true, 0x1).fresh = true;
        devices.insert(fleetbase::DeviceId(v * 10));
        list_.Add(V(v), false, true);
    }
    step_ = 10;
    list_.UpdateDeviceListStatus(devices, 35);
    ASSERT_NE(list_.BatchPosition(), 0u);
    ASSERT_FALSE(fleet_[2].fresh) << "the first batch passed the second device";
    // between two batches the watch drops two devices already done and gains one
    // behind the stopping point: the round still reaches every device after it
    devices.erase(fleetbase::DeviceId(10));
    devices.erase(fleetbase::DeviceId(20));
    devices.insert(fleetbase::DeviceId(11));
    fleet_[1].fresh = true;
    size_t guard = 0;
    while (list_.BatchPosition() != 0 && guard++ < 20) list_.UpdateDeviceListStatus(devices, 35);
    for (int v = 3; v <= 10; ++v) EXPECT_FALSE(fleet_[v].fresh) << v;
    EXPECT_TRUE(fleet_[1].fresh) << "behind the stopping point: left for the next round";
    step_ = 0;
    list_.UpdateDeviceListStatus(devices, 1000);
    EXPECT_FALSE(fleet_[1].fresh);
}

TEST_F(MonitorTest, ARecountInSlicesEndsWithTheCountersOfAFullOne) {
    for (int v = 1; v <= 300; ++v) {
        Vehicle(v, true, 0x1);
        list_.Add(V(v), false, true);
    }
    // a third of the fleet goes offline and a tenth raises an alarm behind the rows' backs
    for (int v = 1; v <= 300; v += 3) Vehicle(v, false, 0x1);
    for (int v = 2; v <= 300; v += 10) fleet_[v].alarm = true;
    step_ = 10;  // every look at the clock is 10 ms later
    size_t at = list_.RefreshSome(0, 35);
    EXPECT_GT(at, 0u) << "the budget ends the first slice";
    EXPECT_LT(at, 300u);
    int slices = 1;
    while (at != 0 && slices < 100) {
        at = list_.RefreshSome(at, 35);
        ++slices;
    }
    EXPECT_EQ(at, 0u);
    EXPECT_GT(slices, 1);
    const auto sliced = Counters();
    list_.RefreshAll();
    EXPECT_EQ(Counters(), sliced);
    EXPECT_EQ(sliced[1], 100) << "offline rows";
    // rows cleared while a pass is half done: the pass simply ends
    at = list_.RefreshSome(0, 35);
    list_.Clear();
    EXPECT_EQ(list_.RefreshSome(at, 35), 0u);
}

// The recount classified apart from the rows (on a worker in the pane): the counters
// of a full recount, except for rows that changed hands meanwhile.
TEST_F(MonitorTest, ARecountWorkedOutApartEndsWithTheCountersOfAFullOne) {
    for (int v = 1; v <= 300; ++v) {
        Vehicle(v, true, 0x1);
        list_.Add(V(v), false, true);
    }
    for (int v = 1; v <= 300; v += 3) Vehicle(v, false, 0x1);
    for (int v = 2; v <= 300; v += 10) fleet_[v].alarm = true;
    CMonitorList::RecountJob job = list_.StartRecount();
    list_.ClassifyRows(job);
    // meanwhile: vehicle 1 (offline in the job) comes back online and its row is
    // refreshed; vehicle 4's row goes and comes back; vehicle 7's row goes
    Vehicle(1, true, 0x1);
    fleet_[1].image = 5;
    list_.Refresh(V(1), false, false);
    list_.Remove(V(4));
    Vehicle(4, true, 0x1);
    list_.Add(V(4), false, true);
    list_.Remove(V(7));
    list_.TakeCountsChanged();
    list_.FinishRecount(job);
    EXPECT_TRUE(list_.TakeCountsChanged());
    const auto apart = Counters();
    list_.RefreshAll();
    EXPECT_EQ(Counters(), apart);
    EXPECT_EQ(apart[1], 100 - 3) << "offline rows: vehicles 1, 4 and 7 are not";
    EXPECT_EQ(list_.Total(), 299);
    // a cancelled job takes nothing over
    for (int v = 2; v <= 300; v += 10) fleet_[v].alarm = false;
    std::atomic<bool> cancel{true};
    job = list_.StartRecount();
    list_.ClassifyRows(job, &cancel);
    list_.FinishRecount(job);
    EXPECT_EQ(Counters(), apart);
}

// Rows of the device tree's start check: shown at once with their picture, counted
// in their categories by the recount that follows, to the same counters as rows
// added one by one; a row refreshed before the recount reaches it keeps its count.
TEST_F(MonitorTest, RowsAddedForARecountAreCountedByItAsRowsAddedOneByOne) {
    for (int v = 1; v <= 300; ++v) Vehicle(v, v % 3 != 0, 0x1);
    for (int v = 2; v <= 300; v += 10) fleet_[v].alarm = true;
    for (int v = 1; v <= 300; ++v) EXPECT_TRUE(list_.AddForRecount(V(v)));
    EXPECT_FALSE(list_.AddForRecount(V(5))) << "a vehicle already listed";
    EXPECT_EQ(list_.Total(), 300);
    EXPECT_EQ(Counters(), decltype(Counters()){}) << "nothing counted before the recount";
    ASSERT_NE(list_.Find(V(1)), nullptr);
    EXPECT_EQ(list_.Find(V(1))->mapImage, fleet_[1].image) << "the row's picture is known at once";
    // vehicle 4 changes and its row is refreshed before the recount
    fleet_[4].image = 5;
    list_.Refresh(V(4), true, false);
    CMonitorList::RecountJob job = list_.StartRecount();
    list_.ClassifyRows(job);
    list_.FinishRecount(job);
    const auto recounted = Counters();
    list_.RefreshAll();
    EXPECT_EQ(Counters(), recounted);
    EXPECT_EQ(recounted[1], 100) << "offline rows";
    list_.Clear();
    for (int v = 1; v <= 300; ++v) list_.Add(V(v), false, true);
    EXPECT_EQ(Counters(), recounted) << "the counters of rows added one by one";
}

TEST_F(MonitorTest, QueuedNoticesAreRefreshedInTimeBoxedSlicesAndNoneIsLost) {
    constexpr int kRows = 200;
    for (int v = 1; v <= kRows; ++v) {
        Vehicle(v, true, 0x1);
        list_.Add(V(v), false, true);
        list_.EnsureOnMap(*list_.Find(V(v)));
    }
    ASSERT_EQ(Counters(), (std::array<int, 7>{kRows, 0, 0, 0, 0, 0, 0}));
    mapUpdates_.clear();
    // every vehicle raised an alarm; the notices also name a vehicle the list does
    // not watch, a handle of no vehicle, and a vehicle whose row goes before its turn
    // (the odd vehicles come with their numbers, as the running-state channel hands
    // them: a handle the fleet would not know then is not searched for)
    std::vector<fleetbase::NamedVehicle> changed;
    for (int v = 1; v <= kRows; ++v) {
        fleet_[v].alarm = true;
        fleet_[v].image = 3;
        changed.push_back(v % 2 ? fleetbase::NamedVehicle{FleetHandle(9), V(v), COMMONMGRVEHI_GetFleetGeneration()}
                                : fleetbase::NamedVehicle{FleetHandle(5000 + v)});
    }
    changed.insert(changed.begin() + 50, {FleetHandle(5000 + 999)});
    changed.insert(changed.begin() + 60, {FleetHandle(77)});
    changed.insert(changed.begin() + 70, {FleetHandle(9), V(999), COMMONMGRVEHI_GetFleetGeneration()});
    list_.QueueChanged(changed);
    EXPECT_EQ(list_.QueuedCount(), changed.size());
    EXPECT_TRUE(list_.Remove(V(kRows)));

    step_ = 1;  // every look at the clock is 1 ms later
    size_t slices = 0;
    while (list_.RefreshQueued(5)) {
        ++slices;
        ASSERT_LT(slices, changed.size()) << "every slice refreshes at least one row";
    }
    EXPECT_GT(slices, 1u) << "a long queue is not refreshed in one go";
    EXPECT_EQ(list_.QueuedCount(), 0u);
    for (int v = 1; v < kRows; ++v) EXPECT_EQ(mapUpdates_[1000 + v], 1) << "vehicle " << v << ": one map update";
    EXPECT_EQ(mapUpdates_.count(1000 + kRows), 0u);
    EXPECT_EQ(mapUpdates_.size(), size_t(kRows - 1));
    EXPECT_EQ(Counters(), (std::array<int, 7>{kRows - 1, 0, kRows - 1, 0, 0, 0, 0}));
    EXPECT_EQ(list_.Find(V(7))->mapImage, 3);

    // a slice with an empty queue does nothing; clearing the list drops what is queued
    EXPECT_FALSE(list_.RefreshQueued(5));
    list_.QueueChanged({{FleetHandle(5001)}, {FleetHandle(5002), V(2)}});
    list_.Clear();
    EXPECT_EQ(list_.QueuedCount(), 0u);
}

TEST_F(MonitorTest, ClearingAFleetEmptiesTheMapAtOnceAndRefreshesTheTreeInTimeBoxes) {
    constexpr int kRows = 300;
    for (int v = 1; v <= kRows; ++v) {
        Vehicle(v, true, 0x1);
        list_.Add(V(v), false, true);
        list_.EnsureOnMap(*list_.Find(V(v)));
    }
    treeUpdates_.clear();
    fleet_.erase(5);  // a vehicle the fleet dropped meanwhile has no item to refresh
    list_.Clear();
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(mapDeleted_.size(), size_t(kRows)) << "every map entry goes with the clearing";
    EXPECT_TRUE(treeUpdates_.empty()) << "no tree item is refreshed while the rows go";
    EXPECT_TRUE(tree_[1]) << "the tree's monitoring marks go in the same slices";
    EXPECT_EQ(list_.StaleTreeItems(), size_t(kRows));

    // a vehicle watched again before its turn keeps its item through its row
    Vehicle(7, true, 0x1);
    list_.Add(V(7), false, true);
    treeUpdates_.clear();
    step_ = 1;  // every look at the clock is 1 ms later
    size_t slices = 0;
    while (list_.RefreshQueued(5)) ASSERT_LT(++slices, size_t(kRows));
    EXPECT_GT(slices, 1u) << "the tree items are refreshed in more than one slice";
    EXPECT_EQ(list_.StaleTreeItems(), 0u);
    for (int v = 1; v <= kRows; ++v) {
        EXPECT_EQ(treeUpdates_[v], v == 5 || v == 7 ? 0 : 1) << "vehicle " << v;
        EXPECT_EQ(tree_[v], v == 7) << "vehicle " << v;
    }

    // the periodic refresh batch takes them too
    list_.RemoveMany(Vs({7}));
    EXPECT_EQ(list_.StaleTreeItems(), 1u);
    list_.UpdateDeviceListStatus({}, 5);
    EXPECT_EQ(list_.StaleTreeItems(), 0u);
    EXPECT_EQ(treeUpdates_[7], 1);
}

TEST_F(MonitorTest, RowsSurviveAFleetReload) {
    Vehicle(1, true, 0x1);
    list_.Add(V(1), false, true);
    // the fleet frees and rebuilds its states; the row reads the new one
    states_.clear();
    fleet_[1].alarm = true;
    fleet_[1].image = 3;
    list_.Refresh(V(1), false, false);
    EXPECT_EQ(Counters(), (std::array<int, 7>{1, 0, 1, 0, 0, 0, 0}));
    fleet_.erase(1);
    list_.RefreshAll();  // a vehicle gone from the fleet is neither counted again nor touched
    EXPECT_EQ(list_.Count(), 1);
    EXPECT_TRUE(list_.Remove(V(1)));
}

}  // namespace
