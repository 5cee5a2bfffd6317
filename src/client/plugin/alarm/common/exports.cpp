// The PA_ exports of the common alarm plug-in.
// (PA_SetModule, PA_SetLangPath, PA_SetAlarmActionFilePath and PA_UnInitialize: shared/module_exports.cpp.)
#include "alarm_text.h"
#include "registry.h"
#include "client/plugin/alarm/shared/alarm_view.h"
#include "client/plugin/alarm/shared/plugin_module.h"

using alertplug::common::CAlarmTypeRegistry;

// Has to run before the other exports: until then no type is registered and there is no action
// store. It loads the action files and the type names, so the action folder and language must be
// set earlier.
PA_API int PA_Initialize() { return CAlarmTypeRegistry::Instance().Build(); }

// Messages 0 to 6 are answered with 0 and cause no work; -1 or 7 gives 1.
PA_API int PA_SendMsg(int message, int, int) { return message >= 0 && message <= 6 ? 0 : 1; }

// Tests registration only, for start and end codes alike; vehicle support and shielding play no
// part.
PA_API int PA_IsShowAlarm(const void* alarm) {
    if (alarm == nullptr) return 0;
    return CAlarmTypeRegistry::Instance().IsRegistered(alertplug::AlarmView(alarm).Type()) ? 1 : 0;
}

PA_API int PA_FormatAlarmString(const void* alarm, int devId, _tagAlarmTypeText* typeText, char16_t* description,
                                int descriptionChars) {
    return alertplug::common::FormatAlarmString(alarm, fleetbase::DeviceId(devId), typeText, description,
                                                descriptionChars);
}

// An unknown vehicle gives 1 without a callback. Otherwise the callbacks run before this returns.
PA_API int PA_GetAlarmLinkInfo(int vehiId, void* user, PA_AlarmLinkInfoCB callback) {
    const alertplug::FleetHandle vehicle = alertplug::Fleet().FindVehicleByID(fleetbase::VehicleId(vehiId));
    if (vehicle == 0) return 1;
    return CAlarmTypeRegistry::Instance().EnumLinkInfo(callback, vehicle, user);
}

// Expects the device's id text in front of the alarm, unlike PA_IsShowAlarm, which takes the alarm
// itself.
PA_API int PA_GetAlarmHandle(const void* record) { return CAlarmTypeRegistry::Instance().GetHandleKind(record); }

PA_API int PA_GetAlarmShield(void* user, PA_AlarmShieldCB callback) {
    return CAlarmTypeRegistry::Instance().EnumTypes(user, callback);
}

// Here 1 means found, whereas the action getters return 0 on success.
PA_API int PA_FindAlarmShield(int type, _tagAlarmTypeInfo* info) {
    return CAlarmTypeRegistry::Instance().FindTypeInfo(type, info);
}

// The caller fills in the vehicle id and alarm type first; the rest is output.
PA_API int PA_GetDevAction(_tagAlarmActionParam* param) { return CAlarmTypeRegistry::Instance().GetDevAction(param); }

PA_API int PA_SetDevAction(int count, const _tagAlarmActionParam* params) {
    return CAlarmTypeRegistry::Instance().SetDevAction(count, params);
}

PA_API int PA_GetDefultAction(_tagAlarmActionParam* param) {
    return CAlarmTypeRegistry::Instance().GetDefultAction(param);
}

PA_API int PA_SetDefultAction(const _tagAlarmActionParam* param) {
    return CAlarmTypeRegistry::Instance().SetDefultAction(param);
}

PA_API int PA_UpdateAction(const _tagAlarmActionParam* param) {
    return CAlarmTypeRegistry::Instance().UpdateAction(param);
}

PA_API int PA_ReloadAlarmAction() { return CAlarmTypeRegistry::Instance().ReloadAlarmAction(); }
