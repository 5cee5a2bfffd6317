#pragma once
// Network client library: the exported interface.
#include <cstdint>

#if defined(PLATLINK_BUILDING)
#define PLATLINK_API extern "C" __attribute__((visibility("default")))
#else
#define PLATLINK_API extern "C"
#endif

// Opaque handle of a feature object (0 = none).
typedef uint32_t PLATLINK_HANDLE;

// Login messages (nMsg of the login message callback).
enum {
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
};

// Results shared by the families.
enum {
    PLATLINK_OK = 0,
    PLATLINK_ERR = 1,
    PLATLINK_ERR_NOT_HTTP = 6,
    PLATLINK_ERR_UNREACHABLE = 101,
    PLATLINK_ERR_LOST = 110,
    // An HTTP response larger than the command's response buffer.
    PLATLINK_ERR_HTTP_TOO_LONG = 413,
};

typedef void (*FUNLoginMsgCB)(int nMsg, void* pUsr);
typedef void (*FUNDevChangeCB)(int nKind, void* pUsr);
typedef void (*FUNHttpCmdCB)(int nMsg, const char* szContent, void* pUsr);

// frame
PLATLINK_API int PLATLINK_Initialize(int nReserved);
PLATLINK_API int PLATLINK_UnInitialize();
PLATLINK_API int PLATLINK_SetRecntCount(int nCount);
PLATLINK_API int PLATLINK_Md5Encrypt(const char* szText, char* szBuf, int nBufSize);

// login and session
PLATLINK_API int PLATLINK_RegLoginMsg(void* pUsr, FUNLoginMsgCB pfnLoginMsg);
// Returns 0 when the login was started; 1 when no socket could be created, or when
// a text is longer than its wire field holds (31 characters for the user name and
// the text ahead of it).
PLATLINK_API int PLATLINK_LoginDirSvr(const char* szHost, unsigned short usPort, const char* szPrefix,
                                      const char* szUser, const char* szPwd, int nKind);
PLATLINK_API int PLATLINK_LogoutDirSvr();
PLATLINK_API int PLATLINK_GetDirSvr(char* szHost, int nHostSize, unsigned short* pPort, char* szSession,
                                    int nSessionSize);
PLATLINK_API int PLATLINK_GetSession(char* szSession, int nSize);
PLATLINK_API int PLATLINK_SetUserSvrInfo(const char* szHost, unsigned short usPort);
PLATLINK_API int PLATLINK_GetSvrVersion();
PLATLINK_API int PLATLINK_DEVDeviceChangeCB(void* pUsr, FUNDevChangeCB pfnDevChange);
PLATLINK_API int PLATLINK_CheckLogin(const char* szUser, const char* szPwd, const char* szHost,
                                     unsigned short usPort);
PLATLINK_API int PLATLINK_CheckOnline(const char* szUser, const char* szHost, unsigned short usPort);
PLATLINK_API int PLATLINK_FreePresetGet(const char* szDevIDNO, int nChannel, const char* szHost,
                                        unsigned short usPort, int* pCount);

// HTTP commands
PLATLINK_API int PLATLINK_MNOpenNormalCmd(PLATLINK_HANDLE* pHandle, const char* szTag, const char* szQuery,
                                         const char* szBody);
PLATLINK_API int PLATLINK_MNSetNormalCmdCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNHttpCmdCB pfnCB);
PLATLINK_API int PLATLINK_MNStartNormalCmd(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_MNStopNormalCmd(PLATLINK_HANDLE hHandle);
PLATLINK_API int PLATLINK_MNCloseNormalCmd(PLATLINK_HANDLE hHandle);
