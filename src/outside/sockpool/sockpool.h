#pragma once
// Network pool: asynchronous UDP endpoints and TCP connections driven by a few
// threads over epoll. Every callback of a connection runs on a pool thread, one at
// a time per connection; the freed callback is always the last one, and after it
// the pool touches nothing of the connection, so the caller may delete its own
// connection object there.
//
//   SOCKPOOL_Initialize(); SOCKPOOL_StartSockPool(128, 2000);
//   UDP: SOCKPOOL_OpenUdpListen(&h, nullptr, 0); set callbacks; SOCKPOOL_SendUdpData(...);
//        SOCKPOOL_CloseUdpListen(h)  -> later the freed callback
//   TCP: SOCKPOOL_OpenConnect(&h); set callbacks; SOCKPOOL_BindTcpConn(h, connectedSocket)
//        (on failure SOCKPOOL_CloseConnect(h)); SOCKPOOL_SendTcpData(...);
//        SOCKPOOL_CloseTcpConn(h) -> later the freed callback
//   SOCKPOOL_StopSockPool(); SOCKPOOL_UnInitialize();
//
// Sending: take a buffer with SOCKPOOL_GetNetIOBuffer, write at most usCapacity bytes
// and set usLength. A send that returns 0 owns the buffer from then on (it is given
// back after the send completes); any other result leaves it with the caller, who
// returns it with SOCKPOOL_FreeNetIOBuffer.
#include <netinet/in.h>

#include <cstdint>

#if defined(SOCKPOOL_BUILDING)
#define SOCKPOOL_API extern "C" __attribute__((visibility("default")))
#else
#define SOCKPOOL_API extern "C"
#endif

// Connection handle; 0 = none.
typedef uint32_t SOCKPOOL_HANDLE;

// Buffer descriptor (16 bytes). Callers zero it before SOCKPOOL_GetNetIOBuffer and
// do not use uReserved.
struct SOCKPOOL_NetIOBuffer {
    uint8_t* pBuffer;
    uint16_t usCapacity;
    uint16_t usLength;
    uint32_t uReserved;
};
static_assert(sizeof(SOCKPOOL_NetIOBuffer) == 16, "buffer descriptor is 16 bytes");
static_assert(sizeof(sockaddr_in) == 16, "IPv4 socket address is 16 bytes");

// Capacity of every send buffer (a talkback frame of 10360 bytes fits in one).
inline constexpr uint16_t kSockPoolBufferSize = 16384;

// Received data: a datagram, or a TCP chunk in stream order. The bytes are valid
// during the call only. pFrom is the sender (the peer for TCP). Return 0.
typedef int (*SOCKPOOL_FUNRecvData)(SOCKPOOL_HANDLE hConn, const SOCKPOOL_NetIOBuffer* pBuf,
                                    const sockaddr_in* pFrom, void* pUsr);
// A buffer the pool owned was sent; nValue is the number of bytes sent.
typedef void (*SOCKPOOL_FUNSendComplete)(SOCKPOOL_HANDLE hConn, const SOCKPOOL_NetIOBuffer* pBuf, int nValue,
                                         void* pUsr);
// The peer or the network closed the TCP connection (at most once per connection).
typedef void (*SOCKPOOL_FUNDisConnect)(SOCKPOOL_HANDLE hConn, void* pUsr);
// The pool holds nothing more of the connection: the last callback.
typedef void (*SOCKPOOL_FUNFreeConnect)(SOCKPOOL_HANDLE hConn, void* pUsr);

// 0. May be called more than once.
SOCKPOOL_API int SOCKPOOL_Initialize();
// 0. Stops the pool if it still runs and gives the spare buffers back.
SOCKPOOL_API int SOCKPOOL_UnInitialize();
// Starts the pool's threads. nBufferKeep: spare buffers kept for reuse; nWaitMs:
// the longest idle wait of a pool thread. Starts are counted: each start needs a
// stop, and the pool runs from the first start to the last stop. 0, 1 on failure.
SOCKPOOL_API int SOCKPOOL_StartSockPool(int nBufferKeep, int nWaitMs);
// Ends one start; the last one closes every connection (each gets its freed
// callback before this returns) and joins the threads. Must not be called from a
// pool callback. 0; 1 when the pool does not run.
SOCKPOOL_API int SOCKPOOL_StopSockPool();

// A UDP endpoint bound to szLocalIP (null or "" = any) and usPort (0 = any).
// 0 and the handle; 1 when the pool does not run or the socket cannot be made.
SOCKPOOL_API int SOCKPOOL_OpenUdpListen(SOCKPOOL_HANDLE* pHandle, const char* szLocalIP, unsigned short usPort);
// A TCP connection slot without a socket yet. 0 and the handle, else 1.
SOCKPOOL_API int SOCKPOOL_OpenConnect(SOCKPOOL_HANDLE* pHandle);
// Attaches a connected non-blocking TCP socket; on 0 the pool owns and closes it,
// otherwise it stays the caller's and the caller closes the slot (CloseConnect).
SOCKPOOL_API int SOCKPOOL_BindTcpConn(SOCKPOOL_HANDLE hConn, int nSocket);
// Close by handle; the freed callback follows on a pool thread. 0; 1 when the
// handle is unknown or already closing. The three are the same operation.
SOCKPOOL_API int SOCKPOOL_CloseConnect(SOCKPOOL_HANDLE hConn);
SOCKPOOL_API int SOCKPOOL_CloseTcpConn(SOCKPOOL_HANDLE hConn);
SOCKPOOL_API int SOCKPOOL_CloseUdpListen(SOCKPOOL_HANDLE hConn);

// Callback registration: 0, or 1 for an unknown handle.
SOCKPOOL_API int SOCKPOOL_SetConnRecvDataCB(SOCKPOOL_HANDLE hConn, void* pUsr, SOCKPOOL_FUNRecvData pfn);
SOCKPOOL_API int SOCKPOOL_SetConnSendCompleteCB(SOCKPOOL_HANDLE hConn, void* pUsr, SOCKPOOL_FUNSendComplete pfn);
SOCKPOOL_API int SOCKPOOL_SetConnDisConnectCB(SOCKPOOL_HANDLE hConn, void* pUsr, SOCKPOOL_FUNDisConnect pfn);
SOCKPOOL_API int SOCKPOOL_SetConnFreeConnectCB(SOCKPOOL_HANDLE hConn, void* pUsr, SOCKPOOL_FUNFreeConnect pfn);

// Fills the descriptor with a buffer of kSockPoolBufferSize bytes (length 0). 0, 1 on failure.
SOCKPOOL_API int SOCKPOOL_GetNetIOBuffer(SOCKPOOL_NetIOBuffer* pBuf);
// Gives a buffer back (only one from SOCKPOOL_GetNetIOBuffer that the pool does not own).
SOCKPOOL_API int SOCKPOOL_FreeNetIOBuffer(SOCKPOOL_NetIOBuffer* pBuf);
// 0: accepted, the pool owns the buffer. 1: refused (unknown or closing handle,
// length above capacity, wrong kind of connection, broken socket).
SOCKPOOL_API int SOCKPOOL_SendTcpData(SOCKPOOL_HANDLE hConn, const SOCKPOOL_NetIOBuffer* pBuf);
SOCKPOOL_API int SOCKPOOL_SendUdpData(SOCKPOOL_HANDLE hConn, const SOCKPOOL_NetIOBuffer* pBuf, const sockaddr_in* pTo);
