// The monitor rows refreshed for running-state notices that carry the vehicle's number,
// against the fleet manager itself: a number found under an earlier fleet must not pair
// the handle with a row of another vehicle.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "client/alarm/monitor_list.h"
#include "fleetbase/fleet_fixture.h"

namespace {

using fleetbase::DeviceId;
using fleetbase::VehicleId;

// The event pane's way with a notice's vehicle: the handle handed with a number stands
// for that number (a one-entry cache); any other number is searched in the fleet.
class FleetSource final : public IMonitorSource {
public:
    struct Read {
        VehicleId row;
        FleetHandle vehicle;
    };
    std::vector<Read> reads;  // the vehicle each refreshed row read its picture from

    bool Exists(VehicleId v) override { return Look(v) != 0; }
    const _tagGPSVehicleGps* Gps(VehicleId v) override {
        const FleetHandle h = Look(v);
        const _GPSVehicleState* s = h ? COMMONVEHICLE_GetVehiRunning(h) : nullptr;
        return s ? &s->Gps : nullptr;
    }
    bool Online(VehicleId) override { return true; }
    bool Alarm(VehicleId, const _tagGPSVehicleGps&) override { return false; }
    bool ValidPosition(const _tagGPSVehicleGps& g) override { return (g.uiStatus1 & 1) != 0; }
    bool Showable(const _tagGPSVehicleGps& g) override { return ValidPosition(g); }
    int MapImageAndIcon(VehicleId v, int& treeIcon) override {
        const FleetHandle h = Look(v);
        reads.push_back({v, h});
        treeIcon = -1;
        return h ? 1 : -1;
    }
    bool IoNames() override { return false; }
    void MarkInTree(VehicleId, bool) override {}
    void UpdateTreeItem(VehicleId) override {}
    void UpdateOnMap(int, VehicleId, uint64_t&) override {}
    void CloseChannelIfIdle() override {}
    uint32_t Tick() override { return 0; }
    VehicleId VehicleOfDevice(DeviceId) override { return {}; }
    bool FreshRunning(DeviceId) override { return false; }
    bool TreeIconDiffers(VehicleId, int) override { return false; }
    VehicleId VehicleOfHandle(FleetHandle h) override {
        const VehicleId id = fleetbase::VehicleIdOf(h);
        if (id.IsValid()) known_ = {id, h};
        return id;
    }
    void KnownHandle(VehicleId v, FleetHandle h) override { known_ = {v, h}; }

private:
    FleetHandle Look(VehicleId v) {
        if (known_.vehicle && known_.row == v) return known_.vehicle;
        return COMMONMGRVEHI_FindDvsDeviceByID(v.value);
    }
    Read known_{};
};

class MonitorNamed : public fdtest::FleetTest {
protected:
    // The fleet loaded with these vehicles (identity -> number); vehicles of a kept
    // identity keep their handles.
    static void Load(const std::map<const char*, int>& vehicles) {
        std::vector<FleetHandle> built;
        for (const auto& [idno, id] : vehicles) built.push_back(fdtest::NewVehicle(id, idno, idno));
        COMMONMGRVEHI_UpdateVehiInfo(built.data(), int(built.size()), nullptr, 0);
        for (FleetHandle h : built) COMMONFACTORYVEHI_DeleteObject(h);
    }

    FleetSource source_;
    CMonitorList list_{source_};
};

// A notice taken under one fleet and refreshed after the fleet was loaded again: the
// handle is paired only with the row of the vehicle it is now.
TEST_F(MonitorNamed, ANumberFromAnEarlierFleetDoesNotPairTheHandleWithAnotherRow) {
    struct Case {
        const char* what;
        std::map<const char*, int> reload;  // the fleet loaded again while the notice waited
        int refreshed;                      // the row the notice should refresh (0: none)
    } cases[] = {
        {"the same fleet again", {{"VA", 1}, {"VB", 2}}, 1},
        {"the two vehicles swapped their numbers", {{"VA", 2}, {"VB", 1}}, 2},
        {"the vehicle left the fleet", {{"VB", 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        Load({{"VA", 1}, {"VB", 2}});
        const FleetHandle a = COMMONMGRVEHI_FindDvsDeviceByIDNO("VA");
        ASSERT_NE(a, FleetHandle{});
        list_.Clear();
        list_.Add(VehicleId(1), false, false);
        list_.Add(VehicleId(2), false, false);
        // the notice as the running-state channel hands it: VA with its number now
        list_.QueueChanged({{a, fleetbase::VehicleIdOf(a), COMMONMGRVEHI_GetFleetGeneration()}});
        Load(c.reload);
        ASSERT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO("VA") != 0, c.refreshed != 0);

        source_.reads.clear();
        EXPECT_FALSE(list_.RefreshQueued(1000));
        std::vector<int> rows;
        for (const FleetSource::Read& r : source_.reads) {
            rows.push_back(r.row.value);
            EXPECT_EQ(fleetbase::VehicleIdOf(r.vehicle), r.row)
                << "row " << r.row.value << " read a vehicle that does not hold its number";
        }
        EXPECT_EQ(rows, c.refreshed ? std::vector<int>{c.refreshed} : std::vector<int>{});
    }
    list_.Clear();
}

}  // namespace
