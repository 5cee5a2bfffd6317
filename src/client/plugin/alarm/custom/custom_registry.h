/*
 * Declares the registry that combines a sub-type table, shield entries and an action store behind
 * one shared instance, which the PA_ exports call.
 */
#pragma once
// The custom alarm type 113: its registered sub-types, their handle kinds, link
// info, the two shield records, the texts and the action exports.
#include <map>
#include <memory>
#include <string>

#include "custom_action.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "client/plugin/alarm/shared/alarm_view.h"
#include "client/plugin/alarm/shared/fleet_services.h"

namespace alertplug::custom {

class CAlarmTypeRegistry {
public:
    static CAlarmTypeRegistry& Instance();

    int Build();
    void Clear();
    void AddType(int key, const std::wstring& name);
    bool IsRegistered(int subType) const { return subTypes_.count(subType) != 0; }
    bool IsEnabled(int subType) const;

    int GetHandleKind(const void* record) const;
    int EnumLinkInfo(void* user, PA_AlarmLinkInfoCB callback) const;
    int EnumTypes(void* user, PA_AlarmShieldCB callback) const;
    int FindTypeInfo(int key, _tagAlarmTypeInfo* out) const;

    int GetDevAction(_tagAlarmActionParam* param);
    int SetDevAction(int count, const _tagAlarmActionParam* params);
    int GetDefultAction(_tagAlarmActionParam* param);
    int SetDefultAction(const _tagAlarmActionParam* param);
    int UpdateAction(const _tagAlarmActionParam* param);
    int ReloadAlarmAction();

    // Null until Build has run; a later Build replaces the store, so the pointer must not be kept
    // across it.
    CCustomAlarmAction* Store() { return store_.get(); }

private:
    std::unique_ptr<CCustomAlarmAction> store_;
    // Sub-type to flags, with bit 0 as enabled; being present at all means registered.
    std::map<int, int> subTypes_;
    // Keyed by (sub-type << 16) | 113, so lookups take the full key and not the bare sub-type.
    std::map<int, std::unique_ptr<_tagAlarmTypeInfo>> infos_;
};

std::wstring GetCustomTypeName(int subType);
void FormatCustomAlarm(const AlarmView& alarm, _tagAlarmTypeText* typeText, char16_t* description,
                       int descriptionChars, FleetHandle device);

}  // namespace alertplug::custom
