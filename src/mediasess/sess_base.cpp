// Session frame: address request, session connection, registry, session base.
#include "mediasess/sess_base.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/socket_helpers.h"
#include "mediasess/caller_cb.h"
#include "mediasess/mlog.h"
#include "mediasess/timings.h"
#include "platlink/cmd_head.h"
#include "platlink/sock_ops.h"
#include "port/ini.h"
#include "port/tick.h"

namespace mediasess {

using port::GetTickCount;

// Built on first use and shared by everyone; the reference is writable, so a change made through
// it shows in the next comparison that reads it.
Timings& GetTimings() {
    static Timings t;
    return t;
}

// 0 means success; the callers test for exactly that.
int ResolveHost(const std::string& host, uint16_t port, sockaddr_in& addr) {
    return ::ResolveSockAddr(host.c_str(), port, &addr);  // the foundation's one rule
}

namespace {

// Both sides are in network byte order, so they can be compared without conversion.
bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string AddrText(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

std::mutex g_configLock;
std::string g_configPath;

}  // namespace

// ---------------------------------------------------------------------------
// Settings file

std::string ConfigPath() {
    {
        std::lock_guard g(g_configLock);
        // A path set by SetConfigPathForTesting wins; setting an empty one brings back the derived
        // path.
        if (!g_configPath.empty()) return g_configPath;
    }
    Dl_info info{};
    std::string path;
    // The address of a function in this code leads to the module that holds it, so the settings
    // file sits beside that module even when the process was started from elsewhere. realpath
    // follows links; if it fails, the name dladdr gave is used.
    if (dladdr(reinterpret_cast<void*>(&ReadConfigInt), &info) && info.dli_fname) {
        char real[PATH_MAX];
        path = realpath(info.dli_fname, real) ? real : info.dli_fname;
    }
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // The extension is cut only if its dot comes after the last slash: "/opt/v1.2/libx.so" becomes
    // "/opt/v1.2/libx.ini", while "/opt/v1.2/libx" keeps its directory and just gains ".ini".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + ".ini";
}

void SetConfigPathForTesting(const std::string& path) {
    std::lock_guard g(g_configLock);
    g_configPath = path;
}

int ReadConfigInt(const char* key, int def) { return port::GetProfileInt("CONFIG", key, def, ConfigPath()); }

// ---------------------------------------------------------------------------
// CGlobal

namespace {
CGlobal* g_global = nullptr;
std::mutex g_globalLock;
}  // namespace

// The lock covers the creation and the lookup, not the use: the reference is valid until Destroy,
// which must not run while others still work with it. A Get after Destroy builds a new object.
CGlobal& CGlobal::Get() {
    std::lock_guard g(g_globalLock);
    if (!g_global) g_global = new CGlobal();
    return *g_global;
}

void CGlobal::Destroy() {
    std::lock_guard g(g_globalLock);
    if (g_global) g_global->Clear();
    delete g_global;
    g_global = nullptr;
}

int CGlobal::RunOnce() {
    const uint32_t now = GetTickCount();
    // Unsigned subtraction gives the right distance even when the tick counter has wrapped round
    // to 0 in between; the other timeouts here rely on the same.
    if (now - lastPurge_ >= GetTimings().purgeMs) {
        lastPurge_ = now;
        Purge();
    }
    return 1;
}

// A fifth of the purge interval, held between 10 and 1000 ms: 2000 gives 400, and 20000 gives 1000
// instead of 4000.
uint32_t CGlobal::StepPeriodMs() const { return std::clamp<uint32_t>(GetTimings().purgeMs / 5, 10, 1000); }

void CGlobal::SetSession(const char* session) {
    std::string text = session ? std::string(session).substr(0, 39) : std::string();
    std::string host;
    uint16_t port;
    {
        std::lock_guard g(lock_);
        session_ = text;
        host = dirHost_;
        port = dirPort_;
    }
    sockaddr_in addr;
    // Looking up a name can block, so it is done on copies between the two locked sections;
    // readers of the session or the address do not wait for it.
    const bool ok = ResolveHost(host, port, addr) == 0;
    std::lock_guard g(lock_);
    dirAddr_ = addr;
    dirResolved_ = ok;
}

std::string CGlobal::Session() const {
    std::lock_guard g(lock_);
    return session_;
}

void CGlobal::SetDirSvr(const char* host, uint16_t port) {
    std::string text = host ? std::string(host).substr(0, 79) : std::string();
    sockaddr_in addr;
    // Resolved before the lock is taken; then host, port, address and result change together, so
    // DirAddr cannot see a mix of old and new.
    const bool ok = ResolveHost(text, port, addr) == 0;
    std::lock_guard g(lock_);
    dirHost_ = text;
    dirPort_ = port;
    dirAddr_ = addr;
    dirResolved_ = ok;
}

std::string CGlobal::DirHost() const {
    std::lock_guard g(lock_);
    return dirHost_;
}

bool CGlobal::DirAddr(sockaddr_in& addr) const {
    std::lock_guard g(lock_);
    // The address is copied out even if resolving it failed; only the return value says whether it
    // can be used.
    addr = dirAddr_;
    return dirResolved_;
}

void CGlobal::Purge() {
    std::lock_guard g(regLock_);
    for (auto it = registry_.begin(); it != registry_.end();) {
        // Both conditions are needed. A count of 0 means no session points at the object any more,
        // and freed() that the pool has finished with it; erasing on the first alone would let a
        // late pool callback reach a deleted object.
        if (it->second->useCount() == 0 && it->second->freed()) it = registry_.erase(it);
        else ++it;
    }
}

// Unlike Purge, this drops the objects whatever their use count, so sessions and pool connections
// must be finished beforehand.
void CGlobal::Clear() {
    std::lock_guard g(regLock_);
    registry_.clear();
}

size_t CGlobal::RegistrySize() const {
    std::lock_guard g(regLock_);
    return registry_.size();
}

// ---------------------------------------------------------------------------
// CIOCRSock

CIOCRSock::~CIOCRSock() = default;

// The count taken here keeps Purge from erasing the object until Detach gives it back.
void CIOCRSock::Attach(CIOBase* session) {
    std::lock_guard g(sessLock_);
    session_ = session;
    ++use_;
}

void CIOCRSock::Detach() {
    {
        std::lock_guard g(sessLock_);
        // Pool callbacks hold sessLock_ while they work on the session, so taking it waits for a
        // running one; those that come later find null and return.
        session_ = nullptr;
    }
    ClosePoolConn();
    // Comes last: once the count is 0 and the pool has let go, Purge may delete this object, so
    // nothing of it may be touched afterwards.
    --use_;
}

bool CIOCRSock::hasConn() const {
    std::lock_guard g(connLock_);
    return conn_ != 0;
}

void CIOCRSock::ClosePoolConn() {
    uint32_t h;
    {
        std::lock_guard g(connLock_);
        h = conn_;
        // Cleared before the pool is told to close, so a callback still on its way for the old
        // handle no longer matches and is ignored. The close itself runs outside connLock_, which
        // the callbacks take as well.
        conn_ = 0;
    }
    pool::Close(h, tcp_);
}

bool CIOCRSock::OpenUdp() {
    std::lock_guard g(connLock_);
    if (conn_) return true;
    // Set before opening, because the pool may report the object freed as soon as it has it;
    // setting it afterwards could wipe out that report. If opening fails, the flag is put back by
    // hand.
    freed_ = false;
    conn_ = pool::OpenUdp(this);
    if (!conn_) freed_ = true;
    return conn_ != 0;
}

bool CIOCRSock::BindTcp(int fd) {
    std::lock_guard g(connLock_);
    freed_ = false;
    bool freedFollows = false;
    conn_ = pool::OpenTcp(fd, this, freedFollows);
    // A failed open may still be followed by OnPoolFreed, which `freedFollows` tells. Only when
    // none will come is the flag set here; otherwise the object would count as free while the pool
    // still holds it.
    if (!conn_ && !freedFollows) freed_ = true;
    return conn_ != 0;
}

// The lock is held across the send, so ClosePoolConn cannot take the handle away between the test
// and the use. False means there is no connection or the pool refused the data; lastSend_ is
// stamped in the second case too.
bool CIOCRSock::SendTcp(const void* data, size_t length) {
    std::lock_guard g(connLock_);
    if (!conn_) return false;
    lastSend_ = GetTickCount();
    return pool::SendTcp(conn_, data, length);
}

bool CIOCRSock::SendUdp(const void* data, size_t length, const sockaddr_in& to) {
    std::lock_guard g(connLock_);
    if (!conn_) return false;
    lastSend_ = GetTickCount();
    return pool::SendUdp(conn_, data, length, to);
}

// The locks are taken in the order sessLock_, step lock, connLock_. Code that already holds the
// step lock must therefore not go for sessLock_, which is why StopIO detaches its objects only
// after releasing it.
void CIOCRSock::OnPoolRecv(uint32_t handle, const uint8_t* data, size_t length, const sockaddr_in& from) {
    std::shared_ptr<CIOBase> keep;  // the session outlives the callbacks run below
    {
        std::lock_guard sl(sessLock_);
        if (!session_ || !session_->Hold(keep)) return;
        std::lock_guard st(session_->stepLock());
        {
            std::lock_guard g(connLock_);
            if (handle != conn_) return;  // a connection already given up
        }
        lastRecv_ = GetTickCount();
        // Runs under the step lock, so received data and the timed step never change the session
        // at the same time.
        ProcRecvData(*session_, data, length, from);
        if (!keep) session_->RunPosted();  // a session of the library's own
    }
    // Caller callbacks run after both locks are released: one that stops the session ends in
    // Detach, which needs sessLock_. `keep` holds the session alive meanwhile, even if the
    // callback lets go of the last other reference.
    if (keep) keep->RunPosted();
}

void CIOCRSock::OnPoolDisconnect(uint32_t handle) {
    std::shared_ptr<CIOBase> keep;
    {
        std::lock_guard sl(sessLock_);
        if (!session_ || !session_->Hold(keep)) return;
        std::lock_guard st(session_->stepLock());
        {
            std::lock_guard g(connLock_);
            if (handle != conn_) return;
        }
        // Reached only for the current handle; a connection this side closed itself has already
        // set conn_ to 0 and is not reported as lost.
        OnSockDisConn(*session_);
        if (!keep) session_->RunPosted();
    }
    if (keep) keep->RunPosted();
}

// From here on Purge may erase the object, or a CSessConn may open its next connection.
void CIOCRSock::OnPoolFreed(uint32_t) { freed_ = true; }

// The handle is given up first, so the messages and the restart below start from a closed
// connection. A stopped session reports nothing, but the failure rule is still applied.
void CIOCRSock::OnSockDisConn(CIOBase& session) {
    ClosePoolConn();
    if (!session.stopped()) {
        session.CallBackIOMsg(kMsgConnFailed);
        session.OnDisConn();
    }
    session.FailureRule();
}

// ---------------------------------------------------------------------------
// CReqSvrAddr

void CReqSvrAddr::Reset() {
    serverKnown_ = false;
    waiting_ = false;
    // Counts as an attempt, so after a failure the next request waits the full retry time instead
    // of going out in the very next step.
    lastAttempt_ = GetTickCount();
}

void CReqSvrAddr::Step(CIOBase& session) {
    const uint32_t now = GetTickCount();
    if (waiting_) {
        if (now - sendTick_ >= GetTimings().addrReplyMs) {
            session.CallBackIOMsg(kMsgAddrFailed);
            session.FailureRule();
            // FailureRule clears this through Reset only for sessions that reconnect; for the
            // others it has to be done here.
            waiting_ = false;
        }
        return;
    }
    // The first request goes out at once, later ones only when the retry time has passed since the
    // last attempt or reset.
    if (first_ || now - lastAttempt_ >= GetTimings().addrRetryMs) SendGetMSvrReq(session);
}

void CReqSvrAddr::SendGetMSvrReq(CIOBase& session) {
    sockaddr_in target{};
    bool ok;
    const std::string host = session.serverHost();
    // A server set on the session itself takes precedence; without one the directory server's
    // address, resolved earlier, is used.
    if (!host.empty()) ok = ResolveHost(host, session.serverPort(), target) == 0;
    else ok = CGlobal::Get().DirAddr(target);
    uint8_t body[kAddrRequestSize - 52] = {};
    const size_t n = session.FillSvrAddrReq(body, sizeof body);
    const auto req = BuildAddrRequest(session.addrKind(), body, n, CGlobal::Get().Session(), ++seq_);
    // Set even when the address could not be resolved or the socket does not open: Step then runs
    // into the reply timeout and reports the failure there, so there is one path for every kind of
    // lost request.
    waiting_ = true;
    sendTick_ = lastAttempt_ = GetTickCount();
    first_ = false;
    {
        std::lock_guard g(connLock_);
        // Recorded before sending, since ProcRecvData accepts a reply only from this address and
        // port.
        peer_ = target;
    }
    WriteLog(1, "CReqSvrAddr[%08X]::SendGetMSvrReq %08X,%d", unsigned(uintptr_t(this)),
             unsigned(ntohl(target.sin_addr.s_addr)), int(ntohs(target.sin_port)));
    if (ok && OpenUdp()) SendUdp(req.data(), req.size(), target);
}

// A datagram from another sender, one that comes when nothing is awaited, and one that does not
// parse are dropped without touching `waiting_`, so a stray packet neither ends nor prolongs the
// wait for the real reply.
int CReqSvrAddr::ProcRecvData(CIOBase& session, const uint8_t* data, size_t length, const sockaddr_in& from) {
    {
        std::lock_guard g(connLock_);
        if (!SameEndpoint(from, peer_)) {
            Trace("CReqSvrAddr::ProcUdpRecvData not from %s", AddrText(peer_).c_str());
            return 0;
        }
    }
    if (!waiting_) {
        WriteLog(1, "CReqSvrAddr[%08X]::ProcUdpRecvData Unvalid Wait", unsigned(uintptr_t(this)));
        return 0;
    }
    AddrReply reply;
    const AddrReplyCheck check = ParseAddrReply(data, length, reply);
    if (check != AddrReplyCheck::kOk) {
        WriteLog(1, "CReqSvrAddr[%08X]::ProcUdpRecvData PackType Error", unsigned(uintptr_t(this)));
        return 0;
    }
    if (reply.result == 0) {
        if (CSessConn* conn = session.conn()) conn->SetServer(reply, CGlobal::Get().DirHost());
        session.SetServerValue(reply.serverValue);
        // Makes RunOnce step the connection instead of this request from the next round on; the
        // connection has received its address list just above.
        serverKnown_ = true;
        WriteLog(1, "CReqSvrAddr[%08X]::ProcRecvData ClientIP:%s,%s, LanIP:%s, Port:%d", unsigned(uintptr_t(this)),
                 reply.client1.c_str(), reply.client2.c_str(), reply.lan.c_str(), int(reply.port));
    } else if (reply.result == 2) {
        session.CallBackIOMsg(kMsgAddrResult2);
        session.FailureRule();
    } else {
        session.CallBackIOMsg(kMsgAddrFailed);
        session.FailureRule();
    }
    waiting_ = false;
    return 0;
}

// ---------------------------------------------------------------------------
// CSessConn

CSessConn::~CSessConn() { ClosePlain(); }

void CSessConn::SetServer(const AddrReply& reply, const std::string& preferred) {
    platlink::BuildSvrAddrList(list_, reply.info.data() + 4, preferred);
    // A new list is tried from its first entry, however far the previous one had got.
    index_ = 0;
    port_ = reply.port;
}

// Closes only the plain socket still being connected. A connection already handed to the pool must
// have been closed before, as Fail does. The address list stays until the next SetServer replaces
// it.
void CSessConn::Reset() {
    ClosePlain();
    connecting_ = false;
    waitingFirst_ = false;
    connected_ = false;
    connectTick_ = waitTick_ = GetTickCount();
}

void CSessConn::ClosePlain() {
    if (plain_ >= 0) close(plain_);
    plain_ = -1;
}

// Three phases, tested from the last to the first: waiting for the server's first reply, waiting
// for the connect to finish, and starting a connect. Each step does a little and returns without
// blocking.
void CSessConn::Step(CIOBase& session) {
    const uint32_t now = GetTickCount();
    if (waitingFirst_) {
        if (now - waitTick_ >= GetTimings().firstReplyMs) session.Fail(kMsgConnFailed);
        return;
    }
    if (connecting_) {
        // A timeout of 0 only asks for the state, so the step does not wait on a slow server.
        pollfd pfd{plain_, POLLOUT, 0};
        if (poll(&pfd, 1, 0) > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            // A writable socket means that the connect has ended, not that it worked; SO_ERROR
            // holds the outcome, 0 for success.
            if (getsockopt(plain_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err == 0) OnSocketConnected(session);
            else NextAddress(session);
        } else if (now - connectTick_ >= GetTimings().connectMs) {
            NextAddress(session);
        }
        return;
    }
    // A new connect waits until the pool has let go of the previous connection. Its late
    // OnPoolFreed would otherwise mark the new one as freed.
    if (freed()) Conn2Svr(session);
}

void CSessConn::Conn2Svr(CIOBase& session) {
    // Also catches an empty address list, which leaves nothing to try.
    if (index_ >= list_.size()) {
        session.Fail(kMsgConnFailed);
        return;
    }
    ClosePlain();
    sockaddr_in addr;
    if (ResolveHost(list_[index_], port_, addr) != 0) {
        NextAddress(session);
        return;
    }
    address_ = list_[index_].substr(0, 63);
    WriteLog(1, "CSessConn[%08X]::Conn2Svr IP:%s, port:%d", unsigned(uintptr_t(this)), address_.c_str(), int(port_));
    plain_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (plain_ < 0) {
        NextAddress(session);
        return;
    }
    if (connect(plain_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        OnSocketConnected(session);
        return;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect; Step then watches for its end.
    // Other errors lead straight to the next address.
    if (errno != EINPROGRESS) {
        NextAddress(session);
        return;
    }
    // Restarted for each address, so every one of them gets the full connect time.
    connectTick_ = GetTickCount();
    connecting_ = true;
}

// Calls Conn2Svr, which may come back here, but each round moves `index_` on, so the depth is
// bounded by the length of the list. With three addresses, a failure at index 2 ends in Fail.
void CSessConn::NextAddress(CIOBase& session) {
    ClosePlain();
    connecting_ = false;
    if (index_ + 1 < list_.size()) {
        ++index_;
        Conn2Svr(session);
    } else {
        session.Fail(kMsgConnFailed);
    }
}

void CSessConn::OnSocketConnected(CIOBase& session) {
    const int fd = plain_;
    // Forgotten before BindTcp, so that the ClosePlain in NextAddress cannot close a descriptor
    // that is no longer ours and may already have been given to another file.
    plain_ = -1;  // the pool owns it now (or closed it)
    connecting_ = false;
    if (!BindTcp(fd)) {
        NextAddress(session);
        return;
    }
    // Bytes left from an earlier connection would be read as the start of this one, so the
    // splitter and the partial first reply are emptied before the request goes out.
    split_.Reset();
    firstReply_.clear();
    waitingFirst_ = true;
    waitTick_ = GetTickCount();
    OnConnSuc(session);
}

void CSessConn::OnConnSuc(CIOBase& session) {
    uint8_t msg[48 + 624] = {};
    const size_t n = session.FillSessReq(msg + 48, sizeof msg - 48);
    // The 48-byte head is written after the body, because it carries the total length, 48 + n.
    platlink::MakeCmdHead(msg, 3, session.sessCommand(), uint32_t(48 + n), CGlobal::Get().Session().c_str(), ++seq_);
    SendTcp(msg, 48 + n);
}

void CSessConn::MarkConnected(CIOBase& session) {
    waitingFirst_ = false;
    connected_ = true;
    // Both stamps start now, so silence is measured from the moment of connecting and not from an
    // earlier connection.
    lastSend_ = lastRecv_ = GetTickCount();
    session.OnConnected();
}

void CSessConn::CountReceived(size_t n) { received_.fetch_add(n, std::memory_order_relaxed); }

void CSessConn::UpdateRate() {
    const uint32_t now = GetTickCount();
    std::lock_guard g(rateLock_);
    const uint32_t elapsed = now - rateTick_;
    if (elapsed < 1000) return;
    // The time is cut to whole seconds first: 409600 bytes in 2500 ms count as 2 seconds and give
    // 200 KB/s. The early return above keeps the divisor at 1 or more, and the exchange empties
    // the counter in the same step as reading it, so no byte is lost or counted twice.
    rate_ = int(received_.exchange(0, std::memory_order_relaxed) / (elapsed / 1000) / 1024);
    rateTick_ = now;
}

void CSessConn::SendPack(uint8_t type) {
    uint8_t head[8];
    platlink::MakePackHead(head, type, 8);
    SendTcp(head, sizeof head);
}

void CSessConn::SendClose(CIOBase&) { SendPack(platlink::kPackClose); }

void CSessConn::Close(CIOBase& session) {
    // The goodbye needs the pool connection and so goes out before it is closed. It is sent only
    // after the server has accepted the session.
    if (connected_) SendClose(session);
    ClosePlain();
    ClosePoolConn();
    connecting_ = waitingFirst_ = connected_ = false;
}

int CSessConn::ProcRecvData(CIOBase& session, const uint8_t* data, size_t length, const sockaddr_in&) {
    if (waitingFirst_) {
        // The first reply's head may arrive in pieces: it is judged once it is whole.
        const size_t k = std::min(platlink::kCmdHeadSize - firstReply_.size(), length);
        firstReply_.insert(firstReply_.end(), data, data + k);
        data += k;
        length -= k;
        // The first two bytes are checked as soon as they are there, so a wrong peer is turned
        // away without waiting for a whole head that may never come.
        if ((firstReply_.size() >= 1 && firstReply_[0] != '#') || (firstReply_.size() >= 2 && firstReply_[1] != 0x08)) {
            firstReply_.clear();
            session.Fail(kMsgConnFailed);
            return 0;
        }
        if (firstReply_.size() < platlink::kCmdHeadSize) return 0;
        const int msg = session.ParseRetPack(firstReply_.data());
        firstReply_.clear();
        if (msg != kMsgAccepted) {
            session.Fail(msg);
            return 0;
        }
        session.CallBackIOMsg(msg);
        MarkConnected(session);
        // Bytes that came along with the head go on to the packet loop below.
        if (length == 0) return 0;
    }
    if (!connected_) return 0;
    CountReceived(length);
    // A received chunk may be larger than the splitter's buffer: feed it in pieces
    // that fit, taking the complete packets out after each.
    while (length > 0 && session.running() && connected_) {
        split_.Compact();
        // Compact has just moved the unread bytes together, so this is all the free space there
        // is. If none is left although every complete packet was taken out, a single packet fills
        // the buffer and can never be completed.
        size_t room = split_.capacity() - split_.filled();
        if (room == 0) {
            split_.Reset();  // a packet larger than the buffer: resynchronise
            room = split_.capacity();
        }
        const size_t k = length < room ? length : room;
        if (split_.InputData(data, k) != platlink::CAVParse::kInputOk) split_.Reset();
        data += k;
        length -= k;
        while (auto pkt = split_.GetPacket()) {
            if (pkt->type == 5) {
                // A payload too short to hold a result becomes 0xFFFFFFFF and so ends up as
                // kMsgStreamError in the choice below.
                const uint32_t result = pkt->payloadLength() >= 4 ? platlink::GetU32(pkt->payload()) : 0xFFFFFFFFu;
                session.CallBackIOMsg(result == 0   ? kMsgStarted
                                      : result == 6 ? kMsgStreamResult6
                                      : result == 7 ? kMsgStreamResult7
                                                    : kMsgStreamError);
            } else {
                session.OnRecvPack(pkt->type, pkt->payload(), pkt->payloadLength());
            }
            // Removed only after it has been handled, since the handlers read the payload through
            // `pkt`.
            split_.RemovePacket(*pkt);
            // Handling a packet can fail or close the session; the packets behind it are then no
            // longer delivered.
            if (!session.running() || !connected_) break;
        }
    }
    split_.Compact();
    return 0;
}

// ---------------------------------------------------------------------------
// CIOBase

CIOBase::CIOBase(uint32_t addrKind, uint32_t subKind, uint16_t sessCommand, bool reconnect)
    : addrKind_(addrKind), subKind_(subKind), sessCommand_(sessCommand), reconnect_(reconnect) {}

// The derived part is already destroyed here, so virtual calls reach this class's versions. A
// derived class that needs its own during the stop has to call StopIO in its own destructor; this
// second call then returns at once.
CIOBase::~CIOBase() { StopIO(); }

// These fields have no lock, and the step reads them when it builds its requests, so they are to
// be set before StartIO.
void CIOBase::SetDevice(const char* devIdno, int channel, int streamType, int option) {
    devIdno_ = devIdno ? std::string(devIdno).substr(0, 31) : std::string();
    channel_ = channel;
    streamType_ = int8_t(streamType);
    option_ = option;
}

void CIOBase::SetRealServer(const char* host, uint16_t port) {
    std::lock_guard g(srvLock_);
    // An empty host makes SendGetMSvrReq fall back to the directory server.
    host_ = host ? std::string(host).substr(0, 31) : std::string();
    port_ = port;
}

std::string CIOBase::serverHost() const {
    std::lock_guard g(srvLock_);
    return host_;
}

uint16_t CIOBase::serverPort() const {
    std::lock_guard g(srvLock_);
    return port_;
}

void CIOBase::SetMsgCallBack(void* user, FUNMsgCB cb) {
    std::lock_guard g(msgLock_);
    msgCb_ = cb;
    msgUser_ = user;
}

// Each message takes two ways: it is kept for GetMsg, which sees only the latest, and queued for
// the callback, which gets them one by one. Nothing is called from here, as the caller usually
// holds the step lock.
void CIOBase::CallBackIOMsg(int msg) {
    {
        std::lock_guard g(msgLock_);
        lastMsg_ = msg;
        msgPending_ = true;
    }
    Posted call;
    call.kind = kPostMsg;
    call.args[0] = msg;
    Post(std::move(call));
}

void CIOBase::Post(Posted&& call) {
    std::lock_guard g(postLock_);
    if (!muted_) posted_.push_back(std::move(call));
}

void CIOBase::MuteCallbacks() {
    std::lock_guard g(postLock_);
    muted_ = true;
    posted_.clear();
    // Emptying the queue does not reach a batch that RunPosted has already taken; the changed
    // count makes it stop before its next call.
    ++dropped_;
}

void CIOBase::PostBytes(int kind, const uint8_t* data, size_t length, int a0, int a1, int a2) {
    Posted call;
    call.kind = kind;
    call.args[0] = a0;
    call.args[1] = a1;
    call.args[2] = a2;
    // The bytes are copied, so the source may be reused as soon as this returns. Taking a spare
    // buffer saves an allocation when its capacity suffices.
    call.bytes = SpareBuffer();
    call.bytes.assign(data, data + length);
    Post(std::move(call));
}

PostedBytes CIOBase::SpareBuffer() {
    std::lock_guard g(postLock_);
    if (spare_.empty()) return {};
    PostedBytes b = std::move(spare_.back());
    spare_.pop_back();
    return b;
}

void CIOBase::RunPosted() {
    std::unique_lock g(postLock_);
    // Another thread is running the calls, or this is a callback that led back here. That run
    // looks at the queue again before it ends, so nothing is left behind and the calls keep their
    // order.
    if (postBusy_) return;
    postBusy_ = true;
    // Whatever waits is taken as one batch (a picture and its audio, say) and run
    // outside the lock; the batch's buffers go back as spares in the next trip.
    std::deque<Posted>& batch = batch_;
    while (!posted_.empty()) {
        // `batch_` is empty at this point, so the swap leaves an empty queue. While the lock is
        // open, postBusy_ keeps other threads away from the batch.
        batch.swap(posted_);
        const uint32_t epoch = dropped_.load();
        g.unlock();
        for (Posted& call : batch) {
            // A stop made meanwhile drops the rest, as it drops what still waits.
            if (dropped_.load() != epoch) break;
            CallerScope scope;
            RunCall(call);
        }
        g.lock();
        for (Posted& call : batch) {
            // Clearing a vector keeps its capacity, which is what makes a spare worth having. At
            // most eight are kept, and calls that carried no bytes have nothing to give.
            if (call.bytes.capacity() == 0 || spare_.size() >= 8) continue;
            call.bytes.clear();
            spare_.push_back(std::move(call.bytes));
        }
        batch.clear();
    }
    postBusy_ = false;
    if (postWaiters_ > 0) postIdle_.notify_all();
}

// The base knows only messages; a derived class overrides this for the kinds it posts itself.
// Callback and user pointer are copied as a pair, and the call is made without msgLock_, so it may
// itself use GetMsg or SetMsgCallBack.
void CIOBase::RunCall(Posted& call) {
    if (call.kind != kPostMsg) return;
    FUNMsgCB cb;
    void* user;
    {
        std::lock_guard g(msgLock_);
        cb = msgCb_;
        user = msgUser_;
    }
    if (cb) cb(call.args[0], user);
}

// Returns 0 with a message and 1 when none has come since the last call. Several messages between
// two calls leave only the last.
int CIOBase::GetMsg(int& msg) {
    std::lock_guard g(msgLock_);
    if (!msgPending_) return 1;
    msgPending_ = false;
    msg = lastMsg_;
    return 0;
}

std::unique_ptr<CSessConn> CIOBase::CreateConn() { return std::make_unique<CSessConn>(); }

size_t CIOBase::FillSvrAddrReq(uint8_t* out, size_t room) {
    // 0 tells the caller that the room does not suffice and nothing was written; otherwise the
    // body is 48 bytes long.
    if (room < 48) return 0;
    WriteSessBody(out, SessBody{subKind_, devIdno_, uint32_t(channel_), streamType_});
    return 48;
}

size_t CIOBase::FillSessReq(uint8_t* out, size_t room) { return FillSvrAddrReq(out, room); }

int CIOBase::ParseRetPack(const uint8_t* head) {
    // The result is the byte at offset 4 of the head; 0 and 2 both count as accepted.
    switch (head[4]) {
    case 0:
    case 2:
        return kMsgAccepted;
    case 3:
        return kMsgSessionResult3;
    case 5:
        return kMsgSessionResult5;
    default:
        WriteLog(2, "CIOBase::ParseRetPack pHdr->ucResult[%d]", int(head[4]));
        return kMsgTypeFailed;
    }
}

int CIOBase::StartIO(size_t bufferSize) {
    std::lock_guard g(startStopLock_);
    if (running_) return 1;
    {
        std::lock_guard st(stepLock_);
        // Made ready before they are registered: a purge running meanwhile on the
        // global step would delete an object still unused.
        std::unique_ptr<CSessConn> conn = CreateConn();
        conn->SetBufferSize(bufferSize);
        // Register is given the session along with the object, so both are in use before a purge
        // can look at them. This happens under the step lock, which the step and readers need to
        // reach req_ and conn_.
        req_ = CGlobal::Get().Register(std::make_unique<CReqSvrAddr>(), this);
        conn_ = CGlobal::Get().Register(std::move(conn), this);
        stopped_ = false;
    }
    // Added last and outside the step lock: by the time the pool takes its first step, both
    // objects are in place.
    pool::AddTask(this);
    running_ = true;
    return 0;
}


int CIOBase::StopIO() {
    {
        std::lock_guard g(startStopLock_);
        if (!running_) return 1;
        // Set before the task is removed: a step that still gets in does nothing, and a connection
        // lost from now on is not reported as a failure.
        stopped_ = true;
        pool::DelTask(this);
        // The session lets go of its objects before it detaches them: a detached
        // object may be purged at once, and readers reach them under the step lock.
        // Detaching takes the objects' own lock, which their pool callbacks hold
        // before the step lock: it is done after the step lock is released.
        CReqSvrAddr* req;
        CSessConn* conn;
        {
            std::lock_guard st(stepLock_);
            // Done while the session still owns the connection, so that the closing message can go
            // out.
            if (conn_) conn_->Close(*this);
            req = std::exchange(req_, nullptr);
            conn = std::exchange(conn_, nullptr);
        }
        if (req) req->Detach();
        if (conn) conn->Detach();
        running_ = false;
    }
    // Nothing is called back once the stop has returned: what was still waiting is
    // dropped, and a callback running on another thread is waited for (unless the
    // stop comes from a callback, which may be that one).
    std::unique_lock g(postLock_);
    posted_.clear();
    ++dropped_;
    if (!InCallerCallback()) {
        ++postWaiters_;
        // A callback under way may still use the caller's data, so the stop returns only after it
        // has ended. The predicate covers the case where it ended before the wait began.
        postIdle_.wait(g, [this] { return !postBusy_; });
        --postWaiters_;
    }
    return 0;
}

// Needs the step lock, as it works on conn_. The pool connection is closed first, because the
// Reset that FailureRule may call leaves it open.
void CIOBase::Fail(int msg) {
    if (conn_) conn_->ClosePoolConn();
    CallBackIOMsg(msg);
    FailureRule();
}

// A reconnecting session goes back to the address request, which starts again after the retry
// time. Any other closes its connection and rests: `running_` stays set, so StopIO still has to be
// called to release the two objects.
void CIOBase::FailureRule() {
    OnReset();
    if (reconnect_) {
        if (req_) req_->Reset();
        if (conn_) conn_->Reset();
        return;
    }
    stopped_ = true;
    if (conn_) conn_->Close(*this);
}

bool CIOBase::Hold(std::shared_ptr<CIOBase>& keep) {
    const std::weak_ptr<CIOBase> self = weak_from_this();
    keep = self.lock();
    if (keep) return true;
    // Never shared: a session of the library's own, alive while it is stepped. Shared
    // once and no longer: its destructor runs and stops it; nothing of it is called.
    const std::weak_ptr<CIOBase> none;
    // owner_before compares control blocks, not pointers. A weak_ptr that never belonged to a
    // shared_ptr is equivalent to an empty one, giving true; an expired one still has its control
    // block and differs, giving false.
    return !self.owner_before(none) && !none.owner_before(self);
}

int CIOBase::RunOnce() {
    // Held until the posted callbacks have run: a close made inside one cannot free
    // the session under this step.
    std::shared_ptr<CIOBase> keep;
    if (!Hold(keep)) return 1;
    {
        std::lock_guard st(stepLock_);
        // Nothing to do: stopped, or the objects have already been handed back by StopIO.
        if (stopped_ || !req_ || !conn_) {
        } else if (netFinished_) {
            // With netFinished_ set the connection is no longer looked at, but the session's own
            // work goes on.
            DoConnected();
        } else if (!conn_->connected()) {
            // The address comes first; only when the server is known does the connection take its
            // steps.
            if (req_->serverKnown()) conn_->Step(*this);
            else req_->Step(*this);
        } else {
            conn_->UpdateRate();
            DoConnected();
        }
        if (!keep) RunPosted();  // a session of the library's own
    }
    // Outside the step lock, so that a callback may stop or close the session without waiting for
    // itself.
    if (keep) RunPosted();
    return 1;
}

}  // namespace mediasess
