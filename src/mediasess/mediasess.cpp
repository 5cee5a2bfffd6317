// The exported interface of the media session library.
#include "mediasess/mediasess.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/end_elsewhere.h"
#include "mediasess/caller_cb.h"
#include "mediasess/handles.h"
#include "mediasess/mlog.h"
#include "mediasess/rtsp_sess.h"
#include "mediasess/sess_base.h"
#include "viddecoder/viddecoder.h"

using namespace mediasess;

namespace {

// Open sessions and file objects by handle. 0 and -1 are never issued.
std::mutex g_sessLock;
// Both maps are guarded by g_sessLock and draw on the same run of numbers, so a handle names a
// session or a file object but never both. The shared pointers let a running call finish with its
// session after the handle has been removed.
std::map<uint32_t, std::shared_ptr<CIOBase>> g_sessions;
std::map<uint32_t, std::shared_ptr<CFileObject>> g_objects;
// The last number issued, so the first handle is 1.
uint32_t g_nextHandle = 0;
std::mutex g_initLock;
// Guarded by g_initLock, not by g_sessLock.
bool g_initialised = false;

// The caller must hold g_sessLock, as both maps are searched. After 0xFFFFFFFE the loop passes
// over 0xFFFFFFFF and 0 and goes on at 1, skipping handles still open from the first round.
uint32_t NextHandleLocked() {
    do {
        ++g_nextHandle;
    } while (g_nextHandle == 0 || g_nextHandle == 0xFFFFFFFFu || g_sessions.count(g_nextHandle) ||
             g_objects.count(g_nextHandle));
    return g_nextHandle;
}

// Null for an unknown handle and also for a session of another type, so the exports below answer 1
// in both cases.
std::shared_ptr<CIRPTransmit> FindReal(MEDIASESS_HANDLE h) { return FindAs<CIRPTransmit>(h); }

}  // namespace

namespace mediasess {

uint32_t AddSession(std::shared_ptr<CIOBase> session) {
    std::lock_guard g(g_sessLock);
    const uint32_t h = NextHandleLocked();
    g_sessions.emplace(h, std::move(session));
    return h;
}

// Returns its own reference, taken under the lock, so the session stays alive for the caller even
// if another thread closes the handle meanwhile.
std::shared_ptr<CIOBase> FindSession(uint32_t h) {
    std::lock_guard g(g_sessLock);
    auto it = g_sessions.find(h);
    return it == g_sessions.end() ? nullptr : it->second;
}

// The one deleting operation behind every Close export. A close from inside one of
// the library's callbacks ends the session on another thread: the calling thread
// may be the one that steps or feeds it.
int CloseSession(uint32_t h) {
    // The entry is taken out under the lock but stopped after it is released. Stopping may take
    // time, and other handles must stay usable. When two threads close the same handle, only one
    // finds it and the other gets 1.
    std::shared_ptr<CIOBase> session;
    {
        std::lock_guard g(g_sessLock);
        auto it = g_sessions.find(h);
        if (it == g_sessions.end()) return 1;
        session = std::move(it->second);
        g_sessions.erase(it);
    }
    if (InCallerCallback()) {
        session->MuteCallbacks();  // the handle is gone for the caller at once
        // The task takes over the reference, so the session lives until it has stopped. The 0
        // returned here means the handle is gone, not that the session has ended; UnloadLibrary
        // waits for such ends.
        foundation::EndElsewhere(std::function<void()>([s = std::move(session)] {
            s->StopIO();
            s->Shutdown();
        }));
        return 0;
    }
    session->StopIO();
    session->Shutdown();
    return 0;
}

uint32_t AddObject(std::shared_ptr<CFileObject> object) {
    std::lock_guard g(g_sessLock);
    const uint32_t h = NextHandleLocked();
    g_objects.emplace(h, std::move(object));
    return h;
}

std::shared_ptr<CFileObject> FindObject(uint32_t h) {
    std::lock_guard g(g_sessLock);
    auto it = g_objects.find(h);
    return it == g_objects.end() ? nullptr : it->second;
}

// Works like CloseSession, with the same move out of the lock and the same detour for callbacks,
// but a file object has only Shutdown to call.
int CloseObject(uint32_t h) {
    std::shared_ptr<CFileObject> object;
    {
        std::lock_guard g(g_sessLock);
        auto it = g_objects.find(h);
        if (it == g_objects.end()) return 1;
        object = std::move(it->second);
        g_objects.erase(it);
    }
    if (InCallerCallback()) {
        foundation::EndElsewhere(std::function<void()>([o = std::move(object)] { o->Shutdown(); }));
        return 0;
    }
    object->Shutdown();
    return 0;
}

bool LibraryInitialised() {
    std::lock_guard g(g_initLock);
    return g_initialised;
}

// Library unload: every session closed, the pools stopped, the global object gone.
void UnloadLibrary() {
    std::map<uint32_t, std::shared_ptr<CIOBase>> sessions;
    std::map<uint32_t, std::shared_ptr<CFileObject>> objects;
    {
        std::lock_guard g(g_sessLock);
        // Swapping empties the maps in one step: from here on the old handles are unknown to other
        // calls, and the sessions can be stopped without holding the lock.
        sessions.swap(g_sessions);
        objects.swap(g_objects);
    }
    for (auto& [h, s] : sessions) {
        s->StopIO();
        s->Shutdown();
    }
    sessions.clear();
    for (auto& [h, o] : objects) o->Shutdown();
    objects.clear();
    // Has to come before the pools stop and the global object goes, so that no session is still
    // ending in the background at that point.
    foundation::DrainEndElsewhere();  // handles closed from callbacks have ended
    ShutdownFamilies();
    // Removes the CGlobal task from the pool, so CGlobal must still exist here and is destroyed
    // only afterwards. Does nothing if the library is not initialised.
    MEDIASESS_UnInitialize();
    CGlobal::Destroy();
}

}  // namespace mediasess

// ---------------------------------------------------------------------------
// Library

MEDIASESS_API int MEDIASESS_Initialize(int nInitFlag) {
    std::lock_guard g(g_initLock);
    // Calls are not counted: a repeated one changes nothing, not even the flag, and a single
    // MEDIASESS_UnInitialize undoes them all.
    if (g_initialised) return 0;
    VIDDEC_Initialize(nInitFlag);
    if (!pool::Start()) return 0;
    g_initialised = true;
    // Set before the pool gets the object as a task, so its first step already finds the flag.
    CGlobal::Get().SetInitFlag(nInitFlag);
    pool::AddTask(&CGlobal::Get());
    WriteLog(2, "MEDIASESS_Initialize suc");
    return 0;
}

MEDIASESS_API int MEDIASESS_UnInitialize(void) {
    std::lock_guard g(g_initLock);
    if (!g_initialised) return 0;
    VIDDEC_UnInitialize(0);
    // The task is taken out while the pool still runs; only then is the pool stopped.
    pool::DelTask(&CGlobal::Get());
    pool::Stop();
    g_initialised = false;
    return 0;
}

MEDIASESS_API uint32_t MEDIASESS_GetDecHandle(int) { return VIDDEC_GetDecHandle(); }

MEDIASESS_API int MEDIASESS_SetDirSvr(const char* szHost, unsigned short usPort) {
    CGlobal::Get().SetDirSvr(szHost, usPort);
    return 0;
}

MEDIASESS_API int MEDIASESS_SetSession(const char* szSession) {
    CGlobal::Get().SetSession(szSession);
    return 0;
}

// ---------------------------------------------------------------------------
// Live video

MEDIASESS_API int MEDIASESS_OpenRealPlay(const char* szDevIDNO, int nChn, int nStreamType, int nOption, int,
                                         MEDIASESS_HANDLE* phRealPlay) {
    if (!phRealPlay) return 1;
    // A non-zero RealPlayStreamEnable in the configuration overrides the caller's stream type with
    // RealPlayStreamType, or with 1 when that is not set.
    if (ReadConfigInt("RealPlayStreamEnable", 0) != 0) nStreamType = ReadConfigInt("RealPlayStreamType", 1);
    auto session = std::make_shared<CIRPTransmit>();
    // The device is set before AddSession makes the session findable, so no other thread can see
    // it half prepared. Nothing connects yet; that is left to MEDIASESS_StartRealPlay.
    session->SetDevice(szDevIDNO, nChn, nStreamType, nOption);
    *phRealPlay = AddSession(session);
    return 0;
}

MEDIASESS_API int MEDIASESS_SetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    // Looks up any kind of session, not just live video, so other session types can use this
    // export too.
    auto s = FindSession(h);
    if (!s) return 1;
    s->SetRealServer(szHost, usPort);
    return 0;
}

MEDIASESS_API int MEDIASESS_SetRealMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb) {
    auto s = FindSession(h);
    if (!s) return 1;
    s->SetMsgCallBack(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_SetRealDataCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNRealDataCB cb) {
    auto s = FindReal(h);
    if (!s) return 1;
    s->SetRawCallBack(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_SetRealDataCallBackEx(MEDIASESS_HANDLE h, void* pUsr, FUNRealDataCB cb) {
    auto s = FindReal(h);
    if (!s) return 1;
    s->SetFramedCallBack(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_SetRealDecCallBack(MEDIASESS_HANDLE h, void* pUsr, STREAMPLAY_DecCB cb) {
    auto s = FindReal(h);
    if (!s) return 1;
    s->SetDecCallBack(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_SetRealDisplayCallBack(MEDIASESS_HANDLE h, void* pUsr, STREAMPLAY_DisplayCB cb) {
    auto s = FindReal(h);
    if (!s) return 1;
    s->SetDisplayCallBack(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_SetRealDecUsrDataCallBack(MEDIASESS_HANDLE h, void* pUsr, STREAMPLAY_UsrDataCB cb) {
    auto s = FindReal(h);
    if (!s) return 1;
    s->SetUsrDataCallBack(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_StartRealPlay(MEDIASESS_HANDLE h, STREAMPLAY_Window hWnd, int nStream) {
    auto s = FindReal(h);
    if (!s) return 1;
    WriteLog(2, "MEDIASESS_StartRealPlay %08X begin", unsigned(h));
    // Tested before OpenPlay, so a second start fails without touching the play that is already
    // open.
    if (s->running()) return 1;
    // Without a window only the stream runs; MEDIASESS_StartView can open the play later.
    if (hWnd) s->OpenPlay(hWnd, nStream);
    const int r = s->StartIO(CIRPTransmit::kBufferSize);
    WriteLog(2, "MEDIASESS_StartRealPlay %08X end %d", unsigned(h), r);
    return r;
}

MEDIASESS_API int MEDIASESS_StopRealPlay(MEDIASESS_HANDLE h) {
    auto s = FindReal(h);
    if (!s) return 1;
    WriteLog(2, "MEDIASESS_StopRealPlay %08X begin", unsigned(h));
    // Input stops before the play handle closes, so no more data arrives for a closed play. The
    // session keeps its handle and must still be closed with MEDIASESS_CloseRealPlay.
    const int r = s->StopIO();
    s->ClosePlay();
    WriteLog(2, "MEDIASESS_StopRealPlay %08X end %d", unsigned(h), r);
    return r;
}

// Opens the play only and does not start the stream, which needs MEDIASESS_StartRealPlay.
MEDIASESS_API int MEDIASESS_StartView(MEDIASESS_HANDLE h, STREAMPLAY_Window hWnd, int nStream) {
    auto s = FindReal(h);
    if (!s) return 1;
    s->OpenPlay(hWnd, nStream);
    return 0;
}

MEDIASESS_API int MEDIASESS_StopView(MEDIASESS_HANDLE h) {
    auto s = FindReal(h);
    if (!s) return 1;
    s->ClosePlay();
    return 0;
}

MEDIASESS_API int MEDIASESS_SetStreamMode(MEDIASESS_HANDLE h, int nMode) {
    auto s = FindReal(h);
    if (!s) return 1;
    // The last argument is the result for a session without an open play, so this fails with 1
    // when there is no picture.
    return s->WithPlay([&](uint32_t p) { return VIDDEC_SetStreamMode(p, nMode); }, 1);
}

MEDIASESS_API int MEDIASESS_SetDelayTime(MEDIASESS_HANDLE h, int nMinMs, int nMaxMs) {
    auto s = FindReal(h);
    if (!s) return 1;
    // The fallback is itself a decoder call, and C++ evaluates arguments before the call.
    // VIDDEC_SetDelayTime with handle 0 therefore runs each time, also when a play is open.
    return s->WithPlay([&](uint32_t p) { return VIDDEC_SetDelayTime(p, nMinMs, nMaxMs); },
                       VIDDEC_SetDelayTime(0, nMinMs, nMaxMs));
}

MEDIASESS_API int MEDIASESS_AdjustedWndRect(MEDIASESS_HANDLE h) {
    auto s = FindReal(h);
    if (!s) return 1;
    // The decoder's result is dropped: any live video session gives 0, with or without a play.
    s->WithPlay([](uint32_t p) { return VIDDEC_AdjustedWndRect(p); }, 0);
    return 0;
}

MEDIASESS_API int MEDIASESS_PlaySound(MEDIASESS_HANDLE h, int bOn) {
    auto s = FindReal(h);
    if (!s) return 1;
    // Audio is requested before the sound goes on, and the sound goes off before the audio stops,
    // so the decoder is not left playing without a source. The results of the decoder calls are
    // not reported.
    if (bOn) {
        s->RequireAudio();
        s->WithPlay([](uint32_t p) { return VIDDEC_PlaySound(p); }, 0);
    } else {
        s->WithPlay([](uint32_t p) { return VIDDEC_StopSound(p); }, 0);
        s->StopAudio();
    }
    return 0;
}

MEDIASESS_API int MEDIASESS_SetVolume(MEDIASESS_HANDLE h, int nVolume) {
    auto s = FindReal(h);
    if (!s) return 1;
    // The decoder's answer is not passed on: 0 means a play was open, 1 that there was none.
    return s->WithPlay([&](uint32_t p) { VIDDEC_SetVolume(p, nVolume); return 0; }, 1);
}

MEDIASESS_API int MEDIASESS_RequireAudio(MEDIASESS_HANDLE h) {
    auto s = FindReal(h);
    if (!s) return 1;
    // Only requests the audio and leaves the decoder's sound as it is, unlike MEDIASESS_PlaySound.
    s->RequireAudio();
    return 0;
}

MEDIASESS_API int MEDIASESS_CaptureBMP(MEDIASESS_HANDLE h, const char* szPath) {
    auto s = FindReal(h);
    if (!s) return 1;
    return s->WithPlay([&](uint32_t p) { return VIDDEC_CaptureBMP(p, szPath); }, 1);
}

MEDIASESS_API int MEDIASESS_CaptureJPEG(MEDIASESS_HANDLE h, const char* szPath) {
    auto s = FindReal(h);
    if (!s) return 1;
    // Reports 0 whenever a play is open, whatever the decoder did, while MEDIASESS_CaptureBMP
    // passes on the decoder's own result.
    return s->WithPlay([&](uint32_t p) { VIDDEC_CaptureJPEG(p, szPath); return 0; }, 1);
}

namespace {
// Shared answer of the five Div exports, which ignore their numbers and change nothing: 0 when the
// session has an open play, 1 otherwise.
int DivNoEffect(MEDIASESS_HANDLE h) {
    auto s = FindReal(h);
    if (!s) return 1;
    return s->playHandle() ? 0 : 1;
}
}  // namespace

MEDIASESS_API int MEDIASESS_GetDivPlay(MEDIASESS_HANDLE h, int, int) { return DivNoEffect(h); }
MEDIASESS_API int MEDIASESS_GetDivRect(MEDIASESS_HANDLE h, int, int) { return DivNoEffect(h); }
MEDIASESS_API int MEDIASESS_SetDivHwnd(MEDIASESS_HANDLE h, int, int) { return DivNoEffect(h); }
MEDIASESS_API int MEDIASESS_SetDivPlay(MEDIASESS_HANDLE h, int, int) { return DivNoEffect(h); }
MEDIASESS_API int MEDIASESS_SetDivRect(MEDIASESS_HANDLE h, int, int) { return DivNoEffect(h); }

MEDIASESS_API int MEDIASESS_PtzCtrl(MEDIASESS_HANDLE h, int nCommand, int nSpeed, int nParam) {
    auto s = FindReal(h);
    if (!s) return 1;
    return s->PtzCtrl(nCommand, nSpeed, nParam);
}

MEDIASESS_API int MEDIASESS_GetFlowRate(MEDIASESS_HANDLE h, int* pnKBps) {
    auto s = FindSession(h);
    if (!s) return 1;
    if (pnKBps) {
        // The lock covers both uses of conn(), so the connection cannot change between the test
        // and the reading of its rate. Without a connection the rate is 0.
        std::lock_guard g(s->stepLock());
        *pnKBps = s->conn() ? s->conn()->rate() : 0;
    }
    return 0;
}

MEDIASESS_API int MEDIASESS_CloseRealPlay(MEDIASESS_HANDLE h) {
    // Looked up by type first, so the handle of another kind of session gives 1 and is not closed
    // by this export.
    auto s = FindReal(h);
    if (!s) return 1;
    WriteLog(2, "MEDIASESS_CloseRealPlay %08X", unsigned(h));
    CloseSession(h);  // stops the session and closes its play handle
    return 0;
}
