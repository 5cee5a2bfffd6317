// The values a tree change reads are kept near each object's head (copies of
// record fields, the first two devices of a vehicle's list): whatever changes an
// object goes through, they must answer what the record and the list hold.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fleet_fixture.h"
#include "fleetbase/fleet/small_mutex.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle.h"

namespace {

using namespace fdtest;
using fleetbase::fleet::CDevBase;
using fleetbase::fleet::CVehicleBase;
using fleetbase::fleet::Resolve;

class FleetHotValues : public FleetTest {};

// The record as the device holds it, read without asking for a writable one.
_tagGPSVehiDevRelation RecordOf(FleetHandle device) {
    const auto d = Resolve<CDevBase>(device);
    return *std::as_const(*d).GetDevRelationInfo();
}

// Every attribute read from the copied fields against the record itself.
void ExpectAttributesMatchRecord(FleetHandle device) {
    const _tagGPSVehiDevRelation r = RecordOf(device);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 1), r.nID);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 3), r.nDevType);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 4), r.nValue252);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 9), static_cast<int8_t>(r.ucProtocol));
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 10), static_cast<int8_t>(r.ucFactoryType));
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 11), static_cast<int8_t>(r.ucDiskType));
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 12), r.cValue258);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 15), r.nOnline);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 20), r.ucProtocol == 1 ? 1 : 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 48), r.nDevType == 1 ? 1 : 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 54), r.ucMainDev != 0 ? 1 : 0);
    // abilities are read on newer servers only
    COMMONSVRVER_SetSvrVer(2);
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 55), int(r.uiAbility & 1u));
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 56), int((r.uiAbility >> 5) & 1u));
    COMMONSVRVER_SetSvrVer(1);
}

TEST_F(FleetHotValues, DeviceAttributesFollowTheRecordThroughEveryChange) {
    // Cumulative: each step starts from what the earlier ones left, on the device in
    // the vehicle's list, which shares its record block with the client's device.
    const FleetHandle client = NewDevice(7, "D7", "V7");
    const FleetHandle vehicle = NewVehicle(70, "V7");
    COMMONVEHICLE_AddDevice(vehicle, client);
    const FleetHandle device = COMMONVEHICLE_GetDevice(vehicle, "D7");
    ASSERT_NE(device, 0u);
    COMMONMGRDEV_UpdateDevInfo(&client, 1);
    const FleetHandle managed = COMMONMGRDEV_FindDvsDeviceByID(7);
    ASSERT_NE(managed, 0u);

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"online", [&] { COMMONDEV_SetOnline(device, 1); }},
        {"protocol", [&] { COMMONDEV_SetProtocol(device, 1); }},
        {"factory type", [&] { COMMONDEV_SetFactoryType(device, 21); }},
        {"disk type", [&] { COMMONDEV_SetDiskType(device, 3); }},
        {"fixed GPS", [&] { COMMONDEV_SetVehiFixGPS(device, 1, 2, 3, 4); }},
        {"new record",
         [&] {
             _tagGPSVehiDevRelation r = Relation(7, "D7", "V7", 3, "1,2");
             r.uiAbility = 0x21;
             r.nValue252 = -4;
             r.ucMainDev = 1;
             r.cValue258 = -2;
             r.nOnline = 0;
             COMMONDEV_SetDevRelationInfo(device, &r);
         }},
        {"reloaded from the manager's copy",
         [&] {
             // the manager's device takes a changed record, the vehicle's device copies it
             _tagGPSVehiDevRelation r = Relation(8, "D7", "V7", 2);
             r.nOnline = 1;
             r.ucProtocol = 6;
             COMMONDEV_SetDevRelationInfo(managed, &r);
             const auto to = Resolve<CDevBase>(device);
             to->CopyRelationFrom(*Resolve<CDevBase>(managed));
         }},
        {"written through the record",
         [&] {
             _tagGPSVehiDevRelation* r = COMMONDEV_GetDevRelationInfo(device);
             r->nOnline = 5;
             r->nDevType = 1;
             r->ucMainDev = 0;
             r->uiAbility = 1;
             r->nID = 9;
         }},
        {"offline after the write", [&] { COMMONDEV_SetOnline(device, 0); }},
        {"written again", [&] { COMMONDEV_GetDevRelationInfo(device)->ucProtocol = 1; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ExpectAttributesMatchRecord(device);
        ExpectAttributesMatchRecord(client);   // untouched by the vehicle's device
        ExpectAttributesMatchRecord(managed);
    }
    EXPECT_EQ(COMMONDEV_GetDevInt(client, 15), 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(client, 1), 7);
    COMMONFACTORYVEHI_DeleteObject(vehicle);
    COMMONFACTORYDEV_DeleteObject(client);
}

TEST_F(FleetHotValues, VehicleIdAndIconTypeFollowTheRecord) {
    const FleetHandle v = NewVehicle(5, "V5");
    auto expectRecord = [&](int id, int iconType) {
        const auto vehicle = Resolve<CVehicleBase>(v);
        const _tagGPSDevInfo& r = *std::as_const(*vehicle).GetDeviceInfo();
        EXPECT_EQ(r.nID, id);
        EXPECT_EQ(r.ucIOInCount, iconType);
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(v, 1), id);
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(v, 5), iconType);
    };
    expectRecord(5, 0);

    _tagGPSDevInfo info = *COMMONVEHICLE_GetDeviceInfo(v);
    info.nID = 6;
    info.ucIOInCount = 3;
    COMMONVEHICLE_SetDevInfo(v, &info);
    expectRecord(6, 3);

    // a newer download's device record rebuilds parts of it (input count at 75)
    _tagGPSDEVDevInfo update{};
    update.Bytes[68] = 1;
    update.Bytes[75] = 4;
    COMMONVEHICLE_UpdateDevInfo(v, &update);
    expectRecord(6, 4);

    // a reload keeps the vehicle and gives it the source's record
    const FleetHandle source = NewVehicle(8, "V5");
    _tagGPSDevInfo sourceInfo = *COMMONVEHICLE_GetDeviceInfo(source);
    sourceInfo.ucIOInCount = 2;
    COMMONVEHICLE_SetDevInfo(source, &sourceInfo);
    Resolve<CVehicleBase>(v)->CopyDevInfoFrom(*Resolve<CVehicleBase>(source));
    expectRecord(8, 2);

    // written through the record: read from it from then on
    _tagGPSDevInfo* written = COMMONVEHICLE_GetDeviceInfo(v);
    written->nID = 11;
    written->ucIOInCount = 7;
    expectRecord(11, 7);
    written->ucIOInCount = 1;
    expectRecord(11, 1);
    COMMONFACTORYVEHI_DeleteObject(source);
    COMMONFACTORYVEHI_DeleteObject(v);
}

// The first two devices kept beside the list: every read agrees with the list after
// each change of it, and a device taken out of the list is not kept alive by them.
TEST_F(FleetHotValues, DeviceListReadsFollowEveryChangeOfTheList) {
    const FleetHandle v = NewVehicle(1, "V1");
    std::vector<std::string> model;  // identities in list order
    auto expectList = [&] {
        FleetHandle* array = nullptr;
        int count = -1;
        COMMONVEHICLE_GetDevList(v, &array, count);
        ASSERT_EQ(count, int(model.size()));
        bool anyOnline = false;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(COMMONDEV_GetIDNOForChar(array[i]), model[size_t(i)]) << i;
            EXPECT_EQ(COMMONVEHICLE_GetDevInfo(v, 11, i + 1), array[i]) << i;
            anyOnline = anyOnline || COMMONDEV_GetDevInt(array[i], 15) != 0;
        }
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(v, 12), count);
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(v, 17), anyOnline ? 1 : 0);
        // no device is flagged main: the first one stands for the vehicle
        EXPECT_EQ(COMMONVEHICLE_GetDevInfo(v, 1), count > 0 ? array[0] : 0u);
        if (count > 0) LIBCOMMON_Release(array);
    };
    auto add = [&](int id, const std::string& idno, int online) {
        const FleetHandle d = NewDevice(id, idno.c_str(), "V1");
        COMMONDEV_SetOnline(d, online);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        model.push_back(idno);
    };
    expectList();
    add(1, "A", 0);
    expectList();
    add(2, "B", 1);
    expectList();
    add(3, "C", 0);
    expectList();

    // the first device leaves: the second and third move up, the first is freed
    const std::weak_ptr<CDevBase> first = Resolve<CDevBase>(COMMONVEHICLE_GetDevice(v, "A"));
    COMMONVEHICLE_DelDevice(v, COMMONVEHICLE_GetDevice(v, "A"));
    model.erase(model.begin());
    expectList();
    EXPECT_TRUE(first.expired());

    COMMONVEHICLE_DelDevice(v, COMMONVEHICLE_GetDevice(v, "B"));  // the only online one
    model.erase(model.begin());
    expectList();

    const std::vector<FleetHandle> replacement = {NewDevice(4, "D", "V1"), NewDevice(5, "E", "V1")};
    COMMONDEV_SetOnline(replacement[1], 1);
    const std::weak_ptr<CDevBase> third = Resolve<CDevBase>(COMMONVEHICLE_GetDevice(v, "C"));
    COMMONVEHICLE_SetUpDateDeviceList(v, replacement.data(), int(replacement.size()));
    model = {"D", "E"};
    expectList();
    EXPECT_TRUE(third.expired());
    for (FleetHandle d : replacement) COMMONFACTORYDEV_DeleteObject(d);

    const std::weak_ptr<CDevBase> last = Resolve<CDevBase>(COMMONVEHICLE_GetDevice(v, "E"));
    COMMONVEHICLE_ClearDevice(v);
    model.clear();
    expectList();
    EXPECT_TRUE(last.expired());
    COMMONFACTORYVEHI_DeleteObject(v);
}

TEST_F(FleetHotValues, AVehicleHoldsItsOwnDevicesNotCopiesOfThem) {
    const FleetHandle client = NewDevice(7, "D7", "V7");
    const FleetHandle v = NewVehicle(70, "V7");
    COMMONVEHICLE_AddDevice(v, client);
    const auto vehicle = Resolve<CVehicleBase>(v);
    EXPECT_TRUE(vehicle->HoldsDevice(*Resolve<CDevBase>(COMMONVEHICLE_GetDevice(v, "D7"))));
    EXPECT_FALSE(vehicle->HoldsDevice(*Resolve<CDevBase>(client)));  // same identity, another object
    COMMONFACTORYVEHI_DeleteObject(v);
    COMMONFACTORYDEV_DeleteObject(client);
}

TEST_F(FleetHotValues, AdoptingOnlyNewDevicesKeepsEveryOne) {
    std::vector<FleetHandle> in = {NewDevice(1, "A"), NewDevice(2, "B"), NewDevice(3, "C")};
    const size_t before = fleetbase::fleet::LiveObjectCount();
    COMMONMGRDEV_AdoptDevInfo(in.data(), int(in.size()));
    EXPECT_EQ(fleetbase::fleet::LiveObjectCount(), before);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByID(int(i) + 1), in[i]);
        EXPECT_EQ(COMMONMGRDEV_FindDvsDeviceByIDNO(std::string(1, char('A' + i)).c_str()), in[i]);
    }
}

TEST(SmallMutex, ExcludesWhileHeldAndWakesWaiters) {
    fleetbase::fleet::CSmallMutex mu;
    {
        std::lock_guard held(mu);
        std::thread other([&] { EXPECT_FALSE(mu.try_lock()); });
        other.join();
    }
    EXPECT_TRUE(mu.try_lock());
    mu.unlock();

    // Contended increments of a plain counter: none is lost.
    constexpr int kThreads = 4, kRounds = 20000;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard lock(mu);
                ++counter;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

}  // namespace
