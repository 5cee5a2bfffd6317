// Copies of devices and vehicles share their records until one of them changes;
// these tests hold every copy to its own values and keep handed-out pointers valid.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fleet_fixture.h"

namespace {

using namespace fdtest;

class FleetSharing : public FleetTest {};

// The client's device, the copy its vehicle holds, and the two managers' copies.
struct Copies {
    FleetHandle client = 0, vehicle = 0, inVehicle = 0, devMgr = 0, vehiMgr = 0;
    ~Copies() {
        COMMONFACTORYVEHI_DeleteObject(vehicle);
        COMMONFACTORYDEV_DeleteObject(client);
    }
    std::vector<FleetHandle> All() const { return {client, inVehicle, devMgr, vehiMgr}; }
};

void MakeCopies(Copies& c, const char* channels = "1,2,3,4") {
    c.client = NewDevice(7, "D7", "V7", 1, channels);
    c.vehicle = NewVehicle(70, "V7", "bus");
    COMMONVEHICLE_AddDevice(c.vehicle, c.client);
    c.inVehicle = COMMONVEHICLE_GetDevice(c.vehicle, "D7");
    COMMONMGRDEV_UpdateDevInfo(&c.client, 1);
    COMMONMGRVEHI_UpdateVehiInfo(&c.vehicle, 1, nullptr, 0);
    c.devMgr = COMMONMGRDEV_FindDvsDeviceByID(7);
    c.vehiMgr = COMMONVEHICLE_GetDevice(COMMONMGRVEHI_FindDvsDeviceByIDNO("V7"), "D7");
}

TEST_F(FleetSharing, AChangeToOneDeviceCopyLeavesTheOthers) {
    struct Case {
        const char* what;
        std::function<void(FleetHandle)> change;
        std::function<bool(FleetHandle)> changed;  // true once `change` shows
    };
    const Case cases[] = {
        {"online", [](FleetHandle h) { COMMONDEV_SetOnline(h, 1); },
         [](FleetHandle h) { return COMMONDEV_GetDevInt(h, 15) == 1; }},
        {"factory type", [](FleetHandle h) { COMMONDEV_SetFactoryType(h, 6); },
         [](FleetHandle h) { return COMMONDEV_GetDevRelationInfo(h)->ucFactoryType == 6; }},
        {"protocol", [](FleetHandle h) { COMMONDEV_SetProtocol(h, 6); },
         [](FleetHandle h) { return COMMONDEV_GetDevInt(h, 9) == 6; }},
        {"disk type", [](FleetHandle h) { COMMONDEV_SetDiskType(h, 3); },
         [](FleetHandle h) { return COMMONDEV_GetDevInt(h, 11) == 3; }},
        {"fixed GPS", [](FleetHandle h) { COMMONDEV_SetVehiFixGPS(h, 1, 2, 3, 4); },
         [](FleetHandle h) { return COMMONDEV_GetDevRelationInfo(h)->nFixGPS4 == 4; }},
        {"written record", [](FleetHandle h) { std::strcpy(COMMONDEV_GetDevRelationInfo(h)->szSIM, "139"); },
         [](FleetHandle h) { return std::string(COMMONDEV_GetSimForChar(h)) == "139"; }},
        {"new record", [](FleetHandle h) {
             const _tagGPSVehiDevRelation r = Relation(7, "D7", "V7", 1, "9");
             COMMONDEV_SetDevRelationInfo(h, &r);
         },
         [](FleetHandle h) { return COMMONDEV_IsExistMoudleChn(h, 9) && !COMMONDEV_IsExistMoudleChn(h, 1); }},
    };
    for (const Case& k : cases) {
        for (int target = 0; target < 4; ++target) {
            SCOPED_TRACE(std::string(k.what) + " on copy " + std::to_string(target));
            Copies c;
            MakeCopies(c);
            const auto all = c.All();
            ASSERT_EQ(std::count(all.begin(), all.end(), 0u), 0);
            k.change(all[target]);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(k.changed(all[i]), i == target) << "copy " << i;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(COMMONDEV_GetDevInt(all[i], 1), 7);
        }
    }
}

TEST_F(FleetSharing, WritableRecordStaysTheDevicesOwn) {
    Copies c;
    MakeCopies(c);
    _tagGPSVehiDevRelation* record = COMMONDEV_GetDevRelationInfo(c.devMgr);
    EXPECT_EQ(COMMONDEV_GetDevRelationInfo(c.devMgr), record);  // stable
    // Edit the list through the pointer, then store the record on itself: the sets follow.
    std::strcpy(record->szChnList, "5,6");
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(c.devMgr, 5), 0);
    COMMONDEV_SetDevRelationInfo(c.devMgr, record);
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(c.devMgr, 5), 1);
    EXPECT_EQ(COMMONDEV_GetDevInt(c.devMgr, 2), 2);
    // Later stores land in the same record.
    const _tagGPSVehiDevRelation next = Relation(7, "D7", "V7", 1, "1");
    COMMONDEV_SetDevRelationInfo(c.devMgr, &next);
    EXPECT_EQ(COMMONDEV_GetDevRelationInfo(c.devMgr), record);
    EXPECT_STREQ(record->szChnList, "1");
    for (FleetHandle h : {c.client, c.inVehicle, c.vehiMgr}) EXPECT_EQ(COMMONDEV_GetDevInt(h, 2), 4);
}

TEST_F(FleetSharing, CopiesReadTheirSetsAsAStoreWould) {
    // A device never given a record has no channel; a copy of it stores the zero
    // record, whose empty list reads as channel 0.
    const FleetHandle fresh = COMMONFACTORYDEV_CreateObject(1);
    const FleetHandle vehicle = NewVehicle(1, "V1");
    COMMONVEHICLE_AddDevice(vehicle, fresh);
    FleetHandle* list = nullptr;
    int count = 0;
    COMMONVEHICLE_GetDevList(vehicle, &list, count);
    ASSERT_EQ(count, 1);
    const FleetHandle copy = list[0];
    LIBCOMMON_Release(list);
    EXPECT_EQ(COMMONDEV_GetDevInt(fresh, 2), 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(copy, 2), 1);
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(copy, 0), 1);

    // A record written through the pointer without a store: the source keeps its
    // old sets, a copy reads the written list.
    const FleetHandle edited = NewDevice(2, "D2", "V1", 1, "1,2");
    std::strcpy(COMMONDEV_GetDevRelationInfo(edited)->szChnList, "8");
    COMMONVEHICLE_ClearDevice(vehicle);
    COMMONVEHICLE_AddDevice(vehicle, edited);
    const FleetHandle copy2 = COMMONVEHICLE_GetDevice(vehicle, "D2");
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(edited, 1), 1);
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(copy2, 8), 1);
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(copy2, 1), 0);
    COMMONFACTORYVEHI_DeleteObject(vehicle);
    COMMONFACTORYDEV_DeleteObject(fresh);
    COMMONFACTORYDEV_DeleteObject(edited);
}

TEST_F(FleetSharing, ReloadRefreshesKeptDevicesAndOldTextPointersStayValid) {
    const FleetHandle client = NewDevice(7, "D7", "V7");
    const FleetHandle other = NewDevice(7, "D7", "V7");
    COMMONMGRDEV_UpdateDevInfo(&client, 1);
    const FleetHandle kept = COMMONMGRDEV_FindDvsDeviceByID(7);
    COMMONFACTORYDEV_DeleteObject(client);  // the manager's copy is now the record's only holder
    const char* before = COMMONDEV_GetIDNOForChar(kept);
    EXPECT_STREQ(before, "D7");

    // The same record from another object changes nothing.
    COMMONMGRDEV_UpdateDevInfo(&other, 1);
    EXPECT_EQ(COMMONDEV_GetIDNOForChar(kept), before);

    // Same id, new identity and channels: the kept device takes them; the pointer
    // handed out before still points at live memory (what it reads is not fixed).
    const FleetHandle renamed = NewDevice(7, "D7-NEW", "V7", 1, "2");
    COMMONMGRDEV_UpdateDevInfo(&renamed, 1);
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByID(7), kept);
    EXPECT_STREQ(COMMONDEV_GetIDNOForChar(kept), "D7-NEW");
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(kept, 1), 0);
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO("D7-NEW"), kept);
    EXPECT_GT(std::strlen(before), 0u);
    EXPECT_STREQ(COMMONDEV_GetIDNOForChar(other), "D7");
    EXPECT_EQ(COMMONDEV_IsExistMoudleChn(other, 1), 1);
    COMMONFACTORYDEV_DeleteObject(other);
    COMMONFACTORYDEV_DeleteObject(renamed);
}

TEST_F(FleetSharing, VehicleCopiesKeepTheirOwnRecords) {
    const FleetHandle client = NewVehicle(5, "V5", "first");
    COMMONMGRVEHI_UpdateVehiInfo(&client, 1, nullptr, 0);
    const FleetHandle kept = COMMONMGRVEHI_FindDvsDeviceByIDNO("V5");
    ASSERT_NE(kept, 0u);
    ASSERT_NE(kept, client);

    COMMONVEHICLE_SetGroup(client, 9);
    COMMONVEHICLE_SetProtocol(client, 6);
    COMMONVEHICLE_SetVehiFixGPS(client, 1, 1, 1, 1);
    EXPECT_EQ(COMMONVEHICLE_GetDeviceInfo(kept)->nGroupID, 0);
    EXPECT_EQ(COMMONVEHICLE_GetDeviceInfo(kept)->ucProtocol, 0);
    EXPECT_EQ(COMMONVEHICLE_GetDeviceInfo(kept)->nFixGPS3, 0);

    _tagGPSDevInfo* mine = COMMONVEHICLE_GetDeviceInfo(kept);
    std::strcpy(mine->szName, "edited");
    EXPECT_STREQ(COMMONVEHICLE_GetDeviceInfo(client)->szName, "first");
    EXPECT_EQ(COMMONVEHICLE_GetDeviceInfo(kept), mine);

    // A reload with a changed record refreshes the kept vehicle in place.
    const FleetHandle next = NewVehicle(5, "V5", "second");
    COMMONMGRVEHI_UpdateVehiInfo(&next, 1, nullptr, 0);
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO("V5"), kept);
    EXPECT_STREQ(mine->szName, "second");
    EXPECT_STREQ(COMMONVEHICLE_GetDeviceInfo(client)->szName, "first");
    COMMONFACTORYVEHI_DeleteObject(client);
    COMMONFACTORYVEHI_DeleteObject(next);
}

TEST_F(FleetSharing, ReadersDuringReloadsOfChangingRecords) {
    std::vector<FleetHandle> a, b;
    for (int i = 1; i <= 20; ++i) {
        const std::string idno = "D" + std::to_string(i);
        a.push_back(NewDevice(i, idno.c_str(), "V", 1, "1,2"));
        b.push_back(NewDevice(i, (idno + "b").c_str(), "V", 1, "3"));
    }
    COMMONMGRDEV_UpdateDevInfo(a.data(), 20);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            for (int i = 1; i <= 20; ++i) {
                const FleetHandle h = COMMONMGRDEV_FindDvsDeviceByID(i);
                if (const char* idno = COMMONDEV_GetIDNOForChar(h)) {
                    EXPECT_EQ(idno[0], 'D');
                }
                COMMONDEV_IsExistMoudleChn(h, 1);
                COMMONDEV_GetDevInt(h, 2);
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        COMMONMGRDEV_UpdateDevInfo((round % 2 ? a : b).data(), 20);
        COMMONDEV_SetOnline(COMMONMGRDEV_FindDvsDeviceByID(1 + round % 20), round % 2);
    }
    stop = true;
    reader.join();
    for (FleetHandle h : a) COMMONFACTORYDEV_DeleteObject(h);
    for (FleetHandle h : b) COMMONFACTORYDEV_DeleteObject(h);
}

TEST(FleetExit, ExitWithObjectsAndLoadedManagersEndsCleanly) {
    // Objects still filed at exit: a vehicle deletes its devices, the managers
    // delete theirs, after the statics they go through were made.
    EXPECT_EXIT(
        {
            COMMONMGRDEV_GetDeviceNum();  // the managers first, the objects after
            COMMONMGRVEHI_GetDeviceNum();
            const FleetHandle device = NewDevice(1, "D1", "V1");
            const FleetHandle vehicle = NewVehicle(1, "V1");
            COMMONVEHICLE_AddDevice(vehicle, device);
            COMMONMGRDEV_UpdateDevInfo(&device, 1);
            COMMONMGRVEHI_UpdateVehiInfo(&vehicle, 1, nullptr, 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
