/*
 * Answers numbered questions about a vehicle with an integer, a text or one of its devices, chosen
 * by a switch on n. Values come from the vehicle itself, its device record, its main device or a
 * test over its devices. An unknown number gives 0, an empty text or a null pointer, which a
 * caller cannot tell from a real empty answer. Renumbering a case changes what callers of the
 * exported wrappers get without a compile error. Question numbers and device attribute numbers are
 * separate series: integer question 17, for example, reads attribute 15.
 */
#include "fleetbase/fleet/texts/vehicle_attrs.h"

#include <cstdint>

namespace fleetbase::texts {

using fleet::CVehicleBase;
using fleet::DevicePtr;

namespace {

// The same attribute is behind integer question 40, written there as 55, and device choice 12,
// which reaches it as 12 + 43; change the three together.
constexpr int kAttrVideo = 55;

int MainDevInt(const CVehicleBase& vehicle, int attribute) {
    const DevicePtr main = vehicle.GetMainDevice();
    return main ? main->GetDevInt(attribute) : 0;
}

std::wstring MainDevStr(const CVehicleBase& vehicle, int text) {
    const DevicePtr main = vehicle.GetMainDevice();
    return main ? main->GetDevStr(text, 0) : std::wstring();
}

int Flag(bool value) { return value ? 1 : 0; }

// Compares attribute 55 as yes or no, so the values 1 and 2 agree. A vehicle with no device or
// just one agrees by definition, which also keeps front() off an empty list.
bool DevicesAgree(const CVehicleBase& vehicle) {
    const std::vector<DevicePtr> devices = vehicle.GetDevList();
    if (devices.size() <= 1) return true;
    const bool first = devices.front()->GetDevInt(kAttrVideo) != 0;
    for (const DevicePtr& d : devices)
        if ((d->GetDevInt(kAttrVideo) != 0) != first) return false;
    return true;
}

// Null entries are skipped, so test can take a reference; the first match in list order wins.
template <class Test>
DevicePtr FirstDevice(const CVehicleBase& vehicle, Test test) {
    for (const DevicePtr& d : vehicle.GetDevList())
        if (d && test(*d)) return d;
    return nullptr;
}

template <class Test>
DevicePtr LastDevice(const CVehicleBase& vehicle, Test test) {
    // A named list is needed: rbegin and rend must belong to the same one, which two calls of
    // GetDevList would not ensure.
    const std::vector<DevicePtr> devices = vehicle.GetDevList();
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        if (*it && test(**it)) return *it;
    return nullptr;
}

}  // namespace

int VehicleGetDevInt(const CVehicleBase& vehicle, int n) {
    // the record is read where a case needs it: the id and the icon type are kept
    // beside the vehicle's other values
    const auto info = [&vehicle] { return vehicle.GetDeviceInfo(); };
    switch (n) {
    case 1: return vehicle.GetVehiID();
    case 2: return info()->ucChnCount;
    case 3: return info()->nDevType;
    case 4: return info()->nValue88;
    case 5: return vehicle.GetIconType();
    case 6: return info()->nGroupID;
    case 7: return info()->NameTables[0];
    case 8: return vehicle.GetAlarm();
    case 9: return vehicle.NoParseFailure();
    case 10: return vehicle.GetFeeState();
    case 11: return MainDevInt(vehicle, 1);
    case 12: return vehicle.DeviceCount();
    case 13: return vehicle.GetVehiState();
    case 14: return Flag(DevicesAgree(vehicle));
    // The attribute is read as a signed byte: 255 becomes -1. Question 16 does the same.
    case 15: return static_cast<int8_t>(MainDevInt(vehicle, 9));
    case 16: return static_cast<int8_t>(MainDevInt(vehicle, 10));
    case 17: return Flag(vehicle.AnyDevice(15) != 0);
    case 32: return MainDevInt(vehicle, 43);
    case 33: return vehicle.IsVehiTimeSet();
    case 34: return vehicle.IsUpdateVehiRunning();
    case 35: return vehicle.HasDatedState();
    case 36: return vehicle.GetParseAddressState();
    case 37: return Flag(vehicle.AnyDevice(17) != 0);
    case 38: return Flag(vehicle.GetFeeState() == fleet::CDevStatus::kFeeArrears);
    case 39: return vehicle.GetIOStatusAlarm();
    case 40: return Flag(vehicle.AnyDevice(55) != 0);
    case 41: return Flag(info()->ucChnCount > 0);
    case 42: return Flag(vehicle.AnyDevice(57) != 0);
    case 43: return Flag(vehicle.AnyDevice(58) != 0);
    case 44: return Flag(vehicle.AnyDevice(59) != 0);
    case 45: return MainDevInt(vehicle, 60);
    case 46: return MainDevInt(vehicle, 61);
    case 47: return Flag(vehicle.AnyDevice(62) != 0);
    case 48: return MainDevInt(vehicle, 63);
    case 49:
    case 50: return Flag(vehicle.AnyDevice(64) != 0);
    case 52: return Flag(vehicle.AnyDevice(48) != 0);
    case 53: return Flag(vehicle.AnyDevice(49) != 0);
    case 54: return Flag(vehicle.AnyDevice(50) != 0);
    case 55: return Flag(vehicle.AnyDevice(51) != 0);
    case 56: return Flag(vehicle.AnyDevice(52) != 0);
    case 57: return Flag(vehicle.AnyDevice(53) != 0);
    default: break;
    }
    // Questions 18 to 31 map in a row to main-device attributes 22 to 35. 51 has no case and ends
    // at 0, like numbers outside the table.
    if (n >= 18 && n <= 31) return MainDevInt(vehicle, n + 4);
    return 0;
}

std::wstring VehicleGetDevStr(const CVehicleBase& vehicle, int n, int index) {
    switch (n) {
    case 1: return vehicle.GetVehiName();
    case 2: return MainDevStr(vehicle, 2);
    case 3: return vehicle.GetChnName(index);
    case 4: return MainDevStr(vehicle, 4);
    case 5: return vehicle.GetText5();
    case 6: return vehicle.GetIOInName(index);
    case 7: return vehicle.GetTempSensorName(index);
    case 8: return vehicle.GetDriverName();
    case 9: return vehicle.GetTelephone();
    case 10: return vehicle.GetVehiTimeText();
    case 11: return vehicle.GetGPSAddress();
    case 12: return vehicle.GetGPSCity();
    case 13: return vehicle.GetInfoText(::devinfo::kText13);
    case 14: return vehicle.GetInfoText(::devinfo::kPlateBrand);
    case 15: return vehicle.GetInfoText(::devinfo::kPlateType);
    case 16: return vehicle.GetInfoText(::devinfo::kVehiNature);
    case 17: return vehicle.GetCombinedText();
    case 18: return vehicle.GetClientText(CVehicleBase::kEleDeclaration);
    case 19: return vehicle.GetClientText(CVehicleBase::kDriverName);
    case 20: return vehicle.GetClientText(CVehicleBase::kDriverID);
    case 21: return vehicle.GetClientText(CVehicleBase::kLicense);
    case 22: return vehicle.GetClientText(CVehicleBase::kOrgName);
    case 23: return vehicle.GetNameWithDevices();
    default: return std::wstring();
    }
}

DevicePtr VehicleGetDevInfo(const CVehicleBase& vehicle, int n, int arg) {
    switch (n) {
    case 1: return vehicle.GetMainDevice();
    // IsExistMoudleChn is given a number one higher than arg: arg 0 asks for 1. The IO choices
    // below pass arg unchanged.
    case 2: return FirstDevice(vehicle, [&](const fleet::CDevBase& d) { return d.IsExistMoudleChn(arg + 1) != 0; });
    case 3: return FirstDevice(vehicle, [&](const fleet::CDevBase& d) { return d.IsExistMoudleIOOut(arg) != 0; });
    case 4: return FirstDevice(vehicle, [&](const fleet::CDevBase& d) { return d.IsExistMoudleIOIn(arg) != 0; });
    case 5: return FirstDevice(vehicle, [&](const fleet::CDevBase& d) { return d.GetDevInt(1) == arg; });
    case 6: {
        const std::vector<DevicePtr> devices = vehicle.GetDevList();
        if (devices.empty()) return nullptr;
        // With exactly two devices and attribute 55 set on the first, the second is chosen. With
        // another count, or the attribute unset on the first, it is the first, whatever the others
        // hold.
        if (devices.size() == 2 && devices[0]->GetDevInt(kAttrVideo) != 0) return devices[1];
        return devices[0];
    }
    case 7: return FirstDevice(vehicle, [](const fleet::CDevBase& d) { return d.GetDevInt(9) == 6; });
    case 8: return FirstDevice(vehicle, [](const fleet::CDevBase& d) { return d.GetDevInt(9) != 6; });
    // Choices 9 and 10 search from the end, so with several matches the later device wins, unlike
    // choice 12, which finds the first with attribute 55 set.
    case 9: return LastDevice(vehicle, [](const fleet::CDevBase& d) { return d.GetDevInt(kAttrVideo) != 0; });
    case 10: return LastDevice(vehicle, [](const fleet::CDevBase& d) { return d.GetDevInt(kAttrVideo) == 0; });
    case 11: {
        const std::vector<DevicePtr> devices = vehicle.GetDevList();
        // Positions count from 1, so arg 1 gives devices[0]. The lower bound catches 0, which
        // would pass the size test and then wrap to a huge index.
        if (arg < 1 || static_cast<size_t>(arg) > devices.size()) return nullptr;
        return devices[static_cast<size_t>(arg) - 1];
    }
    default: break;
    }
    if (n >= 12 && n <= 20) {
        // Choice 12 tests attribute 55 and choice 20 attribute 63.
        const int attribute = n + 43;
        return FirstDevice(vehicle, [&](const fleet::CDevBase& d) { return d.GetDevInt(attribute) != 0; });
    }
    return nullptr;
}

}  // namespace fleetbase::texts
