// Fleet objects made while a bulk arena is open behave as heap-made ones: same
// getters, same sharing and changes, deletable on any thread, alive after the
// arena is gone; the arena's blocks go back once their objects are deleted.
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fleet_fixture.h"
#include "fleetbase/fleet/fleet_object.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/bulk_arena.h"

namespace {

using namespace fdtest;
using fleetbase::fleet::CBulkArena;

class BulkArena : public FleetTest {};

// One vehicle with a main device of type 1 and a second of type 3, its group,
// and a device of a vehicle nobody has: what a fleet download makes.
struct Made {
    FleetHandle group = 0, vehicle = 0, main = 0, second = 0, lone = 0;
    void Make() {
        group = COMMONFACTORYGROUP_CreateObject();
        _tagGPSDEVGroup g;
        g.nID = 4;
        std::strcpy(g.szName, "north");
        COMMONGROUP_SetGroupInfo(group, &g);
        vehicle = NewVehicle(70, "V7", "bus 7");
        _tagGPSVehiDevRelation r = Relation(71, "D71", "V7", 1, "1,2,3,4");
        std::strcpy(r.szIOInList, "2,1");
        std::strcpy(r.szIOOutList, "3");
        std::strcpy(r.szSIM, "13900000071");
        r.ucMainDev = 1;
        r.ucProtocol = 1;
        r.ucFactoryType = 6;
        r.uiAbility = 0x1FF;
        r.nOnline = 1;
        std::strcpy(reinterpret_cast<char*>(r.PerDev), "driver");
        main = COMMONFACTORYDEV_CreateObject(1);
        COMMONDEV_SetDevRelationInfo(main, &r);
        COMMONDEV_SetDevVehicleHandle(main, vehicle);
        COMMONVEHICLE_AddDevice(vehicle, main);
        second = NewDevice(72, "D72", "V7", 3, "1,2");
        COMMONDEV_SetDevVehicleHandle(second, vehicle);
        COMMONVEHICLE_AddDevice(vehicle, second);
        lone = NewDevice(73, "D73", "NOBODY", 1, "");
    }
    std::vector<FleetHandle> All() const { return {vehicle, main, second, lone, group}; }
    void Delete() {
        for (FleetHandle h : All()) COMMONFACTORYDEV_DeleteObject(h);
    }
};

// Everything a caller can read of a device, as text.
std::string DeviceView(FleetHandle d) {
    std::string out;
    for (int n = 1; n <= 66; ++n) out += std::to_string(COMMONDEV_GetDevInt(d, n)) + ",";
    for (int n = 1; n <= 16; ++n)
        for (int i = 0; i < 3; ++i) {
            const std::wstring s = COMMONDEV_GetDevStr(d, n, i);
            out += std::string(s.begin(), s.end()) + "|";
        }
    for (int n = 0; n <= 5; ++n)
        out += std::to_string(COMMONDEV_IsExistMoudleChn(d, n)) + std::to_string(COMMONDEV_IsExistMoudleIOIn(d, n)) +
               std::to_string(COMMONDEV_IsExistMoudleIOOut(d, n));
    const _tagGPSVehiDevRelation* r = COMMONDEV_GetDevRelationInfo(d);
    out.append(reinterpret_cast<const char*>(r), sizeof *r);
    return out;
}

std::string VehicleView(FleetHandle v) {
    std::string out = COMMONVEHICLE_GetVehiIDNO(v);
    for (int n = 1; n <= 40; ++n) out += std::to_string(COMMONVEHICLE_GetDevInt(v, n)) + ",";
    for (int n = 1; n <= 25; ++n) {
        const std::wstring s = COMMONVEHICLE_GetDevStr(v, n);
        out += std::string(s.begin(), s.end()) + "|";
    }
    for (const char* d : {"D71", "D72"}) out += DeviceView(COMMONVEHICLE_GetDevice(v, d)) + "#";
    const _tagGPSDevInfo* info = COMMONVEHICLE_GetDeviceInfo(v);
    out.append(reinterpret_cast<const char*>(info), sizeof *info);
    return out;
}

std::vector<std::string> Views(const Made& m) {
    return {VehicleView(m.vehicle), DeviceView(m.main), DeviceView(m.second), DeviceView(m.lone),
            std::to_string(COMMONGROUP_GetGroupInfo(m.group)->nID)};
}

TEST_F(BulkArena, ObjectsReadTheSameAsHeapMadeOnesAndTheirBlocksGoBack) {
    const size_t blocksBefore = CBulkArena::LiveBlocks();
    const size_t objectsBefore = fleetbase::fleet::LiveObjectCount();  // earlier tests' managers may keep some
    Made heap, bulk;
    heap.Make();
    {
        CBulkArena arena;
        const CBulkArena::Scope scope(arena);
        bulk.Make();
        EXPECT_EQ(arena.BlocksTaken(), 1u);
    }
    EXPECT_EQ(CBulkArena::LiveBlocks(), blocksBefore + 1);  // the objects outlive the arena
    EXPECT_EQ(Views(bulk), Views(heap));

    // Changes after the load (a writable record, a new record, a copy into a
    // manager) behave the same on both.
    for (Made* m : {&heap, &bulk}) {
        COMMONDEV_SetOnline(m->main, 0);
        std::strcpy(COMMONDEV_GetDevRelationInfo(m->second)->szSIM, "0");
        const _tagGPSVehiDevRelation r = Relation(73, "D73", "NOBODY", 3, "5,6");
        COMMONDEV_SetDevRelationInfo(m->lone, &r);
    }
    EXPECT_EQ(Views(bulk), Views(heap));
    COMMONMGRDEV_UpdateDevInfo(&bulk.main, 1);
    EXPECT_EQ(DeviceView(COMMONMGRDEV_FindDvsDeviceByID(71)), DeviceView(heap.main));
    COMMONMGRDEV_FreeDevInfo();

    // Deleted on another thread, the block goes back with its last object.
    std::thread([&] { bulk.Delete(); }).join();
    EXPECT_EQ(CBulkArena::LiveBlocks(), blocksBefore);
    heap.Delete();
    EXPECT_EQ(fleetbase::fleet::LiveObjectCount(), objectsBefore);
}

TEST_F(BulkArena, ABlockStaysWhileOneOfItsObjectsLivesAndOnlyTheScopesThreadUsesIt) {
    const size_t blocksBefore = CBulkArena::LiveBlocks();
    std::vector<FleetHandle> devices;
    auto arena = std::make_unique<CBulkArena>();
    {
        const CBulkArena::Scope scope(*arena);
        // enough objects for several blocks
        for (int i = 0; i < 4000; ++i) devices.push_back(NewDevice(i + 1, ("D" + std::to_string(i)).c_str()));
        // another thread meanwhile makes its objects on the heap
        FleetHandle other = 0;
        std::thread([&] { other = NewDevice(99999, "OTHER"); }).join();
        EXPECT_EQ(CBulkArena::Current(), arena.get());
        const size_t blocks = CBulkArena::LiveBlocks();
        COMMONFACTORYDEV_DeleteObject(other);
        EXPECT_EQ(CBulkArena::LiveBlocks(), blocks);
    }
    EXPECT_EQ(CBulkArena::Current(), nullptr);
    EXPECT_GE(arena->BlocksTaken(), 2u);
    arena.reset();
    for (size_t i = 0; i + 1 < devices.size(); ++i) COMMONFACTORYDEV_DeleteObject(devices[i]);
    EXPECT_EQ(CBulkArena::LiveBlocks(), blocksBefore + 1);  // the last device's block
    EXPECT_EQ(COMMONDEV_GetDevInt(devices.back(), 1), 4000);
    COMMONFACTORYDEV_DeleteObject(devices.back());
    EXPECT_EQ(CBulkArena::LiveBlocks(), blocksBefore);
}

// Records that lie in memory the arena keeps are read in place: the objects read
// them as copies would, a change gives the changed object its own record and
// leaves the kept bytes and the other copies alone, and the memory is released
// with the last object that reads it.
TEST_F(BulkArena, KeptRecordsAreReadInPlaceAndNeverWritten) {
    struct Reply {
        _tagGPSDevInfo vehicle;
        _tagGPSVehiDevRelation device;
    };
    auto reply = std::make_shared<Reply>();
    std::snprintf(reply->vehicle.szIDNO, 32, "V7");
    std::snprintf(reply->vehicle.szName, 32, "bus 7");
    reply->vehicle.nID = 70;
    reply->device = Relation(71, "D71", "V7", 1, "1,2,3");
    reply->device.nOnline = 1;
    const Reply before = *reply;
    std::weak_ptr<Reply> released = reply;

    FleetHandle vehicle = 0, device = 0, outside = 0;
    _tagGPSVehiDevRelation elsewhere = Relation(72, "D72", "V7");
    {
        CBulkArena arena;
        arena.Keep(reply, reply.get(), sizeof(Reply));
        const CBulkArena::Scope scope(arena);
        vehicle = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(vehicle, &reply->vehicle);
        COMMONVEHICLE_SetVehiIDNO(vehicle, "V7");
        device = COMMONFACTORYDEV_CreateObject(1);
        COMMONDEV_SetDevRelationInfo(device, &reply->device);
        COMMONVEHICLE_AddDevice(vehicle, device);
        outside = COMMONFACTORYDEV_CreateObject(1);  // a record outside the kept memory is copied
        COMMONDEV_SetDevRelationInfo(outside, &elsewhere);
    }
    reply.reset();
    std::strcpy(elsewhere.szDevIDNO, "CHANGED");
    EXPECT_STREQ(COMMONDEV_GetIDNOForChar(outside), "D72");
    EXPECT_FALSE(released.expired());  // read by the objects

    const FleetHandle copy = COMMONVEHICLE_GetDevice(vehicle, "D71");
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(COMMONDEV_GetDevInt(copy, 15), 1);
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(device, 3), 1);
    EXPECT_EQ(COMMONVEHICLE_GetDevInt(vehicle, 1), 70);

    // changes to the device, its vehicle's copy and the vehicle
    COMMONDEV_SetOnline(device, 0);
    std::strcpy(COMMONDEV_GetDevRelationInfo(copy)->szSIM, "139");
    std::strcpy(COMMONVEHICLE_GetDeviceInfo(vehicle)->szName, "renamed");
    ASSERT_FALSE(released.expired());
    const Reply* kept = released.lock().get();
    EXPECT_EQ(std::memcmp(kept, &before, sizeof before), 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 15), 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(copy, 15), 1);
    EXPECT_STREQ(COMMONDEV_GetSimForChar(copy), "139");
    EXPECT_STREQ(COMMONDEV_GetSimForChar(device), "");

    for (FleetHandle h : {device, vehicle, outside}) COMMONFACTORYDEV_DeleteObject(h);
    EXPECT_TRUE(released.expired());
}

}  // namespace
