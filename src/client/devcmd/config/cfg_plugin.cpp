/*
 * Finds device configuration panels shipped as shared libraries, loads them and forwards calls to
 * their exported functions. The manager scans the plugin folder once, keeps an entity for each
 * library accepted, and picks one by asking the libraries whether they handle a given protocol,
 * factory type and kind. An entity holds the function pointers bound from its library and answers
 * 0 for an export that is absent. The manager owns the entities; its active and default pointers
 * only refer to them.
 */
#include "cfg_plugin.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "fleetbase/common_settings.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace fdcfg {
namespace {

CPluginDeviceConfigMgr* g_mgr = nullptr;

// The library with this file name becomes the fallback that FindPlugin returns when no other
// answers.
const char* const kDefaultName = "libcfgpanel_common.so";

// Entries of `folder` whose names match `pattern`, in the order the file system gives.
std::vector<std::string> Entries(const std::string& folder, const char* pattern) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as one without matches.
    if (!d) return out;
    while (dirent* e = ::readdir(d))
        if (::fnmatch(pattern, e->d_name, 0) == 0) out.emplace_back(e->d_name);
    ::closedir(d);
    return out;
}

bool IsDir(const std::string& path) {
    struct stat st{};
    // lstat does not follow links, so a symbolic link to a folder does not count as a folder and
    // ScanFolders passes it by.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Narrow(const std::wstring& w) { return port::WideToUtf8(w); }

}  // namespace

// ---- entity ----

CPluginDeviceConfigEntity::~CPluginDeviceConfigEntity() {
    // After unloading, the bound pointers would lead into code no longer mapped, so no export may
    // be called from here on.
    Unload();
    ClearExports();
}

// Only MDVR_SetConfigFunction is required: without it the library is unloaded and 1 is returned.
// The other exports may stay null, and the wrappers below check for that.
int CPluginDeviceConfigEntity::BindExports() {
    setConfig_ = GetExportAs<FUN_MDVR_SetConfigFunction>("MDVR_SetConfigFunction");
    if (!setConfig_) {
        Unload();
        return 1;
    }
    isLoadFile_ = GetExportAs<FUN_MDVR_IsLoadConfigFile>("MDVR_IsLoadConfigFile");
    width_ = GetExportAs<FUN_MDVR_GetDisplayWidth>("MDVR_GetDisplayWidth");
    height_ = GetExportAs<FUN_MDVR_GetDisplayHeight>("MDVR_GetDisplayHeight");
    lang_ = GetExportAs<FUN_MDVR_SetLangPath>("MDVR_SetLangPath");
    display_ = GetExportAs<FUN_MDVR_DisplayConfig>("MDVR_DisplayConfig");
    preTranslate_ = GetExportAs<FUN_MDVR_DllPreTranslateMessage>("MDVR_DllPreTranslateMessage");
    activePage_ = GetExportAs<FUN_MDVR_ActivePage>("MDVR_ActivePage");
    save_ = GetExportAs<FUN_MDVR_SaveLocalCfgFile>("MDVR_SaveLocalCfgFile");
    saveAll_ = GetExportAs<FUN_MDVR_SaveLocalCfgFileAll>("MDVR_SaveLocalCfgFileAll");
    // by its plain name only
    setChannels_ = GetExportAs<FUN_MDVR_SetDevChannelNum>("MDVR_SetDevChannelNum");
    setType_ = GetExportAs<FUN_MDVR_SetDevType>("MDVR_SetDevType");
    setUserType_ = GetExportAs<FUN_MDVR_SetUserType>("MDVR_SetUserType");
    enable_ = GetExportAs<FUN_MDVR_IsEnableDll>("MDVR_IsEnableDll");
    return 0;
}

// Has to name each pointer that BindExports sets; a new export needs a line in both.
int CPluginDeviceConfigEntity::ClearExports() {
    setConfig_ = nullptr;
    isLoadFile_ = nullptr;
    width_ = nullptr;
    height_ = nullptr;
    lang_ = nullptr;
    display_ = nullptr;
    preTranslate_ = nullptr;
    activePage_ = nullptr;
    save_ = nullptr;
    saveAll_ = nullptr;
    setChannels_ = nullptr;
    setType_ = nullptr;
    setUserType_ = nullptr;
    enable_ = nullptr;
    return 0;
}

// A missing export gives 0 here and in the wrappers below, so a caller cannot tell it from a
// library that itself returned 0.
int CPluginDeviceConfigEntity::IsLoadConfigFile() const { return isLoadFile_ ? isLoadFile_() : 0; }
int CPluginDeviceConfigEntity::GetDisplayWidth() const { return width_ ? width_() : 0; }
int CPluginDeviceConfigEntity::GetDisplayHeight() const { return height_ ? height_() : 0; }
int CPluginDeviceConfigEntity::SetConfigFunction(MDVR_ParamExchangeCB exchange, MDVR_CfgFileCB file,
                                                 void* user) const {
    return setConfig_ ? setConfig_(exchange, file, user) : 0;
}
int CPluginDeviceConfigEntity::DllPreTranslateMessage(void* msg) const {
    return preTranslate_ ? preTranslate_(msg) : 0;
}
int CPluginDeviceConfigEntity::ActivePage() const { return activePage_ ? activePage_() : 0; }
int CPluginDeviceConfigEntity::SetDevChannelNum(int channels) const {
    return setChannels_ ? setChannels_(channels) : 0;
}
int CPluginDeviceConfigEntity::SetDevType(int type) const { return setType_ ? setType_(type) : 0; }
// A null path is passed on as null, not as an empty text. Otherwise the library gets UTF-8 that
// lives only until this call returns, so it must copy what it wants to keep. The other wrappers
// taking a path work the same way.
int CPluginDeviceConfigEntity::SetLangPath(const std::wstring* path) const {
    if (!lang_) return 0;
    if (!path) return lang_(nullptr);
    const std::string n = Narrow(*path);
    return lang_(n.c_str());
}
intptr_t CPluginDeviceConfigEntity::DisplayConfig(uintptr_t parent, const std::wstring* path) const {
    if (!display_) return 0;
    if (!path) return display_(parent, nullptr);
    const std::string n = Narrow(*path);
    return display_(parent, n.c_str());
}
int CPluginDeviceConfigEntity::SaveLocalCfgFile(const std::wstring* path, int flag) const {
    if (!save_) return 0;
    if (!path) return save_(nullptr, flag);
    const std::string n = Narrow(*path);
    return save_(n.c_str(), flag);
}
int CPluginDeviceConfigEntity::SaveLocalCfgFileAll(const std::wstring* path, int flag) const {
    if (!saveAll_) return 0;
    if (!path) return saveAll_(nullptr, flag);
    const std::string n = Narrow(*path);
    return saveAll_(n.c_str(), flag);
}
bool CPluginDeviceConfigEntity::IsEnableDll(int protocol, int factoryType, int kind) const {
    // A library without this export never matches in FindPlugin and can be reached there only as
    // the default.
    return enable_ && enable_(protocol, factoryType, kind) != 0;
}

// ---- manager ----

CPluginDeviceConfigMgr* CPluginDeviceConfigMgr::GetInstance() {
    // Created on first use. After Release the next call builds a new manager, and entity pointers
    // obtained from the old one are no longer valid.
    if (!g_mgr) g_mgr = new CPluginDeviceConfigMgr();
    return g_mgr;
}

void CPluginDeviceConfigMgr::Release() {
    delete g_mgr;
    g_mgr = nullptr;
}

CPluginDeviceConfigMgr::~CPluginDeviceConfigMgr() {
    // Both point into plugins_, so they are dropped before the entities go.
    active_ = nullptr;
    default_ = nullptr;
    // The entity's destructor calls Unload again when the map is cleared, so Unload has to
    // tolerate a second call.
    for (auto& [name, entity] : plugins_) entity->Unload();
    plugins_.clear();
}

void CPluginDeviceConfigMgr::LoadPlugins() {
    if (loaded_) return;
    // Set before the scan, so the folders are read once even if nothing is found; libraries added
    // later are not picked up by this manager.
    loaded_ = true;
    ScanFolders(port::GetAppDir() + "plugin/config/");
}

void CPluginDeviceConfigMgr::ScanFolders(const std::string& folder) {
    // Paths are joined by plain concatenation, so the folder passed in must end with a slash.
    // Files matching the pattern at this level are ignored; libraries are looked for one folder
    // down.
    for (const std::string& name : Entries(folder, "libcfgpanel_*"))
        if (IsDir(folder + name)) LoadFolder(folder + name + "/");
}

void CPluginDeviceConfigMgr::LoadFolder(const std::string& folder) {
    for (const std::string& name : Entries(folder, "libcfgpanel_*.so")) {
        const std::string path = folder + name;
        if (IsDir(path)) continue;
        if (plugins_.count(name)) continue;  // a name already listed keeps its first library
        // only libcfgpanel_<name>/libcfgpanel_<name>.so that nobody else can change
        if (!IsTrustedPluginFile(path, PluginParentFolder(PluginParentFolder(path)), PluginNaming::kNameIsFolder))
            continue;
        // Must stay after the file check above, because loading a shared library already runs its
        // initialisers. Any `continue` from here on destroys the entity and with it unloads the
        // library.
        auto entity = std::make_unique<CPluginDeviceConfigEntity>();
        // a library that does not load, or lacks MDVR_SetConfigFunction, is dropped
        if (entity->Load(path) != 0 || !entity->IsLoaded()) continue;
        // Each library gets the language path derived from its own folder before it is listed, so
        // FindPlugin never returns one that was not given it.
        const std::wstring lang = COMMONLANG_GetAlarmLangLangPath(port::Utf8ToWide(folder + "language/"));
        entity->SetLangPath(&lang);
        // Taken before the move, which leaves `entity` null.
        CPluginDeviceConfigEntity* e = entity.get();
        plugins_.emplace(name, std::move(entity));
        if (name == kDefaultName) default_ = e;
    }
}

CPluginDeviceConfigEntity* CPluginDeviceConfigMgr::FindPlugin(int protocol, int factoryType, int kind) const {
    // The first library that accepts the combination wins, in the container's order, so two that
    // accept the same one hide each other. The result is null when none accepts and the default
    // library was not loaded.
    for (const auto& [name, entity] : plugins_)
        if (entity->IsEnableDll(protocol, factoryType, kind)) return entity.get();
    return default_;
}

int CPluginDeviceConfigMgr::PreTranslateMessage(void* msg) const {
    // With no active panel the message is not forwarded and the answer is 0.
    return active_ ? active_->DllPreTranslateMessage(msg) : 0;
}

}  // namespace fdcfg
