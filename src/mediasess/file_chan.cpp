// The file channels: data-receive channel and server-query stream.
#include "mediasess/file_chan.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/socket_helpers.h"
#include "mediasess/addr_reply.h"
#include "mediasess/caller_cb.h"
#include "mediasess/mlog.h"
#include "mediasess/sess_base.h"
#include "mediasess/timings.h"
#include "platlink/cmd_head.h"
#include "platlink/sock_ops.h"
#include "port/tick.h"

namespace mediasess {

using platlink::GetU16;
using platlink::GetU32;
using platlink::PutU32;
using port::GetTickCount;

namespace {

// Runs two kinds of network channel, each on its own worker thread. CDataRecv asks by UDP which
// data server to use, connects over TCP, sends its request and passes data packets to the derived
// class; CDirRecv sends one query, optionally after asking for an address, and reads until an end
// packet. Outcomes go both to a one-message slot for polling and to a callback: (3, 0) for a
// normal end, (1, code) for a failure. A stop sets a flag that the waits check, shuts the socket
// down, joins the worker and then closes the socket.
constexpr size_t kRecvPiece = 5840;
constexpr size_t kDirRecvPiece = 2920;
// Types 14 to 16 are acted on when received; 6 and 8 are what this side sends through SendSmall.
constexpr uint8_t kTypeEnd = 14, kTypeError = 15, kTypeData = 16, kTypeKeep = 6, kTypeClose = 8;

// Data, the end and an error move a transfer on; keep-alives and anything else do not.
bool MovesTransfer(uint8_t type) { return type == kTypeData || type == kTypeEnd || type == kTypeError; }

// Takes the descriptor by reference and sets it to -1, so a repeated call does nothing. The worker
// and the stop path both rely on this, as either may close first.
void CloseLocked(std::mutex& lock, int& sock) {
    std::lock_guard g(lock);
    if (sock >= 0) ::close(sock);
    sock = -1;
}

void ShutdownLocked(std::mutex& lock, int sock) {
    std::lock_guard g(lock);
    // A shutdown wakes a receive that is waiting on the socket but keeps the descriptor number
    // reserved; a close at this point could let the number be reused while the worker still holds
    // it.
    if (sock >= 0) ::shutdown(sock, SHUT_RDWR);
}

void SendSmall(int sock, uint8_t type, uint32_t waitMs) {
    uint8_t p[8];
    platlink::MakePackHead(p, type, sizeof p);
    // MSG_NOSIGNAL keeps a connection closed by the peer from raising SIGPIPE, which would end the
    // process by default. The packet is skipped if the socket is not ready in time, and no result
    // is returned.
    if (WaitSocket(sock, 1, int(waitMs)) > 0) ::send(sock, p, sizeof p, MSG_NOSIGNAL);
}

}  // namespace

// ---------------------------------------------------------------------------
// Worker and messages

void CChanWorker::SetStop() {
    // The flag changes under the same lock that WaitStop holds while testing it, so a stop cannot
    // slip in between the test and the sleep.
    std::lock_guard g(lock_);
    stop_ = true;
    cv_.notify_all();
}

void CChanWorker::Join() { JoinOrHandOver(thread_); }  // a callback may stop its own channel

bool CChanWorker::stopSet() const {
    std::lock_guard g(lock_);
    return stop_;
}

bool CChanWorker::WaitStop(uint32_t ms) const {
    std::unique_lock g(lock_);
    // The predicate makes the wait return at once if the stop is already set, ignores spurious
    // wake-ups and gives the flag's final value as the result.
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_; });
}

// There is one slot, not a queue: Set(3, 0) followed by Set(1, 110) before a poll leaves only (1,
// 110).
void CChanMsg::Set(int msg, int value) {
    std::lock_guard g(lock_);
    msg_ = msg;
    value_ = value;
    pending_ = true;
}

int CChanMsg::Poll(int& msg, int& value) {
    std::lock_guard g(lock_);
    if (!pending_) return 1;
    // Reading consumes the message, so a second poll returns 1 until the next Set().
    pending_ = false;
    msg = msg_;
    value = value_;
    return 0;
}

// Called at each start, so that a message left from an earlier run is not taken for one of the new
// run.
void CChanMsg::Clear() {
    std::lock_guard g(lock_);
    pending_ = false;
}

// ---------------------------------------------------------------------------
// Socket helpers

int ChanConnectAlong(const std::vector<std::string>& list, uint16_t port, const CChanWorker& worker) {
    // Hosts are tried in list order and each gets the full chanConnectMs, so three dead hosts can
    // take three times that. A stop is noticed only between attempts. An empty list gives -1.
    for (const auto& host : list) {
        if (worker.stopSet()) return -1;
        int s = -1;
        if (ConnectHostWithTimeout(&s, host.c_str(), port, int(GetTimings().chanConnectMs)) == 0 && s >= 0) return s;
    }
    return -1;
}

bool ChanSendAll(int sock, const uint8_t* data, size_t length, uint32_t ms) {
    // A partial send counts as failure. The length is narrowed to int, so it must fit one.
    return SendWithTimeout(sock, reinterpret_cast<const char*>(data), int(length), int(ms)) == int(length);
}

bool ChanRecvExact(int sock, uint8_t* data, size_t length, uint32_t ms, const CChanWorker& worker) {
    size_t have = 0;
    const uint32_t start = GetTickCount();
    while (have < length) {
        // Unsigned subtraction keeps the elapsed time right when the tick counter wraps: from
        // 0xFFFFFF00 to 0x00000100 gives 512 ms.
        if (worker.stopSet() || GetTickCount() - start >= ms) return false;
        // Waits in slices of 200 ms so that a stop is seen soon. It asks only for the bytes still
        // missing, so whatever follows the reply stays in the socket for the packet parser. A
        // result of 0 just goes round again.
        const int n = RecvWithTimeout(sock, reinterpret_cast<char*>(data + have), int(length - have), 200);
        if (n < 0) return false;
        have += size_t(n);
    }
    return true;
}

int ChanUdpRequest(const std::string& host, uint16_t port, const std::vector<uint8_t>& request,
                   std::vector<uint8_t>& reply, const CChanWorker& worker) {
    sockaddr_in to{};
    if (ResolveHost(host, port, to) != 0) return 101;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 101;
    int result = 101;
    // The request is sent once; repeating it is left to the callers. Each failure, a stop
    // included, gives 101 and leaves reply unchanged.
    if (::sendto(s, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
        ssize_t(request.size())) {
        const uint32_t start = GetTickCount();
        uint8_t buf[2048];
        // The limit runs from the send, so datagrams from other senders are dropped without
        // extending it.
        while (!worker.stopSet() && GetTickCount() - start < GetTimings().chanReplyMs) {
            pollfd pfd{s, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0) continue;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            // A datagram longer than the buffer is cut to 2048 bytes.
            const ssize_t n = ::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            // Only the server asked may answer.
            if (n <= 0 || from.sin_addr.s_addr != to.sin_addr.s_addr || from.sin_port != to.sin_port) continue;
            reply.assign(buf, buf + n);
            result = 0;
            break;
        }
    }
    ::close(s);
    return result;
}

// ---------------------------------------------------------------------------
// Data-receive channel

CDataRecv::CDataRecv() { parse_.Init(platlink::CAVParse::kChannelSize); }

// When this runs the derived part is already destroyed, yet Run() calls virtual methods such as
// DeliverData. A derived class therefore has to call StopChan() in its own destructor; this call
// then finds no worker.
CDataRecv::~CDataRecv() { StopChan(); }

void CDataRecv::SetRequest(const char* idno, uint32_t kind) {
    // Clears the whole request, including anything a derived class wrote behind the id, so call
    // this before filling in the rest. Call it before StartChan() too, as the worker reads
    // request_ without a lock.
    std::memset(request_, 0, sizeof request_);
    PutU32(request_, kind);
    // At most 31 bytes are copied, to offsets 4 to 34; byte 35 stays zero and ends the string. An
    // id of 40 characters keeps its first 31.
    if (idno) std::memcpy(request_ + 4, idno, strnlen(idno, 31));
}

void CDataRecv::SetDataMsgCB(void* user, FUNDataMsgCB cb) {
    // Function and user pointer change together under the lock, so Message() cannot pair a new
    // callback with an old user pointer.
    std::lock_guard g(msgLock_);
    msgCb_ = cb;
    msgUser_ = user;
}

int CDataRecv::StartChan() {
    if (worker_.running()) return 0;
    // A worker that has ended still holds its thread and counts as present. It is released before
    // the state below is reset, because the worker uses the parser and the end mark without a
    // lock.
    StopChan();
    endMark_ = false;
    msgs_.Clear();
    parse_.Reset();
    worker_.Start([this] { Run(); });
    return 1;
}

int CDataRecv::StopChan() {
    if (!worker_.present()) return 0;
    // The flag must come before the shutdown: the receive that the shutdown breaks then finds the
    // stop set, and the worker ends without reporting a failure. The close waits for Join()
    // because the worker may use the descriptor until then.
    worker_.SetStop();
    ShutdownLocked(sockLock_, sock_);
    worker_.Join();
    CloseLocked(sockLock_, sock_);
    return 1;
}

int CDataRecv::Rate() {
    std::lock_guard g(statLock_);
    return rate_;
}

void CDataRecv::Message(int msg, int param) {
    FUNDataMsgCB cb;
    void* user;
    {
        std::lock_guard g(msgLock_);
        // Stored before the callback runs, so a callback that polls finds this same message.
        msgs_.Set(msg, param);
        cb = msgCb_;
        user = msgUser_;
    }
    if (!cb) return;
    CallerScope scope;
    // Called with msgLock_ released, so the callback may itself set a new callback or stop the
    // channel without a deadlock.
    cb(msg, param, user);
}

void CDataRecv::FailEnd(int code) {
    // The mark lets only the first ending report: after a normal end a later failure sends
    // nothing. It is set after the message, so ended() is still false inside this callback.
    if (!endMark_) Message(1, code);
    endMark_ = true;
}

void CDataRecv::Run() {
    const Timings& t = GetTimings();
    // The data server: up to 2 requests to the server that assigns it.
    std::vector<uint8_t> req = BuildAddrRequest(2, request_, sizeof request_, SvrSession(), 0);
    std::vector<uint8_t> replyBytes;
    AddrReply reply;
    int result = 101;
    for (int i = 0; i < 2 && !worker_.stopSet(); ++i) {
        if (ChanUdpRequest(SvrHost(), SvrPort(), req, replyBytes, worker_) != 0) {
            result = 101;
            // The pause ends early on a stop, and the loop condition then leaves without a second
            // request.
            worker_.WaitStop(t.chanRetryMs);
            continue;
        }
        const AddrReplyCheck check = ParseAddrReply(replyBytes.data(), replyBytes.size(), reply);
        if (check == AddrReplyCheck::kNotReply) {
            result = 101;
            worker_.WaitStop(t.chanRetryMs);
            continue;
        }
        if (check == AddrReplyCheck::kShort) {
            // The record without the value behind it is enough for a data server.
            if (replyBytes.size() < 48 + kSvrAddrInfoSize) {
                // The server did answer, so a record that is too short fails with 1 and is not
                // asked for again.
                result = 1;
                break;
            }
            std::memcpy(reply.info.data(), replyBytes.data() + 48, kSvrAddrInfoSize);
            reply.port = GetU16(reply.info.data() + platlink::SvrAddrInfo::kPortOff);
        }
        // Any proper answer ends the loop, a refusal included; only silence or a datagram that is
        // no reply leads to the second request.
        result = reply.result;
        break;
    }
    if (worker_.stopSet()) return;
    if (result != 0) {
        Message(1, result);
        return;
    }
    std::vector<std::string> list;
    platlink::BuildSvrAddrList(list, reply.info.data() + 4, SvrHost());
    result = 101;
    for (int round = 0; round < 2 && !worker_.stopSet(); ++round) {
        if (round > 0) worker_.WaitStop(t.chanRoundMs);
        // Runs before every round, so a derived class can bring the request up to date, for
        // instance after a broken transfer.
        Prepare();
        const int s = ChanConnectAlong(list, reply.port, worker_);
        if (s < 0) {
            result = 101;
            continue;
        }
        {
            std::lock_guard g(sockLock_);
            sock_ = s;
        }
        // Tested after sock_ is published. A stop that came earlier found no socket to shut down,
        // but it had set its flag first, so it is caught here; StopChan() closes the socket.
        if (worker_.stopSet()) break;
        SetSocketSendBuffer(s, 102400);
        SetSocketRecvBuffer(s, 4096000);
        uint8_t open[48 + kChanRequestSize];
        platlink::MakeCmdHead(open, 3, 5, sizeof open, SvrSession().c_str(), 0);
        std::memcpy(open + 48, request_, sizeof request_);
        uint8_t head[48];
        int r = 101;
        // The steps run in order and r stays 101 if one fails; otherwise it takes the server's
        // result byte.
        if (ChanSendAll(s, open, sizeof open, t.chanIoMs) && ChanRecvExact(s, head, sizeof head, t.chanIoMs, worker_) &&
            platlink::IsCmdReply(head, 3, 6))
            r = head[4];
        if (r == 0) {
            const int st = StreamLoop(s);
            CloseLocked(sockLock_, sock_);
            result = st;
            // Zero means the stream ended by its end mark or by a stop, with any message already
            // sent. Another code leads to a second connection if a round is left, and is reported
            // below only if that round does not replace it.
            if (st == 0) break;
            Trace("CIDataRecv::RecvFromSvr Failed");
            continue;
        }
        CloseLocked(sockLock_, sock_);
        result = r;
        // Only 101 and 107 are worth another round. With a result of 5, for example, the loop ends
        // at once and (1, 5) is reported.
        if (r != 101 && r != 107) break;
    }
    if (!worker_.stopSet() && result != 0) Message(1, result);
}

int CDataRecv::StreamLoop(int sock) {
    const Timings& t = GetTimings();
    // Drops a partial packet left from the previous connection, which would otherwise be joined to
    // the first bytes of this one.
    parse_.Reset();
    uint32_t lastData = GetTickCount(), lastKeep = GetTickCount();
    {
        std::lock_guard g(statLock_);
        statStart_ = GetTickCount();
        statBytes_ = 0;
    }
    int result = 0;
    uint8_t buf[kRecvPiece];
    while (!worker_.stopSet()) {
        // Tested before the next receive, so the close packet goes out as soon as the current
        // batch is handled. Result is still 0 here, because a nonzero one leaves the loop
        // directly.
        if (endMark_) {
            SendSmall(sock, kTypeClose, 500);
            return result;
        }
        const int n = RecvWithTimeout(sock, reinterpret_cast<char*>(buf), int(sizeof buf), 200);
        if (n < 0) {
            Trace("CIDataecv::RecvFromSvr Disconnect");
            result = 110;
            break;
        }
        if (n > 0) {
            {
                std::lock_guard g(statLock_);
                statBytes_ += uint64_t(n);
            }
            if (parse_.InputData(buf, size_t(n)) != platlink::CAVParse::kInputOk) {
                result = 110;
                break;
            }
            while (auto pkt = parse_.GetPacket()) {
                // Only packets that move the transfer count against the silence
                // limit: a peer that sends keep-alives alone is silent.
                if (MovesTransfer(pkt->type)) lastData = GetTickCount();
                result = HandlePacket(*pkt);
                // Removed only after HandlePacket has read the payload, and also when a code is
                // about to end the stream.
                parse_.RemovePacket(*pkt);
                if (result) break;
            }
            parse_.Compact();
            if (result) break;
        }
        // Measured whatever arrives: keep-alives that come faster than a receive
        // waits would otherwise never let it run out.
        if (GetTickCount() - lastData >= t.chanSilenceMs) {
            Trace("CIDataRecv::RecvFromSvr Timeout");
            result = 110;
            break;
        }
        if (GetTickCount() - lastKeep >= t.chanKeepMs) {
            SendSmall(sock, kTypeKeep, 500);
            lastKeep = GetTickCount();
        }
        std::lock_guard g(statLock_);
        // Whole seconds only: 2,048,000 bytes in 1900 ms count as one second and give 2000 KB/s.
        // The window then starts afresh, so rate_ follows the recent speed and not the average of
        // the transfer.
        const uint32_t secs = (GetTickCount() - statStart_) / 1000;
        if (secs >= 1) {
            rate_ = int(statBytes_ / secs / 1024);
            statBytes_ = 0;
            statStart_ = GetTickCount();
        }
    }
    if (endMark_) SendSmall(sock, kTypeClose, 500);
    // A stop turns any error into 0, so that Run() neither connects again nor reports.
    return worker_.stopSet() ? 0 : result;
}

int CDataRecv::HandlePacket(const platlink::AVPacket& pkt) {
    const uint8_t* p = pkt.payload();
    const size_t len = pkt.payloadLength();
    switch (pkt.type) {
    case kTypeEnd:
        if (!endMark_) {
            // Set before the message, unlike in FailEnd(), so ended() is already true inside the
            // callback. A second end packet is ignored.
            endMark_ = true;
            Message(3, 0);
        }
        return 0;
    case kTypeError: {
        const int code = len >= 4 ? int(GetU32(p)) : 1;
        // Code 26 alone is handed back, which makes Run() connect again; if it comes in the second
        // round too, (1, 26) is reported. Other codes fail the channel at once. A payload under 4
        // bytes counts as code 1.
        if (code == 26) return 26;
        FailEnd(code);
        return 0;
    }
    case kTypeData:
        if (len < 8) {
            FailEnd(1);
            return 0;
        }
        // A payload of 1032 bytes is passed on as the 8-byte inner header and 1024 bytes of data.
        // Data behind the end mark is dropped.
        return endMark_ ? 0 : DeliverData(p, p + 8, len - 8);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Server-query stream

CDirRecv::CDirRecv() { parse_.Init(platlink::CAVParse::kChannelSize); }

// As with CDataRecv, a derived class has to stop the stream in its own destructor, since the
// worker calls OnData and other virtual methods.
CDirRecv::~CDirRecv() { StopDir(); }

void CDirRecv::SetDirMsgCB(void* user, FUNDirMsgCB cb) {
    std::lock_guard g(msgLock_);
    msgCb_ = cb;
    msgUser_ = user;
}

int CDirRecv::StartWith(uint16_t command, uint16_t replyCommand, std::vector<uint8_t> body) {
    // Refuses even when the earlier worker has ended: unlike StartChan(), it does not release it,
    // so StopDir() has to come first. With no thread held, the fields below can be set without a
    // lock.
    if (worker_.present()) return 1;
    command_ = command;
    reply_ = replyCommand;
    request_ = std::move(body);
    msgs_.Clear();
    parse_.Reset();
    worker_.Start([this] { Run(); });
    return 0;
}

int CDirRecv::StopDir() {
    if (!worker_.present()) return 0;
    worker_.SetStop();
    ShutdownLocked(sockLock_, sock_);
    worker_.Join();
    CloseLocked(sockLock_, sock_);
    return 1;
}

// There is no end mark here. Run() reports at most once because it leaves right after each report,
// and it reports nothing after a stop.
void CDirRecv::Report(int msg, int code) {
    FUNDirMsgCB cb;
    void* user;
    {
        std::lock_guard g(msgLock_);
        msgs_.Set(msg, code);
        cb = msgCb_;
        user = msgUser_;
    }
    if (!cb) return;
    CallerScope scope;
    cb(msg, code, user);
}

int CDirRecv::SendRequest(bool& mayRetry) {
    const Timings& t = GetTimings();
    CloseLocked(sockLock_, sock_);
    mayRetry = true;
    int s = -1;
    // svrInfo_ must already be filled, which Run() does before its first call here.
    if (AskServerAddress()) {
        std::vector<std::string> list;
        platlink::BuildSvrAddrList(list, svrInfo_.data() + 4, SvrHost());
        s = ChanConnectAlong(list, GetU16(svrInfo_.data() + platlink::SvrAddrInfo::kPortOff), worker_);
    } else if (ConnectHostWithTimeout(&s, SvrHost().c_str(), SvrPort(), int(t.chanIoMs)) != 0) {
        s = -1;
    }
    if (s < 0) return 101;
    {
        std::lock_guard g(sockLock_);
        sock_ = s;
    }
    std::vector<uint8_t> msg(48 + request_.size());
    platlink::MakeCmdHead(msg.data(), 4, command_, uint32_t(msg.size()), SvrSession().c_str(), 0);
    std::memcpy(msg.data() + 48, request_.data(), request_.size());
    uint8_t head[48];
    if (!ChanSendAll(s, msg.data(), msg.size(), t.chanIoMs) || !ChanRecvExact(s, head, sizeof head, t.dirReplyMs, worker_) ||
        !platlink::IsCmdReply(head, 4, reply_)) {
        CloseLocked(sockLock_, sock_);
        return 101;
    }
    // On success the socket stays open in sock_, and Run() reads the packets from it; the failure
    // paths below and above close it.
    if (head[4] == 0) return 0;
    // A result of 107 is treated like a lost connection: it may be retried and is reported as 101.
    // Any other code, such as 5, is final and returned as it is.
    if (head[4] != 107) mayRetry = false;
    CloseLocked(sockLock_, sock_);
    return head[4] == 107 ? 101 : head[4];
}

void CDirRecv::Run() {
    const Timings& t = GetTimings();
    if (AskServerAddress()) {
        // The server named for the search: its address information first (3/18).
        std::vector<uint8_t> body(628, 0);
        PutU32(body.data(), 4);
        std::vector<uint8_t> req(48 + body.size());
        platlink::MakeCmdHead(req.data(), 3, 18, uint32_t(req.size()), SvrSession().c_str(), 0);
        std::memcpy(req.data() + 48, body.data(), body.size());
        int code = 101;
        for (int i = 0; i < 2 && !worker_.stopSet(); ++i) {
            Trace("CIDirRecv::Require2Server nCount:%d", i);
            std::vector<uint8_t> reply;
            if (ChanUdpRequest(SvrHost(), SvrPort(), req, reply, worker_) != 0 || reply.size() < 48 ||
                !platlink::IsCmdReply(reply.data(), 3, 19)) {
                code = 101;
                worker_.WaitStop(500);
                continue;
            }
            code = reply[4];
            // A success reply too short to hold the address record becomes failure 1, which keeps
            // the copy below within the reply.
            if (code == 0 && reply.size() < 48 + platlink::SvrAddrInfo::kSize) code = 1;
            if (code == 0) svrInfo_.assign(reply.begin() + 48, reply.begin() + 48 + platlink::SvrAddrInfo::kSize);
            break;
        }
        if (worker_.stopSet()) return;
        if (code != 0) {
            Report(1, code);
            return;
        }
    }
    int code = 101;
    bool sent = false;
    for (int i = 0; i < 2 && !worker_.stopSet(); ++i) {
        Trace("CIDirRecv::SendRequest");
        bool mayRetry = true;
        code = SendRequest(mayRetry);
        if (code == 0) {
            sent = true;
            break;
        }
        if (!mayRetry) break;
    }
    // The stop may arrive just after a successful request, when the socket is still open, so it is
    // closed here.
    if (worker_.stopSet()) {
        CloseLocked(sockLock_, sock_);
        return;
    }
    if (!sent) {
        Report(1, code);
        return;
    }
    int s;
    {
        std::lock_guard g(sockLock_);
        s = sock_;
    }
    bool endReceived = false;
    uint32_t lastData = GetTickCount(), lastKeep = GetTickCount();
    uint8_t buf[kDirRecvPiece];
    while (!worker_.stopSet()) {
        // The end is reported only after every packet of the last receive has been handled, so the
        // data reaches OnData before (3, 0) is sent.
        if (endReceived) {
            Report(3, 0);
            break;
        }
        const int n = RecvWithTimeout(s, reinterpret_cast<char*>(buf), int(sizeof buf), 200);
        if (n < 0) {
            // A stop breaks the receive through its shutdown; that is no failure and is not
            // reported.
            if (!worker_.stopSet()) Report(1, 110);
            break;
        }
        if (n > 0) {
            if (parse_.InputData(buf, size_t(n)) != platlink::CAVParse::kInputOk) {
                Report(1, 110);
                break;
            }
            while (auto pkt = parse_.GetPacket()) {
                if (MovesTransfer(pkt->type)) lastData = GetTickCount();
                if (pkt->type == kTypeEnd) endReceived = true;
                else if (pkt->type == kTypeData && pkt->payloadLength() >= 8)
                    OnData(pkt->payload(), pkt->payload() + 8, pkt->payloadLength() - 8);
                parse_.RemovePacket(*pkt);
            }
            parse_.Compact();
        }
        // Keep-alives do not refresh lastData, so a peer that sends nothing else runs into this
        // limit.
        if (!endReceived && GetTickCount() - lastData >= t.chanSilenceMs) {
            Report(1, 110);
            break;
        }
        if (GetTickCount() - lastKeep >= t.dirKeepMs) {
            SendSmall(s, kTypeKeep, t.chanIoMs);
            lastKeep = GetTickCount();
        }
    }
    // The worker closes its own socket on the way out, but the thread stays held until StopDir().
    CloseLocked(sockLock_, sock_);
}

}  // namespace mediasess
