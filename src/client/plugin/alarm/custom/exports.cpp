// The PA_ exports of the custom alarm plug-in.
// (PA_SetModule, PA_SetLangPath, PA_SetAlarmActionFilePath and PA_UnInitialize: shared/module_exports.cpp.)
#include "custom_registry.h"
#include "client/plugin/alarm/shared/plugin_module.h"

using alertplug::custom::CAlarmTypeRegistry;

// The action folder must be set before this call, because Build reads the action files at once.
PA_API int PA_Initialize() { return CAlarmTypeRegistry::Instance().Build(); }

// Answers 1 for each message and changes nothing.
PA_API int PA_SendMsg(int, int, int) { return 1; }

// Takes a pointer to the alarm view, so the type is read at its byte 112. A registered sub-type is
// enough; it need not be enabled.
PA_API int PA_IsShowAlarm(const void* alarm) {
    if (alarm == nullptr) return 0;
    const alertplug::AlarmView view(alarm);
    return view.Type() == kCustomAlarmType && CAlarmTypeRegistry::Instance().IsRegistered(view.SubType()) ? 1 : 0;
}

PA_API int PA_FormatAlarmString(const void* alarm, int devId, _tagAlarmTypeText* typeText, char16_t* description,
                                int descriptionChars) {
    alertplug::IFleetServices& fleet = alertplug::Fleet();
    const alertplug::FleetHandle vehicle = fleet.FindVehicleFromDevID(fleetbase::DeviceId(devId));
    if (vehicle == 0) return 1;
    // The formatter gets the vehicle's main device, not devId itself.
    const alertplug::FleetHandle device = fleet.VehicleMainDevice(vehicle);
    if (typeText == nullptr || alarm == nullptr) return 1;
    alertplug::custom::FormatCustomAlarm(alertplug::AlarmView(alarm), typeText, description, descriptionChars, device);
    return 0;
}

// The vehicle only has to exist; the listed sub-types don't depend on which one it is.
PA_API int PA_GetAlarmLinkInfo(int vehiId, void* user, PA_AlarmLinkInfoCB callback) {
    if (alertplug::Fleet().FindVehicleByID(fleetbase::VehicleId(vehiId)) == 0) return 1;
    return CAlarmTypeRegistry::Instance().EnumLinkInfo(user, callback);
}

// Unlike PA_IsShowAlarm, this takes the whole record from byte 0, and GetHandleKind adds the 32
// bytes. Passing a view would read type and sub-type from the wrong place.
PA_API int PA_GetAlarmHandle(const void* record) { return CAlarmTypeRegistry::Instance().GetHandleKind(record); }

PA_API int PA_GetAlarmShield(void* user, PA_AlarmShieldCB callback) {
    return CAlarmTypeRegistry::Instance().EnumTypes(user, callback);
}

// The type argument is the full key, for example 65649 for sub-type 1.
PA_API int PA_FindAlarmShield(int type, _tagAlarmTypeInfo* info) {
    return CAlarmTypeRegistry::Instance().FindTypeInfo(type, info);
}

PA_API int PA_GetDevAction(_tagAlarmActionParam* param) { return CAlarmTypeRegistry::Instance().GetDevAction(param); }

// Entries that are unregistered or have no slot are skipped, and the result is 0 even then.
PA_API int PA_SetDevAction(int count, const _tagAlarmActionParam* params) {
    return CAlarmTypeRegistry::Instance().SetDevAction(count, params);
}

PA_API int PA_GetDefultAction(_tagAlarmActionParam* param) {
    return CAlarmTypeRegistry::Instance().GetDefultAction(param);
}

PA_API int PA_SetDefultAction(const _tagAlarmActionParam* param) {
    return CAlarmTypeRegistry::Instance().SetDefultAction(param);
}

// Changes the record in memory; PA_SetDevAction is the call that also writes the file.
PA_API int PA_UpdateAction(const _tagAlarmActionParam* param) {
    return CAlarmTypeRegistry::Instance().UpdateAction(param);
}

PA_API int PA_ReloadAlarmAction() { return CAlarmTypeRegistry::Instance().ReloadAlarmAction(); }
