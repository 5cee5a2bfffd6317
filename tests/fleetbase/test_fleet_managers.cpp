// Reloads of the device and vehicle managers, lookups after reloads, stale handles.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fleet_fixture.h"
#include "fleetbase/fleet/idno_key.h"
#include "port/codepage.h"
#include "temp_dir.h"

namespace {

using namespace fdtest;

class FleetManagers : public FleetTest {
protected:
    std::vector<FleetHandle> Devices(std::initializer_list<int> ids) {
        std::vector<FleetHandle> out;
        for (int id : ids) {
            const std::string idno = "D" + std::to_string(id);
            out.push_back(NewDevice(id, idno.c_str()));
            COMMONDEV_SetOnline(out.back(), id % 2);
        }
        return out;
    }
    static void Free(const std::vector<FleetHandle>& handles) {
        for (FleetHandle h : handles) COMMONFACTORYDEV_DeleteObject(h);
    }
};

TEST_F(FleetManagers, DeviceReloadKeepsRemovesAndAdds) {
    auto first = Devices({1, 2, 3});
    COMMONMGRDEV_UpdateDevInfo(first.data(), 3);
    Free(first);
    const FleetHandle h1 = COMMONMGRDEV_FindDvsDeviceByID(1);
    const FleetHandle h2 = COMMONMGRDEV_FindDvsDeviceByID(2);
    ASSERT_NE(h1, 0u);
    COMMONDEV_SetGPSAddress(h2, L"kept address");

    auto second = Devices({2, 3, 4});
    COMMONDEV_SetOnline(second[0], 1);
    COMMONMGRDEV_UpdateDevInfo(second.data(), 3);
    Free(second);

    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByID(1), 0u);
    EXPECT_EQ(COMMONDEV_GetDevInt(h1, 1), 0);  // stale handle answers as 0
    EXPECT_EQ(COMMONDEV_GetDevRelationInfo(h1), nullptr);
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByID(2), h2);  // same object, refreshed
    EXPECT_EQ(COMMONDEV_GetDevInt(h2, 15), 1);
    EXPECT_EQ(COMMONDEV_GetDevStr(h2, 13), L"");
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO("D4"), COMMONMGRDEV_FindDvsDeviceByID(4));
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO(std::wstring(L"D3")), COMMONMGRDEV_FindDvsDeviceByID(3));
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO("d3"), 0u);
    EXPECT_EQ(COMMONMGRDEV_GetDeviceNum(), 3);

    int* ids = nullptr;
    int count = 0;
    COMMONMGRDEV_GetAllDeviceStatus(&ids, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ((std::vector<int>(ids, ids + 3)), (std::vector<int>{2, 3, 4}));
    LIBCOMMON_Release(ids);
}

TEST_F(FleetManagers, DuplicateIdsAndIdentities) {
    std::vector<FleetHandle> in = {NewDevice(5, "SAME"), NewDevice(5, "OTHER"), NewDevice(3, "SAME")};
    COMMONMGRDEV_UpdateDevInfo(in.data(), 3);
    Free(in);
    EXPECT_EQ(COMMONMGRDEV_GetDeviceNum(), 2);
    EXPECT_EQ(COMMONDEV_GetDevInt(COMMONMGRDEV_FindDvsDeviceByIDNO("SAME"), 1), 3);  // lower id
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO("OTHER"), 0u);  // the second of id 5 was dropped

    FleetHandle* list = nullptr;
    int all = 0;
    EXPECT_EQ(COMMONMGRDEV_GetAllDevMap(&list, all, 0x11, 0x1111, 0x111), 2);
    LIBCOMMON_Release(list);
    FleetHandle* none = nullptr;
    int count = -1;
    EXPECT_EQ(COMMONMGRDEV_GetAllDevMap(&none, count, 0x11, 0x1111, 0), 0);
    EXPECT_EQ(none, nullptr);
    COMMONMGRDEV_FreeDevInfo();
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO("SAME"), 0u);
    EXPECT_EQ(COMMONMGRDEV_GetDeviceNum(), 0);
}

// A vehicle "V<id>" with devices "<idno>-a" (main, 4 channels) and "<idno>-b" (2 channels).
FleetHandle VehicleWithDevices(int id, const std::string& idno, int devBase) {
    const FleetHandle v = NewVehicle(id, idno.c_str(), ("name " + idno).c_str());
    const FleetHandle a = NewDevice(devBase, (idno + "-a").c_str(), idno.c_str(), 1, "1,2,3,4");
    const FleetHandle b = NewDevice(devBase + 1, (idno + "-b").c_str(), idno.c_str(), 1, "1,2");
    COMMONVEHICLE_AddDevice(v, a);
    COMMONVEHICLE_AddDevice(v, b);
    COMMONFACTORYDEV_DeleteObject(a);
    COMMONFACTORYDEV_DeleteObject(b);
    return v;
}

// A download's folder is named after the file's vehicle, whether the file names the
// vehicle (first generation) or one of its devices (second).
TEST_F(FleetManagers, DownloadFolderIsNamedAfterTheVehicleOfTheFile) {
    std::vector<FleetHandle> fleet = {VehicleWithDevices(1, "V1", 10)};
    COMMONMGRVEHI_UpdateVehiInfo(fleet.data(), 1, nullptr, 0);
    for (FleetHandle h : fleet) COMMONFACTORYVEHI_DeleteObject(h);
    fdtest::TempDir dir;
    const std::wstring base = port::Utf8ToWide(dir.path().string());
    struct Case {
        const char* idno;
        const wchar_t* folder;
    } cases[] = {{"V1", L"name V1(V1)"}, {"V1-b", L"name V1(V1-b)"}, {"nobody", L"(nobody)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idno);
        _tagGPSFile file{};
        std::strncpy(file.szVehiIDNO, c.idno, sizeof file.szVehiIDNO - 1);
        file.nYear = 2026;
        file.nMonth = 6;
        file.nDay = 15;
        EXPECT_EQ(GetDownFilePath(base.c_str(), &file), base + L"/" + c.folder + L"/2026-06-15/");
    }
}

TEST_F(FleetManagers, VehicleReloadRefilesAndReindexes) {
    std::vector<FleetHandle> first = {VehicleWithDevices(1, "V1", 10), VehicleWithDevices(2, "V2", 20),
                                      VehicleWithDevices(3, "V3", 30)};
    COMMONMGRVEHI_UpdateVehiInfo(first.data(), 3, nullptr, 0);
    const FleetHandle v1 = COMMONMGRVEHI_FindDvsDeviceByIDNO("V1");
    const FleetHandle v2 = COMMONMGRVEHI_FindDvsDeviceByIDNO("V2");
    const FleetHandle oldDev = COMMONMGRVEHI_FindDevByVehicleIDNO("V2");
    ASSERT_NE(v1, 0u);
    EXPECT_NE(v1, first[0]);  // the manager keeps copies
    EXPECT_EQ(COMMONMGRVEHI_FindVehicleFromDev("V1-b"), v1);
    EXPECT_EQ(COMMONMGRVEHI_FindVechicleFromDevID(31), COMMONMGRVEHI_FindDvsDeviceByID(3));

    // Reload: V1 gone, V2 now carries vehicle id 9, V4 new.
    for (FleetHandle h : first) COMMONFACTORYVEHI_DeleteObject(h);
    std::vector<FleetHandle> second = {VehicleWithDevices(9, "V2", 20), VehicleWithDevices(3, "V3", 30),
                                       VehicleWithDevices(4, "V4", 40)};
    COMMONMGRVEHI_UpdateVehiInfo(second.data(), 3, nullptr, 0);
    for (FleetHandle h : second) COMMONFACTORYVEHI_DeleteObject(h);

    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO("V1"), 0u);
    EXPECT_EQ(COMMONVEHICLE_GetVehiIDNO(v1), nullptr);  // stale
    EXPECT_EQ(COMMONMGRVEHI_FindVehicleFromDev("V1-a"), 0u);
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO("V2"), v2);   // same handle
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByID(9), v2);        // re-filed under its new id
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByID(2), 0u);
    EXPECT_EQ(COMMONDEV_GetDevInt(oldDev, 1), 0);              // its old devices were replaced
    EXPECT_EQ(COMMONMGRVEHI_FindVehicleFromDev("V2-a"), v2);
    EXPECT_EQ(COMMONMGRVEHI_FindVehicleFromDev("V4-b"), COMMONMGRVEHI_FindDvsDeviceByIDNO("V4"));
    EXPECT_EQ(COMMONMGRVEHI_GetDeviceNum(), 3);

    FleetHandle* list = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&list, count, 0x11, 0x1111, 0x111);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(COMMONVEHICLE_GetVehiIDNO(list[0]), "V2");
    EXPECT_STREQ(COMMONVEHICLE_GetVehiIDNO(list[2]), "V4");
    LIBCOMMON_Release(list);
}

// Vehicles and devices are found by number whether the numbers run densely, leave
// gaps or start below zero; a number between, before or after them finds nothing.
TEST_F(FleetManagers, LookupsByNumberFindEveryNumberAndNoOther) {
    const int ids[] = {-3, 1, 2, 3, 7, 8, 1000};
    std::vector<FleetHandle> fleet;
    for (int id : ids) fleet.push_back(VehicleWithDevices(id, "V" + std::to_string(id + 10), 100 * id));
    COMMONMGRVEHI_UpdateVehiInfo(fleet.data(), int(fleet.size()), nullptr, 0);
    for (FleetHandle h : fleet) COMMONFACTORYVEHI_DeleteObject(h);
    for (int id : ids) {
        SCOPED_TRACE(id);
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByIDNO(("V" + std::to_string(id + 10)).c_str());
        ASSERT_NE(v, 0u);
        EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByID(id), v);
        EXPECT_EQ(COMMONMGRVEHI_FindVechicleFromDevID(100 * id), v);
        EXPECT_EQ(COMMONMGRVEHI_FindVechicleFromDevID(100 * id + 1), v);
    }
    for (int id : {-4, 0, 4, 6, 9, 999, 1001, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByID(id), 0u);
    }
    for (int id : {-302, -298, 0, 2, 99, 102, 699, 702, 99999, 100002, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(COMMONMGRVEHI_FindVechicleFromDevID(id), 0u);
    }
}

TEST_F(FleetManagers, DeviceNamesComeFromTheVehicleNumberedThrough) {
    const FleetHandle v = VehicleWithDevices(1, "V1", 10);
    _tagGPSDevInfo info = *COMMONVEHICLE_GetDeviceInfo(v);
    info.ucChnCount = 6;
    std::strcpy(info.At(devinfo::kChnName + 16 * 4), "rear");
    COMMONVEHICLE_SetDevInfo(v, &info);
    COMMONMGRVEHI_UpdateVehiInfo(&v, 1, nullptr, 0);
    COMMONFACTORYVEHI_DeleteObject(v);
    const FleetHandle mv = COMMONMGRVEHI_FindDvsDeviceByIDNO("V1");
    FleetHandle* devs = nullptr;
    int count = 0;
    COMMONVEHICLE_GetDevList(mv, &devs, count);
    ASSERT_EQ(count, 2);
    COMMONSVRVER_SetSvrVer(2);  // newer servers: found by the vehicle identity
    EXPECT_EQ(COMMONDEV_GetDevStr(devs[1], 3, 0), L"rear");  // second device's channel 0 is index 4
    EXPECT_EQ(COMMONDEV_GetDevStr(devs[0], 1), L"V1");  // newer servers: the identity field
    COMMONSVRVER_SetSvrVer(1);
    EXPECT_EQ(COMMONDEV_GetDevStr(devs[0], 1), L"name V1");  // found by the device identity
    LIBCOMMON_Release(devs);
}

TEST_F(FleetManagers, GroupsTreeCompanyAndSearch) {
    auto group = [](int id, int parent, int cls, const char* name) {
        _tagGPSDEVGroup r;
        r.nID = id;
        r.nParentID = parent;
        r.cGroupClass = static_cast<int8_t>(cls);
        std::strcpy(r.szName, name);
        const FleetHandle g = COMMONFACTORYGROUP_CreateObject();
        COMMONGROUP_SetGroupInfo(g, &r);
        return g;
    };
    std::vector<FleetHandle> groups = {group(1, 0, 1, "Company"), group(2, 1, 5, "Depot North"),
                                       group(3, 2, 5, "Night"), group(7, 8, 5, "Loop A"), group(8, 7, 5, "Loop B")};
    std::vector<FleetHandle> vehicles = {NewVehicle(1, "A", "bus one"), NewVehicle(2, "B", "Truck"),
                                         NewVehicle(3, "C", "van")};
    COMMONVEHICLE_SetGroup(vehicles[0], 3);
    COMMONVEHICLE_SetGroup(vehicles[1], 2);
    COMMONVEHICLE_SetGroup(vehicles[2], 99);  // unknown group
    COMMONMGRVEHI_UpdateVehiInfo(vehicles.data(), 3, groups.data(), 5);

    EXPECT_EQ(COMMONGROUP_GetGroupInfo(COMMONMGRVEHI_FindCompanyGroupByID(3))->nID, 1);
    EXPECT_EQ(COMMONMGRVEHI_FindCompanyGroupByID(7), 0u);  // a cycle answers 0
    EXPECT_EQ(COMMONMGRVEHI_CheckGroupID(8), 1);
    int count = 0;
    FleetHandle* list = nullptr;
    COMMONMGRVEHI_GetGroupAllDev(2, &list, count, 0x11, 0x1111, 0x111);
    EXPECT_EQ(count, 2);
    LIBCOMMON_Release(list);
    list = nullptr;
    COMMONMGRVEHI_GetGroupAllDev(0, &list, count, 0x11, 0x1111, 0x111);
    EXPECT_EQ(count, 2);  // the vehicle of the unknown group is never listed
    LIBCOMMON_Release(list);
    list = nullptr;
    COMMONMGRVEHI_SearchDevice(L"TRUCK", &list, count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(COMMONVEHICLE_GetVehiIDNO(list[0]), "B");
    LIBCOMMON_Release(list);
    list = nullptr;
    COMMONMGRVEHI_SearchDevice(L"north", &list, count);  // by group name
    EXPECT_EQ(count, 1);
    LIBCOMMON_Release(list);
    list = nullptr;
    COMMONMGRVEHI_SearchDevice(L"", L"", L"", L"", L"", &list, count);
    EXPECT_EQ(count, 3);
    LIBCOMMON_Release(list);

    // A reload that drops a group deletes it; the kept one keeps its handle.
    const FleetHandle g2 = COMMONMGRVEHI_FindDvsGroupByID(2);
    COMMONMGRVEHI_UpdateVehiInfo(vehicles.data(), 3, groups.data() + 1, 1);
    EXPECT_EQ(COMMONMGRVEHI_FindDvsGroupByID(2), g2);
    EXPECT_EQ(COMMONMGRVEHI_CheckGroupID(1), 0);
    for (FleetHandle h : groups) COMMONFACTORYGROUP_DeleteObject(h);
    for (FleetHandle h : vehicles) COMMONFACTORYVEHI_DeleteObject(h);
}

TEST_F(FleetManagers, ABigFleetIsSearchedInSlicesKeepingFleetOrder) {
    // big enough to be searched on several threads; the hits must come in the order
    // a single pass gives (fleet order), with none lost or doubled at slice edges
    constexpr int kVehicles = 70000;
    std::vector<FleetHandle> vehicles;
    std::vector<std::string> expected;
    char idno[32], name[32];
    for (int i = 0; i < kVehicles; ++i) {
        std::snprintf(idno, sizeof idno, "V%06d", i);
        const bool hit = i % 997 == 0 || i == kVehicles - 1 || i == kVehicles / 4;
        std::snprintf(name, sizeof name, hit ? "Needle %d" : "car %d", i);
        vehicles.push_back(NewVehicle(i + 1, idno, name));
        if (hit) expected.push_back(idno);
    }
    COMMONMGRVEHI_UpdateVehiInfo(vehicles.data(), int(vehicles.size()), nullptr, 0);
    FleetHandle* list = nullptr;
    int count = 0;
    COMMONMGRVEHI_SearchDevice(L"nEEDLE", &list, count);
    std::vector<std::string> found;
    for (int i = 0; i < count; ++i) found.push_back(COMMONVEHICLE_GetVehiIDNO(list[i]));
    LIBCOMMON_Release(list);
    EXPECT_EQ(found, expected);
}

TEST_F(FleetManagers, SearchFollowsTextsChangedAfterAnEarlierSearch) {
    std::vector<FleetHandle> vehicles = {NewVehicle(1, "A", "Alpha"), NewVehicle(2, "B", "Bravo"),
                                         NewVehicle(3, "C", "Echo")};
    COMMONMGRVEHI_UpdateVehiInfo(vehicles.data(), 3, nullptr, 0);
    auto search = [](const wchar_t* text) {
        FleetHandle* list = nullptr;
        int count = 0;
        COMMONMGRVEHI_SearchDevice(text, &list, count);
        std::vector<std::string> found;
        for (int i = 0; i < count; ++i) found.push_back(COMMONVEHICLE_GetVehiIDNO(list[i]));
        LIBCOMMON_Release(list);
        return found;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(search(L"alpha"), V{"A"});
    // the same kept vehicle renamed in place: the next search sees the new name only
    const FleetHandle a = COMMONMGRVEHI_FindDvsDeviceByID(1);
    ASSERT_NE(a, 0u);
    _tagGPSDevInfo info = *COMMONVEHICLE_GetDeviceInfo(a);
    std::snprintf(info.szName, 32, "%s", "Charlie");
    COMMONVEHICLE_SetDevInfo(a, &info);
    EXPECT_EQ(search(L"alpha"), V{});
    EXPECT_EQ(search(L"CHARL"), V{"A"});
    // a write through the record pointer counts as a change too
    std::snprintf(COMMONVEHICLE_GetDeviceInfo(a)->szName, 32, "%s", "Delta");
    EXPECT_EQ(search(L"delta"), V{"A"});
    EXPECT_EQ(search(L"o\x1f"), V{});          // the separator of the copy never matches
    for (FleetHandle h : vehicles) COMMONFACTORYVEHI_DeleteObject(h);
}

TEST_F(FleetManagers, NullAndWrongKindHandlesGiveNeutralAnswers) {
    const FleetHandle g = COMMONFACTORYGROUP_CreateObject();
    EXPECT_EQ(COMMONDEV_GetDevInt(g, 1), 0);  // a group is not a device
    EXPECT_EQ(COMMONDEV_GetRealChn(0, 3), 3);
    FleetHandle* list = reinterpret_cast<FleetHandle*>(0x1);
    int count = 7;
    COMMONVEHICLE_GetDevList(0, &list, count);
    EXPECT_EQ(count, 7);
    COMMONFACTORYVEHI_DeleteObject(g);  // one delete for every kind
    EXPECT_EQ(COMMONGROUP_GetGroupInfo(g), nullptr);
}

TEST_F(FleetManagers, VehicleDeviceListOwnership) {
    const FleetHandle v = NewVehicle(1, "V");
    const FleetHandle mine = NewDevice(5, "X");
    COMMONVEHICLE_AddDevice(v, mine);
    COMMONVEHICLE_AddDevice(v, mine);
    FleetHandle* list = nullptr;
    int count = 0;
    COMMONVEHICLE_GetDevList(v, &list, count);
    ASSERT_EQ(count, 2);
    const FleetHandle copy = list[0];
    LIBCOMMON_Release(list);
    EXPECT_NE(copy, mine);
    COMMONVEHICLE_DelDevice(v, mine);
    EXPECT_EQ(COMMONDEV_GetDevInt(copy, 1), 0);   // the copy was destroyed
    EXPECT_EQ(COMMONDEV_GetDevInt(mine, 1), 5);   // the caller's device was not
    // Replacing the list deletes the devices it drops.
    const FleetHandle other = NewDevice(6, "Y");
    COMMONVEHICLE_GetDevList(v, &list, count);
    const FleetHandle remaining = list[0];
    LIBCOMMON_Release(list);
    COMMONVEHICLE_SetUpDateDeviceList(v, &other, 1);
    EXPECT_EQ(COMMONDEV_GetDevInt(remaining, 1), 0);
    EXPECT_EQ(COMMONVEHICLE_GetDevice(v, "Y"), other);
    EXPECT_EQ(COMMONVEHICLE_GetDevice(v, "y"), 0u);
    COMMONFACTORYVEHI_DeleteObject(v);
    EXPECT_EQ(COMMONDEV_GetDevInt(other, 1), 0);  // owned by the vehicle since the replacement
    COMMONFACTORYDEV_DeleteObject(mine);
}

// Adopting updates: new objects are taken as they are (their handles stay valid in
// the manager), every other handle passed is deleted, and kept objects are
// refreshed as in a copying update.
TEST_F(FleetManagers, AdoptingDeviceUpdateTakesNewAndDeletesTheRest) {
    auto first = Devices({2});
    COMMONMGRDEV_UpdateDevInfo(first.data(), 1);
    Free(first);
    const FleetHandle kept = COMMONMGRDEV_FindDvsDeviceByID(2);
    const size_t before = fleetbase::fleet::LiveObjectCount();

    const FleetHandle vehicle = NewVehicle(7, "V7");
    std::vector<FleetHandle> in = {NewDevice(1, "A"), NewDevice(2, "B"), NewDevice(1, "C")};
    COMMONDEV_SetDevVehicleHandle(in[0], vehicle);
    COMMONMGRDEV_AdoptDevInfo(in.data(), int(in.size()));

    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByID(1), in[0]);          // taken as it is
    EXPECT_EQ(COMMONDEV_GetDevVehicleHandle(in[0]), 0u);          // as a copy would be
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByID(2), kept);           // kept and refreshed
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO("B"), kept);
    EXPECT_EQ(COMMONDEV_GetDevInt(in[1], 1), 0);                  // deleted: a kept id
    EXPECT_EQ(COMMONDEV_GetDevInt(in[2], 1), 0);                  // deleted: a repeated id
    EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO("C"), 0u);
    EXPECT_EQ(COMMONMGRDEV_GetDeviceNum(), 2);
    EXPECT_EQ(fleetbase::fleet::LiveObjectCount(), before + 2);   // the vehicle and device 1
    COMMONFACTORYVEHI_DeleteObject(vehicle);
}

TEST_F(FleetManagers, AdoptingVehicleUpdateTakesNewAndDeletesTheRest) {
    std::vector<FleetHandle> first = {VehicleWithDevices(2, "V2", 20)};
    COMMONMGRVEHI_UpdateVehiInfo(first.data(), 1, nullptr, 0);
    COMMONFACTORYVEHI_DeleteObject(first[0]);
    const FleetHandle kept = COMMONMGRVEHI_FindDvsDeviceByIDNO("V2");
    const size_t before = fleetbase::fleet::LiveObjectCount();

    std::vector<FleetHandle> in = {VehicleWithDevices(1, "V1", 10), VehicleWithDevices(9, "V2", 20),
                                   VehicleWithDevices(5, "V1", 50)};
    // Vehicle V1 gets a state for its second device only: the adopted vehicle then
    // reports what a copy would (the better of its devices' states).
    const _GPSVehicleState s = State("V1-b", _tagGPSTime{}, true);
    COMMONVEHICLE_UpdateVehiRunning(in[0], &s, 1);
    const _GPSVehicleState expected = *COMMONVEHICLE_GetVehiRunning(in[0]);
    COMMONMGRVEHI_AdoptVehiInfo(in.data(), int(in.size()), nullptr, 0);

    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO("V1"), in[0]);      // taken with its devices
    EXPECT_EQ(COMMONMGRVEHI_FindVehicleFromDev("V1-b"), in[0]);
    EXPECT_EQ(std::memcmp(COMMONVEHICLE_GetVehiRunning(in[0]), &expected, sizeof expected), 0);
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO("V2"), kept);       // kept, re-filed under its new id
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByID(9), kept);
    EXPECT_EQ(COMMONVEHICLE_GetVehiIDNO(in[1]), nullptr);           // deleted: a kept identity
    EXPECT_EQ(COMMONVEHICLE_GetVehiIDNO(in[2]), nullptr);           // deleted: a repeated identity
    EXPECT_EQ(COMMONMGRVEHI_FindVehicleFromDev("V1-a"), in[0]);
    EXPECT_EQ(COMMONMGRVEHI_GetDeviceNum(), 2);
    // V1 and its two devices stay; V2's devices were replaced by two new copies.
    EXPECT_EQ(fleetbase::fleet::LiveObjectCount(), before + 3);
}

// Identity keys hold up to 15 bytes themselves and point to longer ones: they order
// and compare exactly as the texts do, across that limit, with shared prefixes and
// with bytes above 0x7F.
TEST(FleetIdnoKey, OrdersAndComparesAsItsText) {
    const std::vector<std::string> texts = {"",
                                            "A",
                                            "A0",
                                            "ABCDEFGHIJKLMNO",    // 15: the longest held in the key
                                            "ABCDEFGHIJKLMNOP",   // 16: the shortest pointed to
                                            "ABCDEFGHIJKLMNOA",
                                            "ABCDEFGHIJKLMN",
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
                                            "\xE4\xB8\xAD\xE6\x96\x87",
                                            "\xE4\xB8\xAD\xE6\x96\x87\xE8\xBD\xA6\xE8\xBE\x86\xE5\x8F\xB7\xE7\xA0\x81",
                                            "z"};
    std::deque<std::string> longTexts;
    std::vector<fleetbase::fleet::CIdnoKey> keys;
    for (const std::string& t : texts) keys.emplace_back(t, longTexts);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(keys[i].View(), texts[i]);
        for (size_t j = 0; j < texts.size(); ++j) {
            SCOPED_TRACE(texts[i] + " / " + texts[j]);
            EXPECT_EQ(keys[i] < keys[j], texts[i] < texts[j]);
            EXPECT_EQ(keys[i] == keys[j], texts[i] == texts[j]);
            EXPECT_EQ(keys[i] < std::string_view(texts[j]), texts[i] < texts[j]);
            EXPECT_EQ(keys[i] == std::string_view(texts[j]), texts[i] == texts[j]);
        }
    }
}

// Both managers' identity indexes find every device after a reload that removes
// some vehicles and adds others, whatever the identity's length; a neighbour that
// shares a long prefix is never taken for it.
TEST_F(FleetManagers, IdentityIndexesFindShortAndLongIdentitiesAfterReloads) {
    const std::vector<std::string> prefixes = {"S", "ABCDEFGHIJKLM", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNOPQRSTUVWXY",
                                               "\xE4\xB8\xAD\xE6\x96\x87\xE8\xBD\xA6"};
    // Device identities "<prefix>-a" and "<prefix>-b" (14 to 27 bytes around the limit).
    const auto load = [&](const std::vector<int>& which, int idBase) {
        std::vector<FleetHandle> vehicles, devices;
        for (int k : which) {
            const std::string idno = prefixes[size_t(k)];
            const FleetHandle v = NewVehicle(idBase + k, idno.c_str());
            for (const char* tail : {"-a", "-b"}) {
                const int id = 100 * (idBase + k) + (tail[1] - 'a');
                const FleetHandle d = NewDevice(id, (idno + tail).c_str(), idno.c_str());
                COMMONDEV_SetDevVehicleHandle(d, v);
                COMMONVEHICLE_AddDevice(v, d);
                devices.push_back(d);
            }
            vehicles.push_back(v);
        }
        COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), int(vehicles.size()), nullptr, 0);
        COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
    };
    const auto expectFound = [&](const std::vector<int>& present, int idBase) {
        for (size_t k = 0; k < prefixes.size(); ++k) {
            const bool in = std::find(present.begin(), present.end(), int(k)) != present.end();
            for (const char* tail : {"-a", "-b"}) {
                const std::string idno = prefixes[k] + tail;
                SCOPED_TRACE(idno);
                const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
                const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str());
                if (!in) {
                    EXPECT_EQ(vehicle, 0u);
                    EXPECT_EQ(device, 0u);
                    continue;
                }
                EXPECT_EQ(vehicle, COMMONMGRVEHI_FindDvsDeviceByIDNO(prefixes[k].c_str()));
                EXPECT_EQ(COMMONDEV_GetDevInt(device, 1), 100 * (idBase + int(k)) + (tail[1] - 'a'));
            }
            EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO((prefixes[k] + "-").c_str()), 0u);
            EXPECT_EQ(COMMONMGRVEHI_FindVehicleFromDev((prefixes[k] + "-ab").c_str()), 0u);
        }
    };
    load({0, 1, 3}, 10);
    expectFound({0, 1, 3}, 10);
    load({1, 2, 4}, 20);  // 0 and 3 go, 2 and 4 come, 1 is kept under a new id
    expectFound({1, 2, 4}, 20);
}

// A vehicle identity longer than the object holds itself is kept whole (up to 128
// bytes), and a text handed out earlier stays readable after another one is set.
TEST_F(FleetManagers, LongVehicleIdentitiesAreKeptWholeAndStayReadable) {
    const std::string longIdno(40, 'L'), longest(128, 'M');
    const FleetHandle v = NewVehicle(1, "short");
    const char* before = COMMONVEHICLE_GetVehiIDNO(v);
    COMMONVEHICLE_SetVehiIDNO(v, longIdno.c_str());
    EXPECT_STREQ(before, "short");  // the earlier text is still there
    EXPECT_EQ(COMMONVEHICLE_GetVehiIDNO(v), longIdno);
    const char* held = COMMONVEHICLE_GetVehiIDNO(v);
    std::string over = longest + "beyond";
    COMMONVEHICLE_SetVehiIDNO(v, over.c_str());
    EXPECT_EQ(std::string(held), longIdno);
    EXPECT_EQ(COMMONVEHICLE_GetVehiIDNO(v), longest);  // cut at 128 bytes
    COMMONVEHICLE_SetVehiIDNO(v, "back");
    EXPECT_STREQ(COMMONVEHICLE_GetVehiIDNO(v), "back");
    COMMONVEHICLE_SetVehiIDNO(v, longIdno.c_str());

    std::vector<FleetHandle> in = {v, NewVehicle(2, "short")};
    COMMONMGRVEHI_AdoptVehiInfo(in.data(), 2, nullptr, 0);
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO(longIdno.c_str()), v);
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO(longIdno.substr(0, 15).c_str()), 0u);
    EXPECT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO("short"), in[1]);
}

}  // namespace
