#pragma once
// What the test configuration plug-in records and how a test drives it (through its
// CFGTEST_ exports, found in the library the host loaded).
#include <cstdint>

#include "client/devcmd/config/cfg_plugin_api.h"

struct CfgTestState {
    // calls of each entry point
    int setConfig = 0, isLoadFile = 0, width = 0, height = 0, setLang = 0, display = 0, preTranslate = 0,
        activePage = 0, save = 0, saveAll = 0, setChannels = 0, setType = 0, enable = 0;
    // arguments last seen
    char langPath[512] = {};
    uintptr_t displayParent = 0;
    char displayPath[512] = {};
    int displayPathNull = 0;
    int channels = -1, devType = -1;
    int enableArgs[3] = {};
    char savePath[512] = {};
    int saveFlag = -1;
    void* lastMsg = nullptr;
    MDVR_ParamExchangeCB exchange = nullptr;
    MDVR_CfgFileCB file = nullptr;
    void* user = nullptr;
    // answers a test may change
    int displayWidth = 0, displayHeight = 0;
    int activePageResult = 1;
    int saveResult = 1;
    int preTranslateResult = 0;
    intptr_t displayResult = 0;
    // what SaveLocalCfgFile writes into the file (when saveResult is nonzero)
    char saveText[256] = {};
};

extern "C" {
typedef CfgTestState* (*FUN_CFGTEST_State)();
typedef int (*FUN_CFGTEST_Exchange)(int type, const _tagMDVRParamBuf* request, _tagMDVRParamBuf* reply);
typedef int (*FUN_CFGTEST_File)(int upload, const char* path);
}
