#pragma once
// The custom plug-in's alarm actions: one record per vehicle and one default,
// with slots for the sub-types 1, 2, 11 and 13, kept in "libalertplug_action"
// and "libalertplug_default" in the action folder.
#include <cstdint>
#include <map>
#include <string>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/mutex_lock.h"

namespace alertplug::custom {

inline constexpr int kCustomActionSlots = 54;

struct _tagCustomArmActionRecord {
    int32_t nVehiID;
    int32_t nEnable;
    int32_t nBeginTime;
    int32_t nEndTime;
    _tagAlarmAction slots[kCustomActionSlots];
};
static_assert(sizeof(_tagCustomArmActionRecord) == 4984);
static_assert(offsetof(_tagCustomArmActionRecord, slots) == 16);

// The slot of a sub-type; -1 for sub-types without one.
int SlotOfSubType(int subType);
// Fills a parameter from a record (type, header, the sub-type's slot); the vehicle id stays.
void FillParam(const _tagCustomArmActionRecord& record, int subType, _tagAlarmActionParam& param);
// Writes a parameter into a record (header and the slot of its type); false without a slot.
bool WriteParam(_tagCustomArmActionRecord& record, const _tagAlarmActionParam& param);

class CCustomAlarmAction {
public:
    CCustomAlarmAction() = default;
    virtual ~CCustomAlarmAction() = default;

    void Load();
    bool SaveDevRecords();
    _tagCustomArmActionRecord GetDevRecord(fleetbase::VehicleId vehicle);
    void PutDevRecordAndSave(fleetbase::VehicleId vehicle, const _tagCustomArmActionRecord& record);
    void PutDevRecord(const _tagCustomArmActionRecord& record);
    _tagCustomArmActionRecord GetDefault() const;
    static _tagCustomArmActionRecord FreshDefault();
    bool SaveDefault(const _tagCustomArmActionRecord& record);

    std::map<int, _tagCustomArmActionRecord> DevRecords();

private:
    CMutexLock lock_;
    std::map<int, _tagCustomArmActionRecord> devRecords_;
    std::string pathAction_, pathDefault_;
    _tagCustomArmActionRecord default_{};
    bool defaultLoaded_ = false;
};

}  // namespace alertplug::custom
