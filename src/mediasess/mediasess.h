#pragma once
// Media session library: the exported interface.
//
// Every family follows one pattern: open (a handle), register callbacks (handle,
// user pointer, function), start, stop, close. Handles are opaque 32-bit values; 0
// and -1 are never valid and make every export return 1 without effect. Exports
// return 0 for success. Sessions report their progress through FUNMsgCB with the
// status messages below, called on the library's worker threads.
#include <cstdint>

#include "outside/streamplay/streamplay.h"  // the decoding front's callback types

#if defined(MEDIASESS_BUILDING)
#define MEDIASESS_API extern "C" __attribute__((visibility("default")))
#else
#define MEDIASESS_API extern "C"
#endif

typedef uint32_t MEDIASESS_HANDLE;

// Status messages (first argument of FUNMsgCB).
enum : int {
    MEDIASESS_REAL_MSG_STARTED = 0,
    MEDIASESS_REAL_MSG_ADDR_FAILED = -1,
    MEDIASESS_REAL_MSG_ADDR_RESULT2 = -2,
    MEDIASESS_REAL_MSG_CONN_FAILED = -4,
    MEDIASESS_REAL_MSG_ACCEPTED = -5,
    MEDIASESS_REAL_MSG_STREAM_ERROR = -6,
    MEDIASESS_REAL_MSG_SESSION_RESULT3 = -9,
    MEDIA_TYPE_FAILED = -11,
    MEDIASESS_REAL_MSG_FINISHED = -12,
    MEDIASESS_REAL_MSG_STREAM_RESULT6 = -13,
    MEDIASESS_REAL_MSG_SESSION_RESULT5 = -14,
    MEDIASESS_REAL_MSG_STREAM_RESULT7 = -15,
    MEDIASESS_REAL_MSG_PLAY_END = -16,
    // A download's local file cannot be written (a full disk, a file-size limit).
    MEDIASESS_REAL_MSG_WRITE_FAILED = -17,
};

// Frame types carried with every frame.
enum : uint32_t {
    MEDIASESS_FRAME_VIDEO_I = 0x63643000,
    MEDIASESS_FRAME_VIDEO_P = 0x63643100,
    MEDIASESS_FRAME_AUDIO = 0x63643230,    // "02dc"
    MEDIASESS_FRAME_AUDIO99 = 0x63643939,  // "99dc"
    MEDIASESS_FRAME_HEAD = 1,
};

typedef void (*FUNMsgCB)(int nMsg, void* pUsr);
typedef void (*FUNRealDataCB)(const uint8_t* pData, int nLen, int nFrameType, int nStamp1, int nStamp2, void* pUsr);

// Library
MEDIASESS_API int MEDIASESS_Initialize(int nInitFlag);
MEDIASESS_API int MEDIASESS_UnInitialize(void);
MEDIASESS_API uint32_t MEDIASESS_GetDecHandle(int nIgnored);
// The server that media requests go to, and the session text their headers carry.
MEDIASESS_API int MEDIASESS_SetDirSvr(const char* szHost, unsigned short usPort);
MEDIASESS_API int MEDIASESS_SetSession(const char* szSession);

// Live video
MEDIASESS_API int MEDIASESS_OpenRealPlay(const char* szDevIDNO, int nChn, int nStreamType, int nOption, int nIgnored,
                                         MEDIASESS_HANDLE* phRealPlay);
MEDIASESS_API int MEDIASESS_SetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_SetRealMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb);
MEDIASESS_API int MEDIASESS_SetRealDataCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNRealDataCB cb);
MEDIASESS_API int MEDIASESS_SetRealDataCallBackEx(MEDIASESS_HANDLE h, void* pUsr, FUNRealDataCB cb);
MEDIASESS_API int MEDIASESS_SetRealDecCallBack(MEDIASESS_HANDLE h, void* pUsr, STREAMPLAY_DecCB cb);
MEDIASESS_API int MEDIASESS_SetRealDisplayCallBack(MEDIASESS_HANDLE h, void* pUsr, STREAMPLAY_DisplayCB cb);
MEDIASESS_API int MEDIASESS_SetRealDecUsrDataCallBack(MEDIASESS_HANDLE h, void* pUsr, STREAMPLAY_UsrDataCB cb);
MEDIASESS_API int MEDIASESS_StartRealPlay(MEDIASESS_HANDLE h, STREAMPLAY_Window hWnd, int nStream);
MEDIASESS_API int MEDIASESS_StopRealPlay(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_StartView(MEDIASESS_HANDLE h, STREAMPLAY_Window hWnd, int nStream);
MEDIASESS_API int MEDIASESS_StopView(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_SetStreamMode(MEDIASESS_HANDLE h, int nMode);
MEDIASESS_API int MEDIASESS_SetDelayTime(MEDIASESS_HANDLE h, int nMinMs, int nMaxMs);
MEDIASESS_API int MEDIASESS_AdjustedWndRect(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_PlaySound(MEDIASESS_HANDLE h, int bOn);
MEDIASESS_API int MEDIASESS_SetVolume(MEDIASESS_HANDLE h, int nVolume);
MEDIASESS_API int MEDIASESS_RequireAudio(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_CaptureBMP(MEDIASESS_HANDLE h, const char* szPath);
MEDIASESS_API int MEDIASESS_CaptureJPEG(MEDIASESS_HANDLE h, const char* szPath);
MEDIASESS_API int MEDIASESS_GetDivPlay(MEDIASESS_HANDLE h, int nValue1, int nValue2);
MEDIASESS_API int MEDIASESS_GetDivRect(MEDIASESS_HANDLE h, int nValue1, int nValue2);
MEDIASESS_API int MEDIASESS_SetDivHwnd(MEDIASESS_HANDLE h, int nValue1, int nValue2);
MEDIASESS_API int MEDIASESS_SetDivPlay(MEDIASESS_HANDLE h, int nValue1, int nValue2);
MEDIASESS_API int MEDIASESS_SetDivRect(MEDIASESS_HANDLE h, int nValue1, int nValue2);
MEDIASESS_API int MEDIASESS_PtzCtrl(MEDIASESS_HANDLE h, int nCommand, int nSpeed, int nParam);
MEDIASESS_API int MEDIASESS_GetFlowRate(MEDIASESS_HANDLE h, int* pnKBps);
MEDIASESS_API int MEDIASESS_CloseRealPlay(MEDIASESS_HANDLE h);

// ---------------------------------------------------------------------------
// Callback types of the other session families.
typedef void (*FUNSnapDataCB)(const uint8_t* pData, int nLen, int nOffset, void* pUsr);
typedef void (*FUNSnapTimerDataCB)(const char* szDevIDNO, int nChannel, const uint8_t* pData, int nLen, void* pUsr);
typedef void (*FUNQueryDataCB)(const uint8_t* pData, int nLen, void* pUsr);
typedef void (*FUNSearchFileCB)(const void* pFile, void* pUsr);  // pFile: the 328-byte file record
typedef void (*FUNDataMsgCB)(int nMsg, int nParam, void* pUsr);
typedef void (*FUNDirMsgCB)(int nMsg, int nCode, void* pUsr);
typedef void (*FUNTalkAudioCB)(const uint8_t* pData, int nLen, int nKind, int nStamp1, int nStamp2, void* pUsr);

enum : int { MEDIASESS_SNAPSHOT_TIMER_DEV_ADD = 0, MEDIASESS_SNAPSHOT_TIMER_DEV_DEL = 1, MEDIASESS_SNAPSHOT_TIMER_DEV_SET = 2 };

// Live audio
MEDIASESS_API int MEDIASESS_RAOpenRealAudio(const char* szDevIDNO, int nChn, int nStreamType, int nOption, int nIgnored,
                                            MEDIASESS_HANDLE* phHandle);
MEDIASESS_API int MEDIASESS_RASetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_RASetRAudioMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb);
MEDIASESS_API int MEDIASESS_RAStartRealAudio(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_RAStopRealAudio(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_RAPlaySound(MEDIASESS_HANDLE h, int bOn);
MEDIASESS_API int MEDIASESS_RASetVolume(MEDIASESS_HANDLE h, int nVolume);
MEDIASESS_API int MEDIASESS_RACloseRealAudio(MEDIASESS_HANDLE h);

// Talkback
MEDIASESS_API int MEDIASESS_TBOpenTalkback(const char* szDevIDNO, int nChn, int nOption, MEDIASESS_HANDLE* phHandle);
MEDIASESS_API int MEDIASESS_TBOpenTalkbackTran(const char* szDevIDNO, int nChn, int nOption, MEDIASESS_HANDLE* phHandle);
MEDIASESS_API int MEDIASESS_TBSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_TBSetTalkbackMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb);
MEDIASESS_API int MEDIASESS_TBSetAudioDataCB(MEDIASESS_HANDLE h, void* pUsr, FUNTalkAudioCB cb);
MEDIASESS_API int MEDIASESS_TBInputAudioData(MEDIASESS_HANDLE h, const uint8_t* pData, int nLen, int nIgnored,
                                             int nStampLow, int nStampHigh);
MEDIASESS_API int MEDIASESS_TBStartTalkback(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_TBStopTalkback(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_TBPlaySound(MEDIASESS_HANDLE h, int bOn);
MEDIASESS_API int MEDIASESS_TBSetVolume(MEDIASESS_HANDLE h, int nVolume);
MEDIASESS_API int MEDIASESS_TBCloseTalkback(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_TBCloseTalkbackTran(MEDIASESS_HANDLE h);

// Broadcast
MEDIASESS_API int MEDIASESS_BCOpenBroadcast(MEDIASESS_HANDLE* phHandle);
MEDIASESS_API int MEDIASESS_BCSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_BCSetBroadcastMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb);
MEDIASESS_API int MEDIASESS_BCAddDevice(MEDIASESS_HANDLE h, const char* szDevIDNO, int nChn);
MEDIASESS_API int MEDIASESS_BCDelDevice(MEDIASESS_HANDLE h, const char* szDevIDNO, int nChn);
MEDIASESS_API int MEDIASESS_BCStartBroadcast(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_BCStopBroadcast(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_BCCloseBroadcast(MEDIASESS_HANDLE h);

// Snapshots
MEDIASESS_API int MEDIASESS_SNOpenSnapshot(MEDIASESS_HANDLE* phHandle, const char* szDevIDNO, int nChn);
MEDIASESS_API int MEDIASESS_SNOpenSnapshotEx(MEDIASESS_HANDLE* phHandle, const char* szDevIDNO, int nChn, int nOption);
MEDIASESS_API int MEDIASESS_SNSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_SNSetSnapMsgCB(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb);
MEDIASESS_API int MEDIASESS_SNSetSnapDataCB(MEDIASESS_HANDLE h, void* pUsr, FUNSnapDataCB cb);
MEDIASESS_API int MEDIASESS_SNStartSnapshot(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_SNStopSnapshot(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_SNCloseSnapshot(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_SNOpenSnapshotTimer(void);
MEDIASESS_API int MEDIASESS_SNSetSnapshotTimerInterval(int nMs);
MEDIASESS_API int MEDIASESS_SNSetSnapshotTimerDataCB(void* pUsr, FUNSnapTimerDataCB cb);
MEDIASESS_API int MEDIASESS_SNSetSnapshotDev(const char* szDevIDNO, int nChn, int nMode, int nTimedSec, int nContSec,
                                             int nContCount);
MEDIASESS_API int MEDIASESS_SNStopSnapshotTimer(void);

// Transparent queries
MEDIASESS_API int MEDIASESS_QTOpenQueryTransparent(MEDIASESS_HANDLE* phHandle, const char* szDevIDNO);
MEDIASESS_API int MEDIASESS_QTSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_QTSetQueryTransparentMsgCB(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb);
MEDIASESS_API int MEDIASESS_QTSetQueryTransparentDataCB(MEDIASESS_HANDLE h, void* pUsr, FUNQueryDataCB cb);
MEDIASESS_API int MEDIASESS_QTStartQueryTransparent(MEDIASESS_HANDLE h, int nType, const char* szParam);
MEDIASESS_API int MEDIASESS_QTStopQueryTransparent(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_QTStartQueryTransparentEX(MEDIASESS_HANDLE h, int nType, const char* szParam);
MEDIASESS_API int MEDIASESS_QTCloseQueryTransparent(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_QTStartQueryTransparentMgr(void);
MEDIASESS_API int MEDIASESS_QTStopQueryTransparentMgr(void);

// File search: location 1 searches the device, 2 and 4 a server. The message
// callback is FUNDataMsgCB for a device search and FUNDirMsgCB for a server search
// (the same shape). A device search's start returns 1 once started (0 while one
// runs); a server search's 0 once started (1 while its worker is present).
MEDIASESS_API int MEDIASESS_SFOpenSrchFile(MEDIASESS_HANDLE* phHandle, const char* szDevIDNO, int nLocation,
                                           int nSearchType);
MEDIASESS_API int MEDIASESS_SFSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_SFSetSearchMsgCB(MEDIASESS_HANDLE h, void* pUsr, FUNDataMsgCB cb);
MEDIASESS_API int MEDIASESS_SFGetSearchMsg(MEDIASESS_HANDLE h, int* pnMsg, int* pnParam);
MEDIASESS_API int MEDIASESS_SFSetSearchFileCB(MEDIASESS_HANDLE h, void* pUsr, FUNSearchFileCB cb);
MEDIASESS_API int MEDIASESS_SFStartSearchFile(MEDIASESS_HANDLE h, int nYear, int nMonth, int nDay, int nValueA,
                                              int nValueB, int nBegSecond, int nEndSecond, int nValueC);
MEDIASESS_API int MEDIASESS_SFStartSearchFileEx(MEDIASESS_HANDLE h, int nBegYear, int nBegMonth, int nBegDay,
                                                int nBegSecond, int nEndYear, int nEndMonth, int nEndDay,
                                                int nEndSecond, int nValueA, int nValueB, int nValueC);
MEDIASESS_API int MEDIASESS_SFSetSearchParam(MEDIASESS_HANDLE h, int nParam);
MEDIASESS_API int MEDIASESS_SFStopSearchFile(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_SFCloseSearchFile(MEDIASESS_HANDLE h);

// File download into a local file; a file that already holds data is resumed.
// Messages: (4, bytes so far) progress, (3, 0) finished, (1, code) failed.
MEDIASESS_API int MEDIASESS_DFOpenDownFile(MEDIASESS_HANDLE* phHandle, int nIgnored);
MEDIASESS_API int MEDIASESS_DFSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_DFSetDFileMsgCB(MEDIASESS_HANDLE h, void* pUsr, FUNDataMsgCB cb);
MEDIASESS_API int MEDIASESS_DFGetDFileMsg(MEDIASESS_HANDLE h, int* pnMsg, int* pnParam);
MEDIASESS_API int MEDIASESS_DFGetFlowRate(MEDIASESS_HANDLE h, int* pnKBps);
MEDIASESS_API int MEDIASESS_DFStartDownFile(MEDIASESS_HANDLE h, const void* pFile, const char* szLocalPath);
MEDIASESS_API int MEDIASESS_DFStopDownFile(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_DFCloseDownFile(MEDIASESS_HANDLE h);
// The bytes a found file's size field stands for (the record of a search): its
// least and most. They differ when a device search gives sizes in KB.
MEDIASESS_API int MEDIASESS_DFGetSizeRange(const void* pFile, uint64_t* pMin, uint64_t* pMax);

// Remote playback of a file record, or its download into a local file in the
// framed form (a 512-byte head, then frames).
MEDIASESS_API int MEDIASESS_PBOpenPlayBack(MEDIASESS_HANDLE* phHandle);
MEDIASESS_API int MEDIASESS_PBSetRealServer(MEDIASESS_HANDLE h, const char* szHost, unsigned short usPort, int nIgnored);
MEDIASESS_API int MEDIASESS_PBSetPlayMsgCallBack(MEDIASESS_HANDLE h, void* pUsr, FUNMsgCB cb);
MEDIASESS_API int MEDIASESS_PBGetPlayMsg(MEDIASESS_HANDLE h, int* pnMsg);
MEDIASESS_API int MEDIASESS_PBStartPlayback(MEDIASESS_HANDLE h, const void* pFile, int nPlayOption, int nStartMs,
                                            int nPlayLengthMs, int bIFrame, STREAMPLAY_Window hWnd, int nStream);
MEDIASESS_API int MEDIASESS_PBStartDown(MEDIASESS_HANDLE h, const void* pFile, int nPlayOption, int nStartMs,
                                        int nPlayLengthMs, int bIFrame, const char* szLocalPath, int bAppend);
MEDIASESS_API int MEDIASESS_PBAdjustedWndRect(MEDIASESS_HANDLE h);
// Draws the playback's last picture again in its window (a paused playback whose
// window was covered and uncovered): 0 when it was drawn, 1 with no playback, no
// picture yet or no window to draw in.
MEDIASESS_API int MEDIASESS_PBFlashWnd(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_PBStopPlayback(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_PBStopDown(MEDIASESS_HANDLE h);
MEDIASESS_API int MEDIASESS_PBGetFlowRate(MEDIASESS_HANDLE h, int* pnKBps);
MEDIASESS_API int MEDIASESS_PBPlaySound(MEDIASESS_HANDLE h, int bOn);
MEDIASESS_API int MEDIASESS_PBSetVolume(MEDIASESS_HANDLE h, int nVolume);
MEDIASESS_API int MEDIASESS_PBPause(MEDIASESS_HANDLE h, int bPause);
MEDIASESS_API int MEDIASESS_PBSetPlayRate(MEDIASESS_HANDLE h, int nRate);
MEDIASESS_API int MEDIASESS_PBSetPlayTime(MEDIASESS_HANDLE h, int nMs);
MEDIASESS_API int MEDIASESS_PBSetPlayIFrame(MEDIASESS_HANDLE h, int bOn);
MEDIASESS_API int MEDIASESS_PBGetPlayTime(MEDIASESS_HANDLE h, int* pnMs);
MEDIASESS_API int MEDIASESS_PBGetDownTime(MEDIASESS_HANDLE h, int* pnMs);
MEDIASESS_API int MEDIASESS_PBCaptureBMP(MEDIASESS_HANDLE h, const char* szPath);
MEDIASESS_API int MEDIASESS_PBClosePlayback(MEDIASESS_HANDLE h);
