#pragma once
// The JT/T 808 operation windows. This library makes the windows the client opens
// from its own alarm and vehicle commands: the text message for an alarm (type 11),
// the text message (12), vehicle control (19) and the alarm handling report (35).
// Each builds its JT/T 808 (2013) body and sends it to the terminal through the
// platform's transparent data command (the value is the message id). The other types
// (areas, routes, phone book, driving recorder, multimedia ...) are not made here:
// Dll_CreateWindow answers them with no window.
#include <cstdint>

extern "C" {

// Data handed to the library before its window is made (value 1), and the ready
// callback after (value: the host object).
enum : int {
    JT808PLUG_MSG_VEHICLE = 13315,     // data: pointer to the vehicle id (int)
    JT808PLUG_MSG_TEXT = 13316,        // data: wide text, 260 characters at most
    JT808PLUG_MSG_USER = 13317,        // data: wide user name, 260 characters at most
    JT808PLUG_MSG_INFO = 13320,        // data: 596-byte information record
    JT808PLUG_MSG_TREE = 13321,        // data: the device tree control
    JT808PLUG_MSG_ALARM = 13331,       // data: 748-byte alarm record, null when none
    JT808PLUG_MSG_READY = 13332,       // data: JT808PLUG_ReadyFn, value: the host object
};
// The message the library sends to its host window when a command of an alarm
// window succeeded (WM_USER + 12294; lParam: the handled flags, bit 0 processed).
enum : unsigned { JT808PLUG_WM_RESULT = 0x400 + 12294 };

typedef void (*JT808PLUG_ReadyFn)(void* host, int value);

int32_t Dll_GetWindowHeight(const int32_t* type);
int32_t Dll_GetWindowWidth(const int32_t* type);
int32_t Dll_SetLangPath(const wchar_t* path);
int32_t CP808_Msg(int32_t message, intptr_t value, intptr_t data);
// Makes the window of `type` inside `parent` (a window handle of the client); its
// handle in `window`. 0 when made; 1 with `window` 0 for a type not made here.
int32_t Dll_CreateWindow(uint32_t parent, uint64_t* window, int32_t type);
// Fits the window into its parent.
int32_t Dll_MoveWindow(uint64_t window);
int32_t Dll_DestroyWindow(uint64_t window);

// The library answers its host's ready call after this many milliseconds (0: at once,
// -1: never). A slow library in the client's tests.
void JT808PLUG_SetReadyDelayMs(int32_t ms);

}
