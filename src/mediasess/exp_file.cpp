// Exports of the file search, file download and remote playback families.
#include "mediasess/file_sess.h"
#include "mediasess/handles.h"
#include "mediasess/mediasess.h"
#include "mediasess/play_sess.h"

using namespace mediasess;

namespace {

// Turns flat C calls on integer handles into method calls on C++ objects for searching files,
// downloading them and playing them back remotely. An open call creates the object and stores its
// handle. Later calls look the handle up again, forward their arguments and return either 1 when
// the lookup fails, a fixed 0, or the object's own result. The lookup yields a shared_ptr held in
// a local, so an object in use outlives a close on another thread until the call returns. Search
// and download handles go through the object functions, playback handles through the session
// functions, and the close call must match the open call.
std::shared_ptr<CISearchFile> Search(MEDIASESS_HANDLE h) { return FindObjectAs<CISearchFile>(h); }
std::shared_ptr<CIDownFile> Down(MEDIASESS_HANDLE h) { return FindObjectAs<CIDownFile>(h); }
// Playback objects are registered with AddSession, so they are looked up with FindAs and closed
// with CloseSession; the object functions used by the other two families belong to a different set
// of calls.
std::shared_ptr<CPlayback> Play(MEDIASESS_HANDLE h) { return FindAs<CPlayback>(h); }

}  // namespace

// ---------------------------------------------------------------------------
// File search

MEDIASESS_API int MEDIASESS_SFOpenSrchFile(MEDIASESS_HANDLE* phHandle, const char* szDevIDNO, int nLocation,
                                           int nSearchType) {
    // Without a place to store the handle the new object could never be closed, so nothing is
    // created.
    if (!phHandle) return 1;
    std::shared_ptr<CISearchFile> s;
    // Location 1 gives a date search, 2 and 4 a directory search that also receives the location.
    // For another value, such as 3, s stays empty: the caller gets handle 0 although the call
    // returns 0, so the handle itself has to be tested.
    if (nLocation == 1) s = std::make_shared<CIDateSrchFile>(szDevIDNO, uint32_t(nSearchType));
    else if (nLocation == 2 || nLocation == 4)
        s = std::make_shared<CIDirSrchFile>(szDevIDNO, uint32_t(nLocation), uint32_t(nSearchType));
    *phHandle = s ? AddObject(s) : 0;
    return 0;
}

MEDIASESS_API int MEDIASESS_SFSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    auto s = Search(h);
    if (!s) return 1;
    s->SetRealServer(szHost, usPort);
    return 0;
}

MEDIASESS_API int MEDIASESS_SFSetSearchMsgCB(MEDIASESS_HANDLE h, void* pUsr, FUNDataMsgCB cb) {
    auto s = Search(h);
    if (!s) return 1;
    // The callback travels as an untyped pointer, so the compiler no longer checks its signature.
    // It has to be cast back to the matching function type before it is called.
    s->SetMsgCB(pUsr, reinterpret_cast<void*>(cb));
    return 0;
}

MEDIASESS_API int MEDIASESS_SFGetSearchMsg(MEDIASESS_HANDLE h, int* pnMsg, int* pnParam) {
    auto s = Search(h);
    if (!s) return 1;
    int msg = 0, value = 0;
    // The result 1 stands both for an unknown handle and for a poll that gave nothing; in either
    // case the caller's variables keep their old values. Each output pointer may be null.
    if (s->PollMsg(msg, value) != 0) return 1;
    if (pnMsg) *pnMsg = msg;
    if (pnParam) *pnParam = value;
    return 0;
}

MEDIASESS_API int MEDIASESS_SFSetSearchFileCB(MEDIASESS_HANDLE h, void* pUsr, FUNSearchFileCB cb) {
    auto s = Search(h);
    if (!s) return 1;
    s->SetSearchFileCB(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_SFStartSearchFile(MEDIASESS_HANDLE h, int nYear, int nMonth, int nDay, int nValueA,
                                              int nValueB, int nBegSecond, int nEndSecond, int nValueC) {
    auto s = Search(h);
    if (!s) return 1;
    // Only one date is filled in, with a begin and an end second; the end date fields are left as
    // SearchValues sets them. A search with its own end date goes through
    // MEDIASESS_SFStartSearchFileEx.
    SearchValues v;
    v.year = uint32_t(nYear), v.month = uint32_t(nMonth), v.day = uint32_t(nDay);
    v.beginSec = uint32_t(nBegSecond), v.endSec = uint32_t(nEndSecond);
    // The casts do no range check: -1 arrives as 4294967295.
    v.a = uint32_t(nValueA), v.b = uint32_t(nValueB), v.c = uint32_t(nValueC);
    return s->Start(v);
}

MEDIASESS_API int MEDIASESS_SFStartSearchFileEx(MEDIASESS_HANDLE h, int nBegYear, int nBegMonth, int nBegDay,
                                                int nBegSecond, int nEndYear, int nEndMonth, int nEndDay,
                                                int nEndSecond, int nValueA, int nValueB, int nValueC) {
    auto s = Search(h);
    if (!s) return 1;
    SearchValues v;
    v.year = uint32_t(nBegYear), v.month = uint32_t(nBegMonth), v.day = uint32_t(nBegDay);
    v.beginSec = uint32_t(nBegSecond);
    // The separate end date is what sets this call apart from MEDIASESS_SFStartSearchFile, and it
    // is why StartEx is called instead of Start.
    v.endYear = uint32_t(nEndYear), v.endMonth = uint32_t(nEndMonth), v.endDay = uint32_t(nEndDay);
    v.endSec = uint32_t(nEndSecond);
    v.a = uint32_t(nValueA), v.b = uint32_t(nValueB), v.c = uint32_t(nValueC);
    return s->StartEx(v);
}

MEDIASESS_API int MEDIASESS_SFSetSearchParam(MEDIASESS_HANDLE h, int nParam) {
    auto s = Search(h);
    if (!s) return 1;
    s->SetSearchParam(uint32_t(nParam));
    return 0;
}

MEDIASESS_API int MEDIASESS_SFStopSearchFile(MEDIASESS_HANDLE h) {
    auto s = Search(h);
    if (!s) return 1;
    return s->Stop();
}

MEDIASESS_API int MEDIASESS_SFCloseSearchFile(MEDIASESS_HANDLE h) {
    // CloseObject gets only the handle value, so this lookup is what ties the call to a
    // CISearchFile. The temporary pointer is gone before CloseObject runs, so this function holds
    // no reference during the close.
    if (!Search(h)) return 1;
    return CloseObject(h);
}

// ---------------------------------------------------------------------------
// File download

MEDIASESS_API int MEDIASESS_DFOpenDownFile(MEDIASESS_HANDLE* phHandle, int) {
    if (!phHandle) return 1;
    *phHandle = AddObject(std::make_shared<CIDownFile>());
    return 0;
}

MEDIASESS_API int MEDIASESS_DFSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    auto d = Down(h);
    if (!d) return 1;
    d->SetRealServer(szHost, usPort);
    return 0;
}

MEDIASESS_API int MEDIASESS_DFSetDFileMsgCB(MEDIASESS_HANDLE h, void* pUsr, FUNDataMsgCB cb) {
    auto d = Down(h);
    if (!d) return 1;
    d->SetDataMsgCB(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_DFGetDFileMsg(MEDIASESS_HANDLE h, int* pnMsg, int* pnParam) {
    auto d = Down(h);
    if (!d) return 1;
    int msg = 0, value = 0;
    // As in the search family, a nonzero poll result becomes 1 and leaves both outputs unwritten.
    if (d->PollMsg(msg, value) != 0) return 1;
    if (pnMsg) *pnMsg = msg;
    if (pnParam) *pnParam = value;
    return 0;
}

MEDIASESS_API int MEDIASESS_DFGetFlowRate(MEDIASESS_HANDLE h, int* pnKBps) {
    auto d = Down(h);
    if (!d) return 1;
    if (pnKBps) *pnKBps = d->Rate();
    return 0;
}

MEDIASESS_API int MEDIASESS_DFStartDownFile(MEDIASESS_HANDLE h, const void* pFile, const char* szLocalPath) {
    auto d = Down(h);
    // Only null is refused. DecodeGPSFile receives a bare pointer with no length, so the caller
    // must pass a complete file record.
    if (!d || !pFile) return 1;
    return d->Start(DecodeGPSFile(static_cast<const uint8_t*>(pFile)), szLocalPath);
}

MEDIASESS_API int MEDIASESS_DFStopDownFile(MEDIASESS_HANDLE h) {
    auto d = Down(h);
    if (!d) return 1;
    return d->Stop();
}

MEDIASESS_API int MEDIASESS_DFGetSizeRange(const void* pFile, uint64_t* pMin, uint64_t* pMax) {
    if (!pFile) return 1;
    // Needs no handle, since the range is worked out from the file record alone; it can be asked
    // before a download is opened. The pair holds the lower bound first.
    const auto range = FileSizeRange(DecodeGPSFile(static_cast<const uint8_t*>(pFile)));
    if (pMin) *pMin = range.first;
    if (pMax) *pMax = range.second;
    return 0;
}

MEDIASESS_API int MEDIASESS_DFCloseDownFile(MEDIASESS_HANDLE h) {
    if (!Down(h)) return 1;
    return CloseObject(h);
}

// ---------------------------------------------------------------------------
// Remote playback

MEDIASESS_API int MEDIASESS_PBOpenPlayBack(MEDIASESS_HANDLE* phHandle) {
    if (!phHandle) return 1;
    *phHandle = AddSession(std::make_shared<CPlayback>());
    return 0;
}

MEDIASESS_API int MEDIASESS_PBSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    auto p = Play(h);
    if (!p) return 1;
    p->SetRealServer(szHost, usPort);
    return 0;
}

MEDIASESS_API int MEDIASESS_PBSetPlayMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb) {
    // Looked up as a plain session and not through Play(), because SetMsgCallBack is all that is
    // needed here.
    auto s = FindSession(h);
    if (!s) return 1;
    s->SetMsgCallBack(pUsr, cb);
    return 0;
}

MEDIASESS_API int MEDIASESS_PBGetPlayMsg(MEDIASESS_HANDLE h, int* pnMsg) {
    auto p = Play(h);
    if (!p) return 1;
    int msg = 0;
    // A nonzero GetMsg result is passed on as 1, and *pnMsg is then left as it was.
    if (p->GetMsg(msg) != 0) return 1;
    if (pnMsg) *pnMsg = msg;
    return 0;
}

MEDIASESS_API int MEDIASESS_PBStartPlayback(MEDIASESS_HANDLE h, const void* pFile, int nPlayOption, int nStartMs,
                                            int nPlayLengthMs, int bIFrame, STREAMPLAY_Window hWnd, int nStream) {
    auto p = Play(h);
    if (!p || !pFile) return 1;
    // The record is decoded before the call, so pFile is not handed on to the playback object.
    // bIFrame goes through as a number, unlike in MEDIASESS_PBSetPlayIFrame, where it is reduced
    // to true or false.
    return p->StartPlayback(DecodeGPSFile(static_cast<const uint8_t*>(pFile)), uint32_t(nPlayOption),
                            uint32_t(nStartMs), uint32_t(nPlayLengthMs), uint32_t(bIFrame), hWnd, nStream);
}

MEDIASESS_API int MEDIASESS_PBStartDown(MEDIASESS_HANDLE h, const void* pFile, int nPlayOption, int nStartMs,
                                        int nPlayLengthMs, int bIFrame, const char* szLocalPath, int bAppend) {
    auto p = Play(h);
    if (!p || !pFile) return 1;
    // bAppend is reduced to a bool, so 2 means the same as 1, while bIFrame keeps its value.
    return p->StartDown(DecodeGPSFile(static_cast<const uint8_t*>(pFile)), uint32_t(nPlayOption), uint32_t(nStartMs),
                        uint32_t(nPlayLengthMs), uint32_t(bIFrame), szLocalPath, bAppend != 0);
}

MEDIASESS_API int MEDIASESS_PBAdjustedWndRect(MEDIASESS_HANDLE h) {
    auto p = Play(h);
    if (!p) return 1;
    // The result of WithPlay is dropped: once the handle is found the caller gets 0, whatever the
    // decoder call returned. The sound, volume and rate calls below do the same.
    p->WithPlay([](uint32_t v) { return VIDDEC_AdjustedWndRect(v); }, 0);
    return 0;
}

MEDIASESS_API int MEDIASESS_PBFlashWnd(MEDIASESS_HANDLE h) {
    auto p = Play(h);
    if (!p) return 1;
    // Here the result of WithPlay is returned, with 1 as its second argument instead of 0;
    // MEDIASESS_PBCaptureBMP follows the same pattern.
    return p->WithPlay([](uint32_t v) { return VIDDEC_FlashWnd(v); }, 1);
}

MEDIASESS_API int MEDIASESS_PBStopPlayback(MEDIASESS_HANDLE h) {
    auto p = Play(h);
    if (!p) return 1;
    return p->StopPlayback();
}

MEDIASESS_API int MEDIASESS_PBStopDown(MEDIASESS_HANDLE h) {
    auto p = Play(h);
    if (!p) return 1;
    return p->StopDown();
}

MEDIASESS_API int MEDIASESS_PBGetFlowRate(MEDIASESS_HANDLE h, int* pnKBps) {
    auto p = Play(h);
    if (!p) return 1;
    // p is not used for the rate itself. It limits the call to playback handles before the general
    // session function takes over.
    return MEDIASESS_GetFlowRate(h, pnKBps);
}

MEDIASESS_API int MEDIASESS_PBPlaySound(MEDIASESS_HANDLE h, int bOn) {
    auto p = Play(h);
    if (!p) return 1;
    // bOn is captured by reference, so WithPlay has to run the lambda before it returns. Keep that
    // in mind if the work is ever moved to another thread.
    p->WithPlay([&](uint32_t v) { return bOn ? VIDDEC_PlaySound(v) : VIDDEC_StopSound(v); }, 0);
    return 0;
}

MEDIASESS_API int MEDIASESS_PBSetVolume(MEDIASESS_HANDLE h, int nVolume) {
    auto p = Play(h);
    if (!p) return 1;
    p->WithPlay([&](uint32_t v) { return VIDDEC_SetVolume(v, nVolume); }, 0);
    return 0;
}

MEDIASESS_API int MEDIASESS_PBPause(MEDIASESS_HANDLE h, int bPause) {
    auto p = Play(h);
    if (!p) return 1;
    p->SetPaused(bPause != 0);
    return 0;
}

MEDIASESS_API int MEDIASESS_PBSetPlayRate(MEDIASESS_HANDLE h, int nRate) {
    auto p = Play(h);
    if (!p) return 1;
    p->WithPlay([&](uint32_t v) { return VIDDEC_SetPlayRate(v, nRate); }, 0);
    return 0;
}

MEDIASESS_API int MEDIASESS_PBSetPlayTime(MEDIASESS_HANDLE h, int nMs) {
    auto p = Play(h);
    if (!p) return 1;
    // The result of the seek is returned, unlike for most setters here. A negative time is not
    // caught: -1 becomes 4294967295.
    return p->SetPlayTime(uint32_t(nMs));
}

MEDIASESS_API int MEDIASESS_PBSetPlayIFrame(MEDIASESS_HANDLE h, int bOn) {
    auto p = Play(h);
    if (!p) return 1;
    p->SetIFrame(bOn != 0);
    return 0;
}

MEDIASESS_API int MEDIASESS_PBGetPlayTime(MEDIASESS_HANDLE h, int* pnMs) {
    auto p = Play(h);
    if (!p) return 1;
    // A null pnMs is accepted and still returns 0, so a 0 result does not prove that a time was
    // written.
    if (pnMs) *pnMs = int(p->GetPlayTime());
    return 0;
}

MEDIASESS_API int MEDIASESS_PBGetDownTime(MEDIASESS_HANDLE h, int* pnMs) {
    auto p = Play(h);
    if (!p) return 1;
    if (pnMs) *pnMs = int(p->GetDownTime());
    return 0;
}

MEDIASESS_API int MEDIASESS_PBCaptureBMP(MEDIASESS_HANDLE h, const char* szPath) {
    auto p = Play(h);
    if (!p) return 1;
    return p->WithPlay([&](uint32_t v) { return VIDDEC_CaptureBMP(v, szPath); }, 1);
}

MEDIASESS_API int MEDIASESS_PBClosePlayback(MEDIASESS_HANDLE h) {
    // Confirms that the handle is a playback before CloseSession, which is given only the handle
    // value, acts on it.
    if (!Play(h)) return 1;
    return CloseSession(h);  // stops the playback, closes its player and buffer
}
