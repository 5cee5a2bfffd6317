/*
 * Finds the alarm plug-ins on disk, starts them and passes alarm questions on to them. Loading has
 * two phases: BindPlugins loads the libraries into a waiting list, and StartPlugins configures and
 * initialises them and moves them to the running set. Calls about one alarm go to the first
 * running plug-in that claims it, while calls about links, shields, reloads and pictures go round
 * the running set. UnloadAll ends both phases and allows a new start.
 */
#include "alarm_plugin_mgr.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "fleetbase/common_settings.h"
#include "foundation/log_file.h"
#include "foundation/plugin_entity.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace {

constexpr char kPrefix[] = "libalertplug_";

// Searching backwards from position 0 can match only at the start, so the rest of the name is not
// scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Entries of a folder whose names start with the prefix, sorted.
std::vector<std::string> Entries(const std::string& folder, bool wantDirs) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    // A folder that is missing or cannot be opened gives an empty list, so a client without
    // plug-ins starts normally.
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!StartsWith(name, kPrefix)) continue;
        struct stat st {};
        // The name is appended directly, so the folder must end in a slash. lstat does not follow
        // links: a link to a folder is not listed as a folder.
        if (::lstat((folder + name).c_str(), &st) != 0) continue;
        if (wantDirs ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode)) out.push_back(name);
    }
    ::closedir(d);
    // readdir promises no order; sorting makes the load order the same on each run, and with it
    // which plug-in comes first.
    std::sort(out.begin(), out.end());
    return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool IsSafePluginFile(const std::string& path) {
    return IsTrustedPluginFile(path, PluginParentFolder(path), PluginNaming::kAnyName);
}

CAlarmPluginMgr& CAlarmPluginMgr::Instance() {
    static CAlarmPluginMgr mgr;
    return mgr;
}

CAlarmPluginMgr::~CAlarmPluginMgr() { UnloadAll(); }

void CAlarmPluginMgr::BindPlugins() { BindPlugins(port::GetAppDir() + "plugin/alarm/"); }

void CAlarmPluginMgr::BindPlugins(const std::string& folder) {
    // Binds once until UnloadAll; a later call with another folder changes nothing.
    if (bound_ || started_) return;
    std::string root = folder;
    if (root.empty() || root[0] != '/') {  // absolute folders only
        CLogFileA::GetInstance()->WriteLog(1, "Alarm plug-ins: the folder \"%s\" is not absolute", root.c_str());
        return;
    }
    // Set only after the path test, so a refused folder leaves the manager unbound and a later
    // call can still bind.
    bound_ = true;
    if (root.back() != '/') root += '/';
    for (const std::string& dir : Entries(root, true)) {
        const std::string sub = root + dir + "/";
        for (const std::string& file : Entries(sub, false)) {
            if (!EndsWith(file, ".so")) continue;
            const std::string path = sub + file;
            // libalertplug_<name>/libalertplug_<name>.so that nobody else can change
            if (!IsTrustedPluginFile(path, root, PluginNaming::kNameIsFolder)) continue;
            auto entity = std::make_unique<CAlertplugEntity>();
            // A library whose exports do not bind is dropped with its entity; the others go on
            // loading.
            if (entity->BindExports(path) != 0) continue;
            waiting_.emplace_back(file, std::move(entity));
        }
    }
}

bool CAlarmPluginMgr::StartPlugins() {
    Setup s;
    s.root = port::GetAppDir() + "plugin/alarm/";
    // The plug-in interface takes UTF-16 text, so the wide settings are converted once here.
    s.language = port::WideToUtf16(COMMONLANG_GetCurrentLangFile());
    s.actionPath = port::WideToUtf16(COMMONCONFIG_GetArmActionPath());
    return StartPlugins(s);
}

bool CAlarmPluginMgr::StartPlugins(const Setup& setup) {
    // Once started, a further call reports success and ignores the new setup.
    if (started_) return true;
    if (setup.actionPath.empty()) {
        // a plug-in reads and writes its actions in that folder as it starts
        CLogFileA::GetInstance()->WriteLog(1, "Alarm plug-ins: not started, the user's alarm action folder is not known");
        return false;
    }
    // Must come before started_ is set, since BindPlugins returns at once on a started manager. If
    // plug-ins are already bound this does nothing, and the waiting ones are used.
    BindPlugins(setup.root);
    started_ = true;
    actionPath_ = setup.actionPath;
    std::vector<std::pair<std::string, std::unique_ptr<CAlertplugEntity>>> bound;
    // Empties waiting_ before anything starts, so an entity is in one list at a time and UnloadAll
    // does not unload it twice.
    bound.swap(waiting_);
    for (auto& [file, entity] : bound) {
        // Module, language and action folder are set before Initialize because the plug-in already
        // uses the folder while it starts.
        entity->SetModule();
        entity->SetLangPath(setup.language.c_str());
        entity->SetAlarmActionFilePath(setup.actionPath.c_str());
        entity->Initialize();
        // The running set is keyed by file name without its folder. The test comes after
        // Initialize, so a duplicate has to be uninitialised before it is unloaded.
        if (plugins_.count(file)) {
            // the first of a name keeps its place; the later one is stopped again
            entity->UnInitialize();
            entity->Unload();
            continue;
        }
        plugins_.emplace(file, std::move(entity));
    }
    return true;
}

void CAlarmPluginMgr::LoadPlugins() {
    BindPlugins();
    StartPlugins();
}

void CAlarmPluginMgr::LoadPlugins(const Setup& setup) {
    BindPlugins(setup.root);
    StartPlugins(setup);
}

// Stops each running plug-in before its library goes, then resets the flags so that BindPlugins
// and StartPlugins work again. Calling it with nothing loaded does no harm.
void CAlarmPluginMgr::UnloadAll() {
    for (auto& [name, p] : plugins_) {
        p->UnInitialize();
        p->Unload();
    }
    plugins_.clear();
    // bound only: never started, so not stopped
    for (auto& [name, p] : waiting_) p->Unload();
    waiting_.clear();
    bound_ = false;
    started_ = false;
    actionPath_.clear();
}

// Asks the running plug-ins in turn and returns the first that answers non-zero. Null means none
// claims the alarm or none is started; the callers then return 0 or leave their output parameters
// untouched.
CAlertplugEntity* CAlarmPluginMgr::FindPlugin(const void* alarm) {
    for (auto& [name, p] : plugins_)
        if (p->IsShowAlarm(alarm) != 0) return p.get();
    return nullptr;
}

void CAlarmPluginMgr::FormatAlarmString(const void* alarm, fleetbase::DeviceId device, _tagAlarmTypeText* typeText,
                                        char16_t* description, int chars) {
    // Nothing is written when no plug-in claims the alarm, so the caller must initialise both
    // buffers.
    if (CAlertplugEntity* p = FindPlugin(alarm)) p->FormatAlarmString(alarm, device, typeText, description, chars);
}

int CAlarmPluginMgr::GetAlarmHandle(const void* alarm, const void* record) {
    CAlertplugEntity* p = FindPlugin(alarm);
    return p ? p->GetAlarmHandle(record) : 0;
}

int CAlarmPluginMgr::AlarmProcess(int kind, const void* record) {
    // The alarm lies inside the record at kAlarmViewOffset. That part selects the plug-in, which
    // then gets the whole record; the record must not be null.
    CAlertplugEntity* p = FindPlugin(static_cast<const uint8_t*>(record) + kAlarmViewOffset);
    return p ? p->AlarmProcess(kind, record) : 0;
}

void CAlarmPluginMgr::GetDevAction(const void* alarm, _tagAlarmActionParam* param) {
    if (CAlertplugEntity* p = FindPlugin(alarm)) p->GetDevAction(param);
}

int CAlarmPluginMgr::SetDevAction(const void* alarm, int count, const _tagAlarmActionParam* params) {
    CAlertplugEntity* p = FindPlugin(alarm);
    return p ? p->SetDevAction(count, params) : 0;
}

void CAlarmPluginMgr::GetDefultAction(const void* alarm, _tagAlarmActionParam* param) {
    if (CAlertplugEntity* p = FindPlugin(alarm)) p->GetDefultAction(param);
}

void CAlarmPluginMgr::SetDefultAction(const void* alarm, const _tagAlarmActionParam* param) {
    if (CAlertplugEntity* p = FindPlugin(alarm)) p->SetDefultAction(param);
}

void CAlarmPluginMgr::UpdateAction(const void* alarm, const _tagAlarmActionParam* param) {
    if (CAlertplugEntity* p = FindPlugin(alarm)) p->UpdateAction(param);
}

void CAlarmPluginMgr::GetAlarmLinkInfo(fleetbase::VehicleId vehicle, void* user, PA_AlarmLinkInfoCB callback) {
    for (auto& [name, p] : plugins_) {
        // Taken anew for each plug-in and shared with ReloadAlarmAction, so the two do not overlap
        // inside one plug-in. A callback made during the call runs with the lock held.
        std::lock_guard g(mu_);
        p->GetAlarmLinkInfo(vehicle, user, callback);
    }
}

void CAlarmPluginMgr::ReloadAlarmAction() {
    for (auto& [name, p] : plugins_) {
        std::lock_guard g(mu_);
        p->ReloadAlarmAction();
    }
}

int CAlarmPluginMgr::AlarmPicUpload(const void* record) {
    // No owner is looked up: every running plug-in gets the record, and their results do not
    // affect the 0 returned.
    for (auto& [name, p] : plugins_) p->AlarmPicUpload(record);
    return 0;
}

int CAlarmPluginMgr::GetAlarmShield(void* user, PA_AlarmShieldCB callback) {
    for (auto& [name, p] : plugins_) p->GetAlarmShield(user, callback);
    return 0;
}

// The first non-zero answer ends the search, so later plug-ins are not asked; 0 means that none
// knew the key.
int CAlarmPluginMgr::FindAlarmShield(int key, _tagAlarmTypeInfo* info) {
    for (auto& [name, p] : plugins_)
        if (int r = p->FindAlarmShield(key, info)) return r;
    return 0;
}
