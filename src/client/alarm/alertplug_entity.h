/*
 * Gives the manager one object for each plug-in library, on top of the loading that CPluginEntity
 * does. The life of an object runs from BindExports through the set-up calls and Initialize to the
 * alarm calls, then UnInitialize and destruction. The function pointers are its only state here,
 * and they hold only while the library stays loaded.
 */
#pragma once
// One alarm plug-in library and its PA_ entry points. Every call passes its
// arguments on unchanged; an entry point the library lacks answers 1 (0 for
// PA_FindAlarmShield).
#include <string>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/plugin_entity.h"

class CAlertplugEntity : public CPluginEntity {
public:
    CAlertplugEntity() = default;
    ~CAlertplugEntity() override;

    using CPluginEntity::BindExports;
    // Loads the library and binds its entry points: 0; 1 when it does not load or
    // lacks PA_Initialize (then nothing stays loaded).
    int BindExports(const std::string& path);
    // Overrides the base class's hook; it nulls the pointers and always answers 0.
    int ClearExports() override;

    // Comes before Initialize, as do SetLangPath and SetAlarmActionFilePath, because the plug-in
    // uses what they set while it starts.
    int SetModule();
    int Initialize();
    int UnInitialize();
    int IsShowAlarm(const void* alarm);
    // chars is the size of description in char16_t units, not in bytes.
    int FormatAlarmString(const void* alarm, fleetbase::DeviceId device, _tagAlarmTypeText* typeText,
                          char16_t* description, int chars);
    int SendMsg(int message, int p1, int p2);
    int SetLangPath(const char16_t* language);
    int GetAlarmLinkInfo(fleetbase::VehicleId vehicle, void* user, PA_AlarmLinkInfoCB callback);
    int SetAlarmActionFilePath(const char16_t* folder);
    int GetDevAction(_tagAlarmActionParam* param);
    // count is the number of elements params points to; nothing here checks the two against each
    // other.
    int SetDevAction(int count, const _tagAlarmActionParam* params);
    int GetDefultAction(_tagAlarmActionParam* param);
    int SetDefultAction(const _tagAlarmActionParam* param);
    int UpdateAction(const _tagAlarmActionParam* param);
    int ReloadAlarmAction();
    int GetAlarmShield(void* user, PA_AlarmShieldCB callback);
    int GetAlarmHandle(const void* record);
    // record is the whole alarm record, while IsShowAlarm and FormatAlarmString take it from its
    // byte 32.
    int AlarmProcess(int kind, const void* record);
    int AlarmPicUpload(const void* record);
    int FindAlarmShield(int type, _tagAlarmTypeInfo* info);

private:
    // Null means not bound or not offered by the library. A pointer added here also needs its
    // lines in ClearExports and BindExports.
    PFN_PA_SetModule setModule_ = nullptr;
    PFN_PA_Initialize initialize_ = nullptr;
    PFN_PA_UnInitialize unInitialize_ = nullptr;
    PFN_PA_IsShowAlarm isShowAlarm_ = nullptr;
    PFN_PA_FormatAlarmString formatAlarmString_ = nullptr;
    PFN_PA_SendMsg sendMsg_ = nullptr;
    PFN_PA_SetLangPath setLangPath_ = nullptr;
    PFN_PA_GetAlarmLinkInfo getAlarmLinkInfo_ = nullptr;
    PFN_PA_SetAlarmActionFilePath setAlarmActionFilePath_ = nullptr;
    PFN_PA_GetDevAction getDevAction_ = nullptr;
    PFN_PA_SetDevAction setDevAction_ = nullptr;
    PFN_PA_GetDefultAction getDefultAction_ = nullptr;
    PFN_PA_SetDefultAction setDefultAction_ = nullptr;
    PFN_PA_UpdateAction updateAction_ = nullptr;
    PFN_PA_ReloadAlarmAction reloadAlarmAction_ = nullptr;
    PFN_PA_GetAlarmShield getAlarmShield_ = nullptr;
    PFN_PA_GetAlarmHandle getAlarmHandle_ = nullptr;
    PFN_PA_AlarmProcess alarmProcess_ = nullptr;
    PFN_PA_AlarmPicUpload alarmPicUpload_ = nullptr;
    PFN_PA_FindAlarmShield findAlarmShield_ = nullptr;
};
