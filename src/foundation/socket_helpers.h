#pragma once
// Blocking-with-time-out TCP helpers over POSIX sockets: host resolution,
// socket options, a connect with a time-out on a non-blocking socket, and send
// and receive that wait for readiness first. Sockets are descriptors; -1 is the
// invalid socket. Addresses are IPv4 only.
#include <netinet/in.h>

#include <cstdint>
#include <string_view>

inline constexpr int kInvalidSocket = -1;

// Process-wide socket start-up; returns 0 (nothing needs starting here).
int SocketStartup();

// Name resolution: the one rule every library of the client follows. A dotted
// address is taken as it stands; a name is looked up, and the lookup is given up
// after `ms` milliseconds (a lookup cannot be cancelled: it ends in the
// background). Resolving fails when the text is empty, the lookup fails, times out
// or yields no IPv4 address, and when the address is 0.0.0.0 (on Linux that
// reaches this machine). A caller must not send or connect after a failure.
inline constexpr int kResolveTimeoutMs = 10000;

// The first IPv4 address of `host` (network byte order) in `address`. 0 on
// success; 1 on failure, `address` then left as it was.
int ResolveHostIPv4(const char* host, uint32_t* address, int ms = kResolveTimeoutMs);

// An IPv4 socket address of `host` and `port` (host byte order). 0 on success;
// 1 on failure, `address` then zeroed (family, port and address 0).
int ResolveSockAddr(const char* host, uint16_t port, sockaddr_in* address, int ms = kResolveTimeoutMs);

// True when the host text resolves (texts longer than 259 bytes do not).
bool IsResolvableHost(std::wstring_view host);

// Socket options; each returns 0 whatever the option call gave.
int SetSocketReuseAddr(int sock);
int SetSocketNonBlocking(int sock);
int SetSocketLinger(int sock, int on, int seconds);
int SetSocketSendBuffer(int sock, int bytes);
int SetSocketRecvBuffer(int sock, int bytes);

// Shuts both directions down and closes the socket: 0; 1 for -1.
int CloseSocket(int sock);

// Waits up to `ms` milliseconds for the socket to become readable (`write` 0) or
// writable (`write` 1); an error or hang-up on the socket also ends the wait.
// Returns a positive value when ready or failed, 0 on time-out, -1 on error.
int WaitSocket(int sock, int write, int ms);

// Sends all `length` bytes, waiting up to `ms` for writability before each
// send. Returns the count sent (less than `length` when a wait timed out or
// failed), 0 for a length of 0 or less or when a send fails.
int SendWithTimeout(int sock, const char* data, int length, int ms);

// Waits up to `ms` for data, then receives once. Returns the byte count, 0 when
// nothing arrived in time, -1 when the peer closed or the receive failed.
int RecvWithTimeout(int sock, char* buffer, int size, int ms);

// Connects a new non-blocking TCP socket to `address` within `ms`. 0 with the
// connected socket in `sock`; 1 with `sock` set to -1 on any failure (the socket
// is closed). The socket stays non-blocking.
int ConnectWithTimeout(int* sock, const sockaddr_in* address, int ms);

// Resolves `host` and connects to it on `port` (host byte order) as above. A host
// that does not resolve fails without any connection attempt; resolving and
// connecting together take at most about `ms`.
int ConnectHostWithTimeout(int* sock, const char* host, uint16_t port, int ms);
