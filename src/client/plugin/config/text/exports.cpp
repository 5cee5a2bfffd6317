// The MDVR_ entry points of the plug-in, bound by their plain names by the host.
#include "client/devcmd/config/cfg_plugin_api.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "frame.h"

#define CFG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_channels = 0;

// The module's application object: made when the library loads; when it unloads, the
// module's own language table and log writer go with it.
class CLibcfgpanel_aApp {
public:
    ~CLibcfgpanel_aApp() {
        CLanguage::ReleaseInstance();
        CLogFile::ReleaseInstance();
    }
};
CLibcfgpanel_aApp theApp;

}  // namespace

CFG_EXPORT int MDVR_GetDisplayWidth() { return 735; }
CFG_EXPORT int MDVR_GetDisplayHeight() { return 600; }

// Protocol 1 with factory type 10; the third value is the host's own.
CFG_EXPORT int MDVR_IsEnableDll(int protocol, int factoryType, int) { return protocol == 1 && factoryType == 10 ? 1 : 0; }

CFG_EXPORT int MDVR_SetLangPath(const char* path) {
    CLogFile::GetInstance()->SetModuleName(L"libcfgpanel_10");
    // the host narrows the path to UTF-8, the file names' encoding here
    if (path) CLanguage::GetInstance()->SetLangFile(path);
    return 1;
}

CFG_EXPORT int MDVR_SetConfigFunction(MDVR_ParamExchangeCB exchange, MDVR_CfgFileCB file, void* user) {
    cfgtext::ModuleState& m = cfgtext::Module();
    m.exchange = exchange;
    m.file = file;
    m.user = user;
    return 1;
}

CFG_EXPORT int MDVR_IsLoadConfigFile() { return 0; }

CFG_EXPORT intptr_t MDVR_DisplayConfig(uintptr_t parent, const char*) {
    portui::CWnd* host = portui::CWnd::FromHandle(portui::HWND(parent));
    if (host) cfgtext::CDlgParam::CreateInHost(host);
    return 0;
}

// Key messages other than Tab are left to the host; the rest go to the plug-in's own
// windows when they are the target.
CFG_EXPORT int MDVR_DllPreTranslateMessage(void* msg) {
    auto* m = static_cast<portui::MSG*>(msg);
    if (!m) return 0;
    if (m->message >= 0x100 && m->message <= 0x109 && m->wParam != 9) return 0;
    if (!cfgtext::IsOwnWindow(m->hwnd)) return 0;
    portui::CWnd* w = portui::CWnd::FromHandle(m->hwnd);
    return w && w->PreTranslateMessage(m) ? 1 : 0;
}

CFG_EXPORT int MDVR_ActivePage() { return 1; }
CFG_EXPORT int MDVR_SaveLocalCfgFile(const char*, int) { return 1; }

// Only under its decorated name: the host's plain-name lookup does not find it.
CFG_EXPORT int _MDVR_SetDevChannelNum4(int channels) {
    if (channels < 1 || channels > 15) return 0;
    g_channels = channels;
    return 1;
}
