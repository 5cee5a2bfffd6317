#pragma once
// The interface between the client and its device configuration plug-ins: the
// request/reply record that crosses the boundary, the two callbacks the client hands
// to a plug-in, and the signatures of the plug-in's exported entry points (bound by
// their plain names). Plug-ins include this header too; it needs nothing else.
#include <cstdint>

#pragma pack(push, 1)
struct _tagMDVRParamBuf {
    int32_t nLength;  // valid bytes in szData, 0..1024
    uint8_t szData[1024];
};
#pragma pack(pop)
static_assert(sizeof(_tagMDVRParamBuf) == 1028, "the exchange record is 1028 bytes");

inline constexpr int32_t kMDVRParamMax = 1024;

extern "C" {
// The exchange: type passed to the device unchanged; returns 1 when a reply was
// received and copied into `reply`, 0 otherwise (the reply is then untouched).
typedef int (*MDVR_ParamExchangeCB)(int type, const _tagMDVRParamBuf* request, _tagMDVRParamBuf* reply, void* user);
// The configuration file: upload = 1 sends the file at path to the device as its
// parameter file and sets it; 0 fetches the device's configuration file into path.
typedef int (*MDVR_CfgFileCB)(int upload, const char* path, void* user);

typedef int (*FUN_MDVR_SetConfigFunction)(MDVR_ParamExchangeCB exchange, MDVR_CfgFileCB file, void* user);
typedef int (*FUN_MDVR_IsLoadConfigFile)();
typedef int (*FUN_MDVR_GetDisplayWidth)();
typedef int (*FUN_MDVR_GetDisplayHeight)();
typedef int (*FUN_MDVR_SetLangPath)(const char* path);
// parent: the native handle of the frame the plug-in's view goes into.
typedef intptr_t (*FUN_MDVR_DisplayConfig)(uintptr_t parent, const char* path);
typedef int (*FUN_MDVR_DllPreTranslateMessage)(void* msg);
typedef int (*FUN_MDVR_ActivePage)();
typedef int (*FUN_MDVR_SaveLocalCfgFile)(const char* path, int flag);
typedef int (*FUN_MDVR_SaveLocalCfgFileAll)(const char* path, int flag);
typedef int (*FUN_MDVR_SetDevChannelNum)(int channels);
typedef int (*FUN_MDVR_SetDevType)(int type);
typedef int (*FUN_MDVR_SetUserType)(int type);
typedef int (*FUN_MDVR_IsEnableDll)(int protocol, int factoryType, int kind);
}
