// The alarm plug-in of the operator's day. The program's own plug-ins bind the common
// library as a shared library, which this test process links in statically, so they
// would see an empty fleet; this one answers for the two alarm types of the day
// without looking at the fleet: type 6 runs the linkage (preview of
// channel 1, the alarm sound once, one snapshot of channel 1), type 3
// only lists the alarm.
#include <cstring>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"

namespace {

constexpr int kLinked = 6, kListed = 3;

int TypeOf(const void* alarm) {
    int16_t t;
    std::memcpy(&t, static_cast<const uint8_t*>(alarm) + (144 - 32), 2);
    return t;
}

}  // namespace

PA_API int PA_Initialize() { return 0; }
PA_API int PA_UnInitialize() { return 0; }
PA_API int PA_SetModule(void*) { return 0; }
PA_API int PA_SetLangPath(const char16_t*) { return 0; }
PA_API int PA_SetAlarmActionFilePath(const char16_t*) { return 0; }
PA_API int PA_SendMsg(int, int, int) { return 0; }
PA_API int PA_IsShowAlarm(const void* alarm) {
    const int t = TypeOf(alarm);
    return t == kLinked || t == kListed ? 1 : 0;
}
PA_API int PA_FormatAlarmString(const void* alarm, int, _tagAlarmTypeText* typeText, char16_t* description, int chars) {
    const char16_t* name = TypeOf(alarm) == kLinked ? u"Overspeed" : u"Panic button";
    int n = 0;
    while (name[n] && n < 31) {
        typeText->szTypeText[n] = name[n];
        ++n;
    }
    typeText->szTypeText[n] = 0;
    typeText->nEnd = 0;
    if (chars > 0) description[0] = 0;
    return 0;
}
PA_API int PA_GetAlarmHandle(const void* record) {
    return TypeOf(static_cast<const uint8_t*>(record) + 32) == kLinked ? 9 : 14;
}
PA_API int PA_AlarmProcess(int, const void*) { return 0; }
PA_API int PA_AlarmPicUpload(const void*) { return 0; }
PA_API int PA_GetAlarmLinkInfo(int, void*, PA_AlarmLinkInfoCB) { return 0; }
PA_API int PA_GetAlarmShield(void*, PA_AlarmShieldCB) { return 0; }
PA_API int PA_FindAlarmShield(int, _tagAlarmTypeInfo*) { return 0; }
PA_API int PA_GetDevAction(_tagAlarmActionParam* param) {
    if (!param || param->nAlarmType != kLinked) return 1;
    param->nEnable = 1;
    param->nBeginTime = 0;
    param->nEndTime = 86399;
    _tagAlarmAction& a = param->action;
    std::memset(&a, 0, sizeof a);
    a.nAlarmType = kLinked;
    a.nFlags = 0x01 | 0x02 | 0x40;  // preview, sound, snapshots
    a.uPreviewChannels = 0x1;
    std::strcpy(a.szSound, "siren.wav");
    a.nSoundCount = 1;
    a.uSnapChannels = 0x1;
    a.nSnapCount = 1;
    a.nSnapInterval = 1;
    return 0;
}
PA_API int PA_SetDevAction(int, const _tagAlarmActionParam*) { return 0; }
PA_API int PA_GetDefultAction(_tagAlarmActionParam* param) { return PA_GetDevAction(param); }
PA_API int PA_SetDefultAction(const _tagAlarmActionParam*) { return 0; }
PA_API int PA_UpdateAction(const _tagAlarmActionParam*) { return 0; }
PA_API int PA_ReloadAlarmAction() { return 0; }
