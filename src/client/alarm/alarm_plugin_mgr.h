#pragma once
// The alarm plug-ins: found under the program folder's plugin/alarm/, loaded by
// absolute path, started, and asked about alarms. Calls about one alarm go to the
// first plug-in (by file name) that claims it; calls about lists go to all.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "alertplug_entity.h"

class CAlarmPluginMgr {
public:
    // What a plug-in is given before it starts.
    struct Setup {
        std::string root;           // the folder holding the libalertplug_* folders, with a trailing '/'
        std::u16string language;    // the current language name
        std::u16string actionPath;  // the user's alarm action folder
    };

    static CAlarmPluginMgr& Instance();
    ~CAlarmPluginMgr();

    // Loads every plug-in of the program folder (the current language and the
    // user's action folder from the client settings).
    void LoadPlugins();
    void LoadPlugins(const Setup& setup);
    void UnloadAll();
    size_t Count() const { return plugins_.size(); }

    // The plug-in that claims the alarm (seen from its byte 32), or null.
    CAlertplugEntity* FindPlugin(const void* alarm);
    void FormatAlarmString(const void* alarm, fleetbase::DeviceId device, _tagAlarmTypeText* typeText,
                           char16_t* description, int chars);
    // `record` is the whole 748-byte record.
    int GetAlarmHandle(const void* alarm, const void* record);
    int AlarmProcess(int kind, const void* record);
    void GetDevAction(const void* alarm, _tagAlarmActionParam* param);
    int SetDevAction(const void* alarm, int count, const _tagAlarmActionParam* params);
    void GetDefultAction(const void* alarm, _tagAlarmActionParam* param);
    void SetDefultAction(const void* alarm, const _tagAlarmActionParam* param);
    void UpdateAction(const void* alarm, const _tagAlarmActionParam* param);
    void GetAlarmLinkInfo(fleetbase::VehicleId vehicle, void* user, PA_AlarmLinkInfoCB callback);
    void ReloadAlarmAction();
    int AlarmPicUpload(const void* record);
    int GetAlarmShield(void* user, PA_AlarmShieldCB callback);
    int FindAlarmShield(int key, _tagAlarmTypeInfo* info);

private:
    // keyed by the library's file name, in plain byte order
    std::map<std::string, std::unique_ptr<CAlertplugEntity>> plugins_;
    std::mutex mu_;
};

// True when a plug-in file may be loaded: a regular file (not a link) that neither
// it nor its folder lets group or others write.
bool IsSafePluginFile(const std::string& path);
