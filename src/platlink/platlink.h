/*
 * Declares the C-style interface of a client that logs in to a platform server and works with the
 * server and its devices. Longer jobs are objects behind handles: an open call gives the handle,
 * set calls attach inputs and callbacks, and start, stop and close calls run the job and give it
 * up. Management commands are single calls instead: each builds and sends one command, and its
 * outcome comes back as a PLATLINK_MngMsg that the receiver must release. They need a login,
 * without which they are dropped with result 101. PLATLINK_Initialize and PLATLINK_UnInitialize
 * enclose the whole use.
 */
#pragma once
// Network client library: the exported interface.
#include <cstdint>

#if defined(PLATLINK_BUILDING)
// Default visibility keeps the functions exported even when the library is built with hidden
// symbols. C linkage gives them plain names and rules out overloads, so each variant needs a name
// of its own, like the W functions for wide paths.
#define PLATLINK_API extern "C" __attribute__((visibility("default")))
#else
// Users of the library get the declaration alone. The linkage string is C++ syntax, so a C
// compiler cannot read this header as it stands.
#define PLATLINK_API extern "C"
#endif

// Opaque handle of a feature object (0 = none).
typedef uint32_t PLATLINK_HANDLE;

// Login messages (nMsg of the login message callback).
enum {
    // Compare with the constants and not with the numbers inside the names, which are a separate
    // series: PLATLINK_LOGIN_REFUSED_4 has the value 6 and PLATLINK_LOGIN_PUSH_15 the value 11.
    // Existing values must not move, since compiled callers hold them as plain numbers.
    PLATLINK_LOGIN_OK = 0,
    PLATLINK_LOGIN_FAILED = 1,
    GPS_LOGIN_DISCNT = 2,
    PLATLINK_LOGIN_REFUSED_1 = 3,
    PLATLINK_LOGIN_REFUSED_2 = 4,
    PLATLINK_LOGIN_REFUSED_4 = 6,
    PLATLINK_LOGIN_PUSH_7 = 7,
    PLATLINK_LOGIN_PUSH_11 = 8,
    PLATLINK_LOGIN_REFUSED_6 = 9,
    PLATLINK_LOGIN_REFUSED_9 = 10,
    PLATLINK_LOGIN_PUSH_15 = 11,
    PLATLINK_LOGIN_PUSH_17 = 12,
    // The server's name does not resolve to an address: nothing was sent.
    PLATLINK_LOGIN_NO_HOST = 13,
};

// Results shared by the families.
enum {
    // Functions return these as plain int. 101 also appears as nResult of a management message
    // when no reply came, and as the direct result of a management command sent without a login.
    PLATLINK_OK = 0,
    PLATLINK_ERR = 1,
    PLATLINK_ERR_NOT_HTTP = 6,
    PLATLINK_ERR_UNREACHABLE = 101,
    PLATLINK_ERR_LOST = 110,
    // An HTTP response larger than the command's response buffer.
    PLATLINK_ERR_HTTP_TOO_LONG = 413,
};

// pUsr is the pointer given at registration. It comes last in the callbacks but ahead of the
// callback in the registration calls.
typedef void (*FUNLoginMsgCB)(int nMsg, void* pUsr);
typedef void (*FUNDevChangeCB)(int nKind, void* pUsr);
typedef void (*FUNHttpCmdCB)(int nMsg, const char* szContent, void* pUsr);

// frame
PLATLINK_API int PLATLINK_Initialize(int nReserved);
// Ends the management commands, then the login, then the media and sublink libraries underneath.
// Objects closed from their own callbacks are waited for first.
PLATLINK_API int PLATLINK_UnInitialize();
// Takes effect for the whole library, limited to 1..10. The return value is the argument itself
// and not an error code.
PLATLINK_API int PLATLINK_SetRecntCount(int nCount);
// Needs a buffer of at least 33 bytes and returns 1 without writing when it is smaller or null. A
// null text gives the digest of the empty text.
PLATLINK_API int PLATLINK_Md5Encrypt(const char* szText, char* szBuf, int nBufSize);

// login and session
PLATLINK_API int PLATLINK_RegLoginMsg(void* pUsr, FUNLoginMsgCB pfnLoginMsg);
// Returns 0 when the login was started; 1 when no socket could be created, or when
// a text is longer than its wire field holds (31 characters for the user name and
// the text ahead of it).
PLATLINK_API int PLATLINK_LoginDirSvr(const char* szHost, unsigned short usPort, const char* szPrefix,
                                      const char* szUser, const char* szPwd, int nKind);
PLATLINK_API int PLATLINK_LogoutDirSvr();
// Returns 1 when a pointer is null or there is no server to report, and then leaves the outputs
// alone. Texts that are too long for their buffers are cut, still closed with a zero, and the
// result is 0.
PLATLINK_API int PLATLINK_GetDirSvr(char* szHost, int nHostSize, unsigned short* pPort, char* szSession,
                                    int nSessionSize);
// A session that is longer than the buffer is cut without notice, as the result is 0 in every
// case.
PLATLINK_API int PLATLINK_GetSession(char* szSession, int nSize);
PLATLINK_API int PLATLINK_SetUserSvrInfo(const char* szHost, unsigned short usPort);
PLATLINK_API int PLATLINK_GetSvrVersion();
PLATLINK_API int PLATLINK_DEVDeviceChangeCB(void* pUsr, FUNDevChangeCB pfnDevChange);
// User and password come ahead of the host here, the other way round from PLATLINK_LoginDirSvr.
// All are plain texts, so the compiler does not notice swapped arguments.
PLATLINK_API int PLATLINK_CheckLogin(const char* szUser, const char* szPwd, const char* szHost,
                                     unsigned short usPort);
PLATLINK_API int PLATLINK_CheckOnline(const char* szUser, const char* szHost, unsigned short usPort);
// Takes its own host and port and gives a count through pCount. PLATLINK_MCFreePresetGet is the
// management command of similar name, which answers by message.
PLATLINK_API int PLATLINK_FreePresetGet(const char* szDevIDNO, int nChannel, const char* szHost,
                                        unsigned short usPort, int* pCount);

// HTTP commands
PLATLINK_API int PLATLINK_MNOpenNormalCmd(PLATLINK_HANDLE* pHandle, const char* szTag, const char* szQuery,
                                         const char* szBody);
// Attach the callback between opening and starting the command, so that no message can come before
// there is a receiver.
PLATLINK_API int PLATLINK_MNSetNormalCmdCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNHttpCmdCB pfnCB);
PLATLINK_API int PLATLINK_MNStartNormalCmd(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_MNStopNormalCmd(PLATLINK_HANDLE hHandle);
// The handle is invalid from here on: using it again returns 1, and so does closing it twice.
PLATLINK_API int PLATLINK_MNCloseNormalCmd(PLATLINK_HANDLE hHandle);

// ---- data channels, configuration downloads, directory queries ----
#include <stdint.h>

// A 16-byte time record of the queries: four values as the caller gives them.
typedef struct PLATLINK_QueryTime {
    // Four 32-bit values without padding, 16 bytes in all. Another member would change the size
    // that callers were compiled with.
    uint32_t uValue[4];
} PLATLINK_QueryTime;

typedef void (*FUNDataMsgCB)(int nMsg, int nParam, void* pUsr);
typedef void (*FUNDataRecvCB)(void* pData, int nLen, int nType, void* pUsr);
typedef void (*FUNUploadMsgCB)(int nMsg, int nParam, void* pUsr);
typedef void (*FUNDirMsgCB)(int nMsg, int nCode, void* pUsr);
typedef void (*FUNDirDataCB)(void* pRecord, void* pUsr);
typedef void (*FUNDirCustomDataCB)(void* pData, int nLen, void* pUsr);
// The first argument is a count or the address of the count data (pointer-sized).
typedef void (*FUNDirCountCB)(intptr_t nCount, void* pUsr);
// The record comes without a length, so the receiver has to know its size from the call it belongs
// to. FUNDownRawCB below passes the length as well.
typedef void (*FUNDownDataCB)(int nType, void* pRecord, void* pUsr);
typedef void (*FUNDownMsgCB)(int nMsg, int nParam, void* pData, void* pUsr);
typedef void (*FUNDownRawCB)(int nType, void* pBody, int nLen, void* pUsr);

// configuration downloads
PLATLINK_API int PLATLINK_DOWNOpenAppInfo(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_DEVOpenDevStatusDown(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_DEVOpenArmShieldDown(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_DEVOpenMapTabDown(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_DEVOpenUserInfoDown(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_USROpenDevOliResistance(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_USROpenDevSnapshotPlan(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_USROpenDevFence(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_USROpenVehiDirveStatus(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_OpenUserTransparent(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_DEVOpenGetDevIP(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_OFLOpenGetFileInfo(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_OFLOpenGetDevOflTask(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_DEVOpenDevDownEx(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_USROpenDownUsrList(PLATLINK_HANDLE* pHandle, int nUserID, int nReserved);
PLATLINK_API int PLATLINK_DEVSetCharEx(PLATLINK_HANDLE hHandle, int nFlag);
PLATLINK_API int PLATLINK_DEVSetStatusDevice(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nCount);
PLATLINK_API int PLATLINK_DEVSetUserInfoConfigDown(PLATLINK_HANDLE hHandle, unsigned int uMask);
PLATLINK_API int PLATLINK_SetUserTransData(PLATLINK_HANDLE hHandle, const void* pData, int nLen);
PLATLINK_API int PLATLINK_OFLSetGetFileInfo(PLATLINK_HANDLE hHandle, unsigned int u1, unsigned int u2, unsigned int u3, unsigned int u4, unsigned int u5);
PLATLINK_API int PLATLINK_OFLSetQueryInfo(PLATLINK_HANDLE hHandle, const char* szNameFilter, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd);
PLATLINK_API int PLATLINK_OFLSetGetDevTaskInfo(PLATLINK_HANDLE hHandle, const char* szDevIDNO, unsigned int uValue);
PLATLINK_API int PLATLINK_DOWNRegAppInfoCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_DEVRegDevDownCBEx(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_DEVRegDevStatusCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_DEVRegArmShieldDownCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_DEVRegMapTabDownCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_USRSetDownUsrListCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_USRSetDevOliResistanceCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_USRSetDevSnapshotPlanCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
// Registers a callback although its name lacks the CB ending of its neighbours. Fences are sent
// with PLATLINK_MCSetDevFence.
PLATLINK_API int PLATLINK_USRSetDevFence(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_USRSetVehiDirveStatus(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_DEVSetGetDevIPCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_OFLSetGetFileInfoCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
PLATLINK_API int PLATLINK_OFLSetGetDevTaskCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB);
// Unlike the registrations above it takes FUNDownMsgCB, whose data pointer comes with a message
// number and a parameter.
PLATLINK_API int PLATLINK_DEVRegUserInfoDownCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownMsgCB pfnCB);
// Second callback for the fleet download, beside PLATLINK_DEVRegDevDownCBEx. It gets the body with
// its length, and it is the place from which the data can be held.
PLATLINK_API int PLATLINK_DEVRegDevDownDataCBEx(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownRawCB pfnCB);
// Called from the fleet download's raw-data callback: the reply's bytes stay where
// they are after the callback returns, until PLATLINK_FreeHeldData. Null outside
// that callback.
PLATLINK_API void* PLATLINK_DEVHoldDevDownData(PLATLINK_HANDLE hHandle);
// Takes the pointer that PLATLINK_DEVHoldDevDownData returned, not the handle. Each held block
// needs its own call, or its memory stays in use.
PLATLINK_API void PLATLINK_FreeHeldData(void* pHeld);
PLATLINK_API int PLATLINK_DEVRegDevStatusCBEx(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownRawCB pfnCB);
PLATLINK_API int PLATLINK_RegUserTransparentCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownRawCB pfnCB);
PLATLINK_API int PLATLINK_DOWNStartAppInfo(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStartDevStatusDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStartArmShieldDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStartMapTabDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStartUserInfoDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStartDownUsrList(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStartDevOliResistance(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStartDevSnapshotPlan(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStartDevFence(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStartVehiDirveStatus(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_StartUserTransparent(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_OFLStartGetOflFileInfo(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_OFLStartGetDevTask(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStartDevDownEx(PLATLINK_HANDLE hHandle, int nReserved1, int nReserved2);
// The devices are passed with the start call itself, so this download has no separate set call for
// them.
PLATLINK_API int PLATLINK_DEVStartGetDevIP(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nCount);
PLATLINK_API int PLATLINK_DOWNStopAppInfo(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStopDevDownEx(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStopDevStatusDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStopArmShieldDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStopMapTabDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVStopUserInfoDown(PLATLINK_HANDLE hHandle);
// The odd ending is part of the exported name. With C linkage callers are bound to this exact
// spelling, so correcting it would break them.
PLATLINK_API int PLATLINK_DEVStopGetDevIPt(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStopDownUsrList(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStopDevOliResistance(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStopDevSnapshotPlan(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStopDevFence(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRStopVehiDirveStatus(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_StopUserTransparent(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_OFLStopGetFileInfo(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_OFLStopGetDevTask(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DOWNCloseAppInfo(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVCloseDevDownEx(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVCloseDevStatusDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVCloseGetDevIP(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVCloseArmShieldDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVCloseMapTabDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DEVCloseUserInfoDown(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRCloseDownUsrList(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRCloseDevOliResistance(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRCloseDevSnapshotPlan(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRCloseDevFence(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_USRCloseVehiDirveStatus(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_CloseUserTransparent(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_OFLCloseGetFileInfo(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_OFLCloseGetDevTask(PLATLINK_HANDLE hHandle);
// Commands from here to PLATLINK_MCDelDevDloadTask report through FUNDownDataCB and not
// FUNMngMsgCB. They produce no PLATLINK_MngMsg, so there is nothing for PLATLINK_MCReleaseMsg,
// even where the name begins with MC.
PLATLINK_API int PLATLINK_CMDAddMapLine(const void* pLine, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCSetDevOliResistance(const void* pRecords, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCSetDevSnapshotPlan(const void* pRecords, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCSetDevFence(const void* pFence, const void* pPoints, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCDelDevFence(const unsigned int* pIDs, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCSetDevOflTask(const void* pTask, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCCopyDevOflTask(const void* pEntries, unsigned int uValue, int nCount, const char* szText, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCSetMulDevOflTask(const char* szDevIDNOs, int nCount, unsigned int uA, unsigned int uB, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCDelDevOflTask(const void* pEntries, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCAddDevDloadTask(const void* pRecords, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCDelDevDloadTask(const unsigned int* pIDs, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle);
// Not for handles of commands that report through FUNMngMsgCB: those go to
// PLATLINK_MCReleaseHandle, which looks in the management manager's own table.
PLATLINK_API int PLATLINK_CMDReleaseHandle(PLATLINK_HANDLE hHandle);
// directory queries
PLATLINK_API int PLATLINK_OpenAlarmQuery(PLATLINK_HANDLE* pHandle, int nPage1, int nPage2);
PLATLINK_API int PLATLINK_OpenUsrLogQuery(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_OpenUsrLogQueryEx(PLATLINK_HANDLE* pHandle, int nPage1, int nPage2);
PLATLINK_API int PLATLINK_OpenQueryCustom(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_OpenDloadTaskQuery(PLATLINK_HANDLE* pHandle, int nPage1, int nPage2);
PLATLINK_API int PLATLINK_VTOpenVehiTrack(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_VTOpenVehiTrackInFence(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_TPOpenTransPortData(PLATLINK_HANDLE* pHandle, int nPage1, int nPage2);
PLATLINK_API int PLATLINK_SetAlarmQueryMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB);
PLATLINK_API int PLATLINK_SetUsrLogMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB);
PLATLINK_API int PLATLINK_SetCustomMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB);
PLATLINK_API int PLATLINK_SetDloadTaskQueryMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB);
PLATLINK_API int PLATLINK_VTSetVTrackMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB);
PLATLINK_API int PLATLINK_VTSetVTrackInFenceMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB);
PLATLINK_API int PLATLINK_TPSetTransPortMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB);
PLATLINK_API int PLATLINK_SetAlarmQueryDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB);
PLATLINK_API int PLATLINK_SetUsrLogDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB);
PLATLINK_API int PLATLINK_SetDloadTaskQueryDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB);
PLATLINK_API int PLATLINK_VTSetVTrackDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB);
PLATLINK_API int PLATLINK_VTSetVTrackInFenceDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB);
PLATLINK_API int PLATLINK_TPSetTransPortDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB);
// The custom query's data comes with a length, unlike the bare record pointer that the other
// queries' data callbacks get.
PLATLINK_API int PLATLINK_SetCustomDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCustomDataCB pfnCB);
PLATLINK_API int PLATLINK_SetAlarmQueryCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB);
PLATLINK_API int PLATLINK_SetUsrLogCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB);
PLATLINK_API int PLATLINK_SetCustomCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB);
PLATLINK_API int PLATLINK_SetDloadTaskQueryCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB);
PLATLINK_API int PLATLINK_VTSetVTrackCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB);
PLATLINK_API int PLATLINK_TPSetTransPortDataCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB);
// Track queries have two count callbacks of the same type, this one and
// PLATLINK_VTSetVTrackCountCB. The compiler does not notice when they are swapped.
PLATLINK_API int PLATLINK_VTSetVTrackDevCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB);
// Each list has its own count behind it. Begin and end are passed by pointer and have the same
// type, so their order needs care.
PLATLINK_API int PLATLINK_StartAlarmQuery(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nDevCount, const unsigned int* pTypes, int nTypeCount, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd);
PLATLINK_API int PLATLINK_StartAlarmQueryEx(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nDevCount, const unsigned int* pPairs, int nPairCount, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd);
PLATLINK_API int PLATLINK_StartUsrLogQuery(PLATLINK_HANDLE hHandle, const unsigned int* pTypes, int nTypeCount, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd);
PLATLINK_API int PLATLINK_StartCustomQuery(PLATLINK_HANDLE hHandle, const unsigned int* pIDs, int nIDCount, unsigned int uValue, const char* szQuery, const char* szCode);
PLATLINK_API int PLATLINK_StartDloadTaskQuery(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nDevCount, unsigned int uValue, const char* szText, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd);
PLATLINK_API int PLATLINK_VTStartVehiTrack(PLATLINK_HANDLE hHandle, const char* szDevIDNO, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd, unsigned int uA, unsigned int uB, unsigned int uC);
PLATLINK_API int PLATLINK_VTStartVehiTrackInFence(PLATLINK_HANDLE hHandle, const unsigned int* pIDs, int nIDCount, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd, unsigned int uA, unsigned int uB, const char* szText1, const char* szText2, int nReserved);
PLATLINK_API int PLATLINK_TPStartTransPort(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nDevCount, unsigned int uValue, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd);
PLATLINK_API int PLATLINK_StopAlarmQuery(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_StopCustomQuery(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_StopDloadTaskQuery(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_TPStopTransPort(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_StopUsrLogQuery(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VTStopVehiTrack(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VTStopVehiTrackInFence(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_CloseAlarmQuery(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_CloseUsrLogQuery(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_CloseCustomQuery(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_CloseDloadTaskQuery(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VTCloseVehiTrack(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VTCloseVehiTrackInFence(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_TPCloseTransPort(PLATLINK_HANDLE hHandle);

// status channels: alarm subscription (VA), running-state subscription (VR) and the
// vehicle-status poller (VS). Identity arrays are count x 32-byte texts. Records
// passed to the callbacks live only during the call.
typedef void (*FUNVehiAlarmCB)(const void* pAlarm, int nLen, void* pUsr);
typedef void (*FUNVehiRunCB)(const void* pRecord, void* pUsr);
typedef void (*FUNVehiStatusCB)(const void* pStates, const void* pTail, int nCount, void* pUsr);
PLATLINK_API int PLATLINK_VAOpenVehiAlarm(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_VACloseVehiAlarm(PLATLINK_HANDLE hHandle);
// The texts stand back to back in 32-byte steps: device i begins at szDevIDNOs + 32 * i, so three
// devices need a buffer of 96 bytes.
PLATLINK_API int PLATLINK_VASetAlarmDevice(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nCount);
PLATLINK_API int PLATLINK_VASetAlarmInfoCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNVehiAlarmCB pfnCB);
PLATLINK_API int PLATLINK_VAStartVAChan(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VAStopVAChan(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VROpenVehiRun(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_VRCloseVehiRun(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VRSetRunningCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNVehiRunCB pfnCB);
// Second callback of the same type on a running-state handle. Use a different pUsr or function for
// each if the receiver must tell the two apart.
PLATLINK_API int PLATLINK_VRSetStateExDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNVehiRunCB pfnCB);
// The caller chooses nDevID together with the identity and needs it again later, because
// PLATLINK_VRDelDevice takes the number alone.
PLATLINK_API int PLATLINK_VRAddDevice(PLATLINK_HANDLE hHandle, int nDevID, const char* szDevIDNO);
PLATLINK_API int PLATLINK_VRDelDevice(PLATLINK_HANDLE hHandle, int nDevID);
PLATLINK_API int PLATLINK_VRStartVRChan(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VRStopVRChan(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VSOpenVehiStatus(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_VSCloseVehiStatus(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VSSetStatusCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNVehiStatusCB pfnCB);
// The same 32-byte steps as in PLATLINK_VASetAlarmDevice.
PLATLINK_API int PLATLINK_VSSetStatusDevice(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nCount);
PLATLINK_API int PLATLINK_VSStartVSChan(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_VSStopVSChan(PLATLINK_HANDLE hHandle);

// ---- management commands ----

// The outcome of a management command; it belongs to the receiver until
// PLATLINK_MCReleaseMsg. Values that are addresses point into the command and stay
// valid until the message is released.
typedef struct PLATLINK_MngMsg {
    // Tells how to read nValue. Commands that differ only in their command number share a kind:
    // both short-message forms are 1 and all three text forms are 2.
    int nKind;
    int nResult;  // 0, the reply's result byte (22: the device did not answer), 101: no reply
    // Pointer-sized, because a slot holds either a plain number or an address, depending on nKind.
    // The slot numbers given at the functions below count from 0.
    intptr_t nValue[6];
    PLATLINK_HANDLE hCmd;  // the command's handle when the sender took one, else 0
} PLATLINK_MngMsg;

// The receiver takes over pMsg, so each call has to lead to one PLATLINK_MCReleaseMsg, during the
// callback or later.
typedef void (*FUNMngMsgCB)(PLATLINK_MngMsg* pMsg, void* pUsr);

// Starts the manager that sends the commands and takes their answers.
PLATLINK_API int PLATLINK_MCStartWork();
PLATLINK_API int PLATLINK_MCStopWork();
// Callback for the manager as a whole. Calls such as PLATLINK_MCSendSMS have no callback argument,
// so this is the one registration open to their callers.
PLATLINK_API int PLATLINK_MCRegMsgCB(void* pUsr, FUNMngMsgCB pfnCB);
// Messages are looked up by their address. Pass the pointer that the callback received; a copy of
// the structure is not found.
PLATLINK_API int PLATLINK_MCReleaseMsg(PLATLINK_MngMsg* pMsg);
// For handles received through pHandle. A caller with no use for the handle can pass a null
// pHandle, and then there is none to release.
PLATLINK_API int PLATLINK_MCReleaseHandle(PLATLINK_HANDLE hHandle);
// The phone may have 31 bytes and the text 140. Longer ones return 1 and nothing is sent. A result
// of 0 means that the command was accepted, not that the device has answered.
PLATLINK_API int PLATLINK_MCSendSMS(const char* szDevIDNO, int nValue, const char* szPhone, const char* szText);
// Same arguments, limits and message kind as PLATLINK_MCSendSMS, sent under another command
// number.
PLATLINK_API int PLATLINK_MCSendSMSEx(const char* szDevIDNO, int nValue, const char* szPhone, const char* szText);
// The text may have 255 bytes, not characters. In the message nValue[1] is the address of the text
// as sent.
PLATLINK_API int PLATLINK_MCSendText(const char* szDevIDNO, const char* szText, void* pUsr, FUNMngMsgCB pfnCB);
PLATLINK_API int PLATLINK_MCSendTextEx(const char* szDevIDNO, const char* szText, void* pUsr, FUNMngMsgCB pfnCB);
// The long form takes up to 1027 bytes. The other two text calls refuse anything above 255 with 1
// and do not switch to this one by themselves.
PLATLINK_API int PLATLINK_MCSendTextMoreEx(const char* szDevIDNO, const char* szText, void* pUsr, FUNMngMsgCB pfnCB);
// nA, nB and nC come back in nValue[1] to nValue[3]. nD is sent but not returned.
PLATLINK_API int PLATLINK_MCSendPtz(const char* szDevIDNO, int nA, int nB, int nC, int nD, void* pUsr,
                                    FUNMngMsgCB pfnCB);
// The password is passed as plain text, and its MD5 text is what gets sent. nValue[3] points at
// that digest, nValue[2] at the text, and nValue[1] is the type. A text above 255 bytes returns 1.
PLATLINK_API int PLATLINK_MCSendCtrl(const char* szDevIDNO, int nType, const char* szText, const char* szPwd);
// nValue[1] is the address of a 380-byte buffer for the device's reply. Look at nResult first:
// without a reply the buffer holds no status.
PLATLINK_API int PLATLINK_MCReadDevStatus(const char* szDevIDNO, void* pUsr, FUNMngMsgCB pfnCB);
// nValue[0] and nValue[1] point at the digests of the old and the new password. After result 0 the
// library also uses the new password when it has to log in again by itself.
PLATLINK_API int PLATLINK_MCChangeUsrPwd(const char* szOldPwd, const char* szNewPwd, void* pUsr, FUNMngMsgCB pfnCB,
                                         PLATLINK_HANDLE* pHandle);
// Offers neither callback nor handle. All four numbers come back in nValue[1] to nValue[4].
PLATLINK_API int PLATLINK_MCSetGpsInterval(const char* szDevIDNO, int nA, int nB, int nC, int nD);
// The int returned says only whether the command was sent. Whether the password was right is known
// only from the answer, in the message's nResult.
PLATLINK_API int PLATLINK_MCCheckCtrlUsr(const char* szDevIDNO, const char* szPwd);
// nValue[0] is the channel, so answers for several channels can be told apart, and nValue[1] is
// the address of the 44-byte reply.
PLATLINK_API int PLATLINK_MCReadMotionParam(const char* szDevIDNO, int nChannel, void* pUsr, FUNMngMsgCB pfnCB,
                                            PLATLINK_HANDLE* pHandle);
// pParam has the 44 bytes of the read above. They are copied before the call returns, and
// nValue[1] points at that copy.
PLATLINK_API int PLATLINK_MCSetMotionParam(const char* szDevIDNO, int nChannel, const void* pParam, void* pUsr,
                                           FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle);
// nValue[0] is the address of a 108-byte reply.
PLATLINK_API int PLATLINK_MCReadNetFlowStatistics(const char* szDevIDNO, void* pUsr, FUNMngMsgCB pfnCB,
                                                  PLATLINK_HANDLE* pHandle);
// Reads 108 bytes from pParam. Null is accepted and sends a record of zeros, so pass null only if
// that is meant.
PLATLINK_API int PLATLINK_MCSetNetFlowParam(const char* szDevIDNO, const void* pParam, void* pUsr, FUNMngMsgCB pfnCB,
                                            PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_MCClearNetFlowStatistics(const char* szDevIDNO, void* pUsr, FUNMngMsgCB pfnCB,
                                                   PLATLINK_HANDLE* pHandle);
// nValue is sent as 32 bits, and nValue[0] of the message returns it.
PLATLINK_API int PLATLINK_MCAdjustNetFlowStatistics(const char* szDevIDNO, int nValue, void* pUsr, FUNMngMsgCB pfnCB,
                                                    PLATLINK_HANDLE* pHandle);
// A list longer than 352 entries is shortened to 352 and still sent. nValue[1] holds the count
// that went out and nValue[0] the address of the entries, so comparing the count shows whether any
// were left out.
PLATLINK_API int PLATLINK_MCSetUsrAlarmShield(const unsigned int* pTypes, int nCount, void* pUsr, FUNMngMsgCB pfnCB,
                                              PLATLINK_HANDLE* pHandle);
// Reads 672 bytes from pMarker. After a reply of at least four bytes nValue[1] is its first u32;
// nValue[0] points at the marker as sent.
PLATLINK_API int PLATLINK_MCAddMapMarker(const void* pMarker, void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle);
// Not tied to a device. nValue[0] returns the number given.
PLATLINK_API int PLATLINK_MCDelMapMarker(int nMarkerID, void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle);
// Reads 308 bytes from pRecord, and nValue[0] points at the copy that was sent.
PLATLINK_API int PLATLINK_MCSendDispatchCommand(const char* szDevIDNO, const void* pRecord, void* pUsr,
                                                FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle);
// Works like PLATLINK_MCAddMapMarker with a record of 36 bytes: the first u32 of the reply comes
// in nValue[1].
PLATLINK_API int PLATLINK_MCAddMapMarkerInfo(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB,
                                             PLATLINK_HANDLE* pHandle);
// Reads 144 bytes from pConfig. It has no device argument.
PLATLINK_API int PLATLINK_MCSetUsrMapConfig(const void* pConfig, void* pUsr, FUNMngMsgCB pfnCB,
                                            PLATLINK_HANDLE* pHandle);
// More than 256 bytes return 1 and set the handle to 0, where the alarm list above would be
// shortened instead. Larger data has to be split by the caller. A negative length or null data
// sends an empty field.
PLATLINK_API int PLATLINK_MCTransparentPortData(const char* szDevIDNO, int nValue, const void* pData, int nLen,
                                                void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle);
// Request and reply are both 1028 bytes. pRequest is read at full length, and nValue[0] points at
// the reply buffer.
PLATLINK_API int PLATLINK_MCTransparentConfig(const char* szDevIDNO, int nValue, const void* pRequest, void* pUsr,
                                              FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle);
// nValue[0] is the address of a 36-byte reply that begins with a u32.
PLATLINK_API int PLATLINK_MCFreePresetGet(const char* szDevIDNO, int nChannel, void* pUsr, FUNMngMsgCB pfnCB,
                                          PLATLINK_HANDLE* pHandle);
// n1 to n5 are sent in this order behind the channel and are not returned in the message.
PLATLINK_API int PLATLINK_MCSetVideoColor(const char* szDevIDNO, int nChannel, int n1, int n2, int n3, int n4, int n5,
                                          void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle);
// nValue[0] is the address of a 20-byte reply. The channel is not returned, so use pUsr or the
// handle to tell requests apart.
PLATLINK_API int PLATLINK_MCGetVideoColor(const char* szDevIDNO, int nChannel, void* pUsr, FUNMngMsgCB pfnCB,
                                          PLATLINK_HANDLE* pHandle);
// nValue[0] is the address of a 328-byte reply, and the message kind is 34. The spelling of the
// name is part of the exported symbol.
PLATLINK_API int PLATLINK_MCGetLastestSnapshot(const char* szDevIDNO, int nChannel, void* pUsr, FUNMngMsgCB pfnCB,
                                               PLATLINK_HANDLE* pHandle);
// There is no identity argument: the device is named by the text in the first 31 bytes of the
// 44-byte record.
PLATLINK_API int PLATLINK_MCSetDevFixGPS(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle);
// Reads 464 bytes from pRecord. No device identity is added to it.
PLATLINK_API int PLATLINK_MCSetDevHandleAlarm(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB,
                                              PLATLINK_HANDLE* pHandle);
// Reads 596 bytes from pRecord.
PLATLINK_API int PLATLINK_MCAck809Platform(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB,
                                           PLATLINK_HANDLE* pHandle);
// Reads 580 bytes from pRecord. This command has a time limit of its own for the answer; once it
// has passed, the message comes with result 101 even if resends were left.
PLATLINK_API int PLATLINK_MCJT809Business(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB,
                                          PLATLINK_HANDLE* pHandle);

// ---- uploads and device upgrades ----

#include <wchar.h>

// A recognised device upgrade file.
typedef struct PLATLINK_UpgradeFileInfo {
    // Fixed field of 32 bytes; the whole structure is 40 bytes, without padding.
    char szName[32];
    uint32_t uKind;    // 1 or 3
    uint32_t uLength;  // the file's length
} PLATLINK_UpgradeFileInfo;

// The record filled here is what PLATLINK_ULOpenDevUpgradeFile and PLATLINK_DUOpenDevUpgrade take,
// so this call comes before them.
PLATLINK_API int PLATLINK_GetDevUpgradeFileInfo(const char* szPath, PLATLINK_UpgradeFileInfo* pInfo);
// Wide-path form. A wchar_t has four bytes on Linux, so a buffer of 16-bit characters cannot be
// passed here as it is.
PLATLINK_API int PLATLINK_GetDevUpgradeFileInfoW(const wchar_t* szPath, PLATLINK_UpgradeFileInfo* pInfo);
PLATLINK_API int PLATLINK_ULOpenDevUpgradeFile(PLATLINK_HANDLE* pHandle, const PLATLINK_UpgradeFileInfo* pInfo,
                                               const char* szPath);
PLATLINK_API int PLATLINK_ULOpenDevUpgradeFileW(PLATLINK_HANDLE* pHandle, const PLATLINK_UpgradeFileInfo* pInfo,
                                                const wchar_t* szPath);
PLATLINK_API int PLATLINK_ULOpenDevParamFile(PLATLINK_HANDLE* pHandle, const char* szPath);
PLATLINK_API int PLATLINK_ULOpenDevParamFileW(PLATLINK_HANDLE* pHandle, const wchar_t* szPath);
PLATLINK_API int PLATLINK_ULOpenFile2SvrMD5(PLATLINK_HANDLE* pHandle, const char* szPath, unsigned int uValue);
PLATLINK_API int PLATLINK_ULOpenFile2SvrMD5W(PLATLINK_HANDLE* pHandle, const wchar_t* szPath, unsigned int uValue);
// Opens without a path. The file is named afterwards with PLATLINK_ULSetFileInfoMD5Ex or its wide
// form, before the upload is started.
PLATLINK_API int PLATLINK_ULOpenFile2SvrMD5Ex(PLATLINK_HANDLE* pHandle);
PLATLINK_API int PLATLINK_ULSetFileInfoMD5Ex(PLATLINK_HANDLE hHandle, const char* szPath, const void* pRecord);
PLATLINK_API int PLATLINK_ULSetFileInfoMD5ExW(PLATLINK_HANDLE hHandle, const wchar_t* szPath, const void* pRecord);
// Attach the callback before PLATLINK_ULStartUpload, or early messages may find no receiver.
PLATLINK_API int PLATLINK_ULSetUploadMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNUploadMsgCB pfnCB);
PLATLINK_API int PLATLINK_ULStartUpload(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_ULStopUpload(PLATLINK_HANDLE hHandle);
// szName receives up to 256 bytes.
PLATLINK_API int PLATLINK_ULGetDestFileName(PLATLINK_HANDLE hHandle, unsigned int* pValue, char* szName);
PLATLINK_API int PLATLINK_ULGetDestFileID(PLATLINK_HANDLE hHandle, unsigned int* pID);
PLATLINK_API int PLATLINK_ULCloseUpload(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DUOpenDevUpgrade(PLATLINK_HANDLE* pHandle, const char* szDevIDNO,
                                           const PLATLINK_UpgradeFileInfo* pInfo, unsigned int uValue,
                                           const char* szText);
PLATLINK_API int PLATLINK_DUOpenDevUploadFile(PLATLINK_HANDLE* pHandle, const char* szDevIDNO, unsigned int uA,
                                              const char* szDevFile, unsigned int uB, const char* szText);
PLATLINK_API int PLATLINK_ULOpenSetDevCfg(PLATLINK_HANDLE* pHandle, const char* szDevIDNO, unsigned int uKind,
                                          const char* szText);
// The three registrations from here share one callback type but belong to different open calls, so
// the compiler does not notice a handle of the wrong kind.
PLATLINK_API int PLATLINK_DUSetDevUpMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNUploadMsgCB pfnCB);
PLATLINK_API int PLATLINK_DUSetDevUploadFileMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNUploadMsgCB pfnCB);
PLATLINK_API int PLATLINK_ULSetSetDCfgMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNUploadMsgCB pfnCB);
PLATLINK_API int PLATLINK_DUStartDevUpgrade(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DUStartDevUploadFile(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_ULStartSetDevCfg(PLATLINK_HANDLE hHandle);
// Callers link against this exact spelling, so it has to stay.
PLATLINK_API int PLATLINK_DUStopDevUgprade(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DUStopDevUploadFile(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_ULStopSetDevCfg(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DUCloseDevUpgrade(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DUCloseDevUploadFile(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_ULCloseSetDevCfg(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DLOpenGetDevCfg(PLATLINK_HANDLE* pHandle, const char* szDevIDNO);
PLATLINK_API int PLATLINK_DLSetGetDCfgMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDataMsgCB pfnCB);
// The data comes here as a pointer with a length, while progress and errors go to the message
// callback above. Set both before starting.
PLATLINK_API int PLATLINK_DLSetGetDCfgDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDataRecvCB pfnCB);
PLATLINK_API int PLATLINK_DLStartGetDevCfg(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DLStopGetDevCfg(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_DLCloseGetDevCfg(PLATLINK_HANDLE hHandle);
