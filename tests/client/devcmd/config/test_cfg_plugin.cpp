// A configuration plug-in for the tests: every entry point records its call and
// answers what the test set. Built in several variants (compile definitions):
// CFG_PROTOCOL the device protocol it configures, CFG_FILE_MODE file mode,
// CFG_NO_SETCONFIG without its required entry point, CFG_DECORATED the channel
// count only under a decorated name.
#include <cstdio>
#include <cstring>

#include "test_cfg_plugin.h"

#define CFG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
CfgTestState g_state;

void Copy(char* to, size_t n, const char* from) {
    if (!from) return;
    std::strncpy(to, from, n - 1);
    to[n - 1] = 0;
}
}  // namespace

#ifndef CFG_NO_SETCONFIG
CFG_EXPORT int MDVR_SetConfigFunction(MDVR_ParamExchangeCB exchange, MDVR_CfgFileCB file, void* user) {
    ++g_state.setConfig;
    g_state.exchange = exchange;
    g_state.file = file;
    g_state.user = user;
    return 1;
}
#endif

CFG_EXPORT int MDVR_IsLoadConfigFile() {
    ++g_state.isLoadFile;
    return CFG_FILE_MODE;
}
CFG_EXPORT int MDVR_GetDisplayWidth() {
    ++g_state.width;
    return g_state.displayWidth;
}
CFG_EXPORT int MDVR_GetDisplayHeight() {
    ++g_state.height;
    return g_state.displayHeight;
}
CFG_EXPORT int MDVR_SetLangPath(const char* path) {
    ++g_state.setLang;
    Copy(g_state.langPath, sizeof g_state.langPath, path);
    return 1;
}
CFG_EXPORT intptr_t MDVR_DisplayConfig(uintptr_t parent, const char* path) {
    ++g_state.display;
    g_state.displayParent = parent;
    g_state.displayPathNull = path == nullptr;
    g_state.displayPath[0] = 0;
    Copy(g_state.displayPath, sizeof g_state.displayPath, path);
    return g_state.displayResult;
}
CFG_EXPORT int MDVR_DllPreTranslateMessage(void* msg) {
    ++g_state.preTranslate;
    g_state.lastMsg = msg;
    return g_state.preTranslateResult;
}
CFG_EXPORT int MDVR_ActivePage() {
    ++g_state.activePage;
    return g_state.activePageResult;
}
CFG_EXPORT int MDVR_SaveLocalCfgFile(const char* path, int flag) {
    ++g_state.save;
    Copy(g_state.savePath, sizeof g_state.savePath, path);
    g_state.saveFlag = flag;
    if (g_state.saveResult && path) {
        if (std::FILE* f = std::fopen(path, "wb")) {
            std::fwrite(g_state.saveText, 1, std::strlen(g_state.saveText), f);
            std::fclose(f);
        }
    }
    return g_state.saveResult;
}
CFG_EXPORT int MDVR_SaveLocalCfgFileAll(const char* path, int flag) {
    ++g_state.saveAll;
    Copy(g_state.savePath, sizeof g_state.savePath, path);
    g_state.saveFlag = flag;
    return g_state.saveResult;
}
#ifdef CFG_DECORATED
CFG_EXPORT int _MDVR_SetDevChannelNum(int channels) {
#else
CFG_EXPORT int MDVR_SetDevChannelNum(int channels) {
#endif
    ++g_state.setChannels;
    g_state.channels = channels;
    return 1;
}
CFG_EXPORT int MDVR_SetDevType(int type) {
    ++g_state.setType;
    g_state.devType = type;
    return 1;
}
CFG_EXPORT int MDVR_SetUserType(int) { return 1; }
CFG_EXPORT int MDVR_IsEnableDll(int protocol, int factoryType, int kind) {
    ++g_state.enable;
    g_state.enableArgs[0] = protocol;
    g_state.enableArgs[1] = factoryType;
    g_state.enableArgs[2] = kind;
    return protocol == CFG_PROTOCOL;
}

// ---- what the tests drive ----

CFG_EXPORT CfgTestState* CFGTEST_State() { return &g_state; }
// A page's exchange: the callback the host registered, called as a page would.
CFG_EXPORT int CFGTEST_Exchange(int type, const _tagMDVRParamBuf* request, _tagMDVRParamBuf* reply) {
    return g_state.exchange ? g_state.exchange(type, request, reply, g_state.user) : -1;
}
CFG_EXPORT int CFGTEST_File(int upload, const char* path) {
    return g_state.file ? g_state.file(upload, path, g_state.user) : -1;
}
