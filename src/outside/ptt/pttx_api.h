#pragma once
// The push-to-talk control's library (plugin/KeshTalkBack/KeshPttX.ocx). After
// DllRegisterServer has succeeded, a control is made by its class identifier inside
// a parent widget; its methods and properties are called by dispatch id with
// variant arguments, and it reports its events to one sink.
//
// Dispatch ids: 11 put (int32) the keep-alive interval in seconds; 12 put (int32)
// the language (0 first language, 1 English); 13 (int32 serial port number, int32
// baud rate); 14 (text server, int32 port, text device id, text password, text
// alias, text group id); 15 opens and sets up the serial port; 16 logs in to the
// server; 18 (text name, text device id) joins a temporary group (an empty name
// makes a new one); 19 (text device id) leaves it. Events: 1 logged in, 2 login
// failed, 3 joined, 4 left, 5 serial port ready, 6 serial port failed, 7 a group
// command failed, 8 the server went away.
#include <cstdint>

extern "C" {

inline constexpr const char* PTTX_CLSID = "{6F1B2C3D-7A48-4E59-9C60-0D1E2F3A4B5C}";

enum : int32_t { PTTX_INT = 1, PTTX_TEXT = 2 };
enum : int32_t { PTTX_METHOD = 1, PTTX_PROPERTYPUT = 4 };

typedef struct PTTX_VARIANT {
    int32_t type;         // PTTX_INT or PTTX_TEXT
    int32_t i;            // PTTX_INT
    const char16_t* s;    // PTTX_TEXT, zero-terminated
} PTTX_VARIANT;

typedef void (*PTTX_EventFn)(void* user, int32_t event, int32_t value);

typedef int32_t (*PTTX_RegisterFn)();
typedef void* (*PTTX_CreateFn)(const char* clsid, void* parentWidget, int32_t x, int32_t y, int32_t cx, int32_t cy);
typedef int32_t (*PTTX_InvokeFn)(void* control, int32_t dispid, int32_t kind, const PTTX_VARIANT* args,
                                 int32_t count);
typedef int32_t (*PTTX_AdviseFn)(void* control, PTTX_EventFn sink, void* user);
typedef void (*PTTX_DestroyFn)(void* control);
// Where a serial port number leads (by default /dev/ttyS<number - 1>).
typedef void (*PTTX_SetSerialDeviceFn)(int32_t number, const char* path);

}
