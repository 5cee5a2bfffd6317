#pragma once
// The page plug-ins: libraries found at start in the program's folder
// "plugin/page/libclientext_*/libclientext_*.so", each shown as a page of the main
// window through a report pane. Only regular files owned by nobody else's write
// access are loaded (no links; the file and its folders not group- or
// world-writable), by absolute path.
#include <QtCore/QString>

#include <map>
#include <memory>
#include <string>

#include "page_plugin_api.h"
#include "foundation/plugin_entity.h"

namespace fdtopbar {

class CPluginReportEntity : public CPluginEntity {
public:
    ~CPluginReportEntity() override;
    // Load, bind, and look up every entry point; 1 without CP_Initialize.
    int LoadEx(const std::string& path);
    int BindExports() override;
    int ClearExports() override;

    // Each returns the plug-in's answer, or 1 when it does not export the function.
    int Initialize();
    int UnInitialize();
    int SetMoudle();
    int SetLangPath(const std::string& language);
    // Refuses (1, nothing called) an address that is not http or https.
    int SetURL(const std::u16string& url, int flag);
    int OpenHandle(uintptr_t parentWindow, void** view);
    int SetDevList(void* view, const void* records, int count);
    int MoveWnd(void* view);
    int SendMsg(int message, int value, const void* data);
    int GetBtnCaption(char16_t* buffer, int size);
    int GetBtnNormalImg(char16_t* buffer, int size);
    int GetBtnOverImg(char16_t* buffer, int size);

private:
    void LookUp();
    CP_InitializeFn init_ = nullptr;
    CP_UnInitializeFn uninit_ = nullptr;
    CP_SetCompetenceFn competence_ = nullptr;
    CP_SetThemePathFn theme_ = nullptr;
    CP_SetLangPathFn lang_ = nullptr;
    CP_OpenHandleFn open_ = nullptr;
    CP_CloseHandleFn close_ = nullptr;
    CP_SetDevListFn devList_ = nullptr;
    CP_MoveWndFn move_ = nullptr;
    CP_SetURLFn url_ = nullptr;
    CP_MSGFn msg_ = nullptr;
    CP_TestFn test_ = nullptr;
    CP_SetMoudleFn module_fn_ = nullptr;
    CP_GetTextFn caption_ = nullptr, normalImg_ = nullptr, overImg_ = nullptr;
};

// True for an http:// or https:// address with a host and no control characters:
// the only addresses handed to a page plug-in.
bool IsWebAddress(const std::u16string& url);

// True for a regular file (not a link) that neither it nor its folder lets the
// group or others write.
bool IsSafePageLibrary(const std::string& path);

class CPluginReportMgr {
public:
    static CPluginReportMgr& Instance();
    ~CPluginReportMgr();

    // Scans the program's folder + "plugin/page/".
    void LoadPlugins();
    // The same for another base folder (the program's own in the program).
    void LoadPluginsFrom(const std::string& pageFolder);
    void UnloadAll();

    int GetCount() const { return count_; }
    CPluginReportEntity* GetEntity(int index) const;
    std::string GetFileName(int index) const;
    void GetBtnCaption(int index, char16_t* buffer, int size) const;
    void GetBtnNormalImg(int index, char16_t* buffer, int size) const;
    void GetBtnOverImg(int index, char16_t* buffer, int size) const;
    QString BtnCaption(int index) const;
    QString BtnNormalImg(int index) const;
    QString BtnOverImg(int index) const;

private:
    void LoadFolder(const std::string& folder, int index);
    std::map<int, std::unique_ptr<CPluginReportEntity>> entities_;
    std::map<int, std::string> files_;
    int count_ = 0;
};

}  // namespace fdtopbar
