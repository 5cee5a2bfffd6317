// The sessions' use of the outside thread pool and network pool.
#include "mediasess/pool_link.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "outside/sockpool/sockpool.h"

namespace mediasess::pool {
namespace {

// Gives the sessions one way into both pools. The thread pool's handle is the only state held
// here, and zero means that no thread pool runs: AddTask then does nothing, so Start has to come
// first. An opened endpoint gets callbacks that pass the network pool's events on to its
// PoolEvents object, and outgoing bytes are copied into a buffer of the network pool before they
// are sent.
std::atomic<TASKPOOL_HANDLE> g_pool{0};

int OnRecv(SOCKPOOL_HANDLE h, const SOCKPOOL_NetIOBuffer* buf, const sockaddr_in* from, void* user) {
    sockaddr_in none{};
    // A call without bytes is dropped; a missing sender address is passed on as an all-zero one,
    // because OnPoolRecv takes a reference.
    if (buf && buf->pBuffer) static_cast<PoolEvents*>(user)->OnPoolRecv(h, buf->pBuffer, buf->usLength, from ? *from : none);
    return 0;
}
void OnSendComplete(SOCKPOOL_HANDLE, const SOCKPOOL_NetIOBuffer*, int, void*) {}
void OnDisconnect(SOCKPOOL_HANDLE h, void* user) { static_cast<PoolEvents*>(user)->OnPoolDisconnect(h); }
void OnFreed(SOCKPOOL_HANDLE h, void* user) { static_cast<PoolEvents*>(user)->OnPoolFreed(h); }

void SetCallbacks(SOCKPOOL_HANDLE h, PoolEvents* events) {
    SOCKPOOL_SetConnRecvDataCB(h, events, &OnRecv);
    SOCKPOOL_SetConnSendCompleteCB(h, events, &OnSendComplete);
    SOCKPOOL_SetConnDisConnectCB(h, events, &OnDisconnect);
    SOCKPOOL_SetConnFreeConnectCB(h, events, &OnFreed);
}

template <typename SendFn>
bool SendBytes(const void* data, size_t length, SendFn send) {
    if (length > kSockPoolBufferSize) return false;
    SOCKPOOL_NetIOBuffer buf;
    std::memset(&buf, 0, sizeof buf);
    if (SOCKPOOL_GetNetIOBuffer(&buf) != 0 || !buf.pBuffer || buf.usCapacity < length) {
        // A buffer that was handed out but is too small still has to go back.
        if (buf.pBuffer) SOCKPOOL_FreeNetIOBuffer(&buf);
        return false;
    }
    std::memcpy(buf.pBuffer, data, length);
    buf.usLength = uint16_t(length);
    // An accepted buffer is left to the pool, so it must not be freed here; a refused one is still
    // ours to give back.
    if (send(&buf) == 0) return true;
    SOCKPOOL_FreeNetIOBuffer(&buf);
    return false;
}

}  // namespace

bool Start() {
    if (g_pool.load()) return true;
    SOCKPOOL_Initialize();
    SOCKPOOL_StartSockPool(128, 2000);
    TASKPOOL_Initialize();
    g_pool = TASKPOOL_StartTaskPool(2);
    return g_pool.load() != 0;
}

void Stop() {
    SOCKPOOL_StopSockPool();
    SOCKPOOL_UnInitialize();
    // The exchange clears the handle before the pool stops: Running is already false by then, and
    // a second Stop does not stop the same handle again.
    if (TASKPOOL_HANDLE h = g_pool.exchange(0)) TASKPOOL_StopTaskPool(h);
    TASKPOOL_UnInitialize();
}

bool Running() { return g_pool.load() != 0; }

void AddTask(CTaskPoolThreadBase* object) {
    if (TASKPOOL_HANDLE h = g_pool.load()) TASKPOOL_AddTPThread(h, object);
}

void DelTask(CTaskPoolThreadBase* object) { TASKPOOL_DelTPThread(object); }

void WakeTask(CTaskPoolThreadBase* object) { TASKPOOL_WakeTPThread(object); }

uint32_t OpenUdp(PoolEvents* events) {
    SOCKPOOL_HANDLE h = 0;
    if (SOCKPOOL_OpenUdpListen(&h, nullptr, 0) != 0 || h == 0) return 0;
    SetCallbacks(h, events);
    return h;
}

uint32_t OpenTcp(int fd, PoolEvents* events, bool& freedFollows) {
    SOCKPOOL_HANDLE h = 0;
    freedFollows = false;
    if (SOCKPOOL_OpenConnect(&h) != 0 || h == 0) {
        close(fd);
        return 0;
    }
    SetCallbacks(h, events);
    // Set before the bind: a slot whose bind is refused is closed with its callbacks already in
    // place, so the caller has to expect OnPoolFreed even though it gets 0.
    freedFollows = true;
    if (SOCKPOOL_BindTcpConn(h, fd) != 0) {
        SOCKPOOL_CloseConnect(h);
        close(fd);
        return 0;
    }
    return h;
}

void Close(uint32_t handle, bool tcp) {
    if (!handle) return;
    if (tcp) SOCKPOOL_CloseTcpConn(handle);
    else SOCKPOOL_CloseUdpListen(handle);
}

bool SendTcp(uint32_t handle, const void* data, size_t length) {
    return SendBytes(data, length, [&](SOCKPOOL_NetIOBuffer* b) { return SOCKPOOL_SendTcpData(handle, b); });
}

bool SendUdp(uint32_t handle, const void* data, size_t length, const sockaddr_in& to) {
    return SendBytes(data, length, [&](SOCKPOOL_NetIOBuffer* b) { return SOCKPOOL_SendUdpData(handle, b, &to); });
}

}  // namespace mediasess::pool
