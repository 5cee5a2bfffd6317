// The exported interface of the network client library.
#include "platlink/platlink.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/end_elsewhere.h"
#include "mediasess/mediasess.h"
#include "platlink/dir_login.h"
#include "platlink/http_cmd.h"
#include "platlink/md5.h"
#include "platlink/mng_cmd.h"
#include "platlink/timings.h"
#include "port/handle_table.h"
#include "sublink/sublink.h"

namespace platlink {
namespace {

// Read and written from different threads, hence atomic. SetRetryCount keeps it between 1 and 10.
std::atomic<int> g_retryCount{2};

// Built on first use, which the language makes thread-safe, so it does not depend on the order of
// static initialisation.
port::HandleTable<CIHttpCmd>& HttpCmds() {
    static port::HandleTable<CIHttpCmd> table;
    return table;
}

// Cuts the text to the buffer and always closes it with a zero: "abcdef" into 4 bytes gives "abc",
// and a size of 1 gives an empty text. Without a usable buffer nothing is written.
void CopyOut(char* dst, int size, const std::string& src) {
    if (!dst || size <= 0) return;
    size_t n = src.size() < size_t(size - 1) ? src.size() : size_t(size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

}  // namespace

// One object for the whole library, returned by reference: a change made through it is seen by all
// its readers.
Timings& GetTimings() {
    static Timings timings;
    return timings;
}

int GetRetryCount() { return g_retryCount.load(); }

// Limits the count to 1..10: 0 and negative numbers become 1, 9 stays 9, 25 becomes 10.
void SetRetryCount(int count) {
    if (count <= 0) count = 1;
    if (count > 9) count = 10;
    g_retryCount.store(count);
}

}  // namespace platlink

using namespace platlink;

PLATLINK_API int PLATLINK_Initialize(int) {
    MEDIASESS_Initialize(0);
    SUBLINK_Initialize(1);
    return 0;
}

PLATLINK_API int PLATLINK_UnInitialize() {
    foundation::DrainEndElsewhere();  // objects closed from their own callbacks are gone
    // The manager goes before the login object, because an answered password change calls into
    // CIDirLogin. Stopping them the other way round could bring an answer to a login that is
    // already gone.
    CIMngCmdMgr::Destroy();
    CIDirLogin::Instance().Logout();
    CIDirLogin::Destroy();
    CIDirDev::Instance();
    CIDirDev::Destroy();
    MEDIASESS_UnInitialize();
    SUBLINK_UnInitialize();
    return 0;
}

// Returns the number as given, not the limited one: 25 returns 25 although 10 is in force.
PLATLINK_API int PLATLINK_SetRecntCount(int nCount) {
    SetRetryCount(nCount);
    return nCount;
}

PLATLINK_API int PLATLINK_Md5Encrypt(const char* szText, char* szBuf, int nBufSize) {
    // The digest is 32 hex digits plus the closing zero.
    if (!szBuf || nBufSize < 33) return 1;
    const std::string hex = Md5Hex(szText ? szText : "");
    std::memcpy(szBuf, hex.data(), 32);
    szBuf[32] = 0;
    return 0;
}

PLATLINK_API int PLATLINK_RegLoginMsg(void* pUsr, FUNLoginMsgCB pfnLoginMsg) {
    CIDirLogin::Instance().RegLoginMsg(pUsr, pfnLoginMsg);
    return 0;
}

PLATLINK_API int PLATLINK_LoginDirSvr(const char* szHost, unsigned short usPort, const char* szPrefix,
                                      const char* szUser, const char* szPwd, int nKind) {
    return CIDirLogin::Instance().Login(szHost, usPort, szPrefix, szUser, szPwd, nKind);
}

PLATLINK_API int PLATLINK_LogoutDirSvr() { return CIDirLogin::Instance().Logout(); }

PLATLINK_API int PLATLINK_GetDirSvr(char* szHost, int nHostSize, unsigned short* pPort, char* szSession,
                                    int nSessionSize) {
    if (!szHost || !pPort || !szSession) return 1;
    std::string host, session;
    uint16_t port = 0;
    // The locals are filled first, so a failed query leaves the caller's buffers and port
    // untouched.
    if (!CIDirLogin::Instance().GetDirSvr(host, port, session)) return 1;
    CopyOut(szHost, nHostSize, host);
    *pPort = port;
    CopyOut(szSession, nSessionSize, session);
    return 0;
}

// The result is 0 even when nothing could be written.
PLATLINK_API int PLATLINK_GetSession(char* szSession, int nSize) {
    CopyOut(szSession, nSize, CIDirLogin::Instance().GetSession());
    return 0;
}

PLATLINK_API int PLATLINK_SetUserSvrInfo(const char* szHost, unsigned short usPort) {
    CIDirLogin::Instance().SetUserSvrInfo(szHost, usPort);
    return 0;
}

PLATLINK_API int PLATLINK_GetSvrVersion() { return CIDirLogin::Instance().GetSvrVersion(); }

PLATLINK_API int PLATLINK_DEVDeviceChangeCB(void* pUsr, FUNDevChangeCB pfnDevChange) {
    CIDirDev::Instance().Register(pUsr, pfnDevChange);
    return 0;
}

PLATLINK_API int PLATLINK_CheckLogin(const char* szUser, const char* szPwd, const char* szHost,
                                     unsigned short usPort) {
    return CheckLogin(szUser, szPwd, szHost, usPort);
}

PLATLINK_API int PLATLINK_CheckOnline(const char* szUser, const char* szHost, unsigned short usPort) {
    return CheckOnline(szUser, szHost, usPort);
}

PLATLINK_API int PLATLINK_FreePresetGet(const char* szDevIDNO, int nChannel, const char* szHost,
                                        unsigned short usPort, int* pCount) {
    return FreePresetGet(szDevIDNO, nChannel, szHost, usPort, pCount);
}

PLATLINK_API int PLATLINK_MNOpenNormalCmd(PLATLINK_HANDLE* pHandle, const char* szTag, const char* szQuery,
                                         const char* szBody) {
    if (!pHandle) return 1;
    *pHandle = 0;
    // The request is built completely before it enters the table, so a failed Create leaves no
    // entry behind and the handle stays 0.
    auto cmd = std::make_shared<CIHttpCmd>();
    // A request that does not fit the request buffer is refused, not cut.
    if (!cmd->Create(szTag, szQuery, szBody)) return 1;
    *pHandle = HttpCmds().Add(std::move(cmd));
    return 0;
}

// A handle that is 0, unknown or already closed gives 1, here and in the start, stop and close
// calls.
PLATLINK_API int PLATLINK_MNSetNormalCmdCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNHttpCmdCB pfnCB) {
    auto cmd = HttpCmds().Get(hHandle);
    if (!cmd) return 1;
    cmd->SetCallback(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_MNStartNormalCmd(PLATLINK_HANDLE hHandle) {
    auto cmd = HttpCmds().Get(hHandle);
    if (!cmd) return 1;
    return cmd->Start();
}

PLATLINK_API int PLATLINK_MNStopNormalCmd(PLATLINK_HANDLE hHandle) {
    auto cmd = HttpCmds().Get(hHandle);
    if (!cmd) return 1;
    return cmd->Stop();
}

// Removing the entry first makes the handle invalid at once. The reset then drops this function's
// own reference to the command.
PLATLINK_API int PLATLINK_MNCloseNormalCmd(PLATLINK_HANDLE hHandle) {
    auto cmd = HttpCmds().Remove(hHandle);
    if (!cmd) return 1;
    cmd.reset();
    return 0;
}
