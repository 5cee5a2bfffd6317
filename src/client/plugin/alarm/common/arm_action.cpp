/*
 * Maps alarm codes to fixed action slots and keeps the vehicle and default action records in
 * memory and on disk. Load starts with Migrate, which sets the paths, reads the old files,
 * converts them and saves the result, and only then are the current files read into the same
 * members. Lookups use the memory copy alone, and each save rewrites its whole file from memory.
 * Slot numbers are positions in the stored records, so renumbering them would hand saved actions
 * to other alarm types.
 */
#include "arm_action.h"

#include <array>
#include <cstring>

#include "client/plugin/alarm/shared/action_file.h"
#include "client/plugin/alarm/shared/plugin_module.h"

namespace alertplug::common {
namespace {

constexpr int kMaxCode = 361;

// Built at compile time, with -1 for codes without a slot. Code 20 gives slot 1, code 42 slot 9
// and code 203 slot 49; slots 12 to 15 belong to no code. An end code such as 52 has no entry, so
// callers turn it into its start code first.
constexpr std::array<int16_t, kMaxCode + 1> MakeSlotTable() {
    std::array<int16_t, kMaxCode + 1> t{};
    for (auto& s : t) s = -1;
    for (int i = 0; i < 8; ++i) t[19 + i] = static_cast<int16_t>(i);
    for (int i = 0; i < 4; ++i) t[41 + i] = static_cast<int16_t>(8 + i);
    t[2] = 16; t[4] = 17; t[6] = 18; t[10] = 19; t[11] = 20; t[14] = 21; t[15] = 22; t[18] = 23; t[9] = 24;
    t[27] = 25; t[28] = 26; t[29] = 27; t[30] = 28; t[31] = 29; t[32] = 30; t[33] = 31; t[34] = 32;
    t[46] = 33; t[47] = 34; t[3] = 35; t[48] = 36; t[49] = 37; t[151] = 38; t[153] = 39;
    t[155] = 40; t[157] = 41; t[159] = 42; t[162] = 43; t[166] = 44; t[216] = 45;
    for (int i = 0; i <= 12; ++i) t[200 + i] = static_cast<int16_t>(46 + i);
    t[213] = 59; t[214] = 60; t[215] = 61;
    for (int i = 0; i < 3; ++i) t[217 + i] = static_cast<int16_t>(62 + i);
    for (int i = 0; i <= 10; ++i) t[300 + i] = static_cast<int16_t>(65 + i);
    t[17] = 76; t[67] = 77; t[311] = 78;
    return t;
}
constexpr auto kSlotTable = MakeSlotTable();

// Copied byte by byte because an old entry is a plain byte array, where a cast to an int pointer
// could break alignment and aliasing rules.
int32_t OldInt(const uint8_t* entry, size_t offset) {
    int32_t v;
    std::memcpy(&v, entry + offset, sizeof v);
    return v;
}

uint16_t OldU16(const uint8_t* entry, size_t offset) {
    uint16_t v;
    std::memcpy(&v, entry + offset, sizeof v);
    return v;
}

std::string_view RecordBytes(const void* p, size_t n) { return {static_cast<const char*>(p), n}; }

}  // namespace

int SlotOfStartCode(int startCode) {
    if (startCode < 0 || startCode > kMaxCode) return -1;
    return kSlotTable[static_cast<size_t>(startCode)];
}

int GetActionEntry(int startCode, const _tagArmActionRecord& record, _tagAlarmActionParam* param) {
    const int slot = SlotOfStartCode(startCode);
    // With a null `param` the call is a plain slot lookup and still returns the slot.
    if (slot < 0 || param == nullptr) return slot;
    // The start code replaces whatever the caller had asked with, so a request for end code 52
    // comes back as type 2.
    param->nAlarmType = startCode;
    param->nEnable = record.nEnable;
    param->nBeginTime = record.nBeginTime;
    param->nEndTime = record.nEndTime;
    param->action = record.slots[slot];
    return slot;
}

// The folder is joined without a separator, so it has to end in one already.
void CArmAction::SetPaths() {
    const std::string& folder = CPluginModule::Instance().GetActionFolder();
    pathOld_ = folder + "action";
    pathOldDefault_ = folder + "default";
    pathEx_ = folder + "action_ex";
    pathDefaultEx_ = folder + "default_ex";
}

void CArmAction::Load() {
    Migrate();
    ReadRecordFile(pathEx_, sizeof(_tagArmActionRecord), [this](const unsigned char* bytes) {
        _tagArmActionRecord record;
        std::memcpy(&record, bytes, sizeof record);
        for (_tagAlarmAction& slot : record.slots) CleanSoundName(slot);
        // On the first load this keeps the records Migrate has just converted. If the file holds
        // the same vehicle twice, its first record counts.
        devRecords_.emplace(record.nVehiID, record);  // records in memory win
    });
    bool first = true;
    ReadRecordFile(pathDefaultEx_, sizeof(_tagArmActionRecord), [this, &first](const unsigned char* bytes) {
        // Only the first record of the default file is used; later ones are ignored.
        if (!first) return;
        first = false;
        std::memcpy(&default_, bytes, sizeof default_);
        for (_tagAlarmAction& slot : default_.slots) CleanSoundName(slot);
        defaultLoaded_ = true;
    });
}

void CArmAction::LoadOld() {
    oldRecords_.clear();
    oldRecordsRead_ = false;
    oldDefaultRead_ = false;
    // Old files are converted only where no current file exists yet.
    if (!ActionFileExists(pathEx_)) {
        oldRecordsRead_ = ReadRecordFile(pathOld_, sizeof(_tagArmActionRecordOld), [this](const unsigned char* bytes) {
            _tagArmActionRecordOld old;
            std::memcpy(&old, bytes, sizeof old);
            oldRecords_.emplace(old.nVehiID, old);
        });
    }
    if (!ActionFileExists(pathDefaultEx_)) {
        bool full = false;
        ReadRecordFile(pathOldDefault_, sizeof(_tagArmActionRecordOld), [this, &full](const unsigned char* bytes) {
            if (full) return;
            std::memcpy(&oldDefault_, bytes, sizeof oldDefault_);
            full = true;
        });
        oldDefaultRead_ = full;
    }
}

void CArmAction::Migrate() {
    SetPaths();
    LoadOld();
    // These become true only when saving converted data failed. An old file lying beside an
    // existing current one is not converted, and it is removed below.
    bool keepOld = false, keepOldDefault = false;
    if (oldRecordsRead_) {
        for (const auto& [id, old] : oldRecords_) {
            _tagArmActionRecord record{};
            ConvertOld(record, old);
            PutDevRecord(fleetbase::VehicleId(id), record);
        }
        // After a failed save the old file stays for another attempt at the next load, while the
        // converted records already serve from memory.
        keepOld = !SaveDevRecords();
    }
    if (oldDefaultRead_) {
        _tagArmActionRecord record{};
        ConvertOld(record, oldDefault_);
        keepOldDefault = !SaveDefault(record);
    }
    oldRecords_.clear();
    oldRecordsRead_ = false;
    oldDefaultRead_ = false;
    // The old files go last, and only once their content is safe in the new ones.
    if (!keepOld) RemoveActionFile(pathOld_);
    if (!keepOldDefault) RemoveActionFile(pathOldDefault_);
}

void CArmAction::ConvertOld(_tagArmActionRecord& target, const _tagArmActionRecordOld& old) {
    target.nVehiID = old.nVehiID;
    target.nEnable = old.nEnable;
    target.nBeginTime = old.nBeginTime;
    target.nEndTime = old.nEndTime;
    // Old entry e becomes slot e, for 0 to 45; the last two of the 48 entries are not carried
    // over. Flags and channel bits are OR-ed in, so `target` must arrive zeroed.
    for (int e = 0; e < kOldConvertedEntries; ++e) {
        const uint8_t* in = old.entries[e];
        _tagAlarmAction& slot = target.slots[e];
        slot.nAlarmType = OldInt(in, 0);
        if (OldInt(in, 4) != 0) slot.nFlags |= 0x01;
        const int32_t channel = OldInt(in, 8);
        // Channel 1 sets bit 0 and channel 5 sets 0x10. The range check keeps the shift within 0
        // to 31; other values select no channel.
        if (channel >= 1 && channel <= 32) slot.uPreviewChannels |= 1u << (channel - 1);
        slot.nStreamType = in[12];
        if (OldInt(in, 16) != 0) slot.nFlags |= 0x02;
        // Takes at most 31 bytes and adds the terminator itself, since the old field may fill its
        // space without one.
        std::memcpy(slot.szSound, in + 20, 31);  // the old sound file name
        slot.szSound[31] = '\0';
        CleanSoundName(slot);
        slot.nSoundCount = OldInt(in, 52);
        if (OldInt(in, 56) != 0) slot.nFlags |= 0x04;
        if (OldInt(in, 60) != 0) slot.nFlags |= 0x08;
        if (OldInt(in, 64) != 0) slot.nFlags |= 0x10;
        slot.nRecordSeconds = OldU16(in, 68);
        if (OldInt(in, 72) != 0) slot.nFlags |= 0x20;
        slot.nCloseSeconds = OldU16(in, 76);
    }
}

_tagArmActionRecord CArmAction::FreshDefault() {
    _tagArmActionRecord record{};
    record.nEnable = 1;
    record.nEndTime = 86399;
    // Slots 45 and 75 (codes 216 and 310) and those from 78 on keep the zeros of the
    // initialisation.
    for (int s = 0; s <= 77; ++s) {
        if (s == 45 || s == 75) continue;
        SetDefaultSlot(record.slots[s]);
    }
    return record;
}

_tagArmActionRecord CArmAction::GetDefault() const { return defaultLoaded_ ? default_ : FreshDefault(); }

// The pointer leads into the map, so a later PutDevRecord for the same vehicle changes what it
// shows.
const _tagArmActionRecord* CArmAction::FindDevRecord(fleetbase::VehicleId vehicle) const {
    auto it = devRecords_.find(vehicle.value);
    return it == devRecords_.end() ? nullptr : &it->second;
}

void CArmAction::PutDevRecord(fleetbase::VehicleId vehicle, const _tagArmActionRecord& record) {
    _tagArmActionRecord& stored = devRecords_[vehicle.value];
    stored = record;
    // The id is stamped again because the record may be a copy of the default, which carries
    // another id. Load uses this field as the map key.
    stored.nVehiID = vehicle.value;
}

bool CArmAction::SaveDevRecords() {
    if (pathEx_.empty()) SetPaths();
    std::string bytes;
    bytes.reserve(devRecords_.size() * sizeof(_tagArmActionRecord));
    for (const auto& [id, record] : devRecords_) bytes.append(RecordBytes(&record, sizeof record));
    return WriteRecordFile(pathEx_, bytes);
}

bool CArmAction::SaveDefault(const _tagArmActionRecord& record) {
    if (pathDefaultEx_.empty()) SetPaths();
    // Memory is updated before the write, so GetDefault returns the new record even if the file
    // could not be written.
    default_ = record;
    defaultLoaded_ = true;
    return WriteRecordFile(pathDefaultEx_, RecordBytes(&default_, sizeof default_));
}

}  // namespace alertplug::common
