// The exported entry points the client binds by name.
#include "cfg_base.h"
#include "dlg_main.h"
#include "foundation/language.h"
#include "foundation/log_file.h"

#define CFG_EXPORT extern "C" __attribute__((visibility("default")))

using namespace jt808cfg;

namespace {
// The module's language table and log writers go with the library.
struct ModuleRelease {
    ~ModuleRelease() {
        CLanguage::ReleaseInstance();
        CLogFile::ReleaseInstance();
        CLogFileA::ReleaseInstance();
    }
} g_release;
}  // namespace

CFG_EXPORT int MDVR_SetConfigFunction(MDVR_ParamExchangeCB exchange, MDVR_CfgFileCB file, void* user) {
    State().exchange = exchange;
    State().file = file;
    State().user = user;
    return 1;
}

CFG_EXPORT int MDVR_IsLoadConfigFile() { return 0; }
CFG_EXPORT int MDVR_GetDisplayWidth() { return 1000; }
CFG_EXPORT int MDVR_GetDisplayHeight() { return 600; }

CFG_EXPORT int MDVR_SetLangPath(const char* path) {
    // the client passes the path in UTF-8
    if (path) CLanguage::GetInstance()->SetLangFile(path);
    return 1;
}

CFG_EXPORT int MDVR_IsEnableDll(int kind, int value, int third) {
    if (kind != 6 || third != 0) return 0;
    State().devKind = 6;
    State().devValue = value;
    return 1;
}

CFG_EXPORT intptr_t MDVR_DisplayConfig(uintptr_t parent, const char*) {
    portui::CWnd* host = portui::CWnd::FromHandle(portui::HWND(parent));
    if (host) CreateView(host);
    return 0;
}

CFG_EXPORT int MDVR_DllPreTranslateMessage(void*) {
    // the view's keys are the window layer's own: nothing is taken from the host
    return 0;
}

CFG_EXPORT int MDVR_ActivePage() { return 1; }
CFG_EXPORT int MDVR_SaveLocalCfgFile(const char*, int) { return 1; }

// Exported only under its decorated name, so the client (which looks for the plain
// name) does not call it.
CFG_EXPORT int _MDVR_SetDevChannelNum(int channels) {
    if (channels < 1 || channels > 15) return 0;
    State().channels = channels;
    return 1;
}
