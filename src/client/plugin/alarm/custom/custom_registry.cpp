/*
 * Keeps the tables of custom sub-types and answers from them which alarms are handled, how they
 * are listed and which action applies. Build must run first: it fills the tables, then creates and
 * loads the action store. The action getters and setters check the sub-type before they copy a
 * record out of the store; a change writes one slot of that copy and puts it back. The formatting
 * functions at the end don't use the tables; they work from the alarm record, the language texts
 * and the fleet services.
 */
#include "custom_registry.h"

#include <cstring>

#include "client/plugin/alarm/shared/plugin_module.h"
#include "port/codepage.h"
#include "fleetbase/editions.h"

namespace alertplug::custom {
namespace {

constexpr int kTypeTextChars = 260;

}  // namespace

CAlarmTypeRegistry& CAlarmTypeRegistry::Instance() {
    static CAlarmTypeRegistry registry;
    return registry;
}

// Leaves store_ alone. With the tables empty, the action getters and setters find no sub-type and
// touch no record, although the store still exists.
void CAlarmTypeRegistry::Clear() {
    subTypes_.clear();
    infos_.clear();
}

void CAlarmTypeRegistry::AddType(int key, const std::wstring& name) {
    if (infos_.count(key)) return;
    auto info = std::make_unique<_tagAlarmTypeInfo>();
    std::memset(info.get(), 0, sizeof *info);
    info->nType = key;
    info->nEndType = -1;
    CopyText(info->szName, 260, name);
    infos_.emplace(key, std::move(info));
}

int CAlarmTypeRegistry::Build() {
    // Empties the maps first, since emplace and AddType would keep entries from an earlier call.
    Clear();
    const bool edition13 = Fleet().IsVersions(edition::kNoAlarmTypes);
    // An entry with value 0 still counts as registered, which GetHandleKind and the default-action
    // methods depend on; bit 0 adds enabled.
    subTypes_.emplace(1, 1);
    subTypes_.emplace(2, 1);
    for (int s = 3; s <= 9; ++s) subTypes_.emplace(s, 0);
    subTypes_.emplace(11, edition13 ? 1 : 0);
    subTypes_.emplace(12, 0);
    subTypes_.emplace(13, edition13 ? 1 : 0);
    for (int s : {14, 19, 15, 16, 17, 18, 40, 31, 30, 29, 27, 26, 25, 24, 23, 22, 32, 28, 21}) subTypes_.emplace(s, 0);
    // The key has the sub-type in the upper 16 bits and 113 in the lower: 1 gives 65649 and 2
    // gives 131185.
    AddType(MakeCustomAlarmKey(1), Lang(1000));
    AddType(MakeCustomAlarmKey(2), Lang(1001));
    store_ = std::make_unique<CCustomAlarmAction>();
    // Load takes the folder from CPluginModule, so the folder has to be set before Build or be
    // picked up later by ReloadAlarmAction.
    store_->Load();
    return 0;
}

bool CAlarmTypeRegistry::IsEnabled(int subType) const {
    auto it = subTypes_.find(subType);
    return it != subTypes_.end() && (it->second & 1);
}

// Expects the start of the whole alarm record and steps to the view itself. The order of the tests
// decides the answer: 6 and 40 return before the shield test, so shielding doesn't affect them; a
// shielded key ends as none even when enabled; and the unsupported answer is left for registered
// sub-types without the enabled bit, such as 3, 12 or 19.
int CAlarmTypeRegistry::GetHandleKind(const void* record) const {
    if (record == nullptr) return kHandleNone;
    const AlarmView view(static_cast<const uint8_t*>(record) + kAlarmViewOffset);
    const int s = view.SubType();
    const int t = view.Type();
    if (s == 6) return kHandleCustom6;
    if (s == 40) return kHandleCustom40;
    IFleetServices& fleet = Fleet();
    const int key = static_cast<int>((static_cast<uint32_t>(s) << 16) | static_cast<uint32_t>(t));
    if (fleet.IsShielded(key)) return kHandleNone;
    if (!IsRegistered(s)) return kHandleNone;
    if (IsEnabled(s)) return kHandleCustomEnabled;
    if (s >= 22 && s <= 32) return fleet.ReadIniInt(86) != 0 ? kHandleCustom22To32 : kHandleNone;
    if (s == 21) return fleet.ReadIniInt(86) != 0 ? kHandleCustom21 : kHandleNone;
    return kHandleUnsupported;
}

int CAlarmTypeRegistry::EnumLinkInfo(void* user, PA_AlarmLinkInfoCB callback) const {
    for (const auto& [subType, flags] : subTypes_) {
        if (!(flags & 1)) continue;
        _tagAlarmLinkInfo info;
        std::memset(&info, 0, sizeof info);
        CopyText(info.szName, 260, GetCustomTypeName(subType));
        info.nType = subType;
        SetPseudoAlarm(info.alarm, kCustomAlarmType, subType, true);
        if (callback != nullptr) callback(user, &info);
    }
    return 0;
}

// Unlike in EnumLinkInfo, a null user value stops the listing here, and the result is still 0.
int CAlarmTypeRegistry::EnumTypes(void* user, PA_AlarmShieldCB callback) const {
    if (user == nullptr || callback == nullptr) return 0;
    for (const auto& [key, info] : infos_) callback(user, info.get());
    return 0;
}

// The result is 1 for found and 0 for not found, the reverse of the action methods. A null out
// turns the call into a plain existence test.
int CAlarmTypeRegistry::FindTypeInfo(int key, _tagAlarmTypeInfo* out) const {
    auto it = infos_.find(key);
    if (it == infos_.end()) return 0;
    if (out != nullptr) *out = *it->second;
    return 1;
}

// ---- actions -------------------------------------------------------------------

int CAlarmTypeRegistry::GetDevAction(_tagAlarmActionParam* param) {
    if (param == nullptr || param->nVehiID < 0 || param->nAlarmType < 0) return 1;
    if (!IsEnabled(param->nAlarmType) || !store_) return 1;
    if (SlotOfSubType(param->nAlarmType) < 0) return 1;
    FillParam(store_->GetDevRecord(fleetbase::VehicleId(param->nVehiID)), param->nAlarmType, *param);
    return 0;
}

int CAlarmTypeRegistry::SetDevAction(int count, const _tagAlarmActionParam* params) {
    if (!store_ || params == nullptr) return 0;
    bool stored = false;
    for (int i = 0; i < count; ++i) {
        const _tagAlarmActionParam& entry = params[i];
        if (!IsRegistered(entry.nAlarmType)) continue;
        // For a vehicle without a record this starts from the default, so its other slots take the
        // default's actions. A second entry for the same vehicle builds on the first, because
        // PutDevRecord has already updated the map.
        _tagCustomArmActionRecord record = store_->GetDevRecord(fleetbase::VehicleId(entry.nVehiID));
        if (!WriteParam(record, entry)) continue;
        store_->PutDevRecord(record);
        stored = true;
    }
    // Writes the full map, including earlier changes that UpdateAction left in memory.
    if (stored) store_->SaveDevRecords();  // once per call
    return 0;
}

int CAlarmTypeRegistry::GetDefultAction(_tagAlarmActionParam* param) {
    // Asks for registered, not enabled, so 11 can be read here even while GetDevAction refuses it.
    if (param == nullptr || param->nAlarmType < 0 || !store_ || !IsRegistered(param->nAlarmType)) return 1;
    if (SlotOfSubType(param->nAlarmType) < 0) return 1;
    FillParam(store_->GetDefault(), param->nAlarmType, *param);
    return 0;
}

int CAlarmTypeRegistry::SetDefultAction(const _tagAlarmActionParam* param) {
    if (param == nullptr || !store_ || !IsRegistered(param->nAlarmType)) return 1;
    _tagCustomArmActionRecord record = store_->GetDefault();
    if (!WriteParam(record, *param)) return 1;
    store_->SaveDefault(record);
    return 0;
}

// The change lasts until the next Load unless SaveDevRecords, for example through SetDevAction,
// writes the map before then.
int CAlarmTypeRegistry::UpdateAction(const _tagAlarmActionParam* param) {
    if (param == nullptr || param->nVehiID < 0 || !store_ || !IsEnabled(param->nAlarmType)) return 1;
    _tagCustomArmActionRecord record = store_->GetDevRecord(fleetbase::VehicleId(param->nVehiID));
    if (WriteParam(record, *param)) store_->PutDevRecord(record);  // memory only, no file
    return 0;
}

int CAlarmTypeRegistry::ReloadAlarmAction() {
    if (!store_) return 1;
    // Load clears the map first, so vehicle changes not yet saved are dropped.
    store_->Load();
    return 0;
}

// ---- texts ---------------------------------------------------------------------

std::wstring GetCustomTypeName(int subType) {
    switch (subType) {
        case 1: return Lang(1000);
        case 2: return Lang(1001);
        case 5: return Lang(1003);
        case 7: return Lang(1004);
        case 8: return Lang(1005);
        case 9: return Lang(1006);
        case 11: return Lang(1021);
        case 13: return Lang(1022);
        default: return {};
    }
}

namespace {

void SetType(_tagAlarmTypeText* tt, const std::wstring& text) { CopyText(tt->szTypeText, kTypeTextChars, text); }

std::wstring MediaKind(uint8_t value) {
    switch (value) {
        case 0: return L"JPGE";
        case 1: return L"TIF";
        case 2: return L"MP3";
        case 3: return L"WAV";
        case 4: return L"WMV";
        default: return Lang(84263);
    }
}

void FormatCustomMedia(const AlarmView& a, _tagAlarmTypeText* tt, char16_t* desc, int size) {
    SetType(tt, Lang(84255));
    // Bytes 120 to 123 are the four bytes of Param(2), which starts at 116 + 4.
    const uint8_t b0 = a.Byte(120), b1 = a.Byte(121), b2 = a.Byte(122), b3 = a.Byte(123);
    const int source = b0 == 0 ? 84256 : b0 == 1 ? 84257 : b0 == 2 ? 84258 : 84263;
    // Values 0 to 3 select 84259 to 84262, so 2 gives 84261; larger ones fall back to 84263.
    const int event = b2 <= 3 ? 84259 + b2 : 84263;
    const std::wstring text = WFormat(
        L"%ls, %ls, %ls, %ls, %ls", WFormat(L"%ls(%d)", Lang(84250).c_str(), a.Param(1)).c_str(),
        WFormat(L"%ls(%ls)", Lang(84251).c_str(), Lang(source).c_str()).c_str(),
        WFormat(L"%ls(%ls)", Lang(84252).c_str(), MediaKind(b1).c_str()).c_str(),
        WFormat(L"%ls(%ls)", Lang(84255).c_str(), Lang(event).c_str()).c_str(),
        WFormat(L"%ls(%d)", Lang(84254).c_str(), b3 + 1).c_str());
    CopyText(desc, size, text);
}

void FormatCustomStatus(const AlarmView& a, _tagAlarmTypeText* tt, char16_t* desc, int size) {
    tt->nEnd = 0;
    const int k = a.Param(1);
    const int v = a.Param(2);
    int first = 0;
    switch (k) {
        case 1: SetType(tt, Lang(1011)); return;
        case 2: SetType(tt, Lang(1100)); first = 1012; break;
        case 3: first = 1015; break;
        case 4: first = 1018; break;
        default: return;
    }
    if (size < 1) return;
    // Each kind that gets here owns three texts in a row, ordered by v as 2, 3, 1. For k = 3 they
    // are 1015, 1016 and 1017. Another v leaves desc untouched.
    if (v == 2) CopyText(desc, size, Lang(first));
    else if (v == 3) CopyText(desc, size, Lang(first + 1));
    else if (v == 1) CopyText(desc, size, Lang(first + 2));
}

}  // namespace

void FormatCustomAlarm(const AlarmView& a, _tagAlarmTypeText* tt, char16_t* desc, int size, FleetHandle device) {
    IFleetServices& fleet = Fleet();
    const int sub = a.SubType();
    switch (sub) {
        case 1: case 2: case 5: case 7: case 8: case 9:
            SetType(tt, GetCustomTypeName(sub));
            tt->nEnd = 0;
            break;
        case 11: case 12: case 13: case 14: {
            // 11 and 12 share one name, 13 and 14 another; the odd number opens the alarm and the
            // even one closes it.
            const int name = sub <= 12 ? 1021 : 1022;
            const bool end = sub == 12 || sub == 14;
            SetType(tt, Lang(name) + L" " + Lang(end ? 1104 : 1103));
            tt->nEnd = end ? 1 : 0;
            break;
        }
        case 15:
            SetType(tt, Lang(84200));
            CopyText(desc, size,
                     WFormat(L"%ls, %ls", WFormat(L"%lsID(%d)", Lang(10011).c_str(), a.Param(1)).c_str(),
                             WFormat(L"%ls(%ls)", Lang(84216).c_str(), fleet.ReadIniStrEx(125, a.Param(1)).c_str())
                                 .c_str()));
            break;
        case 16: {
            SetType(tt, Lang(84201));
            const int p2 = a.Param(2);
            const std::wstring state =
                p2 == 0 ? WFormat(L"%ls(%ls)", Lang(84217).c_str(), Lang(10000).c_str())
                        : (p2 == 1 ? WFormat(L"%ls(%ls)", Lang(84217).c_str(), Lang(84206).c_str()) : L"");
            CopyText(desc, size,
                     WFormat(L"%ls, %ls, %ls", WFormat(L"%ls(%d)", Lang(84215).c_str(), a.Param(1)).c_str(), state.c_str(),
                             WFormat(L"%ls(%ls)", Lang(84216).c_str(), fleet.ReadIniStrEx(126, a.Param(1)).c_str())
                                 .c_str()));
            break;
        }
        case 17: {
            SetType(tt, Lang(84202));
            // The two fields hold up to 256 and 320 bytes, so the joined text is limited to 259
            // before conversion.
            std::string joined(a.TextA());
            joined += a.TextB();
            const std::wstring text = AnsiText(port::TruncateAnsi(joined, 259));
            CopyText(desc, size, text);
            const FleetHandle vehicle = device != 0 ? fleet.FindVehicleFromDevID(fleetbase::DeviceId(fleet.DeviceInt(device, 1))) : 0;
            // Formatting has a side effect here: the text is also handed to the vehicle.
            // Formatting the same alarm again sets it again, and a zero device skips it.
            if (vehicle != 0) fleet.SetEleDeclaration(vehicle, text);
            break;
        }
        case 18:
            SetType(tt, Lang(84203));
            CopyText(desc, size, Lang(84207) + WFormat(L"(%ls)", AnsiText(a.TextB()).c_str()));
            break;
        case 19: FormatCustomStatus(a, tt, desc, size); break;
        case 20: FormatCustomMedia(a, tt, desc, size); break;
        default: break;
    }
}

}  // namespace alertplug::custom
