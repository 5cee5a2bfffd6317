#pragma once
// The alarm plug-ins: found under the program folder's plugin/alarm/, loaded by
// absolute path, started, and asked about alarms. Calls about one alarm go to the
// first plug-in (by file name) that claims it; calls about lists go to all.
//
// Loading is two halves. Binding finds the trusted libraries, loads them and binds
// their entry points; it needs nothing of the user and may run before the login.
// Starting gives each bound plug-in its module, the language and the user's alarm
// action folder and initialises it: a plug-in reads and writes its actions there as
// it starts, so it is started only once that folder is known (the session's start).
// Each half runs once for the program's run, whatever it found.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

    // Binds the plug-ins under `root` (absolute); nothing of them runs yet. Once: a
    // later call, or one after the start, does nothing.
    void BindPlugins(const std::string& root);
    // the program folder's plug-ins
    void BindPlugins();
    // Starts the bound plug-ins with the setup's language and action folder, binding
    // from `setup.root` first when nothing was bound. Once: a later call does nothing
    // and answers true. Without an action folder nothing starts (false): the
    // plug-ins stay bound for a later start.
    bool StartPlugins(const Setup& setup);
    // with the current language and the user's action folder from the client settings
    bool StartPlugins();
    // Binds and starts: the program folder's plug-ins with the client settings, or
    // those of the setup.
    void LoadPlugins();
    void LoadPlugins(const Setup& setup);
    // Stops and unloads every plug-in, started or only bound; a later load binds again.
    void UnloadAll();
    bool Bound() const { return bound_; }
    bool Started() const { return started_; }
    // the started plug-ins
    size_t Count() const { return plugins_.size(); }
    // the plug-ins bound and waiting for the start
    size_t BoundCount() const { return waiting_.size(); }
    // the action folder the plug-ins were started with (empty before the start)
    const std::u16string& ActionPath() const { return actionPath_; }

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
    // started, keyed by the library's file name, in plain byte order
    std::map<std::string, std::unique_ptr<CAlertplugEntity>> plugins_;
    // bound and not started, with their file names, in the order found
    std::vector<std::pair<std::string, std::unique_ptr<CAlertplugEntity>>> waiting_;
    bool bound_ = false;
    bool started_ = false;
    std::u16string actionPath_;
    std::mutex mu_;
};

// True when a plug-in file may be loaded: a regular file (not a link) that neither
// it nor its folder lets group or others write.
bool IsSafePluginFile(const std::string& path);
