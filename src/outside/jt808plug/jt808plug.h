#pragma once
// The JT/T 808 operation windows (areas, routes, texts, alarm handling reports ...)
// come from an outside window library that this system does not have. These calls
// answer as that library would when none of its windows can be made.
#include <cstdint>

extern "C" {

// 0: the library's windows cannot be made on this system.
int32_t JT808PLUG_IsAvailable();
// Makes the window of `type` (0..35) inside `host`; its handle in `window`.
// Returns 0 when made; here always 1 with `window` set to 0.
int32_t Dll_CreateWindow(uint64_t host, uint64_t* window, int32_t type);
// The size of the window of `type` in pixels; 0 when it is not known (here: never).
int32_t Dll_GetWindowSize(int32_t type, int32_t* width, int32_t* height);
int32_t Dll_DestroyWindow(uint64_t window);

}
