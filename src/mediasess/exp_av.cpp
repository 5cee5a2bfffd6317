// Exports of the audio, talkback, broadcast, snapshot and transparent-query families.
#include "mediasess/audio_sess.h"
#include "mediasess/handles.h"
#include "mediasess/mediasess.h"
#include "mediasess/mlog.h"
#include "mediasess/snap_sess.h"

using namespace mediasess;

namespace {

// The exports name the expected session type through T. A handle that FindAs can't resolve to it
// gives 1, and nothing is changed.
template <typename T>
int SetServer(MEDIASESS_HANDLE h, const char* host, unsigned short port) {
    auto s = FindAs<T>(h);
    if (!s) return 1;
    s->SetRealServer(host, port);
    return 0;
}

// Choosing CIOBase as T makes the setter accept sessions of several families, while a concrete
// class limits it to one.
template <typename T>
int SetMsg(MEDIASESS_HANDLE h, void* user, FUNMsgCB cb) {
    auto s = FindAs<T>(h);
    if (!s) return 1;
    s->SetMsgCallBack(user, cb);
    return 0;
}

// The type is checked before closing, so the close call of one family leaves a handle of another
// family alone and returns 1.
template <typename T>
int CloseAs(MEDIASESS_HANDLE h) {
    if (!FindAs<T>(h)) return 1;
    return CloseSession(h);
}

}  // namespace

namespace mediasess {
// Ends the snapshot manager and the query manager, which are reached through static accessors and
// not through session handles, so closing handles would not cover them.
void ShutdownFamilies() {
    CMgrSnapshot::Destroy();
    CQTMgr::Get().Stop();
}
}  // namespace mediasess

// ---------------------------------------------------------------------------
// Live audio

MEDIASESS_API int MEDIASESS_RAOpenRealAudio(const char* szDevIDNO, int nChn, int nStreamType, int nOption, int,
                                            MEDIASESS_HANDLE* phHandle) {
    if (!phHandle) return 1;
    auto s = std::make_shared<CIRealAudio>();
    // The device is set before AddSession, so the session is complete by the time a handle to it
    // exists.
    s->SetDevice(szDevIDNO, nChn, nStreamType, nOption);
    *phHandle = AddSession(s);
    return 0;
}
MEDIASESS_API int MEDIASESS_RASetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    // The last int parameter is accepted but has no effect; this holds for the other SetRealServer
    // exports too.
    return SetServer<CIRealAudio>(h, szHost, usPort);
}
MEDIASESS_API int MEDIASESS_RASetRAudioMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb) {
    return SetMsg<CIOBase>(h, pUsr, cb);
}
// 1 stands both for an unusable handle and for a session that is running already; other results
// come from StartIO.
MEDIASESS_API int MEDIASESS_RAStartRealAudio(MEDIASESS_HANDLE h) {
    auto s = FindAs<CIRealAudio>(h);
    return s ? s->Start() : 1;
}
MEDIASESS_API int MEDIASESS_RAStopRealAudio(MEDIASESS_HANDLE h) {
    auto s = FindAs<CIRealAudio>(h);
    return s ? s->Stop() : 1;
}
// Also serves talkback handles: live audio is tried first, then talkback. MEDIASESS_TBPlaySound
// and MEDIASESS_TBSetVolume forward here and to the volume call below, so dropping the second
// lookup would silence their effect.
MEDIASESS_API int MEDIASESS_RAPlaySound(MEDIASESS_HANDLE h, int bOn) {
    if (auto s = FindAs<CIRealAudio>(h)) return s->PlaySound(bOn);
    if (auto t = FindAs<CIOTalkback>(h)) return t->PlaySound(bOn);
    return 1;
}
MEDIASESS_API int MEDIASESS_RASetVolume(MEDIASESS_HANDLE h, int nVolume) {
    if (auto s = FindAs<CIRealAudio>(h)) return s->SetVolume(nVolume);
    if (auto t = FindAs<CIOTalkback>(h)) return t->SetVolume(nVolume);
    return 1;
}
MEDIASESS_API int MEDIASESS_RACloseRealAudio(MEDIASESS_HANDLE h) { return CloseAs<CIRealAudio>(h); }

// ---------------------------------------------------------------------------
// Talkback

MEDIASESS_API int MEDIASESS_TBOpenTalkback(const char* szDevIDNO, int nChn, int nOption, MEDIASESS_HANDLE* phHandle) {
    if (!phHandle) return 1;
    auto s = std::make_shared<CIOTalkback>();
    // Talkback has no stream type parameter, so 0 is passed in its place.
    s->SetDevice(szDevIDNO, nChn, 0, nOption);
    *phHandle = AddSession(s);
    return 0;
}
// The caller-fed form: it opens no microphone and expects encoded frames through
// MEDIASESS_TBInputAudioData. The other talkback calls serve it as well, because its class derives
// from CIOTalkback.
MEDIASESS_API int MEDIASESS_TBOpenTalkbackTran(const char* szDevIDNO, int nChn, int nOption,
                                               MEDIASESS_HANDLE* phHandle) {
    if (!phHandle) return 1;
    auto s = std::make_shared<CIOTalkbackTran>();
    s->SetDevice(szDevIDNO, nChn, 0, nOption);
    *phHandle = AddSession(s);
    return 0;
}
MEDIASESS_API int MEDIASESS_TBSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    return SetServer<CIOTalkback>(h, szHost, usPort);
}
MEDIASESS_API int MEDIASESS_TBSetTalkbackMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb) {
    return SetMsg<CIOBase>(h, pUsr, cb);
}
// Only handles from MEDIASESS_TBOpenTalkbackTran qualify; a plain talkback gives 1, as it plays
// received audio itself.
MEDIASESS_API int MEDIASESS_TBSetAudioDataCB(MEDIASESS_HANDLE h, void* pUsr, FUNTalkAudioCB cb) {
    auto s = FindAs<CIOTalkbackTran>(h);
    if (!s) return 1;
    s->SetAudioDataCB(pUsr, cb);
    return 0;
}
// Returns 1 only for an unusable handle. A frame that is empty, too long or not yet wanted is
// dropped and still gives 0, so the result doesn't tell whether it was queued.
MEDIASESS_API int MEDIASESS_TBInputAudioData(MEDIASESS_HANDLE h, const uint8_t* pData, int nLen, int, int nStampLow,
                                             int nStampHigh) {
    auto s = FindAs<CIOTalkback>(h);
    if (!s) return 1;
    // The sign is tested before the conversion to size_t, where -1 would become a huge length. The
    // stamps keep their bits, so a negative low stamp is the upper half of the unsigned range.
    if (nLen > 0) s->InputAudioData(pData, size_t(nLen), uint32_t(nStampLow), uint32_t(nStampHigh));
    return 0;
}
MEDIASESS_API int MEDIASESS_TBStartTalkback(MEDIASESS_HANDLE h) {
    auto s = FindAs<CIOTalkback>(h);
    return s ? s->StartTalk() : 1;
}
MEDIASESS_API int MEDIASESS_TBStopTalkback(MEDIASESS_HANDLE h) {
    auto s = FindAs<CIOTalkback>(h);
    return s ? s->StopTalk() : 1;
}
MEDIASESS_API int MEDIASESS_TBPlaySound(MEDIASESS_HANDLE h, int bOn) { return MEDIASESS_RAPlaySound(h, bOn); }
MEDIASESS_API int MEDIASESS_TBSetVolume(MEDIASESS_HANDLE h, int nVolume) { return MEDIASESS_RASetVolume(h, nVolume); }
MEDIASESS_API int MEDIASESS_TBCloseTalkback(MEDIASESS_HANDLE h) { return CloseAs<CIOTalkback>(h); }
// Looks the handle up as CIOTalkback, so both talkback close calls accept the same handles.
MEDIASESS_API int MEDIASESS_TBCloseTalkbackTran(MEDIASESS_HANDLE h) { return CloseAs<CIOTalkback>(h); }

// ---------------------------------------------------------------------------
// Broadcast

MEDIASESS_API int MEDIASESS_BCOpenBroadcast(MEDIASESS_HANDLE* phHandle) {
    if (phHandle) *phHandle = AddSession(std::make_shared<CIOBroadcast>());
    return 0;
}
MEDIASESS_API int MEDIASESS_BCSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    return SetServer<CIOBroadcast>(h, szHost, usPort);
}
// Uses the concrete class, unlike the audio and talkback setters, so only broadcast handles are
// accepted.
MEDIASESS_API int MEDIASESS_BCSetBroadcastMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb) {
    return SetMsg<CIOBroadcast>(h, pUsr, cb);
}
// Devices may be added before the start or while the broadcast runs; the session sends the changed
// list by itself. 1 means an unusable handle or a device channel that is listed already.
MEDIASESS_API int MEDIASESS_BCAddDevice(MEDIASESS_HANDLE h, const char* szDevIDNO, int nChn) {
    auto s = FindAs<CIOBroadcast>(h);
    return s ? s->AddDevice(szDevIDNO, nChn) : 1;
}
MEDIASESS_API int MEDIASESS_BCDelDevice(MEDIASESS_HANDLE h, const char* szDevIDNO, int nChn) {
    auto s = FindAs<CIOBroadcast>(h);
    return s ? s->DelDevice(szDevIDNO, nChn) : 1;
}
// A broadcast is a CIOTalkback that sends to a device list, so starting and stopping go through
// the talkback calls, microphone included.
MEDIASESS_API int MEDIASESS_BCStartBroadcast(MEDIASESS_HANDLE h) { return MEDIASESS_TBStartTalkback(h); }
MEDIASESS_API int MEDIASESS_BCStopBroadcast(MEDIASESS_HANDLE h) { return MEDIASESS_TBStopTalkback(h); }
MEDIASESS_API int MEDIASESS_BCCloseBroadcast(MEDIASESS_HANDLE h) { return CloseAs<CIOBroadcast>(h); }

// ---------------------------------------------------------------------------
// Snapshots

MEDIASESS_API int MEDIASESS_SNOpenSnapshotEx(MEDIASESS_HANDLE* phHandle, const char* szDevIDNO, int nChn, int nOption) {
    // Device, channel and option go to the constructor, so no SetDevice call follows here. The
    // option is narrowed to 8 bits: 256 would arrive as 0.
    if (!phHandle) return 1;
    *phHandle = AddSession(std::make_shared<CIOSnapshot>(szDevIDNO, nChn, uint8_t(nOption)));
    return 0;
}
MEDIASESS_API int MEDIASESS_SNOpenSnapshot(MEDIASESS_HANDLE* phHandle, const char* szDevIDNO, int nChn) {
    return MEDIASESS_SNOpenSnapshotEx(phHandle, szDevIDNO, nChn, 0);
}
MEDIASESS_API int MEDIASESS_SNSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    return SetServer<CIOSnapshot>(h, szHost, usPort);
}
MEDIASESS_API int MEDIASESS_SNSetSnapMsgCB(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb) {
    return SetMsg<CIOBase>(h, pUsr, cb);
}
MEDIASESS_API int MEDIASESS_SNSetSnapDataCB(MEDIASESS_HANDLE h, void* pUsr, FUNSnapDataCB cb) {
    auto s = FindAs<CIOSnapshot>(h);
    if (!s) return 1;
    s->SetDataCB(pUsr, cb);
    return 0;
}
MEDIASESS_API int MEDIASESS_SNStartSnapshot(MEDIASESS_HANDLE h) {
    auto s = FindAs<CIOSnapshot>(h);
    if (!s) return 1;
    // There is no running test at this level; the caller gets whatever StartIO returns. Set the
    // server and the callbacks before this call so that they are in place when data arrives.
    return s->StartIO(CIOSnapshot::kBufferSize);
}
MEDIASESS_API int MEDIASESS_SNStopSnapshot(MEDIASESS_HANDLE h) {
    auto s = FindAs<CIOSnapshot>(h);
    return s ? s->StopIO() : 1;
}
MEDIASESS_API int MEDIASESS_SNCloseSnapshot(MEDIASESS_HANDLE h) { return CloseAs<CIOSnapshot>(h); }

// The timer calls take no handle. They all act on the one CMgrSnapshot object, so interval,
// callback and device settings are shared by the whole process.
MEDIASESS_API int MEDIASESS_SNOpenSnapshotTimer(void) { return CMgrSnapshot::Get().Open(); }
MEDIASESS_API int MEDIASESS_SNSetSnapshotTimerInterval(int nMs) {
    CMgrSnapshot::Get().SetInterval(nMs);
    return 0;
}
MEDIASESS_API int MEDIASESS_SNSetSnapshotTimerDataCB(void* pUsr, FUNSnapTimerDataCB cb) {
    CMgrSnapshot::Get().SetDataCB(pUsr, cb);
    return 0;
}
MEDIASESS_API int MEDIASESS_SNSetSnapshotDev(const char* szDevIDNO, int nChn, int nMode, int nTimedSec, int nContSec,
                                             int nContCount) {
    return CMgrSnapshot::Get().SetDev(szDevIDNO, nChn, nMode, nTimedSec, nContSec, nContCount);
}
MEDIASESS_API int MEDIASESS_SNStopSnapshotTimer(void) { return CMgrSnapshot::Get().Stop(); }

// ---------------------------------------------------------------------------
// Transparent queries

MEDIASESS_API int MEDIASESS_QTOpenQueryTransparent(MEDIASESS_HANDLE* phHandle, const char* szDevIDNO) {
    if (!phHandle) return 1;
    *phHandle = AddSession(std::make_shared<CIOQueryTransparent>(szDevIDNO));
    return 0;
}
MEDIASESS_API int MEDIASESS_QTSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int) {
    return SetServer<CIOQueryTransparent>(h, szHost, usPort);
}
MEDIASESS_API int MEDIASESS_QTSetQueryTransparentMsgCB(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb) {
    return SetMsg<CIOQueryTransparent>(h, pUsr, cb);
}
MEDIASESS_API int MEDIASESS_QTSetQueryTransparentDataCB(MEDIASESS_HANDLE h, void* pUsr, FUNQueryDataCB cb) {
    auto s = FindAs<CIOQueryTransparent>(h);
    if (!s) return 1;
    s->SetDataCB(pUsr, cb);
    return 0;
}
// Starts one query on its own connection. The session can be used again after it has stopped, with
// a new type and parameter.
MEDIASESS_API int MEDIASESS_QTStartQueryTransparent(MEDIASESS_HANDLE h, int nType, const char* szParam) {
    auto s = FindAs<CIOQueryTransparent>(h);
    if (!s) return 1;
    WriteLog(2, "MEDIASESS_QTStartQueryTransparent %08X begin", unsigned(h));
    // Tested before anything is changed, so a second start can't replace the type or parameter of
    // a query in progress. In this case the log has a begin entry and no end entry.
    if (s->running()) return 1;
    // The finished state of the previous run is cleared before StartIO, since the new run could
    // otherwise be taken for one already done.
    s->ClearFinished();
    s->SetQuery(nType, szParam);
    const int r = s->StartIO(CIOQueryTransparent::kBufferSize);
    WriteLog(2, "MEDIASESS_QTStartQueryTransparent %08X end %d", unsigned(h), r);
    return r;
}
MEDIASESS_API int MEDIASESS_QTStopQueryTransparent(MEDIASESS_HANDLE h) {
    auto s = FindAs<CIOQueryTransparent>(h);
    if (!s) return 1;
    WriteLog(2, "MEDIASESS_QTStopQueryTransparent %08X", unsigned(h));
    // Folds each nonzero result of StopIO into 1.
    return s->StopIO() == 0 ? 0 : 1;
}
// Queues the query with the manager instead of calling StartIO here. The manager receives the
// session together with its handle, and the handle is what MEDIASESS_QTCloseQueryTransparent later
// uses to take it out again.
MEDIASESS_API int MEDIASESS_QTStartQueryTransparentEX(MEDIASESS_HANDLE h, int nType, const char* szParam) {
    auto s = FindAs<CIOQueryTransparent>(h);
    if (!s) return 1;
    s->SetQuery(nType, szParam);
    CQTMgr::Get().AddQT(h, s);
    return 0;
}
MEDIASESS_API int MEDIASESS_QTCloseQueryTransparent(MEDIASESS_HANDLE h) {
    if (!FindAs<CIOQueryTransparent>(h)) return 1;
    // The manager lets go of the handle first, so it is not left with an entry for a session that
    // is being closed. This is why CloseAs is not used here.
    CQTMgr::Get().DelQT(h);
    CloseSession(h);
    return 0;
}
// Starts the one manager that serves the queries added by the EX call. No handle is involved, and
// the result is the constant 1.
MEDIASESS_API int MEDIASESS_QTStartQueryTransparentMgr(void) {
    CQTMgr::Get().Start();
    return 1;
}
MEDIASESS_API int MEDIASESS_QTStopQueryTransparentMgr(void) {
    CQTMgr::Get().Stop();
    return 1;
}
