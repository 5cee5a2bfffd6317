#include "outside/jt808plug/jt808plug.h"

extern "C" {

int32_t JT808PLUG_IsAvailable() { return 0; }

int32_t Dll_CreateWindow(uint64_t, uint64_t* window, int32_t) {
    if (window) *window = 0;
    return 1;
}

int32_t Dll_GetWindowSize(int32_t, int32_t* width, int32_t* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
}

int32_t Dll_DestroyWindow(uint64_t) { return 0; }

}
