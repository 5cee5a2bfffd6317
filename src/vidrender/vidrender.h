#pragma once
// libvidrender: draws planar YUV 4:2:0 (YV12) frames into windows and plays PCM audio.
//
// Windows: the library draws into a native X11 window given by its id. A Qt caller
// passes QWidget::winId() of a native child widget (Qt::WA_NativeWindow set, so the
// widget owns a real X11 window that nothing else paints over); the library has no Qt
// and talks to the X server through its own Xlib connections, one per drawing handle,
// so frames may be drawn from decoding threads while the UI thread runs.
//
// Two kinds of drawing handle: the accelerated kind (OpenGL: the planes become
// textures, conversion, zoom, mirror and mosaics run in a shader) and the software
// kind (our YUV to RGB conversion put on the window as an X image, through MIT-SHM
// where the server offers it). VIDRENDER_Initialize chooses: the software kind when the
// server has no usable OpenGL or its OpenGL runs on the processor (llvmpipe, softpipe,
// swrast and the like: a virtual machine, a remote desktop, no GPU), unless the
// environment variable FLEETDESK_VIDRENDER_FORCE_GL=1 forces OpenGL; see vidrender.cpp.
// Either kind converts a frame shown in a window smaller than itself straight to the
// window's size.
//
// Results: 0 success; 1 bad handle, operation not offered by the handle's kind, or a
// failed setting; the accelerated kind also gives 8193 (not initialised), 8196 (could
// not create its drawing objects), 12286 (zoom, internal) and 12287 (drawing failed);
// the software kind gives small negative numbers (-1 not ready, -9 no drawing surface).
#include <cstdint>

#if defined(VIDRENDER_BUILDING)
#define VIDRENDER_API extern "C" __attribute__((visibility("default")))
#else
#define VIDRENDER_API extern "C"
#endif

// Opaque handles (0 is never valid; a closed handle goes stale and answers 1).
typedef uint32_t VIDRENDER_DrawHandle;
typedef uint32_t VIDRENDER_WaveHandle;
// An X11 window id (XID).
typedef unsigned long VIDRENDER_Window;

struct VIDRENDER_Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The 20-byte wave format record (PCM: format tag 1; 8-bit samples are unsigned,
// 16-bit samples signed little-endian).
struct VIDRENDER_WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
    uint16_t padding;
};
static_assert(sizeof(VIDRENDER_WaveFormat) == 20, "the wave format record is 20 bytes");

enum : int32_t {
    VIDRENDER_OK = 0,
    VIDRENDER_ERR = 1,
    VIDRENDER_ERR_NOT_INIT = 8193,
    VIDRENDER_ERR_EMPTY_PATH = 8194,
    VIDRENDER_ERR_CREATE = 8196,
    VIDRENDER_ERR_ZOOM = 12286,
    VIDRENDER_ERR_DRAW = 12287,
};

// Display callback of the software kind: called for every frame before it is shown.
// `dc` is the frame as 32-bit pixels (bytes blue, green, red, unused), width * 4 bytes
// per row; what the callback draws into it is shown with the frame.
typedef void (*VIDRENDER_DisplayCB)(int32_t index, void* dc, int32_t width, int32_t height,
                                    int32_t value1, int32_t value2, int32_t dstWidth,
                                    int32_t dstHeight, int32_t mirror, void* user);
// Decode callback of the software kind: sees each frame as a YV12 surface (Y plane,
// then V, then U; pitch = width). `size` is height times the pitch; format 3 = YV12.
typedef void (*VIDRENDER_DecodeCB)(uint8_t* surface, int32_t size, int32_t width,
                                   int32_t height, int32_t value1, int32_t format, void* user);
// Fill callback of the wave player: writes up to `size` bytes, returns how many it wrote.
typedef int32_t (*VIDRENDER_WaveFillCB)(uint8_t* buffer, int32_t size, void* user);

// Library set-up and the choice of the drawing kind.
VIDRENDER_API int32_t VIDRENDER_Initialize(void);
VIDRENDER_API int32_t VIDRENDER_UnInitialize(void);
VIDRENDER_API int32_t VIDRENDER_SetDdrawMode(int32_t mode);
VIDRENDER_API int32_t VIDRENDER_IsSupport(void);

// Drawing handles.
VIDRENDER_API int32_t VIDRENDER_DWOpenDraw(VIDRENDER_DrawHandle* handle);
VIDRENDER_API int32_t VIDRENDER_DWCloseDraw(VIDRENDER_DrawHandle handle);
VIDRENDER_API int32_t VIDRENDER_DWSetHwnd(VIDRENDER_DrawHandle handle, VIDRENDER_Window window);
VIDRENDER_API int32_t VIDRENDER_DWSetHwndEx(VIDRENDER_DrawHandle handle, VIDRENDER_Window window,
                                            const VIDRENDER_Rect* rect, int32_t show);
VIDRENDER_API int32_t VIDRENDER_DWSetIndex(VIDRENDER_DrawHandle handle, int32_t index);
VIDRENDER_API int32_t VIDRENDER_DWInitDraw(VIDRENDER_DrawHandle handle, int32_t width,
                                           int32_t height, int32_t value);
VIDRENDER_API int32_t VIDRENDER_DWFreeDraw(VIDRENDER_DrawHandle handle);
// After the window's size changed (call once the window system has the new size): the
// size is read again and the last picture is shown again at it, on either kind, so the
// window does not wait for the next frame.
VIDRENDER_API int32_t VIDRENDER_DWAdjustedWnd(VIDRENDER_DrawHandle handle);
VIDRENDER_API int32_t VIDRENDER_DWDrawYUV420(VIDRENDER_DrawHandle handle, const uint8_t* y,
                                             int32_t yStride, const uint8_t* u, const uint8_t* v,
                                             int32_t uvStride, int32_t value1, int32_t value2,
                                             int32_t value3);
VIDRENDER_API int32_t VIDRENDER_DWSetOSDText(VIDRENDER_DrawHandle handle, int32_t slot,
                                             const char* text, int32_t x, int32_t y,
                                             int32_t bottom, uint32_t colour);
VIDRENDER_API int32_t VIDRENDER_DWSetPlayRect(VIDRENDER_DrawHandle handle, const VIDRENDER_Rect* rect);
VIDRENDER_API int32_t VIDRENDER_DWSetZoom(VIDRENDER_DrawHandle handle, int32_t x, int32_t y,
                                          int32_t level);
VIDRENDER_API int32_t VIDRENDER_DWSetMirrorMode(VIDRENDER_DrawHandle handle, int32_t mode);
VIDRENDER_API int32_t VIDRENDER_SetColorParams(VIDRENDER_DrawHandle handle, int32_t brightness,
                                               int32_t contrast, int32_t saturation, int32_t hue,
                                               int32_t monochrome);
VIDRENDER_API int32_t VIDRENDER_GetColorParams(VIDRENDER_DrawHandle handle, int32_t* brightness,
                                               int32_t* contrast, int32_t* saturation, int32_t* hue);
VIDRENDER_API int32_t VIDRENDER_DWSetMosaics(VIDRENDER_DrawHandle handle, int32_t left, int32_t top,
                                             int32_t right, int32_t bottom);
VIDRENDER_API int32_t VIDRENDER_DWSetRClickPt(VIDRENDER_DrawHandle handle, int32_t x, int32_t y);
VIDRENDER_API int32_t VIDRENDER_DWUpdateMosaics(VIDRENDER_DrawHandle handle, int32_t add);
VIDRENDER_API int32_t VIDRENDER_DWSetOffsetStart(VIDRENDER_DrawHandle handle, int32_t start,
                                                 int32_t x, int32_t y);
VIDRENDER_API int32_t VIDRENDER_DWSetOffsetEnd(VIDRENDER_DrawHandle handle, int32_t x, int32_t y);
VIDRENDER_API int32_t VIDRENDER_DWSetDisplayCB(VIDRENDER_DrawHandle handle, void* user,
                                               VIDRENDER_DisplayCB callback);
VIDRENDER_API int32_t VIDRENDER_DWSetDecCB(VIDRENDER_DrawHandle handle, void* user,
                                           VIDRENDER_DecodeCB callback);

// Wave output.
VIDRENDER_API int32_t VIDRENDER_WVOpenWave(VIDRENDER_WaveHandle* handle);
VIDRENDER_API int32_t VIDRENDER_WVSetWaveFormat(VIDRENDER_WaveHandle handle,
                                                const VIDRENDER_WaveFormat* format, int32_t bufferSize);
VIDRENDER_API int32_t VIDRENDER_WVSetWriteWaveCB(VIDRENDER_WaveHandle handle, void* user,
                                                 VIDRENDER_WaveFillCB callback);
VIDRENDER_API int32_t VIDRENDER_WVPlayWave(VIDRENDER_WaveHandle handle);
VIDRENDER_API int32_t VIDRENDER_WVStopWave(VIDRENDER_WaveHandle handle);
VIDRENDER_API int32_t VIDRENDER_WVPauseWave(VIDRENDER_WaveHandle handle, int32_t pause);
VIDRENDER_API int32_t VIDRENDER_WVSetVolume(VIDRENDER_WaveHandle handle, int32_t volume);
VIDRENDER_API int32_t VIDRENDER_WVCloseWave(VIDRENDER_WaveHandle handle);

// Converts one frame to 24-bit pixels (bytes blue, green, red); `outStride` in pixels;
// a negative height turns the picture upside down.
VIDRENDER_API int32_t VIDRENDER_yv12_to_rgb24_c(uint8_t* out, int32_t outStride, const uint8_t* y,
                                                const uint8_t* u, const uint8_t* v, int32_t yStride,
                                                int32_t uvStride, int32_t width, int32_t height);
