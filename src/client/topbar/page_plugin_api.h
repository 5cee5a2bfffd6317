#pragma once
// The entry points a page plug-in library exports (plain C, resolved by name after
// loading). Wide texts are UTF-16 code units. The parent window passed to
// CP_OpenHandle is the native window id of the report pane (an X11 window), in
// which the plug-in makes its view; the view handle it fills identifies that view in
// later calls. Every entry point answers 0 on success.
#include <cstdint>

extern "C" {
typedef int (*CP_InitializeFn)();
typedef int (*CP_UnInitializeFn)();
typedef int (*CP_SetCompetenceFn)(const char* competence);
typedef int (*CP_SetThemePathFn)(const char* path);
typedef int (*CP_SetLangPathFn)(const char* language);
typedef int (*CP_OpenHandleFn)(uintptr_t parentWindow, void** view);
typedef int (*CP_CloseHandleFn)(void* view);
typedef int (*CP_SetDevListFn)(void* view, const void* records, int count);
typedef int (*CP_MoveWndFn)(void* view);
typedef int (*CP_SetURLFn)(const char16_t* url, int flag);
typedef int (*CP_MSGFn)(int message, int value, const void* data);
typedef int (*CP_TestFn)();
typedef int (*CP_SetMoudleFn)(void* module);
typedef int (*CP_GetTextFn)(char16_t* buffer, int size);
}

namespace fdtopbar {
inline constexpr int kCpMsgUserMapConfig = 0x1000001;
inline constexpr int kCpMsgEvent = 0x2000001;
inline constexpr int kCpTextChars = 260;
}  // namespace fdtopbar
