#pragma once
// Subscription client library: the exported interface.
//
// A subscription registers at the session server for one kind of data (2 running
// state, 3 alarms and events; kind 1 registers without a device list), tells the
// server its device set over short TCP connections, keeps the registration alive
// and hands every pushed body to its data callback. The library has no threads of
// its own: SUBLINK_Initialize starts a thread pool that steps the subscriptions,
// and every socket is a network-pool connection.
#include <cstdint>

#if defined(SUBLINK_BUILDING)
#define SUBLINK_API extern "C" __attribute__((visibility("default")))
#else
#define SUBLINK_API extern "C"
#endif

// Handle of a subscription (0 = none).
typedef uint32_t SUBLINK_HANDLE;

// One device of a subscription (36 bytes): identity (at most 31 characters) and a
// value that is not sent.
struct _tagSubsDevInfo {
    char szDevIDNO[32];
    int32_t nReserve;
};
static_assert(sizeof(_tagSubsDevInfo) == 36, "_tagSubsDevInfo is 36 bytes");

// Pushed data: pData and pData2 both point at the body, nLen is its length. The
// bytes live only during the call. Runs on a network-pool thread: return quickly
// and never stop or close a subscription from here.
typedef void (*FUNSubsDataCB)(const void* pData, const void* pData2, int nLen, int nReserved, void* pUsr);

SUBLINK_API int SUBLINK_Initialize(int nThreadNum);
SUBLINK_API int SUBLINK_UnInitialize();
// The session text that the register messages carry (at most 39 characters).
SUBLINK_API int SUBLINK_SetSession(const char* szSession);

SUBLINK_API int SUBLINK_OpenSubscribe(SUBLINK_HANDLE* pHandle, int nKind);
SUBLINK_API int SUBLINK_CloseSubscribe(SUBLINK_HANDLE hSubs);
SUBLINK_API int SUBLINK_SetSubsServer(SUBLINK_HANDLE hSubs, const char* szHost, unsigned short usPort);
// An array of nCount records for the caller to fill and hand over with SetSubsDevice.
SUBLINK_API int SUBLINK_CreateDevInfo(int nReserved, _tagSubsDevInfo** ppDevInfo, int nCount);
// Takes ownership of the array (from SUBLINK_CreateDevInfo, or null) and sends the
// new set when registered.
SUBLINK_API int SUBLINK_SetSubsDevice(SUBLINK_HANDLE hSubs, _tagSubsDevInfo* pDevInfo, int nCount);
SUBLINK_API int SUBLINK_SetSubsDataCB(SUBLINK_HANDLE hSubs, void* pUsr, FUNSubsDataCB pfnData);
SUBLINK_API int SUBLINK_StartWork(SUBLINK_HANDLE hSubs);
SUBLINK_API int SUBLINK_StopWork(SUBLINK_HANDLE hSubs);
