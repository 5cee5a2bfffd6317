// The exported interface of the subscription client library.
#include "sublink/sublink.h"

#include <memory>
#include <new>

#include "foundation/end_elsewhere.h"
#include "port/handle_table.h"
#include "sublink/sub_log.h"
#include "sublink/sub_objects.h"

using namespace sublink;

namespace {

// Each lookup hands out a shared reference, so a subscription that another thread closes stays
// alive until the call using it returns.
port::HandleTable<CSessSubsReq>& Subs() {
    static auto* table = new port::HandleTable<CSessSubsReq>;  // lives to the end of the process
    return *table;
}

__attribute__((constructor)) void OnLoad() { SetLogModule(); }

__attribute__((destructor)) void OnUnload() {
    CMgrSubsRequest::Destroy();
    ReleaseLog();
}

}  // namespace

SUBLINK_API int SUBLINK_Initialize(int nThreadNum) {
    CMgrSubsRequest::Instance().Start(nThreadNum);
    WriteLog(1, "SUBLINK_Initialize ThrdNum(%d)", nThreadNum);
    return 0;
}

SUBLINK_API int SUBLINK_UnInitialize() {
    // Close only queues an object for destruction elsewhere. Waiting for that queue first means no
    // closed subscription is still being destroyed when the manager goes.
    foundation::DrainEndElsewhere();  // subscriptions closed so far are gone
    CMgrSubsRequest::Destroy();
    WriteLog(1, "SUBLINK_UnInitialize");
    return 0;
}

SUBLINK_API int SUBLINK_SetSession(const char* szSession) {
    CMgrSubsRequest::Instance().SetSession(szSession);
    return 0;
}

SUBLINK_API int SUBLINK_OpenSubscribe(SUBLINK_HANDLE* pHandle, int nKind) {
    // A caller has to test the handle as well as the result: running out of memory returns 0 with
    // the handle left at 0.
    if (!pHandle) return 1;
    *pHandle = 0;
    std::shared_ptr<CSessSubsReq> subs;
    try {
        subs = std::make_shared<CSessSubsReq>(nKind);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    *pHandle = Subs().Add(std::move(subs));
    return 0;
}

SUBLINK_API int SUBLINK_CloseSubscribe(SUBLINK_HANDLE hSubs) {
    // Taking the entry out first makes later calls with this handle return 1, and a second close
    // never reaches StopWork again.
    auto subs = Subs().Remove(hSubs);
    if (!subs) return 1;
    subs->StopWork();
    // The caller may be the subscription's own data callback: the object is
    // destroyed on the reaper, after that callback has returned.
    foundation::EndElsewhere(std::move(subs));
    return 0;
}

SUBLINK_API int SUBLINK_SetSubsServer(SUBLINK_HANDLE hSubs, const char* szHost, unsigned short usPort) {
    auto subs = Subs().Get(hSubs);
    if (!subs) return 1;
    subs->SetServer(szHost, usPort);
    return 0;
}

// The trailing parentheses zero the records, so identities start as empty strings. A count of 0 or
// less succeeds with a null array; failed allocation returns 1.
SUBLINK_API int SUBLINK_CreateDevInfo(int, _tagSubsDevInfo** ppDevInfo, int nCount) {
    if (!ppDevInfo) return 1;
    *ppDevInfo = nullptr;
    if (nCount <= 0) return 0;
    *ppDevInfo = new (std::nothrow) _tagSubsDevInfo[size_t(nCount)]();
    return *ppDevInfo ? 0 : 1;
}

// The array has to come from new[], as SUBLINK_CreateDevInfo makes it, because the unknown-handle
// path frees it with delete[]. The caller must not touch it after this call, whatever the result.
SUBLINK_API int SUBLINK_SetSubsDevice(SUBLINK_HANDLE hSubs, _tagSubsDevInfo* pDevInfo, int nCount) {
    auto subs = Subs().Get(hSubs);
    if (!subs) {
        delete[] pDevInfo;  // handed over: it is ours to free either way
        return 1;
    }
    subs->SetDevices(pDevInfo, nCount);
    return 0;
}

SUBLINK_API int SUBLINK_SetSubsDataCB(SUBLINK_HANDLE hSubs, void* pUsr, FUNSubsDataCB pfnData) {
    auto subs = Subs().Get(hSubs);
    if (!subs) return 1;
    subs->SetDataCB(pUsr, pfnData);
    return 0;
}

// An unknown handle gives 1; otherwise the result is the subscription's own.
SUBLINK_API int SUBLINK_StartWork(SUBLINK_HANDLE hSubs) {
    auto subs = Subs().Get(hSubs);
    if (!subs) return 1;
    return subs->StartWork();
}

SUBLINK_API int SUBLINK_StopWork(SUBLINK_HANDLE hSubs) {
    auto subs = Subs().Get(hSubs);
    if (!subs) return 1;
    return subs->StopWork();
}
