#pragma once
// The library's view of the outside thread pool and network pool: the few
// operations the sessions use, in one place.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "outside/taskpool/taskpool.h"  // CTaskPoolThreadBase

namespace mediasess {

// Receives the network pool's calls for one connection (on the pool's threads).
class PoolEvents {
public:
    virtual ~PoolEvents() = default;
    virtual void OnPoolRecv(uint32_t handle, const uint8_t* data, size_t length, const sockaddr_in& from) = 0;
    virtual void OnPoolDisconnect(uint32_t handle) = 0;
    virtual void OnPoolFreed(uint32_t handle) = 0;
};

namespace pool {

// Starts both pools (2 task threads; 128 and 2000 for the network pool). False when
// the thread pool gave no handle.
bool Start();
void Stop();
bool Running();

void AddTask(CTaskPoolThreadBase* object);
// No RunOnce of the object runs once this returns.
void DelTask(CTaskPoolThreadBase* object);
// The object's next step soon, not after its period (nothing when no pool holds it).
void WakeTask(CTaskPoolThreadBase* object);

// A UDP endpoint; 0 when none could be made.
uint32_t OpenUdp(PoolEvents* events);
// Hands a connected non-blocking TCP socket to the pool; 0 when refused (the
// socket is then closed). `freedFollows`: OnPoolFreed will be called for the slot.
uint32_t OpenTcp(int fd, PoolEvents* events, bool& freedFollows);
// Closes by handle; OnPoolFreed follows later.
void Close(uint32_t handle, bool tcp);
// True when the pool accepted the bytes.
bool SendTcp(uint32_t handle, const void* data, size_t length);
bool SendUdp(uint32_t handle, const void* data, size_t length, const sockaddr_in& to);

}  // namespace pool
}  // namespace mediasess
