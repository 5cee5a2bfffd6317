#pragma once
// The common plug-in's alarm actions: one record per vehicle and one default,
// each with one action slot per alarm type that has one. Kept in "action_ex"
// and "default_ex" in the action folder; the files of the older format
// ("action", "default") are converted once.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "fleetbase/fleet/fleet_ids.h"

namespace alertplug::common {

inline constexpr int kArmActionSlots = 146;

struct _tagArmActionRecord {
    int32_t nVehiID;
    int32_t nEnable;
    int32_t nBeginTime;
    int32_t nEndTime;
    _tagAlarmAction slots[kArmActionSlots];
};
static_assert(sizeof(_tagArmActionRecord) == 13448);
static_assert(offsetof(_tagArmActionRecord, slots) == 16);

inline constexpr int kOldEntries = 48;
inline constexpr int kOldEntryBytes = 100;
inline constexpr int kOldConvertedEntries = 46;

struct _tagArmActionRecordOld {
    int32_t nVehiID;
    int32_t nEnable;
    int32_t nBeginTime;
    int32_t nEndTime;
    uint8_t entries[kOldEntries][kOldEntryBytes];
};
static_assert(sizeof(_tagArmActionRecordOld) == 4816);

// The slot of a start code; -1 for types without one.
int SlotOfStartCode(int startCode);

// Fills `param` from the slot of `startCode` in `record`: type, header and action;
// the vehicle id stays. Returns the slot, or -1 (nothing filled) without one.
int GetActionEntry(int startCode, const _tagArmActionRecord& record, _tagAlarmActionParam* param);

class CArmAction {
public:
    CArmAction() = default;
    virtual ~CArmAction() = default;

    // Converts the old files (once), then reads "action_ex" and "default_ex".
    void Load();
    void Migrate();
    void LoadOld();
    static void ConvertOld(_tagArmActionRecord& target, const _tagArmActionRecordOld& old);

    _tagArmActionRecord GetDefault() const;
    static _tagArmActionRecord FreshDefault();
    // The vehicle's own record, or null.
    const _tagArmActionRecord* FindDevRecord(fleetbase::VehicleId vehicle) const;
    void PutDevRecord(fleetbase::VehicleId vehicle, const _tagArmActionRecord& record);
    bool SaveDevRecords();
    bool SaveDefault(const _tagArmActionRecord& record);

    const std::map<int, _tagArmActionRecord>& DevRecords() const { return devRecords_; }

private:
    void SetPaths();

    std::map<int, _tagArmActionRecordOld> oldRecords_;
    bool oldRecordsRead_ = false;
    std::map<int, _tagArmActionRecord> devRecords_;
    std::string pathOld_, pathOldDefault_, pathEx_, pathDefaultEx_;
    _tagArmActionRecordOld oldDefault_{};
    bool oldDefaultRead_ = false;
    _tagArmActionRecord default_{};
    bool defaultLoaded_ = false;
};

}  // namespace alertplug::common
