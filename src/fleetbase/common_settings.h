#pragma once
// The exported interface of libfleetbase's settings and services: numbered
// settings, folders, login and application information, server generation,
// system name, language, layout panes, privileges, edition switches, logo files
// and alarm shields. C++ linkage; overloads share a name. Texts are wide strings
// (std::wstring); truth values are 1 or 0.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fleetbase/fleetbase_export.h"
#include "fleetbase/settings/records.h"
#include "fleetbase/settings/secret_store.h"

// Library
FLEETBASE_API void LIBCOMMON_Initialize();
FLEETBASE_API void LIBCOMMON_UnInitialize();
// Frees a block that an array-returning export handed out; null is ignored.
FLEETBASE_API void LIBCOMMON_Release(void* block);

// Numbered settings
FLEETBASE_API void COMMONINI_Initialize();
FLEETBASE_API int COMMONINI_ReadIniInt(int n);
FLEETBASE_API std::wstring COMMONINI_ReadIniStr(int n);
FLEETBASE_API int COMMONINI_WriteIniInt(int n, int value);
FLEETBASE_API int COMMONINI_WriteIniStr(int n, const std::wstring& text);
// Several items, those of one settings file in one write of it; the number written.
FLEETBASE_API int COMMONINI_WriteIniStrs(const std::vector<std::pair<int, std::wstring>>& items);
// Several items set at once for every read and written by the settings' writer thread
// (the caller never waits for the disk; a failed write is logged); the number taken.
FLEETBASE_API int COMMONINI_QueueIniStrs(const std::vector<std::pair<int, std::wstring>>& items);
// Waits for the queued items' writes; 0 when one failed since the last call.
FLEETBASE_API int COMMONINI_FlushQueued();
// The range of a ranged integer item: 1 and the bounds, or 0 for an item without one.
FLEETBASE_API int COMMONINI_GetIniRange(int n, int& minimum, int& maximum);
// Writes an integer item only when it lies inside the item's range; 0 when refused.
FLEETBASE_API int COMMONINI_WriteIniIntChecked(int n, int value);
// The device-log switch item (0/1, default 0): the log file type of the recording
// page and the log entries of the device menu. Item 53 is the alarm count limit.
inline constexpr int kIniDeviceLogSwitch = 139;
FLEETBASE_API std::wstring COMMONINI_ReadIniStrEx(int n, int index);
FLEETBASE_API int COMMONINI_WriteIniStrEx(int n, int index, const std::wstring& text);

// Folders (program folder and the per-user folders end with '/', the data and
// user folders do not)
FLEETBASE_API void COMMONCONFIG_Initialize(int phase);
FLEETBASE_API std::wstring COMMONCONFIG_GetAppPath();
FLEETBASE_API std::wstring COMMONCONFIG_GetAppDataPath();
FLEETBASE_API std::wstring COMMONCONFIG_GetUserAppDataPath();
FLEETBASE_API std::wstring COMMONCONFIG_GetPreviewPath();
FLEETBASE_API std::wstring COMMONCONFIG_GetArmActionPath();
FLEETBASE_API std::wstring COMMONCONFIG_GetAlarmWavPath();
FLEETBASE_API std::wstring COMMONCONFIG_GetDevUserInfoPath();
FLEETBASE_API std::wstring COMMONCONFIG_GetMarkerPicturFolder();
// 1 when something exists at the path; else makes the folder (one level) and
// gives 0 on success or the error number.
FLEETBASE_API int COMMONCONFIG_CheckTavoConfigPath(const std::wstring& folder);

// Login information
FLEETBASE_API void COMMONAPP_SetLoginInfo(const wchar_t* server, uint16_t port, const wchar_t* company,
                                          const wchar_t* user, const wchar_t* password);
FLEETBASE_API std::wstring COMMONAPP_GetDirSvrIP();
FLEETBASE_API uint16_t COMMONAPP_GetDirSvrPort();
FLEETBASE_API std::wstring COMMONAPP_GetLoginCmp();
FLEETBASE_API std::wstring COMMONAPP_GetLoginUsr();
FLEETBASE_API std::wstring COMMONAPP_GetLoginPwd();
FLEETBASE_API void COMMONAPP_SetAppInfo(const _tagGPSAppInfo& info);
FLEETBASE_API _tagGPSAppInfo COMMONAPP_GetAppInfo();
FLEETBASE_API int COMMONAPP_GetWebPort();
// Writes the web URL into a buffer of at least kWebUrlChars characters (cut to fit).
constexpr int kWebUrlChars = 260;
FLEETBASE_API void COMMONAPP_GetWebUrl(wchar_t* buffer);
FLEETBASE_API std::wstring COMMONAPP_GetWebUrl();
FLEETBASE_API void COMMONAPP_GetUpgradeUrl(wchar_t* buffer);

// Server generation
FLEETBASE_API void COMMONSVRVER_SetSvrVer(int version);
FLEETBASE_API int COMMONSVRVER_IsSvrVer(int version);
FLEETBASE_API int COMMONSVRVER_IsSvrVerV6();
FLEETBASE_API int COMMONSVRVER_IsSvrVerV7();

// System name
FLEETBASE_API std::wstring COMMONSYSNAME_GetLogoText();
FLEETBASE_API std::wstring COMMONSYSNAME_GetDefineLogoText();
FLEETBASE_API std::wstring COMMONSYSNAME_GetConfigPath();
FLEETBASE_API std::wstring COMMONSYSNAME_GetSvrConfigURL();
FLEETBASE_API int COMMONSYSNAME_GetLogoShowRect();
FLEETBASE_API void COMMONSYSNAME_SetLogoShowRect(int value);
FLEETBASE_API int COMMONSYSNAME_IsUpdateLogoText();

// Language
FLEETBASE_API void COMMONLANG_Initialize();
FLEETBASE_API void COMMONLANG_ReadLanguage(std::wstring& path);
FLEETBASE_API std::wstring COMMONLANG_GetCurrentLangFile();
FLEETBASE_API int COMMONLANG_GetCurrentLangType();
// The language names to offer and the entry to select (fills the settings
// window's language chooser).
FLEETBASE_API void COMMONLANG_GetLangNames(std::vector<std::wstring>& names, int& selected);
FLEETBASE_API void COMMONLANG_SaveLang(int number);
FLEETBASE_API std::wstring COMMONLANG_GetMDVRConfigLangPath(const std::wstring& name);
FLEETBASE_API std::wstring COMMONLANG_GetAlarmLangLangPath(const std::wstring& folder);

// Layout
FLEETBASE_API void COMMONLAYOUT_SetClientFunction(const _tagClientFunction* function);
FLEETBASE_API int COMMONLAYOUT_GetCurLayoutType();
FLEETBASE_API int COMMONLAYOUT_GetCurLayoutSubType();
FLEETBASE_API void COMMONLAYOUT_SetCurLayoutType(int type, int subType);
FLEETBASE_API int COMMONLAYOUT_IsShowLayoutWnd(int pane);
FLEETBASE_API void COMMONLAYOUT_SetLayoutWnd(int pane);

// Privileges and edition switches
FLEETBASE_API void COMMONPRIVILEGE_SetUserPrivilege(const _tagUserPrivilege& privilege);
FLEETBASE_API int COMMONPRIVILEGE_IsPrivilege(int n);
FLEETBASE_API int COMMONVERSION_IsVersions(int n);
FLEETBASE_API int COMMONVERSION_IsSubVersions(int n);
FLEETBASE_API int COMMONVERSION_IsVersions(int a, int b);

// Logo files
FLEETBASE_API std::wstring COMMONLOGO_GetLogoFilePath();
FLEETBASE_API int COMMONLOGO_GetLevel();
FLEETBASE_API std::wstring COMMONLOGO_GetLogoFloderPath();
FLEETBASE_API std::wstring COMMONLOGO_GetDefineLogoPath();
FLEETBASE_API std::wstring COMMONLOGO_GetLocalLogoPath();
FLEETBASE_API std::wstring COMMONLOGO_GetTmpLogoFile();
FLEETBASE_API std::wstring COMMONLOGO_GetSvrLogoURL();
FLEETBASE_API int COMMONLOGO_GetLogoShowRect();
FLEETBASE_API void COMMONLOGO_SetLogoShowRect(int value);

// Alarm shields
FLEETBASE_API void COMMONSHIELD_SetListAlarmShield(const int* types, int count);
FLEETBASE_API void COMMONSHIELD_LoadLocalAlarmShield();
FLEETBASE_API int COMMONSHIELD_WriteAlarmShield(const std::wstring& text);
FLEETBASE_API int COMMONSHIELD_FindAlarmType(int type);
FLEETBASE_API void COMMONSHIELD_AddAlarmType(int first, int second);
