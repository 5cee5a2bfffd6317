// A test alarm plug-in: claims the alarm types of TEST_PLUGIN_TYPES, names them
// with TEST_PLUGIN_NAME and counts the calls it receives (through PA_SendMsg).
#include <cstring>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"

namespace {
int g_initialised = 0;
int g_unInitialised = 0;
int g_moduleSet = 0;
constexpr int kTypes[] = {TEST_PLUGIN_TYPES};

int TypeOf(const void* alarm) {
    int16_t t;
    std::memcpy(&t, static_cast<const uint8_t*>(alarm) + (144 - 32), 2);
    return t;
}
}  // namespace

#ifndef TEST_PLUGIN_NO_INIT
PA_API int PA_Initialize() {
    ++g_initialised;
    return 0;
}
#endif
PA_API int PA_UnInitialize() {
    ++g_unInitialised;
    return 0;
}
PA_API int PA_SetModule(void* module) {
    g_moduleSet = module != nullptr;
    return 0;
}
PA_API int PA_IsShowAlarm(const void* alarm) {
    for (int t : kTypes)
        if (TypeOf(alarm) == t) return 1;
    return 0;
}
PA_API int PA_FormatAlarmString(const void* alarm, int, _tagAlarmTypeText* typeText, char16_t* description, int chars) {
    const char16_t name[] = TEST_PLUGIN_NAME;
    std::memcpy(typeText->szTypeText, name, sizeof name);
    typeText->nEnd = (TypeOf(alarm) % 100) == 99 ? 1 : 0;  // types ending in 99 close an alarm
    if (chars > 4) std::memcpy(description, u"desc", 10);
    return 0;
}
PA_API int PA_GetAlarmHandle(const void* record) { return TypeOf(static_cast<const uint8_t*>(record) + 32) == 2 ? 9 : 5; }
PA_API int PA_FindAlarmShield(int type, _tagAlarmTypeInfo* info) {
    if (type != kTypes[0]) return 0;
    info->nType = type;
    return TEST_PLUGIN_SHIELD_ANSWER;
}
// message 1: initialised count, 2: uninitialised count, 3: module set
PA_API int PA_SendMsg(int message, int, int) {
    return message == 1 ? g_initialised : message == 2 ? g_unInitialised : g_moduleSet;
}
