/*
 * Registers the alarm types, works out which of them a vehicle supports, and serves the action
 * settings through the store. Build must run first: it fills the type table and then creates and
 * loads the store. Questions about one vehicle go through shared state, in the order ResetSupport,
 * EvaluateVehicle, then a read of supported_ or vehicleNames_, so the result belongs to the last
 * vehicle evaluated. The action methods first reduce a code to its start code and then to a slot,
 * so both codes of a pair share one action.
 */
#include "registry.h"

#include <cstring>

#include "client/plugin/alarm/shared/alarm_view.h"
#include "client/plugin/alarm/shared/plugin_module.h"
#include "fleetbase/editions.h"

namespace alertplug::common {
namespace {

// Guards the array and bitset accesses, which are indexed directly by code; 361 itself is valid.
bool InRange(int code) { return code >= 0 && code <= kMaxRegisteredCode; }

std::wstring IoName(int n) { return L"IO_" + std::to_wstring(n); }

}  // namespace

// Created on first use and shared by all exports, so the vehicle state inside is overwritten from
// call to call.
CAlarmTypeRegistry& CAlarmTypeRegistry::Instance() {
    static CAlarmTypeRegistry registry;
    return registry;
}

CAlarmTypeRegistry::~CAlarmTypeRegistry() {
    store_.reset();
    Clear();
}

void CAlarmTypeRegistry::AddType(int start, int end, const std::wstring& name) {
    // An `end` of -1 means the type has no end code. If either code is out of range, the whole
    // pair is dropped.
    if (!InRange(start) || (end != -1 && !InRange(end))) return;
    registered_.set(static_cast<size_t>(start));
    if (end != -1) registered_.set(static_cast<size_t>(end));
    // The first registration of a code keeps its info. A new one is created only if at least one
    // of the two codes has none yet.
    if (infoIndex_[static_cast<size_t>(start)] != 0 && (end == -1 || infoIndex_[static_cast<size_t>(end)] != 0)) return;
    auto info = std::make_unique<_tagAlarmTypeInfo>();
    std::memset(info.get(), 0, sizeof *info);
    info->nType = start;
    info->nEndType = end;
    CopyText(info->szName, 260, name);
    infos_.push_back(std::move(info));
    // Taken after the push, so it is the position plus one and 0 can mean "no info". Start and end
    // code get the same index: for the pair 2 and 52, both lead to one info whose nType is 2.
    const auto index = static_cast<int16_t>(infos_.size());
    if (infoIndex_[static_cast<size_t>(start)] == 0) infoIndex_[static_cast<size_t>(start)] = index;
    if (end != -1 && infoIndex_[static_cast<size_t>(end)] == 0) infoIndex_[static_cast<size_t>(end)] = index;
}

void CAlarmTypeRegistry::Clear() {
    registered_.reset();
    supported_.reset();
    infos_.clear();
    infoIndex_.fill(0);
}

int CAlarmTypeRegistry::Build() {
    // Starting from an empty table lets Build run again, for instance to take up names in another
    // language, since the texts are copied into the infos here.
    Clear();
    // Start codes 1 to 13 pair with 51 to 63. Many later pairs keep the distance of 50, but not
    // all: 45 ends with 85 and 151 with 152.
    for (int i = 0; i < 13; ++i) AddType(1 + i, 51 + i, Lang(31003 + i));
    AddType(14, 64, Lang(31023));
    AddType(15, 65, Lang(31024));
    AddType(16, 66, L"ACC");
    AddType(17, -1, Lang(31016));
    AddType(18, 68, Lang(31025));
    for (int i = 0; i < 8; ++i) AddType(19 + i, 69 + i, IoName(1 + i));
    AddType(27, 77, Lang(31035));
    AddType(28, 78, Lang(31036));
    for (int i = 0; i < 6; ++i) AddType(29 + i, 79 + i, Lang(31029 + i));
    for (int i = 0; i < 4; ++i) AddType(35 + i, -1, Lang(31037 + i));
    AddType(39, -1, Lang(30042));
    AddType(40, -1, Lang(30041));
    // Inputs 9 to 12 continue at code 41, because 27 and up are taken by other types.
    for (int i = 0; i < 4; ++i) AddType(41 + i, 91 + i, IoName(9 + i));
    AddType(45, 85, Lang(30052));
    AddType(46, 86, Lang(30046));
    AddType(47, 87, Lang(30047));
    AddType(48, -1, L"");
    AddType(49, 99, Lang(31072));
    // Code 67 is a start code of its own and not the end of 17, though it lies 50 above it.
    AddType(67, -1, Lang(31017));
    AddType(151, 152, Lang(30048));
    AddType(153, 154, Lang(30049));
    AddType(155, 156, Lang(31142));
    AddType(157, 158, Lang(31143));
    AddType(159, 160, Lang(31144));
    AddType(161, -1, Lang(31156));
    AddType(162, 163, Lang(31157));
    AddType(164, 165, L"");
    AddType(166, 167, Lang(31159));
    for (int i = 0; i <= 12; ++i) AddType(200 + i, 250 + i, Lang(84100 + i));
    AddType(213, 263, Lang(84154));
    for (int i = 0; i < 6; ++i) AddType(214 + i, 264 + i, Lang(84114 + i));
    for (int i = 0; i < 8; ++i) AddType(300 + i, 350 + i, Lang(31148 + i));
    AddType(308, 358, Lang(31164));
    AddType(309, 359, Lang(31162));
    AddType(310, 360, Lang(31163));
    AddType(311, 361, Lang(31165));
    AddType(130, -1, Lang(31122));
    for (int code : {101, 102, 103, 104, 105, 106, 107, 108, 110}) AddType(code, -1, L"");
    AddType(109, -1, Lang(31122));
    for (int code : {111, 114, 115}) AddType(code, -1, L"");
    AddType(116, -1, Lang(84208));
    AddType(127, -1, L"");
    AddType(129, -1, L"");

    // A second Build discards the records held in memory and reads them again from the files.
    store_ = std::make_unique<CArmAction>();
    store_->Load();
    return 0;
}

bool CAlarmTypeRegistry::IsRegistered(int code) const { return InRange(code) && registered_.test(static_cast<size_t>(code)); }

// For 52 this gives 2, for 2 it gives 2, and for an unregistered code -1.
int CAlarmTypeRegistry::StartCode(int code) const {
    if (!IsRegistered(code)) return -1;
    const int index = infoIndex_[static_cast<size_t>(code)];
    return index == 0 ? code : infos_[static_cast<size_t>(index - 1)]->nType;
}

// Without `testFlag` being registered is enough; with it, the code must also have been marked by
// the last evaluation.
bool CAlarmTypeRegistry::IsSupported(int code, bool testFlag) const {
    if (!IsRegistered(code)) return false;
    return !testFlag || supported_.test(static_cast<size_t>(code));
}

void CAlarmTypeRegistry::MarkCode(int code) {
    // In the edition without alarm types nothing is ever marked. edition13_ must therefore be set
    // before the first mark, as EvaluateVehicle does. Bits are only added here, never cleared.
    if (!edition13_ && IsRegistered(code)) supported_.set(static_cast<size_t>(code));
}

void CAlarmTypeRegistry::MarkSupported(int code, const std::wstring& name) {
    MarkCode(code);
    // The first name stored for a code wins, as emplace does not replace an existing entry.
    if (!name.empty()) vehicleNames_.emplace(code, name);
}

void CAlarmTypeRegistry::Mark(int code, int textId) {
    MarkCode(code);
    if (withNames_) {
        std::wstring name = Lang(textId);
        if (!name.empty()) vehicleNames_.emplace(code, std::move(name));
    }
}

void CAlarmTypeRegistry::MarkName(int code, const std::wstring& name) {
    MarkCode(code);
    if (withNames_ && !name.empty()) vehicleNames_.emplace(code, name);
}

// Names are cleared here but the support bits are not, so the caller must call ResetSupport first
// or types of the previous vehicle remain marked.
void CAlarmTypeRegistry::EvaluateVehicle(FleetHandle vehicle, bool withNames) {
    IFleetServices& fleet = Fleet();
    withNames_ = withNames;
    edition13_ = fleet.IsVersions(edition::kNoAlarmTypes);
    vehicleNames_.clear();

    auto pair = [this](int start, int textId, int end) {
        Mark(start, textId);
        MarkCode(end);  // end codes count as supported but are never listed
    };

    // Codes 2 and 48 are both marked here, told apart by the 1 and the 5 in their names. Other
    // vehicles get only code 2, under its plain name.
    if (fleet.VehicleInt(vehicle, 15) == 8) {
        if (withNames) {
            MarkName(2, WFormat(L"%ls(%d)%ls", Lang(31004).c_str(), 1, Lang(64008).c_str()));
            MarkCode(52);
            MarkName(48, WFormat(L"%ls(%d)%ls", Lang(31004).c_str(), 5, Lang(64008).c_str()));
        } else {
            MarkCode(2);
            MarkCode(52);
            MarkCode(48);
        }
    } else {
        pair(2, 31004, 52);
    }
    pair(3, 31005, 53);
    pair(4, 31006, 54);
    pair(10, 31012, 60);
    pair(15, 31024, 65);

    // The conditions nest, and a type needs all those around it. Code 216, for example, needs
    // vehicle value 53 to be zero, values 52 and 57 to be nonzero and ini value 77 to be nonzero,
    // while 27 needs only value 53 and ini value 61 to be zero.
    if (fleet.VehicleInt(vehicle, 53) == 0) {
        pair(18, 31025, 68);
        if (fleet.VehicleInt(vehicle, 52) != 0) {
            pair(6, 31008, 56);
            pair(11, 31013, 61);
            pair(14, 31023, 64);
            pair(9, 31011, 59);
            const bool protocol6 = fleet.VehicleInt(vehicle, 57) != 0;
            if (fleet.ReadIniInt(77) != 0) {
                pair(46, 31068, 86);
                pair(47, 31069, 87);
                if (protocol6) pair(216, 30051, 266);
                pair(49, 31072, 99);
                pair(151, 30048, 152);
                pair(153, 30049, 154);
            }
            if (fleet.ReadIniInt(61) == 0) {
                pair(29, 31029, 79);
                pair(31, 31031, 81);
                pair(33, 31033, 83);
                pair(30, 31030, 80);
                pair(32, 31032, 82);
                pair(34, 31034, 84);
            }
            pair(155, 31142, 156);
            pair(157, 31143, 158);
            pair(159, 31144, 160);
            pair(162, 31157, 163);
            pair(166, 31159, 167);
            if (fleet.IsSvrVerV7() && protocol6) {
                for (int i = 0; i <= 12; ++i) pair(200 + i, 84100 + i, 250 + i);
                pair(213, 84113, 263);
                pair(214, 84114, 264);
                pair(215, 84115, 265);
                for (int i = 0; i < 3; ++i) pair(217 + i, 84117 + i, 267 + i);
                for (int i = 0; i < 8; ++i) pair(300 + i, 31148 + i, 350 + i);
                pair(309, 31162, 359);
                pair(310, 31163, 360);
                pair(308, 31164, 358);
                // Marked singly, not as a pair: each is a start code with its own action slot, so
                // each can be listed under a name.
                Mark(17, 31025);
                Mark(67, 31025);
                pair(311, 31165, 361);
            }
        }
        if (fleet.ReadIniInt(61) == 0) {
            pair(27, 31027, 77);
            pair(28, 31028, 78);
        }
    }

    // Stands outside the checks above, so the inputs are added whatever vehicle value 53 says.
    const FleetHandle main = fleet.VehicleMainDevice(vehicle);
    if (main != 0 && (fleet.DeviceInt(main, 48) != 0 || fleet.DeviceInt(main, 51) != 0 ||
                      fleet.DeviceInt(main, 49) != 0)) {
        AddInputNames(main);
    }
}

void CAlarmTypeRegistry::AddInputNames(FleetHandle device) {
    IFleetServices& fleet = Fleet();
    const int inputs = fleet.DeviceInt(device, 5);
    if (inputs <= 0) return;
    const FleetHandle vehicle = fleet.FindVehicleFromDevID(fleetbase::DeviceId(fleet.DeviceInt(device, 1)));
    if (vehicle == 0) return;
    // At most 12 inputs have codes. A device with 10 inputs marks 19 to 26 and then 41 and 42,
    // with end codes 69 to 76, 91 and 92.
    for (int i = 0; i < inputs && i < 12; ++i) {
        const std::wstring name = withNames_ ? fleet.VehicleStr(vehicle, 6, i) : std::wstring();
        if (i < 8) {
            // An input without a name is still marked as supported but is left out of the link
            // info.
            MarkName(19 + i, name);
            MarkCode(69 + i);
        } else {
            // The offsets allow for i starting at 8 here: 33 + 8 is code 41, and 83 + 8 is its end
            // code 91.
            MarkName(33 + i, name);
            MarkCode(83 + i);
        }
    }
}

int CAlarmTypeRegistry::EnumLinkInfo(PA_AlarmLinkInfoCB callback, FleetHandle vehicle, void* user) {
    ResetSupport();
    EvaluateVehicle(vehicle, true);
    for (int code = 0; code <= kMaxRegisteredCode; ++code) {
        if (!supported_.test(static_cast<size_t>(code))) continue;
        auto it = vehicleNames_.find(code);
        // Drops end codes and unnamed inputs, which are supported but have no entry in the name
        // map.
        if (it == vehicleNames_.end() || it->second.empty()) continue;
        _tagAlarmLinkInfo info;
        std::memset(&info, 0, sizeof info);
        CopyText(info.szName, 260, it->second);
        info.nType = code;
        SetPseudoAlarm(info.alarm, code, 0, false);
        // `info` lives only for this pass of the loop, so the callback must copy what it wants to
        // keep.
        if (callback != nullptr) callback(user, &info);
    }
    return 0;
}

int CAlarmTypeRegistry::EnumTypes(void* user, PA_AlarmShieldCB callback) const {
    // A null `user` also ends the call, before anything is listed.
    if (user == nullptr || callback == nullptr) return 0;
    for (int code = 0; code <= kMaxRegisteredCode; ++code) {
        const int index = infoIndex_[static_cast<size_t>(code)];
        if (index == 0) continue;
        const _tagAlarmTypeInfo& info = *infos_[static_cast<size_t>(index - 1)];
        // Both codes of a pair lead to the same info, so this test reports it once, at its start
        // code. The pointer handed out belongs to the registry and is valid until the next Clear
        // or Build.
        if (info.nType == code) callback(user, &info);
    }
    return 0;
}

int CAlarmTypeRegistry::FindTypeInfo(int code, _tagAlarmTypeInfo* out) const {
    if (!InRange(code)) return 0;
    const int index = infoIndex_[static_cast<size_t>(code)];
    if (index == 0) return 0;
    // An end code yields the info of the whole pair, with nType holding the start code. With a
    // null `out` the call only tells whether the type exists.
    if (out != nullptr) *out = *infos_[static_cast<size_t>(index - 1)];
    return 1;
}

int CAlarmTypeRegistry::GetHandleKind(const void* record) {
    if (record == nullptr) return kHandleNone;
    IFleetServices& fleet = Fleet();
    const auto* bytes = static_cast<const uint8_t*>(record);
    // The record begins with the device's id text. strnlen stops at the start of the alarm part,
    // so an id that fills its field without a terminator is not read past its end.
    const std::string idno(reinterpret_cast<const char*>(bytes),
                           strnlen(reinterpret_cast<const char*>(bytes), kAlarmViewOffset));
    const FleetHandle device = fleet.FindDeviceByIDNO(fleetbase::DeviceIdno(idno));
    if (device == 0) return kHandleNone;

    const FleetHandle owner = fleet.FindVehicleFromDev(fleet.DeviceIDNO(device));
    const fleetbase::VehicleId vehicleId(fleet.VehicleInt(owner, 1));
    // Clearing comes before the lookup, so that for an unknown vehicle no type counts as
    // supported, instead of those of the previous one.
    ResetSupport();
    const FleetHandle vehicle = fleet.FindVehicleByID(vehicleId);
    if (vehicle != 0) EvaluateVehicle(vehicle);

    // The order of the tests decides the result. Types 17, 67, 127 and 129 are answered before
    // edition and shielding are looked at, and a shielded type gives kHandleNone even if the
    // vehicle supports it.
    const int t = AlarmView(bytes + kAlarmViewOffset).Type();
    if (t == 17 || t == 67) return kHandleType17;
    if (t == 127) return kHandleType127;
    if (t == 129) return kHandleType129;
    if (fleet.IsVersions(edition::kReduced)) {
        if (t == 18 || t == 68) return kHandleType18Edition0;
    } else if (fleet.IsVersions(edition::kNoAlarmTypes)) {
        return kHandleEdition13;
    }
    if (fleet.IsShielded(t)) return kHandleNone;
    if (IsSupported(t, true)) return kHandleSupported;
    // EvaluateVehicle never marks 130, so it always gets past the support test. Code 162 reaches
    // its own kind below only when the vehicle does not support it.
    if (t == 130 && fleet.ReadIniInt(75) != 0) return kHandleType130;
    if (t == 162) return kHandleType162;
    return kHandleUnsupported;
}

// ---- actions -------------------------------------------------------------------

int CAlarmTypeRegistry::GetDevAction(_tagAlarmActionParam* param) {
    if (param == nullptr || param->nVehiID < 0 || param->nAlarmType < 0) return 1;
    ResetSupport();
    const fleetbase::VehicleId vehicleId(param->nVehiID);
    const FleetHandle vehicle = Fleet().FindVehicleByID(vehicleId);
    if (vehicle != 0) EvaluateVehicle(vehicle);
    // An unknown vehicle has no marked types after the reset and so ends here with 1.
    if (!store_ || !IsSupported(param->nAlarmType, true)) return 1;
    const int start = StartCode(param->nAlarmType);
    if (SlotOfStartCode(start) < 0) return 1;
    if (const _tagArmActionRecord* own = store_->FindDevRecord(vehicleId)) {
        GetActionEntry(start, *own, param);
    } else {
        GetActionEntry(start, store_->GetDefault(), param);
    }
    return 0;
}

int CAlarmTypeRegistry::SetDevAction(int count, const _tagAlarmActionParam* params) {
    if (!store_ || params == nullptr || count <= 0) {
        // A count of 0 is a request to write the current records to disk without changing them.
        if (store_ && count == 0) store_->SaveDevRecords();
        return 0;
    }
    // The first entry supplies the type, times, enable state and action for all vehicles; the
    // others contribute only their vehicle id.
    const _tagAlarmActionParam& first = params[0];
    if (!IsRegistered(first.nAlarmType)) return 0;
    const int slot = SlotOfStartCode(StartCode(first.nAlarmType));
    for (int i = 0; i < count; ++i) {
        const fleetbase::VehicleId vehicle(params[i].nVehiID);
        const _tagArmActionRecord* own = store_->FindDevRecord(vehicle);
        // A vehicle without a record starts from a copy of the default. From then on it has its
        // own record, and later changes to the default no longer reach it.
        _tagArmActionRecord record = own ? *own : store_->GetDefault();
        record.nEnable = first.nEnable;
        record.nBeginTime = first.nBeginTime;
        record.nEndTime = first.nEndTime;
        // For a registered type without a slot, only the enable state and times are stored.
        if (slot >= 0) record.slots[slot] = first.action;
        store_->PutDevRecord(vehicle, record);
    }
    // Written once after the loop, since each save rewrites the records of all vehicles.
    store_->SaveDevRecords();
    return 0;
}

int CAlarmTypeRegistry::GetDefultAction(_tagAlarmActionParam* param) {
    // No vehicle is involved, so being registered is enough and support is not tested.
    if (param == nullptr || param->nAlarmType < 0 || !store_ || !IsRegistered(param->nAlarmType)) return 1;
    const int start = StartCode(param->nAlarmType);
    if (SlotOfStartCode(start) < 0) return 1;
    GetActionEntry(start, store_->GetDefault(), param);
    return 0;
}

int CAlarmTypeRegistry::SetDefultAction(const _tagAlarmActionParam* param) {
    if (param == nullptr || !store_ || !IsRegistered(param->nAlarmType)) return 1;
    const int slot = SlotOfStartCode(StartCode(param->nAlarmType));
    // Unlike SetDevAction, a type without a slot is refused here before the header is touched.
    if (slot < 0) return 1;
    // Working on a copy of the whole record keeps the actions of the other slots; the enable state
    // and times apply to all of them.
    _tagArmActionRecord record = store_->GetDefault();
    record.nVehiID = param->nVehiID;
    record.nEnable = param->nEnable;
    record.nBeginTime = param->nBeginTime;
    record.nEndTime = param->nEndTime;
    record.slots[slot] = param->action;
    store_->SaveDefault(record);
    return 0;
}

int CAlarmTypeRegistry::UpdateAction(const _tagAlarmActionParam* param) {
    if (param == nullptr || param->nVehiID < 0 || !store_ || !IsRegistered(param->nAlarmType)) return 1;
    return 0;
}

int CAlarmTypeRegistry::ReloadAlarmAction() {
    if (!store_) return 1;
    // Vehicle records already in memory stay as they are and only missing ones are added from the
    // file, while the default is replaced by the one in the file, if there is one.
    store_->Load();
    return 0;
}

}  // namespace alertplug::common
