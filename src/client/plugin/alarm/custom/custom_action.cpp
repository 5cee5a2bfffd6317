/*
 * Holds alarm actions in memory and moves them to and from two record files. Load sets both paths
 * and fills the cache, so the save methods have a path to write to only after it has run. A
 * sub-type is first mapped to a slot; FillParam and WriteParam then copy between that slot and a
 * parameter. The enable flag and the times belong to the whole record, so writing one sub-type
 * changes them for the record's other sub-types too.
 */
#include "custom_action.h"

#include <cstring>

#include "client/plugin/alarm/shared/action_file.h"
#include "client/plugin/alarm/shared/plugin_module.h"

namespace alertplug::custom {
namespace {

// Runs on records just read; the files themselves change only when the records are next saved.
void CleanRecord(_tagCustomArmActionRecord& record) {
    for (_tagAlarmAction& slot : record.slots) CleanSoundName(slot);
}

}  // namespace

int SlotOfSubType(int subType) {
    switch (subType) {
        case 1: return 0;
        case 2: return 1;
        case 11: return 2;
        case 13: return 3;
        default: return -1;
    }
}

void FillParam(const _tagCustomArmActionRecord& record, int subType, _tagAlarmActionParam& param) {
    const int slot = SlotOfSubType(subType);
    if (slot < 0) return;
    param.nAlarmType = subType;
    param.nEnable = record.nEnable;
    param.nBeginTime = record.nBeginTime;
    param.nEndTime = record.nEndTime;
    param.action = record.slots[slot];
}

bool WriteParam(_tagCustomArmActionRecord& record, const _tagAlarmActionParam& param) {
    const int slot = SlotOfSubType(param.nAlarmType);
    if (slot < 0) return false;
    record.nVehiID = param.nVehiID;
    record.nEnable = param.nEnable;
    record.nBeginTime = param.nBeginTime;
    record.nEndTime = param.nEndTime;
    record.slots[slot] = param.action;
    return true;
}

void CCustomAlarmAction::Load() {
    CAutoLock guard(&lock_);
    devRecords_.clear();
    const std::string& folder = CPluginModule::Instance().GetActionFolder();
    pathAction_ = folder + "libalertplug_action";
    pathDefault_ = folder + "libalertplug_default";
    ReadRecordFile(pathAction_, sizeof(_tagCustomArmActionRecord), [this](const unsigned char* bytes) {
        _tagCustomArmActionRecord record;
        // The reader reuses its buffer for the next record, so the bytes must be copied out here.
        std::memcpy(&record, bytes, sizeof record);
        CleanRecord(record);
        devRecords_.emplace(record.nVehiID, record);  // the first record of an id wins
    });
    bool first = true;
    ReadRecordFile(pathDefault_, sizeof(_tagCustomArmActionRecord), [this, &first](const unsigned char* bytes) {
        // The reader has no early stop, so later records are passed over here.
        if (!first) return;
        first = false;
        std::memcpy(&default_, bytes, sizeof default_);
        CleanRecord(default_);
        defaultLoaded_ = true;
    });
}

bool CCustomAlarmAction::SaveDevRecords() {
    CAutoLock guard(&lock_);
    std::string bytes;
    bytes.reserve(devRecords_.size() * sizeof(_tagCustomArmActionRecord));
    for (const auto& [id, record] : devRecords_) {
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    return WriteRecordFile(pathAction_, bytes);
}

_tagCustomArmActionRecord CCustomAlarmAction::GetDevRecord(fleetbase::VehicleId vehicle) {
    CAutoLock guard(&lock_);
    auto it = devRecords_.find(vehicle.value);
    // A returned default carries its own nVehiID, not the vehicle's, so a caller must set the id
    // before storing it.
    return it != devRecords_.end() ? it->second : GetDefault();
}

void CCustomAlarmAction::PutDevRecordAndSave(fleetbase::VehicleId vehicle, const _tagCustomArmActionRecord& record) {
    CAutoLock guard(&lock_);
    _tagCustomArmActionRecord& stored = devRecords_[vehicle.value];
    stored = record;
    // The id inside the record must equal the map key, because Load rebuilds the keys from it.
    stored.nVehiID = vehicle.value;
    // Locks again while the guard above is held, so lock_ must let the same thread enter twice.
    SaveDevRecords();
}

void CCustomAlarmAction::PutDevRecord(const _tagCustomArmActionRecord& record) {
    CAutoLock guard(&lock_);
    devRecords_[record.nVehiID] = record;
}

_tagCustomArmActionRecord CCustomAlarmAction::FreshDefault() {
    _tagCustomArmActionRecord record{};
    record.nEnable = 1;
    // Last second of the day, 24 * 3600 - 1. With nBeginTime left at 0 the period covers the whole
    // day.
    record.nEndTime = 86399;
    SetDefaultSlot(record.slots[0]);
    SetDefaultSlot(record.slots[1]);
    return record;
}

_tagCustomArmActionRecord CCustomAlarmAction::GetDefault() const { return defaultLoaded_ ? default_ : FreshDefault(); }

bool CCustomAlarmAction::SaveDefault(const _tagCustomArmActionRecord& record) {
    default_ = record;
    defaultLoaded_ = true;
    return WriteRecordFile(pathDefault_, {reinterpret_cast<const char*>(&default_), sizeof default_});
}

std::map<int, _tagCustomArmActionRecord> CCustomAlarmAction::DevRecords() {
    CAutoLock guard(&lock_);
    return devRecords_;
}

}  // namespace alertplug::custom
