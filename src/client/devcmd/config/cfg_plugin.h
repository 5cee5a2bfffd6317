#pragma once
// The host of the device configuration plug-ins: each library under the program
// folder's plugin/config/libcfgpanel_<name>/ is loaded once, bound by its MDVR_
// names, and asked per device whether it configures it. The manager keeps them in
// ascending name order, remembers the one whose pages are open (it gets the UI
// thread's messages first) and the default one ("libcfgpanel_common").
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cfg_plugin_api.h"
#include "foundation/plugin_entity.h"

namespace fdcfg {

// A length from a plug-in or a device is usable only within 0..1024.
inline bool ValidParamLength(int32_t length) { return length >= 0 && length <= kMDVRParamMax; }

class CPluginDeviceConfigEntity : public CPluginEntity {
public:
    ~CPluginDeviceConfigEntity() override;

    int BindExports() override;
    int ClearExports() override;

    int IsLoadConfigFile() const;
    int GetDisplayWidth() const;
    int GetDisplayHeight() const;
    int SetConfigFunction(MDVR_ParamExchangeCB exchange, MDVR_CfgFileCB file, void* user) const;
    int DllPreTranslateMessage(void* msg) const;
    int ActivePage() const;
    int SetDevChannelNum(int channels) const;
    int SetDevType(int type) const;
    int SetLangPath(const std::wstring* path) const;
    intptr_t DisplayConfig(uintptr_t parent, const std::wstring* path) const;
    int SaveLocalCfgFile(const std::wstring* path, int flag) const;
    int SaveLocalCfgFileAll(const std::wstring* path, int flag) const;
    // Whether the library exports MDVR_IsEnableDll and answers nonzero.
    bool IsEnableDll(int protocol, int factoryType, int kind) const;
    bool HasSetDevChannelNum() const { return setChannels_ != nullptr; }

private:
    FUN_MDVR_SetConfigFunction setConfig_ = nullptr;
    FUN_MDVR_IsLoadConfigFile isLoadFile_ = nullptr;
    FUN_MDVR_GetDisplayWidth width_ = nullptr;
    FUN_MDVR_GetDisplayHeight height_ = nullptr;
    FUN_MDVR_SetLangPath lang_ = nullptr;
    FUN_MDVR_DisplayConfig display_ = nullptr;
    FUN_MDVR_DllPreTranslateMessage preTranslate_ = nullptr;
    FUN_MDVR_ActivePage activePage_ = nullptr;
    FUN_MDVR_SaveLocalCfgFile save_ = nullptr;
    FUN_MDVR_SaveLocalCfgFileAll saveAll_ = nullptr;
    FUN_MDVR_SetDevChannelNum setChannels_ = nullptr;
    FUN_MDVR_SetDevType setType_ = nullptr;
    FUN_MDVR_SetUserType setUserType_ = nullptr;
    FUN_MDVR_IsEnableDll enable_ = nullptr;
};

class CPluginDeviceConfigMgr {
public:
    static CPluginDeviceConfigMgr* GetInstance();
    static void Release();
    ~CPluginDeviceConfigMgr();

    // Loads every plug-in below the program folder's plugin/config/ (once per run).
    void LoadPlugins();
    // Whether LoadPlugins has run.
    bool loaded() const { return loaded_; }
    // The folder walk: `folder` ends with '/'.
    void ScanFolders(const std::string& folder);
    void LoadFolder(const std::string& folder);

    CPluginDeviceConfigEntity* FindPlugin(int protocol, int factoryType, int kind) const;
    void SetActive(CPluginDeviceConfigEntity* entity) { active_ = entity; }
    CPluginDeviceConfigEntity* GetActive() const { return active_; }
    CPluginDeviceConfigEntity* GetDefault() const { return default_; }
    // The active plug-in's answer for a message of the UI thread; 0 when none is active.
    int PreTranslateMessage(void* msg) const;
    // The loaded plug-ins by file name, in the order they are asked.
    const std::map<std::string, std::unique_ptr<CPluginDeviceConfigEntity>>& plugins() const { return plugins_; }

private:
    CPluginDeviceConfigMgr() = default;

    std::map<std::string, std::unique_ptr<CPluginDeviceConfigEntity>> plugins_;
    CPluginDeviceConfigEntity* active_ = nullptr;
    CPluginDeviceConfigEntity* default_ = nullptr;
    bool loaded_ = false;
};

}  // namespace fdcfg
