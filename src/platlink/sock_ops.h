#pragma once
// Socket operations of the library: IPv4, non-blocking, every wait bounded.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platlink/reply_body.h"
#include "platwire/svr_addr.h"

class CThreadBase;

namespace platlink {



inline constexpr int kInvalidSocket = -1;
inline constexpr int kRequestSockBuf = 512000;
inline constexpr size_t kReadPiece = 1460;
// Largest reply a request accepts; a header announcing more is refused. The
// fleet download of a large platform (100,000 vehicles with their devices) is
// about 280 MB.
inline constexpr uint32_t kMaxReplyLength = 512u << 20;

int CreateUdpSocket(int& sock);
// 0 and the address when the host resolves; 1 otherwise (the address is zeroed and
// must not be used). The foundation's one resolve rule, bounded in time.
int Resolve(const char* host, uint16_t port, sockaddr_in& addr);
// A connected TCP socket, or -1 (also when the host does not resolve).
int ConnectTcp(const char* host, uint16_t port, uint32_t timeoutMs);
int CloseSocket(int& sock);
int SetSendBuffer(int sock, int size);
int SetRecvBuffer(int sock, int size);
bool WaitReadable(int sock, uint32_t timeoutMs);
bool WaitWritable(int sock, uint32_t timeoutMs);
int SendDatagram(int sock, const void* bytes, size_t length, const sockaddr_in& to, uint32_t timeoutMs);
int SendDatagramToHost(int sock, const void* bytes, size_t length, const char* host, uint16_t port,
                       uint32_t timeoutMs);
int RecvDatagram(int sock, void* buffer, size_t size, sockaddr_in* from, uint32_t timeoutMs);
int SendAll(int sock, const void* bytes, size_t length, uint32_t timeoutMs);
// >0 bytes, 0 nothing arrived in time, -1 closed or broken.
int RecvSome(int sock, void* buffer, size_t size, uint32_t timeoutMs);
bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b);

class CAVParse;
// One read of a stream channel: waits up to `timeoutMs`, receives at most what the
// splitter can still take (and at most `size` bytes into `buffer`) and appends it.
// >0 bytes taken, 0 nothing arrived in time, -1 closed, broken or the splitter full.
int RecvIntoSplitter(int sock, CAVParse& parse, uint8_t* buffer, size_t size, uint32_t timeoutMs);

struct Reply {
    uint8_t result = 0;
    ReplyBody body;
};

// One request and its reply on a connected TCP socket; 0 or 1 (transport failure).
int TcpRequest(int sock, const char* session, uint8_t mainType, uint16_t command, const void* body,
               size_t length, uint16_t replyCommand, uint32_t sendMs, uint32_t recvMs, Reply& reply);
int TcpRequestToHost(const char* session, uint8_t mainType, uint16_t command, const void* body,
                     size_t length, uint16_t replyCommand, const char* host, uint16_t port, Reply& reply);
int UdpRequest(int sock, const char* session, uint8_t mainType, uint16_t command, uint16_t seq,
               const void* body, size_t length, uint16_t replyCommand, const sockaddr_in& to, Reply& reply);
int UdpRequestToHost(const char* session, uint8_t mainType, uint16_t command, uint16_t seq, const void* body,
                     size_t length, uint16_t replyCommand, const char* host, uint16_t port, Reply& reply);

// Tries the entries in order (5-second connect each) until one connects or the
// stop event of `stopper` is set. 0 and the socket, or 1.
int ConnectAlongList(int& sock, const std::vector<std::string>& list, uint16_t port, const CThreadBase* stopper);

}  // namespace platlink
