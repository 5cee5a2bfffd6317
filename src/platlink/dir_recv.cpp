/*
 * Runs directory queries, each over its own TCP connection to the session server of the login. A
 * kind's Start lays out the request body and passes it to StartWith; the worker in Run sends it,
 * StreamLoop splits the answer into packets, and the kind's OnData hands records and counts to the
 * callbacks on the worker thread. A run ends with one Report, or with none when it was stopped.
 * The data and count callbacks are read without a lock, so they belong in place before Start.
 */
#include "platlink/dir_recv.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>

#include "platlink/dir_login.h"
#include "platlink/plog.h"
#include "platlink/sock_ops.h"
#include "platlink/timings.h"
#include "platwire/cmd_head.h"
#include "port/bytes.h"
#include "port/tick.h"

namespace platlink {
namespace {

constexpr size_t kDirReadSize = 2920;

// Appends `n` bytes (zeroes when `src` is null).
void Append(std::vector<uint8_t>& body, const void* src, size_t n) {
    size_t at = body.size();
    // The new bytes are zero, so a null source still takes up its field and later offsets hold.
    // The resize may move the buffer, so src must not point into body.
    body.resize(at + n, 0);
    if (src) std::memcpy(body.data() + at, src, n);
}

void AppendU32(std::vector<uint8_t>& body, uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    Append(body, b, 4);
}

// devs is a packed array of 32-byte names, so the third one is read at offset 64. Each goes out as
// 32 bytes with at most 31 characters.
void AppendDevs(std::vector<uint8_t>& body, const char* devs, int count) {
    for (int i = 0; i < count; ++i) {
        uint8_t f[32] = {};
        port::PutText(f, 31, devs + 32 * i);
        Append(body, f, 32);
    }
}

}  // namespace

CIDirRecv::~CIDirRecv() { StopWorker(); }

void CIDirRecv::SetMsgCB(void* user, FUNDirMsgCB cb) {
    std::lock_guard g(msgLock_);
    msgCb_ = cb;
    msgUser_ = user;
}

// Returns 0 when the worker was started, 1 otherwise. The body is replaced only when no worker is
// present, since SendRequest reads request_ without a lock.
int CIDirRecv::StartWith(std::vector<uint8_t> body) {
    if (thread_.HasThread()) return 1;
    request_ = std::move(body);
    // The buffer is set up once and reused by later queries; Reset drops what the previous one
    // left in it.
    if (!parse_.buffer()) parse_.Init(CAVParse::kChannelSize);
    parse_.Reset();
    endReceived_ = false;
    ended_ = false;
    return StartWorker(thread_, [this] { Run(); }) ? 0 : 1;
}

bool CIDirRecv::StopWorker() {
    if (!thread_.HasThread()) return false;
    thread_.SetStop();
    {
        std::lock_guard g(sockLock_);
        // The shutdown ends a blocking read, while closing stays with the worker, so the
        // descriptor number cannot be reused under it. The lock is released before Stop because
        // the worker needs it to close the socket.
        if (sock_ >= 0) shutdown(sock_, SHUT_RDWR);
    }
    thread_.Stop();
    return true;
}

// The outcome is stored before the callback runs. The callback is called with msgLock_ held, so it
// must not call SetMsgCB.
void CIDirRecv::Report(int msg, int code) {
    ended_ = true;
    lastMsg_ = msg;
    lastCode_ = code;
    std::lock_guard g(msgLock_);
    if (msgCb_) msgCb_(msg, code, msgUser_);
}

// A kind whose needsUser() is true gets no calls while the user pointer is null. StreamLoop drops
// the packet after OnData, so the callback must copy what it wants to keep.
void CIDirRecv::Record(const void* rec) {
    if (dataCb_ && (dataUser_ || !needsUser())) dataCb_(const_cast<void*>(rec), dataUser_);
}

// What value means depends on the kind: alarm, log, track and transport queries pass a pointer to
// the count's bytes, custom and download task queries pass the number itself.
void CIDirRecv::Count(intptr_t value) {
    if (countCb_ && (countUser_ || !needsUser())) countCb_(value, countUser_);
}

void CIDirRecv::DevCount(intptr_t value) {
    if (devCountCb_) devCountCb_(value, devCountUser_);
}

// Shares dataUser_ with the record callback.
void CIDirRecv::CustomData(const void* data, int length) {
    if (customCb_) customCb_(const_cast<void*>(data), length, dataUser_);
}

// Returns 0 with sock_ connected and the request accepted, the server's result byte when it
// refused, or 101 when no fitting reply came. mayRetry turns false as soon as a fitting reply is
// in, since asking again would only repeat the answer.
int CIDirRecv::SendRequest(bool& mayRetry) {
    {
        std::lock_guard g(sockLock_);
        CloseSocket(sock_);
    }
    int code = 101;
    mayRetry = true;
    std::string host;
    uint16_t port = 0;
    // Read anew for each attempt, so a login that took place in between is picked up.
    CIDirLogin::Instance().GetSessionServer(host, port);
    const std::string session = CIDirLogin::Instance().GetSession();
    const Timings& t = GetTimings();
    int s = ConnectTcp(host.c_str(), port, t.tcpConnectMs);
    if (s < 0) return code;
    {
        std::lock_guard g(sockLock_);
        sock_ = s;
    }
    // StopWorker can shut down only a socket it finds in sock_. A stop that came before the socket
    // was stored is caught here.
    if (thread_.IsStopping()) return code;
    std::vector<uint8_t> packet(kCmdHeadSize + request_.size());
    MakeCmdHead(packet.data(), mainType(), command(), uint32_t(packet.size()), session.c_str(), 0);
    if (!request_.empty()) std::memcpy(packet.data() + kCmdHeadSize, request_.data(), request_.size());
    uint8_t head[kCmdHeadSize];
    size_t have = 0;
    bool ok = SendAll(s, packet.data(), packet.size(), t.dataConnectMs) == int(packet.size());
    // TCP may deliver the header in pieces, and the wait applies to each piece. Exactly one header
    // is read, so stream packets right behind it stay in the socket for StreamLoop.
    while (ok && have < kCmdHeadSize) {
        int n = RecvSome(s, head + have, kCmdHeadSize - have, t.dirReplyMs);
        if (n <= 0) ok = false;
        else have += size_t(n);
    }
    // The reply's command is the request's plus one, for example 31 for 30.
    if (ok && IsCmdReply(head, mainType(), uint16_t(command() + 1))) {
        mayRetry = false;
        if (head[4] == 0) return 0;
        code = head[4];
    }
    std::lock_guard g(sockLock_);
    CloseSocket(sock_);
    return code;
}

// Tries twice at most, and only once when the server refuses. The final message is 3 with code 0
// for a complete answer and 1 with a code for a failure.
void CIDirRecv::Run() {
    int code = 101;
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !thread_.IsStopping(); ++attempt) {
        Trace("CIDirRecv::SendRequest");
        bool mayRetry = true;
        code = SendRequest(mayRetry);
        if (code == 0) {
            sent = true;
            break;
        }
        if (!mayRetry) break;
    }
    if (thread_.IsStopping()) {
        std::lock_guard g(sockLock_);
        CloseSocket(sock_);
        return;
    }
    if (!sent) {
        Report(1, code);
        return;
    }
    int result = StreamLoop();
    {
        std::lock_guard g(sockLock_);
        CloseSocket(sock_);
    }
    // A stop that arrives after the stream ended also suppresses the message.
    if (result >= 0 && !thread_.IsStopping()) Report(result == 0 ? 3 : 1, result);
}

// 0 finished, a failure code, or -1 when stopped.
int CIDirRecv::StreamLoop() {
    const Timings& t = GetTimings();
    uint64_t lastData = port::GetTickCount64(), lastKeep = port::GetTickCount64();
    uint8_t buf[kDirReadSize];
    while (!thread_.IsStopping()) {
        // Checked only after the packets of the last read are used up, so records that arrived
        // together with the end packet are still delivered.
        if (endReceived_) return 0;
        // The short wait brings the loop back to its stop, silence and keep-alive checks even when
        // no data comes.
        int n = RecvIntoSplitter(sock_, parse_, buf, sizeof buf, 200);
        // StopWorker's shutdown also makes the read fail, so a stop is told apart from a lost
        // connection, which gives 110 just as silence does.
        if (n < 0) return thread_.IsStopping() ? -1 : 110;
        if (n > 0) {
            // Any bytes restart the silence clock, even part of a packet.
            lastData = port::GetTickCount64();
            while (auto pkt = parse_.GetPacket()) {
                if (pkt->type == kPackEnd) {
                    endReceived_ = true;
                } else if (pkt->type == kPackData) {
                    auto d = ParseDirData(pkt->payload(), pkt->payloadLength());
                    if (!d || !OnData(*d)) {
                        Trace("CIDirRecv::RecvData malformed packet");
                        return 1;
                    }
                }
                parse_.RemovePacket(*pkt);
            }
            parse_.Compact();
        } else if (port::GetTickCount64() - lastData >= t.dirSilenceMs) {
            return 110;
        }
        // Sent whether or not data is flowing. The send result is not looked at; a broken
        // connection shows up in the next read.
        if (port::GetTickCount64() - lastKeep >= t.dirKeepAliveMs) {
            uint8_t keep[kPackHeadSize];
            MakePackHead(keep, kPackKeepAlive, kPackHeadSize);
            SendAll(sock_, keep, sizeof keep, t.dataConnectMs);
            lastKeep = port::GetTickCount64();
        }
    }
    return -1;
}

// ---- kinds ----

int CIDirAlarmQuery::Start(const char* devs, int devCount, const uint32_t* types, int typeCount, const void* begin,
                           const void* end, bool pairs) {
    // A negative count or a missing list is sent as 0, so the counts in the body match the entries
    // that follow.
    if (devCount < 0 || (devCount > 0 && !devs)) devCount = 0;
    if (typeCount < 0 || (typeCount > 0 && !types)) typeCount = 0;
    command_ = pairs ? 30 : 3;
    std::vector<uint8_t> body;
    AppendU32(body, uint32_t(devCount));
    AppendU32(body, uint32_t(typeCount));
    Append(body, begin, 16);
    Append(body, end, 16);
    AppendU32(body, page1_);
    AppendU32(body, page2_);
    // With pairs, typeCount counts pairs and types must hold twice as many values. Two devices and
    // three pairs make 8 + 32 + 8 + 24 + 64 = 136 bytes.
    for (int i = 0; i < typeCount * (pairs ? 2 : 1); ++i) AppendU32(body, types[i]);
    AppendDevs(body, devs, devCount);
    return StartWith(std::move(body));
}

// Returning false makes StreamLoop end the query with code 1. Kinds not handled here are skipped,
// and a record may be longer than the known size but not shorter. The other kinds of query mostly
// work the same way.
bool CIDirAlarmQuery::OnData(const DirData& d) {
    if (d.kind == 4) {
        if (d.length < kAlarmQueryRecordSize) return false;
        Record(d.data);
    } else if (d.kind == 20) {
        if (d.length < 4) return false;
        Count(reinterpret_cast<intptr_t>(d.data));
    }
    return true;
}

int CIDirUsrLog::Start(const uint32_t* types, int typeCount, const void* begin, const void* end) {
    if (typeCount < 0 || (typeCount > 0 && !types)) typeCount = 0;
    std::vector<uint8_t> body;
    // Two types make a body of 8 + 32 + 8 + 8 = 56 bytes; the second word is always 0 here.
    AppendU32(body, uint32_t(typeCount));
    AppendU32(body, 0);
    Append(body, begin, 16);
    Append(body, end, 16);
    AppendU32(body, page1_);
    AppendU32(body, page2_);
    for (int i = 0; i < typeCount; ++i) AppendU32(body, types[i]);
    return StartWith(std::move(body));
}

bool CIDirUsrLog::OnData(const DirData& d) {
    if (d.kind == 5) {
        if (d.length < kUserLogRecordSize) return false;
        Record(d.data);
    } else if (d.kind == 21) {
        if (d.length < 4) return false;
        Count(reinterpret_cast<intptr_t>(d.data));
    }
    return true;
}

int CIDirCustomQuery::Start(const uint32_t* ids, int idCount, uint32_t value, const char* text, const char* code) {
    // The bounded strnlen never reads past 1024 bytes. A text of 1023 characters passes, one of
    // 1024 is refused, so the text is never cut.
    if (!text || strnlen(text, 1024) >= 1024) return 1;
    if (idCount < 0 || (idCount > 0 && !ids)) idCount = 0;
    // Fixed part: code at 0, value at 4, text at 8 to 1031. The id count follows at 1032 and the
    // ids from 1036.
    std::vector<uint8_t> body(4 + 4 + 1024, 0);
    port::PutText(body.data(), 3, code);
    PutU32(body.data() + 4, value);
    port::PutText(body.data() + 8, 1023, text);
    AppendU32(body, uint32_t(idCount));
    for (int i = 0; i < idCount; ++i) AppendU32(body, ids[i]);
    return StartWith(std::move(body));
}

bool CIDirCustomQuery::OnData(const DirData& d) {
    if (d.kind == 25) {
        // The callback gets the number of bytes that are really there.
        CustomData(d.data, int(d.length));
    } else if (d.kind == 24) {
        if (d.length < 4) return false;
        Count(intptr_t(GetU32(d.data)));
    }
    return true;
}

int CDirDloadTaskQuery::Start(const char* devs, int devCount, uint32_t value, const char* text, const void* begin,
                              const void* end) {
    if (text && strnlen(text, 256) > 255) return 1;  // the field holds 255 bytes: never a cut filter
    if (devCount < 0 || (devCount > 0 && !devs)) devCount = 0;
    std::vector<uint8_t> body;
    // The part ahead of the device names is 8 + 256 + 32 + 8 = 304 bytes, so three devices make
    // 400.
    AppendU32(body, uint32_t(devCount));
    AppendU32(body, value);
    uint8_t t[256] = {};
    port::PutText(t, 255, text);
    Append(body, t, 256);
    Append(body, begin, 16);
    Append(body, end, 16);
    AppendU32(body, page1_);
    AppendU32(body, page2_);
    AppendDevs(body, devs, devCount);
    return StartWith(std::move(body));
}

bool CDirDloadTaskQuery::OnData(const DirData& d) {
    if (d.kind == 27) {
        if (d.length < kDloadTaskSize) return false;
        Record(d.data);
    } else if (d.kind == 26) {
        if (d.length < 4) return false;
        Count(intptr_t(GetU32(d.data)));
    }
    return true;
}

int CIVehiTrack::Start(const char* dev, const void* begin, const void* end, uint32_t a, uint32_t b, uint32_t c) {
    // The version comes from the login object and is 0 until a login has learned it, which selects
    // command 1.
    command_ = CIDirLogin::Instance().GetSvrVersion() == 2 ? 22 : 1;
    std::vector<uint8_t> body(32, 0);
    port::PutText(body.data(), 31, dev);
    Append(body, begin, 16);
    Append(body, end, 16);
    AppendU32(body, a);
    AppendU32(body, b);
    AppendU32(body, c);
    return StartWith(std::move(body));
}

bool CIVehiTrack::OnData(const DirData& d) {
    if (d.kind == 6) {
        if (d.length < kTrackRecordSize) return false;
        Record(d.data);
    } else if (d.kind == 19 || d.kind == 28) {
        if (d.length < 4) return false;
        if (d.kind == 28) {
            // the per-device count: a count, then 48 bytes per device, all of them here
            uint32_t n;
            std::memcpy(&n, d.data, 4);
            // Dividing the room avoids a product that could wrap. With length 100 there is room
            // for 96 / 48 = 2 devices, so a count of 3 is refused. The subtraction relies on the
            // length check above.
            if (n > (d.length - 4) / 48) return false;
        }
        if (d.kind == 19) Count(reinterpret_cast<intptr_t>(d.data));
        else DevCount(reinterpret_cast<intptr_t>(d.data));
    }
    return true;
}

int CIVehiTrackInFence::Start(const uint32_t* ids, int idCount, const void* begin, const void* end, uint32_t a,
                              uint32_t b, const char* text1, const char* text2) {
    // Unlike the other queries, this one refuses a missing or empty id list instead of sending a
    // count of 0.
    if (!ids || idCount <= 0) return 1;
    // the fields hold 255 bytes each: a cut coordinate list would search another area
    if ((text1 && strnlen(text1, 256) > 255) || (text2 && strnlen(text2, 256) > 255)) return 1;
    command_ = CIDirLogin::Instance().GetSvrVersion() == 2 ? 24 : 18;
    // Fixed part: id count at 0, times at 4 and 20, a and b at 36 and 40, texts at 48 and 304.
    // Bytes not written stay zero, and the ids start at 592, so two ids make 600 bytes.
    std::vector<uint8_t> body(592, 0);
    PutU32(body.data(), uint32_t(idCount));
    if (begin) std::memcpy(body.data() + 4, begin, 16);
    if (end) std::memcpy(body.data() + 20, end, 16);
    PutU32(body.data() + 36, a);
    PutU32(body.data() + 40, b);
    port::PutText(body.data() + 48, 255, text1);
    port::PutText(body.data() + 304, 255, text2);
    for (int i = 0; i < idCount; ++i) AppendU32(body, ids[i]);
    return StartWith(std::move(body));
}

// The packet's kind is not looked at: each data packet is taken as one record, and this query
// reports no count.
bool CIVehiTrackInFence::OnData(const DirData& d) {
    if (d.length < kFenceHitRecordSize) return false;
    Record(d.data);
    return true;
}

int CTransPortDataQuery::Start(const char* devs, int devCount, uint32_t value, const void* begin, const void* end) {
    if (devCount < 0 || (devCount > 0 && !devs)) devCount = 0;
    std::vector<uint8_t> body;
    // The part ahead of the device names is 48 bytes, and each device adds 32.
    AppendU32(body, uint32_t(devCount));
    AppendU32(body, value);
    Append(body, begin, 16);
    Append(body, end, 16);
    AppendU32(body, page1_);
    AppendU32(body, page2_);
    AppendDevs(body, devs, devCount);
    return StartWith(std::move(body));
}

bool CTransPortDataQuery::OnData(const DirData& d) {
    if (d.kind == 18) {
        if (d.length < kTransportRecordSize) return false;
        Record(d.data);
    } else if (d.kind == 22) {
        if (d.length < 4) return false;
        Count(reinterpret_cast<intptr_t>(d.data));
    }
    return true;
}

}  // namespace platlink
