// Exported interface of the display library and the choice of the drawing kind.
#include "vidrender/vidrender.h"

#include <GL/glx.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/end_elsewhere.h"
#include "foundation/log_file.h"
#include "port/handle_table.h"
#include "vidrender/gl_displayer.h"
#include "vidrender/gl_renderer.h"
#include "vidrender/soft_displayer.h"
#include "vidrender/wave_player.h"
#include "vidrender/x_display.h"

namespace {

using vidrender::CDirectDraw;
using vidrender::CWavePlayer;
using vidrender::D3DDisplayer;

constexpr int kKindD3D = 0;
constexpr int kKindDD = 1;

// One open drawing handle. VIDRENDER_DWOpenDraw fills one of the two pointers, and the exported
// calls choose their branch by which pointer is set, not by kind. The choice lasts as long as the
// handle does: changing the flags below affects only handles opened later.
struct DrawObject {
    int kind = kKindD3D;
    std::unique_ptr<D3DDisplayer> d3d;
    std::unique_ptr<CDirectDraw> dd;
};

// Library-wide flags: plain words written at start-up, from the settings window and
// from drawing threads; readers tolerate either value.
std::atomic<int> g_d3dUnusable{0};
// Only compared with zero, when a handle is opened: any other value selects the software
// displayer, and the number itself is not passed on to it.
std::atomic<int> g_ddrawMode{0};

// The table is created on first use, which the language makes thread-safe for a local static. It
// is not deleted at exit, so displayers still open then are not destroyed from here.
port::HandleTable<DrawObject>& DrawHandles() {
    static auto* table = new port::HandleTable<DrawObject>;  // outlives every caller
    return *table;
}
port::HandleTable<CWavePlayer>& WaveHandles() {
    static auto* table = new port::HandleTable<CWavePlayer>;
    return *table;
}

// Off when the variable is unset, empty or exactly "0". Anything else is on, so "1", "no" and "00"
// all count as on.
bool EnvOn(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

// The static object ties the log to the library's lifetime: the module name is set while the
// library's statics are constructed, and the log instance is released when they are torn down.
struct LibraryLifetime {
    LibraryLifetime() { CLogFileA::GetInstance()->SetModuleName("libvidrender"); }
    ~LibraryLifetime() { CLogFileA::ReleaseInstance(); }
} g_lifetime;

// The accelerated kind needs an X server with GLX 1.3 or later and an OpenGL with
// graphics hardware behind it. FLEETDESK_VIDRENDER_NO_GL=1 makes the probe find no
// OpenGL (for tests and for machines whose OpenGL driver misbehaves);
// FLEETDESK_VIDRENDER_FORCE_GL=1 keeps OpenGL even where it runs in software.
enum class GlProbe { kNoServer, kMissing, kSoftware, kPresent };
// Uses a display connection of its own, closed before returning. A missing GLX outranks the
// software check, which is skipped when GLX is absent, too old or switched off.
GlProbe ProbeGl() {
    Display* display = vidrender::xdisplay::Open();
    if (!display) return GlProbe::kNoServer;
    int error = 0, event = 0, major = 0, minor = 0;
    // The tests run left to right: with the switch set, GLX is not asked at all, and the version
    // is read only once the extension is known to exist. Version 1.2 fails, 1.3 passes on its
    // minor number, and 2.0 passes on its major number.
    const bool present = !EnvOn("FLEETDESK_VIDRENDER_NO_GL") && glXQueryExtension(display, &error, &event) &&
                         glXQueryVersion(display, &major, &minor) && (major > 1 || minor >= 3);
    // OpenGL that runs on the processor (read from the renderer's name, or forced to
    // software by the machine's settings) draws through our own conversion instead.
    const bool software = present && !EnvOn("FLEETDESK_VIDRENDER_FORCE_GL") &&
                          (EnvOn("LIBGL_ALWAYS_SOFTWARE") ||
                           vidrender::IsSoftwareRenderer(vidrender::ReadGlRenderer(display)));
    // Closed only now because reading the renderer's name above still needs the connection; the
    // answer is already held in the two booleans.
    vidrender::xdisplay::Close(display);
    return !present ? GlProbe::kMissing : (software ? GlProbe::kSoftware : GlProbe::kPresent);
}

// Looks a handle up for the exported calls. The returned shared pointer keeps the object alive for
// the whole call, even if another thread closes the handle meanwhile. Objects with neither
// displayer are refused, so callers may take a null d3d to mean that dd is set.
std::shared_ptr<DrawObject> Draw(VIDRENDER_DrawHandle handle) {
    auto object = DrawHandles().Get(handle);
    if (!object || (!object->d3d && !object->dd)) return nullptr;
    return object;
}

}  // namespace

// Settles which kind later handles get. It returns 0 for every outcome, so a caller learns the
// result from VIDRENDER_IsSupport.
VIDRENDER_API int32_t VIDRENDER_Initialize(void) {
    // No server to ask: leave the choice as it was (the accelerated kind at first).
    const GlProbe probe = ProbeGl();
    if (probe == GlProbe::kNoServer) return 0;
    if (probe == GlProbe::kMissing || probe == GlProbe::kSoftware) {
        g_d3dUnusable = 1;
        return 0;
    }
    {
        // A probe displayer without a window; its result is not looked at.
        D3DDisplayer probeDisplayer;
        probeDisplayer.Initialise(0, 8, 8);
        probeDisplayer.Release();
    }
    // Also clears a flag left by an earlier failed drawing, so calling this again offers the
    // accelerated kind to new handles once more.
    g_d3dUnusable = 0;
    return 0;
}

// Tears nothing down: open handles and both flags stay as they are.
VIDRENDER_API int32_t VIDRENDER_UnInitialize(void) { return 1; }

VIDRENDER_API int32_t VIDRENDER_SetDdrawMode(int32_t mode) {
    g_ddrawMode = mode;
    return 0;
}

// Answers 1 before any probe, since the flag starts at 0. It ignores the mode from
// VIDRENDER_SetDdrawMode, so it can say 1 while new handles are of the software kind.
VIDRENDER_API int32_t VIDRENDER_IsSupport(void) { return g_d3dUnusable == 0 ? 1 : 0; }

VIDRENDER_API int32_t VIDRENDER_DWOpenDraw(VIDRENDER_DrawHandle* handle) {
    if (!handle) return 1;
    auto object = std::make_shared<DrawObject>();
    if (g_d3dUnusable != 0 || g_ddrawMode != 0) {
        object->kind = kKindDD;
        object->dd = std::make_unique<CDirectDraw>();
    } else {
        object->kind = kKindD3D;
        object->d3d = std::make_unique<D3DDisplayer>();
    }
    const uint32_t h = DrawHandles().Add(std::move(object));
    // A zero from the table means no handle was given out. The caller's variable is left
    // untouched, as zero is not a valid handle here.
    if (h == 0) return 1;
    *handle = h;
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWCloseDraw(VIDRENDER_DrawHandle handle) {
    // Removed from the table first, so later calls with this handle get 1, while calls already
    // running hold their own reference.
    auto object = DrawHandles().Remove(handle);
    if (!object) return 1;
    if (object->d3d) object->d3d->Release();
    return 0;  // the displayer goes when the last drawing call on it returns
}

VIDRENDER_API int32_t VIDRENDER_DWSetHwnd(VIDRENDER_DrawHandle handle, VIDRENDER_Window window) {
    auto o = Draw(handle);
    if (!o) return 1;
    // The accelerated displayer takes window and size through the same method: here the window
    // comes with size 0 x 0, and VIDRENDER_DWInitDraw passes the size with window 0.
    if (o->d3d) o->d3d->Initialise(window, 0, 0);
    else o->dd->SetWindow(window);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWSetHwndEx(VIDRENDER_DrawHandle handle, VIDRENDER_Window window,
                                            const VIDRENDER_Rect* rect, int32_t show) {
    auto o = Draw(handle);
    if (!o) return 1;
    // Software kind only. An accelerated handle returns 0 with the window, rectangle and show flag
    // ignored; its window comes through VIDRENDER_DWSetHwnd.
    if (o->dd) o->dd->SetWindowEx(window, rect, show);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWSetIndex(VIDRENDER_DrawHandle handle, int32_t index) {
    auto o = Draw(handle);
    if (!o) return 1;
    if (o->dd) o->dd->SetIndex(index);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWInitDraw(VIDRENDER_DrawHandle handle, int32_t width,
                                           int32_t height, int32_t value) {
    auto o = Draw(handle);
    if (!o) return 1;
    if (o->d3d) o->d3d->Initialise(0, width, height);
    else o->dd->Initialise(width, height, value);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWFreeDraw(VIDRENDER_DrawHandle handle) {
    auto o = Draw(handle);
    if (!o) return 1;
    // An accelerated handle keeps its resources here; they are released in VIDRENDER_DWCloseDraw.
    if (o->dd) o->dd->Free();
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWAdjustedWnd(VIDRENDER_DrawHandle handle) {
    auto o = Draw(handle);
    if (!o) return 1;
    if (o->dd) o->dd->AdjustWindow();
    else o->d3d->AdjustWindow();
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWDrawYUV420(VIDRENDER_DrawHandle handle, const uint8_t* y,
                                             int32_t yStride, const uint8_t* u, const uint8_t* v,
                                             int32_t uvStride, int32_t value1, int32_t value2,
                                             int32_t /*value3*/) {
    auto o = Draw(handle);
    if (!o) return 1;
    // The software kind's codes (0, -1, -9) go straight back and leave the flag alone. A bad
    // handle gives 1 on either kind.
    if (o->dd) return o->dd->Draw(y, yStride, u, v, uvStride, value1, value2);
    const int result = o->d3d->Draw(y, yStride, u, uvStride, v, uvStride);
    // A failed accelerated drawing moves every later handle to the software kind
    // (bad planes from the caller say nothing about the drawing and do not).
    if (result != 0 && result != 1) g_d3dUnusable = 1;
    // This handle stays accelerated; the caller must open a new one to change kind. For example, a
    // result of 2 sets the flag, VIDRENDER_IsSupport then answers 0, and the next
    // VIDRENDER_DWOpenDraw creates a CDirectDraw. A result of 1 changes nothing.
    return result;
}

VIDRENDER_API int32_t VIDRENDER_DWSetOSDText(VIDRENDER_DrawHandle handle, int32_t slot,
                                             const char* text, int32_t x, int32_t y,
                                             int32_t bottom, uint32_t colour) {
    auto o = Draw(handle);
    if (!o) return 1;
    if (o->d3d) o->d3d->SetText(slot, text, x, y, bottom, colour);
    else o->dd->SetText(slot, text, x, y, bottom, colour);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWSetPlayRect(VIDRENDER_DrawHandle handle, const VIDRENDER_Rect* rect) {
    auto o = Draw(handle);
    if (!o) return 1;
    // A rectangle outside the frame switches the play rectangle off, yet the caller still gets 0.
    if (o->dd) o->dd->SetPlayRect(rect);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWSetZoom(VIDRENDER_DrawHandle handle, int32_t x, int32_t y,
                                          int32_t level) {
    auto o = Draw(handle);
    if (!o) return 1;
    // Accelerated kind only; a software handle returns 0 and its picture is unchanged.
    if (o->d3d) o->d3d->Zoom(x, y, level);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWSetMirrorMode(VIDRENDER_DrawHandle handle, int32_t mode) {
    auto o = Draw(handle);
    if (!o) return 1;
    if (o->d3d) o->d3d->SetMirrorMode(mode);
    else o->dd->SetMirrorMode(mode);
    return 0;
}

// X offers no colour controls for a window's pixels: the controls are never available.
VIDRENDER_API int32_t VIDRENDER_SetColorParams(VIDRENDER_DrawHandle handle, int32_t, int32_t,
                                               int32_t, int32_t, int32_t) {
    (void)handle;
    return 1;
}

// The output pointers are not written, so the caller's variables keep their old values.
VIDRENDER_API int32_t VIDRENDER_GetColorParams(VIDRENDER_DrawHandle handle, int32_t*, int32_t*,
                                               int32_t*, int32_t*) {
    (void)handle;
    return 1;
}

VIDRENDER_API int32_t VIDRENDER_DWSetMosaics(VIDRENDER_DrawHandle handle, int32_t left, int32_t top,
                                             int32_t right, int32_t bottom) {
    auto o = Draw(handle);
    // Unlike the zoom call, the mosaic, right-click and offset calls report 1 on a software
    // handle, and otherwise return the displayer's own result.
    if (!o || !o->d3d) return 1;
    return o->d3d->SetMosaic(left, top, right, bottom);
}

VIDRENDER_API int32_t VIDRENDER_DWSetRClickPt(VIDRENDER_DrawHandle handle, int32_t x, int32_t y) {
    auto o = Draw(handle);
    if (!o || !o->d3d) return 1;
    return o->d3d->RightClick(x, y);
}

VIDRENDER_API int32_t VIDRENDER_DWUpdateMosaics(VIDRENDER_DrawHandle handle, int32_t add) {
    auto o = Draw(handle);
    if (!o || !o->d3d) return 1;
    return o->d3d->UpdateMosaics(add);
}

VIDRENDER_API int32_t VIDRENDER_DWSetOffsetStart(VIDRENDER_DrawHandle handle, int32_t start,
                                                 int32_t x, int32_t y) {
    auto o = Draw(handle);
    if (!o || !o->d3d) return 1;
    return o->d3d->DragStart(start, x, y);
}

VIDRENDER_API int32_t VIDRENDER_DWSetOffsetEnd(VIDRENDER_DrawHandle handle, int32_t x, int32_t y) {
    auto o = Draw(handle);
    if (!o || !o->d3d) return 1;
    // Despite the name, this passes the point on as a drag movement.
    return o->d3d->DragMove(x, y);
}

VIDRENDER_API int32_t VIDRENDER_DWSetDisplayCB(VIDRENDER_DrawHandle handle, void* user,
                                               VIDRENDER_DisplayCB callback) {
    auto o = Draw(handle);
    if (!o) return 1;
    // An accelerated handle returns 0 too, but the callback is not stored and will not be called.
    if (o->dd) o->dd->SetDisplayCallback(user, callback);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_DWSetDecCB(VIDRENDER_DrawHandle handle, void* user,
                                           VIDRENDER_DecodeCB callback) {
    auto o = Draw(handle);
    if (!o) return 1;
    if (o->dd) o->dd->SetDecodeCallback(user, callback);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_WVOpenWave(VIDRENDER_WaveHandle* handle) {
    if (!handle) return 1;
    const uint32_t h = WaveHandles().Add(std::make_shared<CWavePlayer>());
    if (h == 0) return 1;
    *handle = h;
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_WVSetWaveFormat(VIDRENDER_WaveHandle handle,
                                                const VIDRENDER_WaveFormat* format, int32_t bufferSize) {
    auto p = WaveHandles().Get(handle);
    if (!p || !format) return 1;
    // The 0 returned here and by the other wave calls means that the handle was found; it does not
    // report what the player did.
    p->SetFormat(*format, bufferSize);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_WVSetWriteWaveCB(VIDRENDER_WaveHandle handle, void* user,
                                                 VIDRENDER_WaveFillCB callback) {
    auto p = WaveHandles().Get(handle);
    if (!p) return 1;
    p->SetCallback(user, callback);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_WVPlayWave(VIDRENDER_WaveHandle handle) {
    auto p = WaveHandles().Get(handle);
    if (!p) return 1;
    p->Play();
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_WVStopWave(VIDRENDER_WaveHandle handle) {
    auto p = WaveHandles().Get(handle);
    if (!p) return 1;
    p->Stop();
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_WVPauseWave(VIDRENDER_WaveHandle handle, int32_t pause) {
    auto p = WaveHandles().Get(handle);
    if (!p) return 1;
    // Any non-zero value pauses; zero lifts the pause.
    p->Pause(pause != 0);
    return 0;
}

VIDRENDER_API int32_t VIDRENDER_WVSetVolume(VIDRENDER_WaveHandle handle, int32_t volume) {
    auto p = WaveHandles().Get(handle);
    if (!p) return 1;
    p->SetVolume(volume);
    return 0;
}

// The handle leaves the table before the player is stopped, so no new call can reach a player that
// is closing.
VIDRENDER_API int32_t VIDRENDER_WVCloseWave(VIDRENDER_WaveHandle handle) {
    auto p = WaveHandles().Remove(handle);
    if (!p) return 1;
    p->Stop();
    // Closed from its own fill callback: the player's thread is still inside the
    // callback, so the object ends on another thread once that run is over.
    if (p->IsOwnThread()) foundation::EndElsewhere(std::move(p));
    // On any other thread, the player is destroyed as p goes out of scope here, unless another
    // call still holds a reference.
    return 0;
}

// Needs no handle and no earlier set-up call. Both strides of the source follow the three plane
// pointers, unlike in VIDRENDER_DWDrawYUV420, where each stride follows its planes.
VIDRENDER_API int32_t VIDRENDER_yv12_to_rgb24_c(uint8_t* out, int32_t outStride, const uint8_t* y,
                                                const uint8_t* u, const uint8_t* v, int32_t yStride,
                                                int32_t uvStride, int32_t width, int32_t height) {
    vidrender::Yv12ToRgb24(out, outStride, y, u, v, yStride, uvStride, width, height);
    return 0;
}
