/*
 * Binds a plug-in library's PA_ functions to typed pointers and forwards calls through them.
 * BindExports comes first: it drops old pointers, loads the library and looks each name up. From
 * then on a wrapper tests its pointer and either calls the library or gives the fixed answer for a
 * missing function, so callers need not ask which functions a library has. ClearExports puts the
 * object back in the state where the wrappers give only those fixed answers.
 */
#include "alertplug_entity.h"

// The pointers are dropped before the library goes, so none is left pointing into unloaded code.
// PA_UnInitialize is not called here: a started plug-in has to be shut down through UnInitialize
// first, since after ClearExports that call only answers 1.
CAlertplugEntity::~CAlertplugEntity() {
    ClearExports();
    Unload();
}

// Forgets the pointers without unloading the library. A new entry point needs its line here as
// well as in BindExports, or a later bind that fails would leave the old address behind.
int CAlertplugEntity::ClearExports() {
    setModule_ = nullptr;
    initialize_ = nullptr;
    unInitialize_ = nullptr;
    isShowAlarm_ = nullptr;
    formatAlarmString_ = nullptr;
    sendMsg_ = nullptr;
    setLangPath_ = nullptr;
    getAlarmLinkInfo_ = nullptr;
    setAlarmActionFilePath_ = nullptr;
    getDevAction_ = nullptr;
    setDevAction_ = nullptr;
    getDefultAction_ = nullptr;
    setDefultAction_ = nullptr;
    updateAction_ = nullptr;
    reloadAlarmAction_ = nullptr;
    getAlarmShield_ = nullptr;
    getAlarmHandle_ = nullptr;
    alarmProcess_ = nullptr;
    alarmPicUpload_ = nullptr;
    findAlarmShield_ = nullptr;
    return 0;
}

// Starts from null pointers, so a failed bind leaves the wrappers giving their fixed answers
// rather than calling into an earlier library.
int CAlertplugEntity::BindExports(const std::string& path) {
    ClearExports();
    Load(path);
    // The one required entry point is looked up first and also stands for the load itself, whose
    // result is not tested: a library that did not load ends in the same branch.
    initialize_ = GetExportAs<PFN_PA_Initialize>("PA_Initialize");
    if (!initialize_) {
        Unload();
        return 1;
    }
    // From here on a name that is not found is no error; its pointer stays null and its wrapper
    // answers for it.
    setModule_ = GetExportAs<PFN_PA_SetModule>("PA_SetModule");
    unInitialize_ = GetExportAs<PFN_PA_UnInitialize>("PA_UnInitialize");
    isShowAlarm_ = GetExportAs<PFN_PA_IsShowAlarm>("PA_IsShowAlarm");
    formatAlarmString_ = GetExportAs<PFN_PA_FormatAlarmString>("PA_FormatAlarmString");
    setLangPath_ = GetExportAs<PFN_PA_SetLangPath>("PA_SetLangPath");
    sendMsg_ = GetExportAs<PFN_PA_SendMsg>("PA_SendMsg");
    getAlarmLinkInfo_ = GetExportAs<PFN_PA_GetAlarmLinkInfo>("PA_GetAlarmLinkInfo");
    setAlarmActionFilePath_ = GetExportAs<PFN_PA_SetAlarmActionFilePath>("PA_SetAlarmActionFilePath");
    getDevAction_ = GetExportAs<PFN_PA_GetDevAction>("PA_GetDevAction");
    setDevAction_ = GetExportAs<PFN_PA_SetDevAction>("PA_SetDevAction");
    getDefultAction_ = GetExportAs<PFN_PA_GetDefultAction>("PA_GetDefultAction");
    setDefultAction_ = GetExportAs<PFN_PA_SetDefultAction>("PA_SetDefultAction");
    updateAction_ = GetExportAs<PFN_PA_UpdateAction>("PA_UpdateAction");
    reloadAlarmAction_ = GetExportAs<PFN_PA_ReloadAlarmAction>("PA_ReloadAlarmAction");
    getAlarmShield_ = GetExportAs<PFN_PA_GetAlarmShield>("PA_GetAlarmShield");
    getAlarmHandle_ = GetExportAs<PFN_PA_GetAlarmHandle>("PA_GetAlarmHandle");
    alarmProcess_ = GetExportAs<PFN_PA_AlarmProcess>("PA_AlarmProcess");
    alarmPicUpload_ = GetExportAs<PFN_PA_AlarmPicUpload>("PA_AlarmPicUpload");
    findAlarmShield_ = GetExportAs<PFN_PA_FindAlarmShield>("PA_FindAlarmShield");
    return 0;
}

// Needs the loaded module as well as the entry point, since the module handle is what the plug-in
// is given.
int CAlertplugEntity::SetModule() { return setModule_ && module_ ? setModule_(module_) : 1; }
int CAlertplugEntity::Initialize() { return initialize_ ? initialize_() : 1; }
int CAlertplugEntity::UnInitialize() { return unInitialize_ ? unInitialize_() : 1; }
int CAlertplugEntity::IsShowAlarm(const void* alarm) { return isShowAlarm_ ? isShowAlarm_(alarm) : 1; }
// The plug-in's interface takes the plain number, so the typed device id is unwrapped here. When
// the entry point is missing, neither output is written and the caller keeps what it put there.
int CAlertplugEntity::FormatAlarmString(const void* alarm, fleetbase::DeviceId device, _tagAlarmTypeText* typeText,
                                        char16_t* description, int chars) {
    return formatAlarmString_ ? formatAlarmString_(alarm, device.value, typeText, description, chars) : 1;
}
int CAlertplugEntity::SendMsg(int message, int p1, int p2) { return sendMsg_ ? sendMsg_(message, p1, p2) : 1; }
int CAlertplugEntity::SetLangPath(const char16_t* language) { return setLangPath_ ? setLangPath_(language) : 1; }
// Without the entry point the callback is not run, and 1 is the only sign of it.
int CAlertplugEntity::GetAlarmLinkInfo(fleetbase::VehicleId vehicle, void* user, PA_AlarmLinkInfoCB callback) {
    return getAlarmLinkInfo_ ? getAlarmLinkInfo_(vehicle.value, user, callback) : 1;
}
int CAlertplugEntity::SetAlarmActionFilePath(const char16_t* folder) {
    return setAlarmActionFilePath_ ? setAlarmActionFilePath_(folder) : 1;
}
// On a missing entry point the query keeps the values the caller set.
int CAlertplugEntity::GetDevAction(_tagAlarmActionParam* p) { return getDevAction_ ? getDevAction_(p) : 1; }
int CAlertplugEntity::SetDevAction(int count, const _tagAlarmActionParam* p) {
    return setDevAction_ ? setDevAction_(count, p) : 1;
}
int CAlertplugEntity::GetDefultAction(_tagAlarmActionParam* p) { return getDefultAction_ ? getDefultAction_(p) : 1; }
int CAlertplugEntity::SetDefultAction(const _tagAlarmActionParam* p) {
    return setDefultAction_ ? setDefultAction_(p) : 1;
}
int CAlertplugEntity::UpdateAction(const _tagAlarmActionParam* p) { return updateAction_ ? updateAction_(p) : 1; }
int CAlertplugEntity::ReloadAlarmAction() { return reloadAlarmAction_ ? reloadAlarmAction_() : 1; }
int CAlertplugEntity::GetAlarmShield(void* user, PA_AlarmShieldCB callback) {
    return getAlarmShield_ ? getAlarmShield_(user, callback) : 1;
}
// The 1 for a missing entry point looks the same as a 1 returned by the library.
int CAlertplugEntity::GetAlarmHandle(const void* record) { return getAlarmHandle_ ? getAlarmHandle_(record) : 1; }
int CAlertplugEntity::AlarmProcess(int kind, const void* record) {
    return alarmProcess_ ? alarmProcess_(kind, record) : 1;
}
int CAlertplugEntity::AlarmPicUpload(const void* record) { return alarmPicUpload_ ? alarmPicUpload_(record) : 1; }
// Answers 0 rather than 1 when the entry point is missing, and leaves info as it was.
int CAlertplugEntity::FindAlarmShield(int type, _tagAlarmTypeInfo* info) {
    return findAlarmShield_ ? findAlarmShield_(type, info) : 0;
}
