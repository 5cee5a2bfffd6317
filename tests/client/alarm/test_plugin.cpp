// A test alarm plug-in: claims the alarm types of TEST_PLUGIN_TYPES, names them
// with TEST_PLUGIN_NAME and counts the calls it receives (through PA_SendMsg); it
// tells the language and action folder it had when it was initialised
// (TEST_StartedWith).
#include <algorithm>
#include <cstring>
#include <string>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"

namespace {
int g_initialised = 0;
int g_unInitialised = 0;
int g_moduleSet = 0;
std::u16string g_language, g_actionFolder;  // as last given
std::u16string g_languageAtInit, g_actionFolderAtInit;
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
    g_languageAtInit = g_language;
    g_actionFolderAtInit = g_actionFolder;
    return 0;
}
#endif
PA_API int PA_UnInitialize() {
    ++g_unInitialised;
    return 0;
}
PA_API int PA_SetLangPath(const char16_t* language) {
    g_language = language ? language : u"";
    return 0;
}
PA_API int PA_SetAlarmActionFilePath(const char16_t* folder) {
    g_actionFolder = folder ? folder : u"";
    return 0;
}
// The language and action folder the plug-in had at its last PA_Initialize (cut to
// `chars` with their ends); answers how often it was initialised.
PA_API int TEST_StartedWith(char16_t* language, char16_t* folder, int chars) {
    const auto put = [chars](char16_t* to, const std::u16string& s) {
        if (!to || chars <= 0) return;
        const size_t n = std::min(s.size(), size_t(chars - 1));
        std::memcpy(to, s.data(), n * sizeof(char16_t));
        to[n] = 0;
    };
    put(language, g_languageAtInit);
    put(folder, g_actionFolderAtInit);
    return g_initialised;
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
