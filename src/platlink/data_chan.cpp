/*
 * Two data channels, each run by its own worker thread: one receives a stream, the other uploads
 * chunks. Both workers ask the session server over UDP for a data server's address record, connect
 * along its address list, send an open request and then exchange packets until an end, an error,
 * silence or a stop. A transport failure or a broken connection leads to another round with the
 * same address record, within a round limit. Final failures reach the owner as message 1 with a
 * code, and a requested stop ends without one. Only the worker opens and closes the socket; Stop,
 * on another thread, just shuts it down under the socket lock.
 */
#include "platlink/data_chan.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platlink/dir_login.h"
#include "platlink/plog.h"
#include "platlink/timings.h"
#include "platwire/cmd_head.h"
#include "port/tick.h"

namespace platlink {
namespace {

constexpr size_t kRecvPiece = 5840;
constexpr int kSockSendBuf = 102400;
constexpr int kSockRecvBuf = 4096000;

// Wakes a worker blocked on the socket without closing it: the descriptor stays the worker's own,
// so its number cannot be reused while the worker still reads or writes.
void ShutdownLocked(std::mutex& lock, const int& sock) {
    std::lock_guard g(lock);
    if (sock >= 0) shutdown(sock, SHUT_RDWR);
}

// Takes the same lock as ShutdownLocked, so a Stop on another thread cannot call shutdown in the
// middle of the close.
void CloseLocked(std::mutex& lock, int& sock) {
    std::lock_guard g(lock);
    CloseSocket(sock);
}

// Connects along the record's address list and sends the open request; 0 and the
// reply bytes, 101 on a transport failure.
int OpenChannel(const CThreadBase& thread, std::mutex& lock, int& sockOut, const uint8_t* addr,
                const std::string& preferred, const std::string& session, uint16_t command, const uint8_t* desc,
                size_t descLen, uint8_t* reply, size_t replyLen) {
    std::vector<std::string> list;
    BuildSvrAddrList(list, addr + 4, preferred);
    int s = kInvalidSocket;
    // When no address connects, sockOut is left as it was. After this point a failure leaves the
    // open socket in sockOut, and the caller has to close it.
    if (ConnectAlongList(s, list, GetU16(addr + SvrAddrInfo::kPortOff), &thread) != 0) return 101;
    {
        std::lock_guard g(lock);
        sockOut = s;
    }
    // Must come after the socket is published. Stop sets its flag before it shuts the socket down,
    // so a Stop that came too early to find this socket is seen here, and a later one finds the
    // socket.
    if (thread.IsStopping()) return 101;
    SetSendBuffer(s, kSockSendBuf);
    SetRecvBuffer(s, kSockRecvBuf);
    const Timings& t = GetTimings();
    std::vector<uint8_t> msg(kCmdHeadSize + descLen);
    MakeCmdHead(msg.data(), 3, command, uint32_t(msg.size()), session.c_str(), 0);
    std::memcpy(msg.data() + kCmdHeadSize, desc, descLen);
    if (SendAll(s, msg.data(), msg.size(), t.dataConnectMs) != int(msg.size())) return 101;
    size_t have = 0;
    // One receive may bring only part of the reply, so the loop reads until replyLen bytes are
    // there; an error, a close or a timeout before that counts as a transport failure.
    while (have < replyLen) {
        int n = RecvSome(s, reply + have, replyLen - have, t.dataConnectMs);
        if (n <= 0) return 101;
        have += size_t(n);
    }
    // The reply carries the request's command plus one: 6 answers the receive side's 5, and 8 the
    // send side's 7.
    if (!IsCmdReply(reply, 3, uint16_t(command + 1))) return 101;
    return 0;
}

}  // namespace

// Fills addr, which needs room for SvrAddrInfo::kSize bytes, only when it returns 0. Only a failed
// UDP exchange is tried again, after 500 ms; an answer from the server, even a refusal, is final.
// With no tries left, or a stop before the first one, the result is 101.
int RequestDataServer(const CThreadBase& thread, const std::string& host, uint16_t port, const std::string& session,
                      uint32_t side, const uint8_t* desc, size_t descLen, int tries, uint8_t* addr, bool log) {
    uint8_t body[kAddrRequestSize] = {};
    PutU32(body, side);
    // No length check is made here: descLen must be at most kAddrRequestSize - 4. A shorter
    // description leaves zeros behind it.
    std::memcpy(body + 4, desc, descLen);
    int code = 101;
    for (int i = 0; i < tries && !thread.IsStopping(); ++i) {
        Reply reply;
        int r = UdpRequestToHost(session.c_str(), 3, 1, 0, body, sizeof body, 2, host.c_str(), port, reply);
        if (log)
            WriteLog(1, "CIDataSend::GetSvrIP Ret:%d, Result:%d, recvLen;%d", r, int(reply.result),
                     int(reply.body.size()));
        if (r != 0) {
            code = 101;
            thread.WaitForStop(500);
            continue;
        }
        if (reply.result != 0) return reply.result;
        // A short address record is not a usable answer.
        if (reply.body.size() < SvrAddrInfo::kSize) return 1;
        std::memcpy(addr, reply.body.data(), SvrAddrInfo::kSize);
        if (log)
            WriteLog(1, "CIDataSend::GetSvrIP %s,%s,%d", FieldText(addr + SvrAddrInfo::kAddr1Off, 32).c_str(),
                     FieldText(addr + SvrAddrInfo::kAddr2Off, 32).c_str(), int(GetU16(addr + SvrAddrInfo::kPortOff)));
        return 0;
    }
    return code;
}

// ---- receive side ----

CIDataRecv::CIDataRecv() { parse_.Init(CAVParse::kChannelSize); }

CIDataRecv::~CIDataRecv() { Stop(); }

// Lays out the request as a 32-bit kind followed by at most 31 bytes of idno, zeros after it; a
// null idno leaves that field zero. The worker reads request_ without a lock, so set it before
// Start.
void CIDataRecv::SetRequest(const char* idno, uint32_t kind) {
    std::memset(request_, 0, sizeof request_);
    PutU32(request_, kind);
    if (idno) std::memcpy(request_ + 4, idno, strnlen(idno, 31));
}

void CIDataRecv::SetMsgCB(void* user, FUNDataMsgCB cb) {
    std::lock_guard g(msgLock_);
    msgCb_ = cb;
    msgUser_ = user;
}

// CallData holds the same lock during the callback, so this waits for a call running on the
// worker; afterwards the old user pointer is no longer used.
void CIDataRecv::SetDataCB(void* user, FUNDataRecvCB cb) {
    std::lock_guard g(dataLock_);
    dataCb_ = cb;
    dataUser_ = user;
}

// Does nothing while a thread exists. The marks and the splitter are reset before the worker
// starts, because from then on the worker changes them.
int CIDataRecv::Start() {
    if (thread_.HasThread()) return 0;
    addrMark_ = false;
    endMark_ = false;
    lastMsg_ = 0;
    parse_.Reset();
    return StartWorker(thread_, [this] { Run(); });
}

// The order matters: the flag comes first, so that a worker woken by the shutdown sees the stop
// and does not connect again. Returns 1 when there was a thread to stop, otherwise 0.
int CIDataRecv::Stop() {
    if (!thread_.HasThread()) return 0;
    thread_.SetStop();
    ShutdownLocked(sockLock_, sock_);
    thread_.Stop();
    return 1;
}

int CIDataRecv::Rate() {
    std::lock_guard g(statLock_);
    return rate_;
}

void CIDataRecv::Message(int msg, int param) {
    std::lock_guard g(msgLock_);
    lastMsg_ = msg;
    if (msgCb_) msgCb_(msg, param, msgUser_);
}

void CIDataRecv::CallData(const uint8_t* data, size_t length, int type) {
    std::lock_guard g(dataLock_);
    if (dataCb_) dataCb_(const_cast<uint8_t*>(data), int(length), type, dataUser_);
}

// Makes at most two connections. Codes 101 and 107 from opening are retried after a pause, and
// other refusals end the run; a stream that broke is opened again without a pause. Only the last
// round's failure is reported.
void CIDataRecv::Run() {
    int result = RequestDataServer(thread_, SvrHost(), SvrPort(), SvrSession(), 2, request_, sizeof request_, 2, addr_,
                                   false);
    if (thread_.IsStopping()) return;
    if (result != 0) {
        Message(1, result);
        return;
    }
    addrMark_ = true;
    const Timings& t = GetTimings();
    result = 101;
    for (int round = 0; round < 2 && !thread_.IsStopping(); ++round) {
        Prepare();
        uint8_t head[kCmdHeadSize];
        int r = OpenChannel(thread_, sockLock_, sock_, addr_, SvrHost(), SvrSession(), 5, request_, sizeof request_,
                            head, sizeof head);
        // The transport worked; byte 4 of the reply head holds the server's own result, which
        // decides whether streaming starts.
        if (r == 0) r = head[4];
        if (r == 0) {
            int s = StreamLoop();
            CloseLocked(sockLock_, sock_);
            result = s;
            if (s == 0) break;
            Trace("CIDataRecv::RecvFromSvr Failed");
            continue;
        }
        CloseLocked(sockLock_, sock_);
        result = r;
        if (r != 101 && r != 107) break;
        thread_.WaitForStop(t.dataRetryPauseMs);
    }
    if (!thread_.IsStopping() && result != 0) Message(1, result);
}

// The result of the send is ignored, since a broken connection shows up in the next receive.
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void CIDataRecv::SendSmall(uint8_t type, uint32_t waitMs) {
    uint8_t p[kPackHeadSize];
    MakePackHead(p, type, kPackHeadSize);
    if (WaitWritable(sock_, waitMs)) send(sock_, p, sizeof p, MSG_NOSIGNAL);
}

// Returns 0 when the stream ended or a stop was asked for; another value makes Run open a new
// connection if a round is left.
int CIDataRecv::StreamLoop() {
    const Timings& t = GetTimings();
    parse_.Reset();
    uint64_t lastData = port::GetTickCount64(), lastKeep = port::GetTickCount64();
    {
        std::lock_guard g(statLock_);
        statStart_ = port::GetTickCount64();
        statBytes_ = 0;
    }
    int result = 0;
    uint8_t buf[kRecvPiece];
    while (!thread_.IsStopping()) {
        if (endMark_) {
            SendSmall(kPackClose, 500);
            return result;
        }
        // The 200 ms limit lets the loop look at the stop flag, the silence limit and the
        // keep-alive time even when nothing arrives.
        int n = RecvIntoSplitter(sock_, parse_, buf, sizeof buf, 200);
        if (n < 0) {
            Trace("CIDataecv::RecvFromSvr Disconnect");
            result = 110;
            break;
        }
        if (n > 0) {
            lastData = port::GetTickCount64();
            {
                std::lock_guard g(statLock_);
                statBytes_ += uint64_t(n);
            }
            // One receive can complete several packets, so all of them are handled before the next
            // read. An end mark set midway does not cut this short; the close packet goes out at
            // the top of the next pass.
            while (auto pkt = parse_.GetPacket()) {
                result = HandlePacket(*pkt);
                parse_.RemovePacket(*pkt);
                if (result) break;
            }
            parse_.Compact();
            if (result) break;
        } else if (port::GetTickCount64() - lastData >= t.dataSilenceMs) {
            Trace("CIDataRecv::RecvFromSvr Timeout");
            result = 110;
            break;
        }
        if (port::GetTickCount64() - lastKeep >= t.dataKeepAliveMs) {
            SendSmall(kPackKeepAlive, 500);
            lastKeep = port::GetTickCount64();
        }
        std::lock_guard g(statLock_);
        const uint64_t secs = (port::GetTickCount64() - statStart_) / 1000;
        if (secs >= 1) {
            // Whole KiB per second over whole seconds: 4194304 bytes in 2500 ms count as 2 seconds
            // and give 2048. The value stands until the next window of at least one second closes.
            rate_ = int(statBytes_ / secs / 1024);
            statBytes_ = 0;
            statStart_ = port::GetTickCount64();
        }
    }
    if (endMark_) SendSmall(kPackClose, 500);
    // Stop's own shutdown looks like a disconnect (110) here, so while stopping the result is
    // turned into 0.
    return thread_.IsStopping() ? 0 : result;
}

// Returns non-zero only to have the connection replaced. Ends and errors set endMark_ and return
// 0, so Run does not report them a second time.
int CIDataRecv::HandlePacket(const AVPacket& pkt) {
    const uint8_t* p = pkt.payload();
    const size_t len = pkt.payloadLength();
    switch (pkt.type) {
    case kPackEnd:
        if (!endMark_) {
            endMark_ = true;
            Message(3, 0);
        }
        return 0;
    case kPackError: {
        // An error packet without its code is reported as a plain failure.
        const int code = len >= 4 ? int(GetU32(p)) : 1;
        // Not reported here: Run connects again, and the owner hears of 26 only if it is the last
        // round's result.
        if (code == 26) return 26;
        if (!endMark_) Message(1, code);
        endMark_ = true;
        return 0;
    }
    case kPackData:
        if (len < kDataInnerSize) {
            if (!endMark_) Message(1, 1);
            endMark_ = true;
            return 0;
        }
        DeliverData(p, p + kDataInnerSize, len - kDataInnerSize);
        return 0;
    default:
        return 0;
    }
}

// Run asks for host and session again for each connection, so a value that changed in the login is
// used from the next round on. The send side reads them once per run.
std::string CIDataRecvEx::SvrHost() {
    std::string host;
    uint16_t port = 0;
    CIDirLogin::Instance().GetSessionServer(host, port);
    return host;
}

uint16_t CIDataRecvEx::SvrPort() {
    std::string host;
    uint16_t port = 0;
    CIDirLogin::Instance().GetSessionServer(host, port);
    return port;
}

std::string CIDataRecvEx::SvrSession() { return CIDirLogin::Instance().GetSession(); }

// ---- send side ----

CIDataSend::CIDataSend() : sendBuf_(new uint8_t[CAVParse::kChannelSize]) { parse_.Init(CAVParse::kChannelSize); }

CIDataSend::~CIDataSend() { Stop(); }

void CIDataSend::SetMsgCB(void* user, FUNUploadMsgCB cb) {
    std::lock_guard g(msgLock_);
    msgCb_ = cb;
    msgUser_ = user;
}

// The record's leading word, in front of the address list that OpenChannel reads from offset 4.
uint32_t CIDataSend::AddrFirst() const { return GetU32(addr_); }

int CIDataSend::Start() {
    if (thread_.HasThread()) return 0;
    WriteLog(1, "CIDataSend::StartSend StartThread");
    // A channel that finished or was stopped sends again when started again.
    done_ = false;
    return StartWorker(thread_, [this] { Run(); });
}

int CIDataSend::Stop() {
    if (!thread_.HasThread()) return 0;
    done_ = true;
    thread_.SetStop();
    ShutdownLocked(sockLock_, sock_);
    thread_.Stop();
    return 1;
}

void CIDataSend::Message(int msg, int param) {
    {
        std::lock_guard g(msgLock_);
        if (msgCb_) msgCb_(msg, param, msgUser_);
    }
    Trace("CIDataSend::CBMsg[%d-%d]", msg, param);
}

// A result packet ends the upload, whether good or bad: done_ makes SendLoop return 0, so Run adds
// no second message. A result without its 4-byte code counts as error 1, and a progress packet
// under 8 bytes is ignored.
void CIDataSend::HandleUploadResult(uint8_t type, const uint8_t* payload, size_t length) {
    if (type == kPackUploadResult) {
        const int r = length >= 4 ? int(GetU32(payload)) : 1;
        if (r != 0) Message(1, r);
        else Message(2, 0);
        done_ = true;
    } else if (type == kPackUploadProgress && length >= 8) {
        // Held in 64 bits because the product can pass 32: 3000000000 of 4000000000 gives
        // 300000000000 / 4000000000 = 75.
        const uint64_t total = GetU32(payload), doneCount = GetU32(payload + 4);
        // A total of 0 gives no ratio; it is reported as 0 percent.
        uint64_t percent = total ? doneCount * 100 / total : 0;
        if (percent > 100) percent = 100;
        Message(3, int(percent));
    }
}

void CIDataSend::Run() {
    WriteLog(1, "CIDataSend::SendProcess Begin");
    std::string host;
    uint16_t port = 0;
    CIDirLogin::Instance().GetSessionServer(host, port);
    const std::string session = CIDirLogin::Instance().GetSession();
    const int tries = GetRetryCount();
    int result =
        RequestDataServer(thread_, host, port, session, 3, request_, sizeof request_, tries, addr_, true);
    if (result != 0) {
        if (!thread_.IsStopping()) Message(1, result);
        WriteLog(1, "CIDataSend::SendProcess End");
        return;
    }
    const Timings& t = GetTimings();
    result = 101;
    for (int round = 0; round < tries && !thread_.IsStopping() && !done_; ++round) {
        uint8_t reply[kCmdHeadSize + 4];
        // Restarts the silence clock, so that time spent on an earlier connection or the retry
        // pause does not count against this one.
        lastSend_ = lastRecv_ = port::GetTickCount64();
        int r = OpenChannel(thread_, sockLock_, sock_, addr_, host, session, 7, request_, sizeof request_, reply,
                            sizeof reply);
        if (r == 0) r = reply[4];
        if (r == 0) {
            // The server names the offset to go on from, and Position moves the source there
            // before the first chunk is read.
            const uint32_t offset = GetU32(reply + kCmdHeadSize);
            Trace("CIDataSend::DoReconnect offset:%d", int(offset));
            // Each connection starts clean: bytes of a broken one are not ours any more.
            parse_.Reset();
            endSent_ = false;
            // A packet left half sent is dropped; its tail would otherwise open the new stream.
            // Clearing endSent_ has the end packet sent again on this connection.
            pendingLen_ = pendingSent_ = 0;
            Position(offset);
            int s = SendLoop();
            CloseLocked(sockLock_, sock_);
            result = s;
            if (s == 0) break;
            Trace("CIDataSend::WorkProcess Failed");
            continue;
        }
        CloseLocked(sockLock_, sock_);
        result = r;
        if (r != 101 && r != 108) break;
        thread_.WaitForStop(t.dataRetryPauseMs);
    }
    if (!thread_.IsStopping() && result != 0) Message(1, result);
    WriteLog(1, "CIDataSend::SendProcess End");
}

// Alternates between sending one pending packet and looking for answers. Returns 0 on a stop or
// once done_ is set, and 110 when the connection failed or fell silent.
int CIDataSend::SendLoop() {
    const Timings& t = GetTimings();
    uint64_t lastRecvCheck = 0;
    while (!thread_.IsStopping() && !done_) {
        if (!endSent_ || pendingLen_ > 0) {
            if (pendingLen_ == 0) {
                size_t len = 0;
                uint32_t first = 0, second = 0;
                // The chunk is read 16 bytes into the buffer, leaving room in front for the heads.
                // When ReadChunk has no more, or gives a length above kChunkSize, an end packet
                // goes out instead.
                if (ReadChunk(sendBuf_.get() + 16, kChunkSize, len, first, second) && len <= kChunkSize) {
                    pendingLen_ = MakeDataPack(sendBuf_.get(), uint32_t(len), first, second);
                } else {
                    MakePackHead(sendBuf_.get(), kPackEnd, kPackHeadSize);
                    pendingLen_ = kPackHeadSize;
                    endSent_ = true;
                }
                pendingSent_ = 0;
            }
            if (WaitWritable(sock_, 200)) {
                // A send may take only part: if 600 of 1000 bytes go out, pendingSent_ is 600 and
                // the next pass offers the other 400. No new chunk is read until the packet is
                // through.
                ssize_t n = send(sock_, sendBuf_.get() + pendingSent_, pendingLen_ - pendingSent_, MSG_NOSIGNAL);
                if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) return thread_.IsStopping() ? 0 : 110;
                if (n > 0) {
                    pendingSent_ += size_t(n);
                    lastSend_ = port::GetTickCount64();
                    if (pendingSent_ == pendingLen_) pendingLen_ = pendingSent_ = 0;
                }
            }
        }
        // Not yet at the end: look for answers at most every 200 ms; afterwards wait on them.
        const bool waiting = endSent_ && pendingLen_ == 0;
        if (waiting || port::GetTickCount64() - lastRecvCheck >= 200) {
            lastRecvCheck = port::GetTickCount64();
            // While data is still going out the wait is only 10 ms, so that looking for answers
            // hardly slows the upload.
            int n = RecvIntoSplitter(sock_, parse_, recvBuf_, sizeof recvBuf_, waiting ? 200 : 10);
            if (n < 0) return thread_.IsStopping() ? 0 : 110;
            if (n > 0) {
                lastRecv_ = port::GetTickCount64();
                while (auto pkt = parse_.GetPacket()) {
                    OnPacket(pkt->type, pkt->payload(), pkt->payloadLength());
                    parse_.RemovePacket(*pkt);
                    if (done_) break;
                }
                parse_.Compact();
            } else if (port::GetTickCount64() - lastRecv_ >= t.dataSilenceMs) {
                // Applies during sending too: a server that sends nothing for dataSilenceMs is
                // taken as lost, even if it still accepts data.
                return 110;
            }
        }
        // Needed only after the end packet, when no data keeps the connection busy. lastSend_
        // moves on even if the socket was not writable, so the next attempt comes 5 seconds later.
        if (waiting && port::GetTickCount64() - lastSend_ >= 5000) {
            uint8_t p[kPackHeadSize];
            MakePackHead(p, kPackKeepAlive, kPackHeadSize);
            if (WaitWritable(sock_, 1000)) send(sock_, p, sizeof p, MSG_NOSIGNAL);
            lastSend_ = port::GetTickCount64();
        }
    }
    return 0;
}

}  // namespace platlink
