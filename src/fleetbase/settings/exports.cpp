// The exported functions of the settings and services: thin wrappers over the
// library's singletons.
#include <algorithm>

#include "fleetbase/array_block.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/settings/alarm_shield.h"
#include "fleetbase/settings/app_info.h"
#include "fleetbase/settings/config_ini.h"
#include "fleetbase/settings/lang_mgr.h"
#include "fleetbase/settings/layout_mgr.h"
#include "fleetbase/settings/mgr_config.h"
#include "fleetbase/settings/mgr_logo.h"
#include "fleetbase/settings/privilege.h"
#include "foundation/language.h"
#include "port/codepage.h"

using namespace fleetbase;

namespace {

// CMgrConfig keeps its folders as UTF-8 while callers expect wide text, so the folder getters
// below pass through here. The login, language and logo getters already return wide strings and
// need no conversion.
std::wstring W(const std::string& s) { return port::Utf8ToWide(s); }

}  // namespace

// Library

void LIBCOMMON_Initialize() {}

// Releases the CLanguage object that COMMONCONFIG_Initialize(0) obtains and loads with the chosen
// language file. Managers such as CMgrConfig, CLangMgr and CLayoutMgr are function-local statics,
// so they keep their state after this call.
void LIBCOMMON_UnInitialize() { CLanguage::ReleaseInstance(); }

void LIBCOMMON_Release(void* block) { FreeArrayBlock(block); }

// Numbered settings

void COMMONINI_Initialize() { CConfigNuvixINI::Instance().Initialize(); }
int COMMONINI_ReadIniInt(int n) { return CConfigNuvixINI::Instance().ReadIniInt(n); }
std::wstring COMMONINI_ReadIniStr(int n) { return CConfigNuvixINI::Instance().ReadIniStr(n); }
int COMMONINI_WriteIniInt(int n, int value) { return CConfigNuvixINI::Instance().WriteIniInt(n, value); }
int COMMONINI_WriteIniStr(int n, const std::wstring& text) { return CConfigNuvixINI::Instance().WriteIniStr(n, text); }
int COMMONINI_WriteIniStrs(const std::vector<std::pair<int, std::wstring>>& items) {
    return CConfigNuvixINI::Instance().WriteIniStrs(items);
}
int COMMONINI_QueueIniStrs(const std::vector<std::pair<int, std::wstring>>& items) {
    return CConfigNuvixINI::Instance().QueueIniStrs(items);
}
// Turns the bool into the 1 or 0 that the exported interface uses for success and failure.
int COMMONINI_FlushQueued() { return CConfigNuvixINI::Instance().FlushQueued() ? 1 : 0; }
int COMMONINI_GetIniRange(int n, int& minimum, int& maximum) {
    // The singleton fills int32_t variables. Going through locals also means that minimum and
    // maximum keep the caller's values when the call fails and 0 is returned.
    int32_t lo = 0, hi = 0;
    if (!CConfigNuvixINI::Instance().GetIniRange(n, lo, hi)) return 0;
    minimum = lo;
    maximum = hi;
    return 1;
}
int COMMONINI_WriteIniIntChecked(int n, int value) { return CConfigNuvixINI::Instance().WriteIniIntChecked(n, value); }
std::wstring COMMONINI_ReadIniStrEx(int n, int index) { return CConfigNuvixINI::Instance().ReadIniStrEx(n, index); }
int COMMONINI_WriteIniStrEx(int n, int index, const std::wstring& text) {
    return CConfigNuvixINI::Instance().WriteIniStrEx(n, index, text);
}

// Folders

void COMMONCONFIG_Initialize(int phase) { CMgrConfig::Instance().Initialize(phase); }
// The folder getters return copies, so a string obtained earlier does not follow a later
// COMMONCONFIG_Initialize. This one is filled by phase 0 and is empty before it.
std::wstring COMMONCONFIG_GetAppPath() { return W(CMgrConfig::Instance().GetAppPath()); }
std::wstring COMMONCONFIG_GetAppDataPath() { return W(CMgrConfig::Instance().GetAppDataPath()); }
// Equals the data folder after phase 0 and becomes the folder of the logged-in user after the
// per-user phase, so ask again after login.
std::wstring COMMONCONFIG_GetUserAppDataPath() { return W(CMgrConfig::Instance().GetUserAppDataPath()); }
// Empty until the per-user phase has run, and emptied again by another phase 0; the same holds for
// the other per-user folders below.
std::wstring COMMONCONFIG_GetPreviewPath() { return W(CMgrConfig::Instance().GetPreviewPath()); }
std::wstring COMMONCONFIG_GetArmActionPath() { return W(CMgrConfig::Instance().GetArmActionPath()); }
std::wstring COMMONCONFIG_GetAlarmWavPath() { return W(CMgrConfig::Instance().GetAlarmWavPath()); }
std::wstring COMMONCONFIG_GetDevUserInfoPath() { return W(CMgrConfig::Instance().GetDevUserInfoPath()); }
// This is the user folder itself, without a trailing '/', whereas the preview, alarm action, alarm
// sound and device user folders end in one. A caller has to add the separator before a file name.
std::wstring COMMONCONFIG_GetMarkerPicturFolder() { return W(CMgrConfig::Instance().GetMarkerPicturFolder()); }
int COMMONCONFIG_CheckTavoConfigPath(const std::wstring& folder) {
    // Gives 1 when the folder already exists, 0 when it had to be created, and otherwise the errno
    // value of the failed mkdir. A result of 0 is therefore a success.
    return CheckConfigFolder(port::WideToUtf8(folder));
}

// Login information

void COMMONAPP_SetLoginInfo(const wchar_t* server, uint16_t port, const wchar_t* company, const wchar_t* user,
                            const wchar_t* password) {
    // Has to run before COMMONCONFIG_Initialize with a nonzero phase, because that phase builds
    // the user's folder name from the user and server stored here.
    CAppInfo::Instance().SetLoginInfo(server, port, company, user, password);
}
std::wstring COMMONAPP_GetDirSvrIP() { return CAppInfo::Instance().GetDirSvrIP(); }
uint16_t COMMONAPP_GetDirSvrPort() { return CAppInfo::Instance().GetDirSvrPort(); }
std::wstring COMMONAPP_GetLoginCmp() { return CAppInfo::Instance().GetLoginCmp(); }
std::wstring COMMONAPP_GetLoginUsr() { return CAppInfo::Instance().GetLoginUsr(); }
std::wstring COMMONAPP_GetLoginPwd() { return CAppInfo::Instance().GetLoginPwd(); }
void COMMONAPP_SetAppInfo(const _tagGPSAppInfo& info) { CAppInfo::Instance().SetAppInfo(info); }
// Returned by value: changing the result does not alter the stored record, which needs a
// COMMONAPP_SetAppInfo call.
_tagGPSAppInfo COMMONAPP_GetAppInfo() { return CAppInfo::Instance().GetAppInfo(); }
int COMMONAPP_GetWebPort() { return CAppInfo::Instance().GetWebPort(); }

// The buffer must have room for kWebUrlChars wide characters, since its size is not passed in. A
// null buffer is ignored.
void COMMONAPP_GetWebUrl(wchar_t* buffer) {
    if (!buffer) return;
    const std::wstring url = CAppInfo::Instance().GetWebUrl();
    // One place is kept for the terminator: a URL of 20 characters fills places 0 to 19 and gets
    // its zero at 20, while one of kWebUrlChars or more is cut to kWebUrlChars - 1 characters.
    const size_t n = std::min(url.size(), static_cast<size_t>(kWebUrlChars - 1));
    std::copy_n(url.data(), n, buffer);
    buffer[n] = L'\0';
}

// This form returns the whole URL, without the length limit of the buffer form.
std::wstring COMMONAPP_GetWebUrl() { return CAppInfo::Instance().GetWebUrl(); }

void COMMONAPP_GetUpgradeUrl(wchar_t*) {}

// Server generation

void COMMONSVRVER_SetSvrVer(int version) { CSvrVersion::Instance().SetSvrVer(version); }
int COMMONSVRVER_IsSvrVer(int version) { return CSvrVersion::Instance().GetSvrVer() == version ? 1 : 0; }
// Every stored value other than 2 counts as V6, so this and COMMONSVRVER_IsSvrVerV7 give opposite
// answers for the same value. With 5 stored, this returns 1 and the V7 test 0.
int COMMONSVRVER_IsSvrVerV6() { return CSvrVersion::Instance().GetSvrVer() != 2 ? 1 : 0; }
int COMMONSVRVER_IsSvrVerV7() { return CSvrVersion::Instance().GetSvrVer() == 2 ? 1 : 0; }

// System name

std::wstring COMMONSYSNAME_GetLogoText() { return CConfigSystemName::Instance().GetLogoText(); }
std::wstring COMMONSYSNAME_GetDefineLogoText() { return CConfigSystemName::Instance().GetDefineLogoText(); }
std::wstring COMMONSYSNAME_GetConfigPath() { return CConfigSystemName::Instance().GetConfigPath(); }
std::wstring COMMONSYSNAME_GetSvrConfigURL() { return CConfigSystemName::Instance().GetSvrConfigURL(); }
int COMMONSYSNAME_GetLogoShowRect() { return CConfigSystemName::Instance().GetLogoShowRect(); }
// Writes to the user's logo.ini, so it has no effect before the per-user phase. The getter above
// reads that file only while the program's logo.ini holds no name.
void COMMONSYSNAME_SetLogoShowRect(int value) { CConfigSystemName::Instance().SetLogoShowRect(value); }
int COMMONSYSNAME_IsUpdateLogoText() { return CConfigSystemName::Instance().IsUpdateLogoText(); }

// Language

void COMMONLANG_Initialize() {}
// More than a getter: it works out the language name again and stores it, and
// COMMONLANG_GetCurrentLangFile and the two plug-in path functions then use that name.
void COMMONLANG_ReadLanguage(std::wstring& path) { path = CLangMgr::Instance().ReadLanguage(); }
std::wstring COMMONLANG_GetCurrentLangFile() { return CLangMgr::Instance().GetCurrentLangFile(); }
int COMMONLANG_GetCurrentLangType() { return CLangMgr::Instance().GetCurrentLangType(); }
// The names are replaced, not appended to. The selected value is the stored language number, which
// may lie outside the list, so check it before using it as an index.
void COMMONLANG_GetLangNames(std::vector<std::wstring>& names, int& selected) {
    CLangMgr::Instance().GetLangNames(names, selected);
}
// Only stores the number. The current language name stays as it was until COMMONLANG_ReadLanguage
// runs.
void COMMONLANG_SaveLang(int number) { CLangMgr::Instance().SaveLang(number); }
std::wstring COMMONLANG_GetMDVRConfigLangPath(const std::wstring& name) {
    return CLangMgr::Instance().GetMDVRConfigLangPath(name);
}
std::wstring COMMONLANG_GetAlarmLangLangPath(const std::wstring& folder) {
    return CLangMgr::Instance().GetAlarmLangLangPath(folder);
}

// Layout

void COMMONLAYOUT_SetClientFunction(const _tagClientFunction* function) {
    // Set the user's privileges first: the layout type is worked out once, during this call, from
    // the panes that the privileges allow at that moment.
    CLayoutMgr::Instance().SetClientFunction(function);
}
int COMMONLAYOUT_GetCurLayoutType() { return CLayoutMgr::Instance().GetCurLayoutType(); }
int COMMONLAYOUT_GetCurLayoutSubType() { return CLayoutMgr::Instance().GetCurLayoutSubType(); }
// Both values are taken as given and kept in memory; the stored layout setting is not rewritten,
// so a later COMMONLAYOUT_SetClientFunction starts from the setting again.
void COMMONLAYOUT_SetCurLayoutType(int type, int subType) { CLayoutMgr::Instance().SetCurLayoutType(type, subType); }
int COMMONLAYOUT_IsShowLayoutWnd(int pane) { return CLayoutMgr::Instance().IsShowLayoutWnd(pane); }
// Toggles panes 7, 8, 18 and 23; other numbers are ignored.
void COMMONLAYOUT_SetLayoutWnd(int pane) { CLayoutMgr::Instance().SetLayoutWnd(pane); }

// Privileges and edition switches

void COMMONPRIVILEGE_SetUserPrivilege(const _tagUserPrivilege& privilege) {
    // Pane tests ask for privileges on every call, so new ones show in
    // COMMONLAYOUT_IsShowLayoutWnd at once, but the current layout type is not worked out again.
    CUserPrivilegeManger::Instance().SetUserPrivilege(privilege);
}
int COMMONPRIVILEGE_IsPrivilege(int n) { return CUserPrivilegeManger::Instance().IsPrivilege(n); }
int COMMONVERSION_IsVersions(int n) { return CVersionsMgr::Instance().IsVersions(n); }
int COMMONVERSION_IsSubVersions(int n) { return CVersionsMgr::Instance().IsSubVersions(n); }
int COMMONVERSION_IsVersions(int a, int b) { return CVersionsMgr::Instance().IsVersions(a, b); }

// Logo files

std::wstring COMMONLOGO_GetLogoFilePath() { return CMgrLogo::Instance().GetLogoFilePath(); }
int COMMONLOGO_GetLevel() { return CMgrLogo::Instance().GetLevel(); }
std::wstring COMMONLOGO_GetLogoFloderPath() { return CMgrLogo::Instance().GetLogoFloderPath(); }
std::wstring COMMONLOGO_GetDefineLogoPath() { return CMgrLogo::Instance().GetDefineLogoPath(); }
std::wstring COMMONLOGO_GetLocalLogoPath() { return CMgrLogo::Instance().GetLocalLogoPath(); }
std::wstring COMMONLOGO_GetTmpLogoFile() { return CMgrLogo::Instance().GetTmpLogoFile(); }
std::wstring COMMONLOGO_GetSvrLogoURL() { return CMgrLogo::Instance().GetSvrLogoURL(); }
// Asks CMgrLogo, whereas COMMONSYSNAME_GetLogoShowRect asks CConfigSystemName; keep each getter
// with the setter of the same prefix.
int COMMONLOGO_GetLogoShowRect() { return CMgrLogo::Instance().GetLogoShowRect(); }
void COMMONLOGO_SetLogoShowRect(int value) { CMgrLogo::Instance().SetLogoShowRect(value); }

// Alarm shields

void COMMONSHIELD_SetListAlarmShield(const int* types, int count) {
    // The bare pointer carries no length, so count has to match the array behind it.
    CVMgrDeviceUserAlarmShield::Instance().SetListAlarmShield(types, count);
}
void COMMONSHIELD_LoadLocalAlarmShield() { CVMgrDeviceUserAlarmShield::Instance().LoadLocalAlarmShield(); }
int COMMONSHIELD_WriteAlarmShield(const std::wstring& text) {
    return CVMgrDeviceUserAlarmShield::Instance().WriteAlarmShield(text);
}
int COMMONSHIELD_FindAlarmType(int type) { return CVMgrDeviceUserAlarmShield::Instance().FindAlarmType(type); }
void COMMONSHIELD_AddAlarmType(int first, int second) {
    CVMgrDeviceUserAlarmShield::Instance().AddAlarmType(first, second);
}
