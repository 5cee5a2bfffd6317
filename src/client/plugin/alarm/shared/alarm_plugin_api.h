#pragma once
// The boundary between the client and its alarm plug-ins: the records that cross
// it, the two callbacks, the handle kinds and the signatures of the PA_ exports.
// Every record is a packed little-endian layout with fixed offsets; wide texts
// are UTF-16 code units. Both plug-ins and the client include this header.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are laid out little-endian");

#define PA_API extern "C" __attribute__((visibility("default")))

// Type text and end flag, the first output of PA_FormatAlarmString.
struct _tagAlarmTypeText {
    char16_t szTypeText[260];
    int32_t nEnd;  // 0 opens an alarm, 1 closes the alarm listed under the same GUID text
};
static_assert(sizeof(_tagAlarmTypeText) == 524);
static_assert(offsetof(_tagAlarmTypeText, nEnd) == 520);

// One registered alarm type (shield settings).
struct _tagAlarmTypeInfo {
    int32_t nType;     // start code, or the custom key (sub-type << 16) | 113
    int32_t nEndType;  // end code, or -1
    char16_t szName[260];
};
static_assert(sizeof(_tagAlarmTypeInfo) == 528);
static_assert(offsetof(_tagAlarmTypeInfo, szName) == 8);

// Size of an alarm record seen from its byte 32 (the GUID text).
inline constexpr size_t kAlarmViewBytes = 716;
// Size of the whole alarm record.
inline constexpr size_t kAlarmRecordBytes = 748;
inline constexpr size_t kAlarmViewOffset = 32;

// One alarm type that a vehicle supports, with a pseudo alarm that routes later
// action calls back to the plug-in that listed it.
struct _tagAlarmLinkInfo {
    char16_t szName[260];
    int32_t nType;
    uint8_t alarm[kAlarmViewBytes];
};
static_assert(sizeof(_tagAlarmLinkInfo) == 1240);
static_assert(offsetof(_tagAlarmLinkInfo, nType) == 520);
static_assert(offsetof(_tagAlarmLinkInfo, alarm) == 524);

// The operator's reaction to one alarm type. The plug-ins keep it opaquely.
struct _tagAlarmAction {
    int32_t nAlarmType;
    uint32_t uPreviewChannels;  // bit n = channel n + 1
    uint8_t nStreamType;
    char szSound[32];  // narrow file name in the alarm-sound folder, NUL-terminated
    uint8_t reserved1[3];
    int32_t nSoundCount;
    uint16_t nRecordSeconds;
    uint8_t reserved2[2];
    int32_t nCloseSeconds;  // written as a 16-bit value, upper half 0
    uint32_t uSnapChannels;
    uint16_t nSnapInterval;
    uint16_t nSnapCount;
    uint8_t nFlags;  // bit0 preview, bit1 sound, bit2 window, bit3 lock, bit4 record, bit5 auto-close, bit6 snapshots
    uint8_t reserved3[3];
    uint32_t uRecordChannels;
    uint8_t reserved4[20];
};
static_assert(sizeof(_tagAlarmAction) == 92);
static_assert(offsetof(_tagAlarmAction, szSound) == 9);
static_assert(offsetof(_tagAlarmAction, nSoundCount) == 44);
static_assert(offsetof(_tagAlarmAction, nRecordSeconds) == 48);
static_assert(offsetof(_tagAlarmAction, nCloseSeconds) == 52);
static_assert(offsetof(_tagAlarmAction, uSnapChannels) == 56);
static_assert(offsetof(_tagAlarmAction, nSnapInterval) == 60);
static_assert(offsetof(_tagAlarmAction, nSnapCount) == 62);
static_assert(offsetof(_tagAlarmAction, nFlags) == 64);
static_assert(offsetof(_tagAlarmAction, uRecordChannels) == 68);

// The parameter record of every action function.
struct _tagAlarmActionParam {
    int32_t nVehiID;
    int32_t nAlarmType;
    int32_t nEnable;
    int32_t nBeginTime;  // seconds after midnight
    int32_t nEndTime;
    _tagAlarmAction action;
};
static_assert(sizeof(_tagAlarmActionParam) == 112);
static_assert(offsetof(_tagAlarmActionParam, action) == 20);

// The custom alarm type and its key.
inline constexpr int kCustomAlarmType = 113;
constexpr int MakeCustomAlarmKey(int subType) { return static_cast<int>((static_cast<uint32_t>(subType) << 16) | 113u); }

// Handle kinds answered by PA_GetAlarmHandle.
enum AlarmHandleKind : int {
    kHandleNone = 0,
    kHandleType17 = 1,
    kHandleType127 = 2,
    kHandleType129 = 3,
    kHandleType18Edition0 = 4,
    kHandleCustom6 = 5,
    kHandleCustom40 = 6,
    kHandleCustom22To32 = 7,
    kHandleEdition13 = 8,
    kHandleSupported = 9,
    kHandleCustomEnabled = 10,
    kHandleCustom21 = 11,
    kHandleType130 = 12,
    kHandleType162 = 13,
    kHandleUnsupported = 14,
};

// Callbacks: user value, then a record that lives only for the call.
using PA_AlarmLinkInfoCB = void (*)(void* user, const _tagAlarmLinkInfo* info);
using PA_AlarmShieldCB = void (*)(void* user, const _tagAlarmTypeInfo* info);

// Signatures of the exports (0 success, 1 failure unless stated).
using PFN_PA_SetModule = int (*)(void* module);
using PFN_PA_SetLangPath = int (*)(const char16_t* language);
using PFN_PA_SetAlarmActionFilePath = int (*)(const char16_t* folder);
using PFN_PA_Initialize = int (*)();
using PFN_PA_UnInitialize = int (*)();
using PFN_PA_SendMsg = int (*)(int message, int param1, int param2);
using PFN_PA_IsShowAlarm = int (*)(const void* alarm);
using PFN_PA_FormatAlarmString = int (*)(const void* alarm, int devId, _tagAlarmTypeText* typeText,
                                         char16_t* description, int descriptionChars);
using PFN_PA_GetAlarmLinkInfo = int (*)(int vehiId, void* user, PA_AlarmLinkInfoCB callback);
using PFN_PA_GetAlarmHandle = int (*)(const void* record);
using PFN_PA_GetAlarmShield = int (*)(void* user, PA_AlarmShieldCB callback);
using PFN_PA_FindAlarmShield = int (*)(int type, _tagAlarmTypeInfo* info);
using PFN_PA_GetDevAction = int (*)(_tagAlarmActionParam* param);
using PFN_PA_SetDevAction = int (*)(int count, const _tagAlarmActionParam* params);
using PFN_PA_GetDefultAction = int (*)(_tagAlarmActionParam* param);
using PFN_PA_SetDefultAction = int (*)(const _tagAlarmActionParam* param);
using PFN_PA_UpdateAction = int (*)(const _tagAlarmActionParam* param);
using PFN_PA_ReloadAlarmAction = int (*)();
// Looked up by the client; no plug-in exports them.
using PFN_PA_AlarmProcess = int (*)(int kind, const void* alarm);
using PFN_PA_AlarmPicUpload = int (*)(const void* alarm);

PA_API int PA_SetModule(void* module);
PA_API int PA_SetLangPath(const char16_t* language);
PA_API int PA_SetAlarmActionFilePath(const char16_t* folder);
PA_API int PA_Initialize();
PA_API int PA_UnInitialize();
PA_API int PA_SendMsg(int message, int param1, int param2);
PA_API int PA_IsShowAlarm(const void* alarm);
PA_API int PA_FormatAlarmString(const void* alarm, int devId, _tagAlarmTypeText* typeText, char16_t* description,
                                int descriptionChars);
PA_API int PA_GetAlarmLinkInfo(int vehiId, void* user, PA_AlarmLinkInfoCB callback);
PA_API int PA_GetAlarmHandle(const void* record);
PA_API int PA_GetAlarmShield(void* user, PA_AlarmShieldCB callback);
PA_API int PA_FindAlarmShield(int type, _tagAlarmTypeInfo* info);
PA_API int PA_GetDevAction(_tagAlarmActionParam* param);
PA_API int PA_SetDevAction(int count, const _tagAlarmActionParam* params);
PA_API int PA_GetDefultAction(_tagAlarmActionParam* param);
PA_API int PA_SetDefultAction(const _tagAlarmActionParam* param);
PA_API int PA_UpdateAction(const _tagAlarmActionParam* param);
PA_API int PA_ReloadAlarmAction();
