/*
 * Keeps subscriptions to pushed data alive: a session registers with a server over UDP, uploads
 * its device list over TCP and hands each accepted push to the subscriber's callback. A task pool
 * drives the sessions in short steps, while callbacks of the socket pool bring in the replies, so
 * the state of a connection is shared between threads under its locks. The session holds the
 * current server, which a redirect changes, and the list upload goes to that same server. The
 * manager must be started before a session's StartWork; it also deletes retired connections once
 * the socket pool has let go of them.
 */
#include "sublink/sub_objects.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/socket_helpers.h"
#include "platwire/cmd_head.h"
#include "platwire/svr_addr.h"
#include "port/tick.h"
#include "sublink/sub_log.h"
#include "sublink/sub_timings.h"
#include "sublink/sub_wire.h"

namespace sublink {

Timings& GetTimings() {
    static Timings timings;
    return timings;
}

namespace {

// Times are 32-bit ticks that wrap, so they are compared only by unsigned difference: from
// 0xFFFFFFF0 to 0x10 is still 32 ms.
uint32_t Now() { return port::GetTickCount(); }

// The host (dotted address or name) as an IPv4 socket address; false when it does
// not resolve (the foundation's one rule: never 0.0.0.0, bounded in time).
bool ResolveHost(const std::string& host, uint16_t port, sockaddr_in& addr) {
    return ::ResolveSockAddr(host.c_str(), port, &addr) == 0;
}

bool SameAddr(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

// ---------------------------------------------------------------- CSockObj

CSockObj::CSockObj(bool tcp, CSessSubsReq* owner) : tcp_(tcp), owner_(owner) {}

CSockObj::~CSockObj() = default;

// The pool keeps a bare pointer to this object, which must therefore stay alive until FreeCB has
// run.
void CSockObj::RegisterCallbacks(SOCKPOOL_HANDLE h) {
    SOCKPOOL_SetConnRecvDataCB(h, this, &CSockObj::RecvCB);
    SOCKPOOL_SetConnSendCompleteCB(h, this, &CSockObj::SendCB);
    SOCKPOOL_SetConnDisConnectCB(h, this, &CSockObj::DiscCB);
    SOCKPOOL_SetConnFreeConnectCB(h, this, &CSockObj::FreeCB);
}

bool CSockObj::OpenUdp() {
    std::lock_guard g(handleLock_);
    SOCKPOOL_HANDLE h = 0;
    if (SOCKPOOL_OpenUdpListen(&h, nullptr, 0) != 0 || h == 0) return false;
    free_ = false;
    RegisterCallbacks(h);
    handle_ = h;
    return true;
}

bool CSockObj::AttachTcp(int sock) {
    std::lock_guard g(handleLock_);
    SOCKPOOL_HANDLE h = 0;
    if (SOCKPOOL_OpenConnect(&h) != 0 || h == 0) return false;
    // Cleared before the callbacks are registered: if the bind below fails, the close brings
    // FreeCB, and its `true` must not be overwritten afterwards.
    free_ = false;
    RegisterCallbacks(h);
    if (SOCKPOOL_BindTcpConn(h, sock) != 0) {
        SOCKPOOL_CloseConnect(h);  // the freed callback follows
        return false;
    }
    handle_ = h;
    return true;
}

// Zeroing the handle makes a second call harmless, whether it comes from the owner or from DiscCB.
// The object is not free yet: only FreeCB says so.
void CSockObj::ClosePool() {
    std::lock_guard g(handleLock_);
    if (handle_ == 0) return;
    if (tcp_) SOCKPOOL_CloseTcpConn(handle_);
    else SOCKPOOL_CloseUdpListen(handle_);
    handle_ = 0;
}

// Taking the lock waits for a callback that is using the owner on another thread; later ones find
// null and leave the session alone.
void CSockObj::Detach() {
    std::lock_guard g(ownerLock_);
    owner_ = nullptr;
}

bool CSockObj::SendUdp(const std::vector<uint8_t>& msg, const sockaddr_in& to) {
    // A datagram must fit one pool buffer, so a larger message is refused, not split. A buffer
    // whose send fails is given back here; after a successful send it is the pool's.
    if (msg.size() > kSockPoolBufferSize) return false;
    std::lock_guard g(handleLock_);
    if (handle_ == 0) return false;
    SOCKPOOL_NetIOBuffer buf{};
    if (SOCKPOOL_GetNetIOBuffer(&buf) != 0) return false;
    std::memcpy(buf.pBuffer, msg.data(), msg.size());
    buf.usLength = uint16_t(msg.size());
    if (SOCKPOOL_SendUdpData(handle_, &buf, &to) != 0) {
        SOCKPOOL_FreeNetIOBuffer(&buf);
        return false;
    }
    lastSend_ = Now();
    return true;
}

bool CSockObj::SendTcp(const std::vector<uint8_t>& msg) {
    std::lock_guard g(handleLock_);
    if (handle_ == 0) return false;
    // Cuts the message into pool buffers: with a capacity of 1000, 2500 bytes go out as 1000, 1000
    // and 500. A failure midway leaves the earlier pieces sent, so the caller has to drop the
    // connection.
    for (size_t off = 0; off < msg.size();) {
        SOCKPOOL_NetIOBuffer buf{};
        if (SOCKPOOL_GetNetIOBuffer(&buf) != 0) return false;
        const size_t n = std::min<size_t>(buf.usCapacity, msg.size() - off);
        std::memcpy(buf.pBuffer, msg.data() + off, n);
        buf.usLength = uint16_t(n);
        if (SOCKPOOL_SendTcpData(handle_, &buf) != 0) {
            SOCKPOOL_FreeNetIOBuffer(&buf);
            return false;
        }
        off += n;
    }
    lastSend_ = Now();
    return true;
}

int CSockObj::RecvCB(SOCKPOOL_HANDLE, const SOCKPOOL_NetIOBuffer* buf, const sockaddr_in* from, void* usr) {
    auto* self = static_cast<CSockObj*>(usr);
    if (!self || !buf || !buf->pBuffer) return 0;
    sockaddr_in src{};
    if (from) src = *from;
    self->OnRecv(buf->pBuffer, buf->usLength, src);
    return 0;
}

void CSockObj::SendCB(SOCKPOOL_HANDLE, const SOCKPOOL_NetIOBuffer*, int, void* usr) {
    if (auto* self = static_cast<CSockObj*>(usr)) self->OnSendComplete();
}

void CSockObj::DiscCB(SOCKPOOL_HANDLE, void* usr) {
    auto* self = static_cast<CSockObj*>(usr);
    if (!self) return;
    self->OnDisconnect();
    self->ClosePool();
}

void CSockObj::FreeCB(SOCKPOOL_HANDLE, void* usr) {
    // The last word on this connection: the object may be deleted right after.
    if (auto* self = static_cast<CSockObj*>(usr)) self->free_.store(true);
}

// ---------------------------------------------------------------- CSReqRegister

CSReqRegister::CSReqRegister(CSessSubsReq* owner, uint16_t kind) : CSockObj(false, owner), kind_(kind) {
    const uint32_t now = Now();
    lastRegister_ = lastKeepAlive_ = now;
    lastRecv_ = now;
}

bool CSReqRegister::Open() { return OpenUdp(); }

bool CSReqRegister::IsRegistered() const {
    std::lock_guard g(stateLock_);
    return registered_;
}

void CSReqRegister::ToConfiguredLocked() {
    std::lock_guard g(ownerLock_);
    if (!owner_) return;
    std::string host;
    uint16_t port = 0;
    owner_->ConfiguredServer(host, port);
    owner_->SetCurrentServer(host, port);
}

// Starts over at the configured server, forgetting any redirect. `registerNow_` lets the next step
// send at once instead of waiting out the retry time. The caller holds stateLock_.
void CSReqRegister::RegisterAgainLocked(uint32_t now) {
    ToConfiguredLocked();
    registered_ = awaiting_ = listMode_ = false;
    index_ = 0;
    registerNow_ = true;
    logoutAllowed_ = true;
    lastKeepAlive_ = lastRegister_ = now;
}

void CSReqRegister::Step() {
    const Timings& t = GetTimings();
    std::lock_guard g(stateLock_);
    const uint32_t now = Now();
    // The socket thread only raises the flag; the time is stamped here, so silence is measured to
    // the precision of a step.
    if (heard_.exchange(false)) lastRecv_ = now;
    // The socket thread holds the owner while it hands a push to the subscriber, whose
    // callback may close the subscription and so wait for this step to end: the step
    // then leaves its turn to the next pass instead of waiting for the owner.
    std::unique_lock o(ownerLock_, std::try_to_lock);
    if (!o.owns_lock() || !owner_) return;
    if (!registered_) {
        // No answer in time. In list mode the next address is taken: with three entries, indexes 1
        // and 2 follow 0, and after them the configured server with its own port. Otherwise the
        // same server is tried again. The condition below then also holds, so the new request
        // leaves in this same step.
        if (awaiting_ && now - lastRegister_ >= t.registerRetryMs) {
            awaiting_ = false;
            if (listMode_) {
                std::string host;
                uint16_t port = 0;
                if (index_ + 1 < list_.size()) {
                    ++index_;
                    host = list_[index_];
                    port = areaPort_;
                } else {
                    owner_->ConfiguredServer(host, port);
                }
                owner_->SetCurrentServer(host, port);
            }
        }
        if (!awaiting_ && (registerNow_ || now - lastRegister_ >= t.registerRetryMs)) {
            std::string host;
            uint16_t port = 0;
            owner_->CurrentServer(host, port);
            destValid_ = ResolveHost(host, port, dest_);
            std::string session = CMgrSubsRequest::Instance().Session();
            if (session.empty()) session = NewGuidText();
            if (destValid_) SendUdp(BuildRegister(session, owner_->NextSeq(), kind_), dest_);
            // Set even when the host did not resolve and nothing was sent, so a bad name waits out
            // the retry time like a silent server and, in list mode, also moves on to the next
            // address.
            awaiting_ = true;
            lastRegister_ = now;
            registerNow_ = false;
        }
        return;
    }
    if (now - lastKeepAlive_ >= t.keepAliveMs) {
        SendUdp(BuildBare(kCmdKeepAlive, key_, owner_->NextSeq()), dest_);
        lastKeepAlive_ = now;
    }
    // Any datagram from the registered server ends the silence, not only answers to the
    // keep-alive.
    if (now - lastRecv_.load() >= t.silenceMs) {
        WriteLog(2, "CSReqRegister::Step() kind(%d) silent, register again", int(kind_));
        RegisterAgainLocked(now);
    }
}

void CSReqRegister::LogoutOnce() {
    std::lock_guard g(stateLock_);
    // One logout per registration: the permission is used up below and comes back with
    // RegisterAgainLocked.
    if (!registered_ || !logoutAllowed_) return;
    uint16_t seq = 0;
    {
        std::lock_guard o(ownerLock_);
        if (owner_) seq = owner_->NextSeq();
    }
    SendUdp(BuildBare(kCmdLogout, key_, seq), dest_);
    logoutAllowed_ = false;
}

void CSReqRegister::OnRecv(const uint8_t* data, size_t length, const sockaddr_in& from) {
    std::unique_lock g(stateLock_);
    // Only the server the registration went to is heard.
    if (!destValid_ || !SameAddr(from, dest_)) return;
    heard_.store(true, std::memory_order_relaxed);
    if (!platlink::CheckCmdHead(data, length)) return;
    if (!registered_) {
        // A reply that comes after the wait timed out, or a second copy of one, is dropped here.
        if (!awaiting_) return;
        auto r = ParseRegisterReply(data, length);
        if (!r) return;
        awaiting_ = false;
        // After a refusal `registerNow_` stays unset, so the next try, at the configured server,
        // waits until the retry time since the last request has passed.
        if (r->result != 0 || (r->status != kRegistered && r->status != kRedirected)) {
            ToConfiguredLocked();
            listMode_ = true;
            return;
        }
        if (r->status == kRedirected) {
            area_.assign(r->area.begin(), r->area.end());
            listMode_ = true;
            std::string cfgHost;
            uint16_t cfgPort = 0;
            std::lock_guard o(ownerLock_);
            if (!owner_) return;
            owner_->ConfiguredServer(cfgHost, cfgPort);
            platlink::BuildSvrAddrList(list_, area_.data(), cfgHost);
            index_ = 0;
            areaPort_ = r->port;
            // The first address of the list comes next, with the port from the reply; with an
            // empty list it is the configured host with that port. `registerNow_` sends the new
            // request at the next step.
            owner_->SetCurrentServer(list_.empty() ? cfgHost : list_[0], r->port);
            registerNow_ = true;
            return;
        }
        registered_ = true;
        lastKeepAlive_ = Now();
        key_ = r->key;
        keyField_ = KeyFieldOf(key_);
        const std::string key = key_;
        // The key is copied while stateLock_ still guards it. The lock is then dropped, so the
        // session's work does not hold up others that need this connection's state.
        g.unlock();
        std::lock_guard o(ownerLock_);
        if (owner_) owner_->OnRegistered(key);
        return;
    }
    if (data[5] != kSubsMainType || !HasKeyField(data, keyField_, key_.empty())) return;
    const uint16_t cmd = CommandOf(data);
    if (cmd == kCmdRegisterAgain) {
        RegisterAgainLocked(Now());
        return;
    }
    if (cmd != kCmdPush) return;
    auto push = ParsePush(data, length);
    if (!push) return;
    // The acknowledgement leaves before the delivery, so a slow subscriber callback cannot delay
    // it.
    if (push->ackWanted) SendUdp(BuildPushAck(*push), from);
    g.unlock();
    std::lock_guard o(ownerLock_);
    if (owner_) owner_->Deliver(push->body, push->length);
}

// ---------------------------------------------------------------- CSReqDevList

CSReqDevList::CSReqDevList(CSessSubsReq* owner) : CSockObj(true, owner) {}

CSReqDevList::~CSReqDevList() {
    if (sock_ >= 0) close(sock_);
}

bool CSReqDevList::Accepted() const {
    std::lock_guard g(stateLock_);
    return accepted_;
}

// Closes whichever form the connection has: the bare socket while connecting, or the pool's handle
// afterwards. `accepted_` is left to the callers, since Restart and CloseAll clear it but a failed
// attempt has nothing to clear.
void CSReqDevList::ResetLocked() {
    connecting_ = awaiting_ = false;
    if (sock_ >= 0) close(sock_);
    sock_ = -1;
    ClosePool();
}

void CSReqDevList::Restart() {
    std::lock_guard g(stateLock_);
    ResetLocked();
    accepted_ = false;
    connectNow_ = true;
}

void CSReqDevList::CloseAll() {
    std::lock_guard g(stateLock_);
    ResetLocked();
    accepted_ = false;
}

void CSReqDevList::ConnectedLocked(uint32_t now) {
    const int sock = sock_;
    // From here only the local variable names the socket. Once attached it belongs to the pool,
    // and after a failure it is closed here; ResetLocked must not close it a second time.
    sock_ = -1;
    if (!AttachTcp(sock)) {
        close(sock);
        ResetLocked();
        return;
    }
    connecting_ = false;
    awaiting_ = true;
    madeAt_ = now;
    reply_.clear();
    std::vector<uint8_t> list;
    {
        std::lock_guard o(ownerLock_);
        if (owner_) list = owner_->FillDevList();
    }
    // The list is empty when the owner has already detached; there is then nothing to ask the
    // server for.
    if (list.empty() || !SendTcp(list)) ResetLocked();
}

// Does one step without waiting for the network. The state decides which: accepted, awaiting the
// reply, connecting, or idle and due for a new attempt.
void CSReqDevList::Poll() {
    const Timings& t = GetTimings();
    std::lock_guard g(stateLock_);
    const uint32_t now = Now();
    if (accepted_) {
        ClosePool();
        return;
    }
    if (awaiting_) {
        if (now - madeAt_ >= t.listReplyMs) ResetLocked();
        return;
    }
    if (connecting_) {
        pollfd pfd{sock_, POLLOUT, 0};
        if (poll(&pfd, 1, 0) > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            // Writable only means that the connect has finished; SO_ERROR tells whether it
            // succeeded.
            if (getsockopt(sock_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) ResetLocked();
            else ConnectedLocked(now);
        } else if (now - lastAttempt_ >= t.listConnectMs) {
            ResetLocked();
        }
        return;
    }
    // The pool may still hold the previous connection, whose callbacks carry this same object. A
    // new one waits until FreeCB has reported the old one gone.
    if (!IsFree()) return;
    if (!connectNow_ && attempted_ && now - lastAttempt_ < t.listRetryMs) return;
    std::string host;
    uint16_t port = 0;
    {
        std::lock_guard o(ownerLock_);
        if (!owner_) return;
        owner_->CurrentServer(host, port);
    }
    // The attempt is recorded before the host is resolved, so a name that fails to resolve also
    // waits listRetryMs before the next try.
    connectNow_ = false;
    lastAttempt_ = now;
    attempted_ = true;
    sockaddr_in addr{};
    if (!ResolveHost(host, port, addr)) return;
    sock_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock_ < 0) return;
    if (connect(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ConnectedLocked(now);
    } else if (errno == EINPROGRESS) {
        connecting_ = true;
    } else {
        close(sock_);
        sock_ = -1;
    }
}

void CSReqDevList::OnRecv(const uint8_t* data, size_t length, const sockaddr_in&) {
    std::lock_guard g(stateLock_);
    if (awaiting_) {
        // The reply may arrive in pieces and is gathered until its header can be parsed. At most
        // two header lengths are kept from each piece, as only the head of the answer matters.
        reply_.insert(reply_.end(), data, data + std::min<size_t>(length, kHeadSize * 2));
        auto r = ParseDevListReply(reply_.data(), reply_.size());
        if (!r) return;  // the header is not whole yet
        std::string key;
        {
            std::lock_guard o(ownerLock_);
            if (owner_) key = owner_->Key();
        }
        if (*r == 0 && HasKey(reply_.data(), key)) accepted_ = true;
        else WriteLog(2, "CSReqDevList::OnRecv() device list refused(%d)", int(*r));
        awaiting_ = false;
    }
    // The connection serves one answer. The outcome stays in `accepted_`; after a refusal Poll
    // connects again once listRetryMs has passed since the last attempt.
    ClosePool();
}

// ---------------------------------------------------------------- CSessSubsReq

CSessSubsReq::CSessSubsReq(int kind) : kind_(kind) {}

CSessSubsReq::~CSessSubsReq() { StopWork(); }

void CSessSubsReq::SetServer(const char* host, uint16_t port) {
    std::lock_guard g(srvLock_);
    // Keeps at most 79 characters; a null host becomes an empty one. The current server is reset
    // too, which drops the target of an earlier redirect.
    cfgHost_ = host ? std::string(host).substr(0, 79) : std::string();
    cfgPort_ = port;
    curHost_ = cfgHost_;
    curPort_ = cfgPort_;
}

void CSessSubsReq::CurrentServer(std::string& host, uint16_t& port) const {
    std::lock_guard g(srvLock_);
    host = curHost_;
    port = curPort_;
}

void CSessSubsReq::ConfiguredServer(std::string& host, uint16_t& port) const {
    std::lock_guard g(srvLock_);
    host = cfgHost_;
    port = cfgPort_;
}

void CSessSubsReq::SetCurrentServer(const std::string& host, uint16_t port) {
    std::lock_guard g(srvLock_);
    curHost_ = host.substr(0, 79);
    curPort_ = port;
}

void CSessSubsReq::SetDevices(_tagSubsDevInfo* devs, int count) {
    // Takes ownership of the array at once, so it must come from new[]. With a count of 0 or less,
    // the set becomes empty.
    std::unique_ptr<_tagSubsDevInfo[]> owned(devs);
    const int n = count > 0 && owned ? count : 0;
    // the new set is made before the lock is taken: a sorted array of fixed keys,
    // no allocation per identity
    uint32_t start = Now();
    std::vector<SubsDevKey> keys = SortedDevKeys(owned.get(), n);
    const int insertMs = int(Now() - start);
    // Declared before the lock guard and so destroyed after it: the old keys are freed when
    // devLock_ is no longer held.
    std::vector<SubsDevKey> old;
    std::lock_guard g(devLock_);
    devs_ = std::move(owned);
    devCount_ = n;
    if (!devKeys_.empty()) {
        start = Now();
        old.swap(devKeys_);
        const int ms = int(Now() - start);
        Trace("CSessSubsReq::SetSubsDevice() clear Time:%d", ms);
        WriteLog(1, "CSessSubsReq::SetSubsDevice() clear Time:%d", ms);
    }
    devKeys_ = std::move(keys);
    Trace("CSessSubsReq::SetSubsDevice() insert1(%d) Time:%d", devCount_, insertMs);
    WriteLog(1, "CSessSubsReq::SetSubsDevice() insert(%d) Time:%d", devCount_, insertMs);
    changed_ = true;
}

void CSessSubsReq::SetDataCB(void* user, FUNSubsDataCB cb) {
    std::lock_guard g(cbLock_);
    cb_ = cb;
    cbUser_ = user;
}

void CSessSubsReq::OnRegistered(const std::string& key) {
    {
        std::lock_guard g(keyLock_);
        key_ = key;
    }
    // Each new registration brings its own key, so the device list is uploaded again even if the
    // devices have not changed.
    inProgress_ = true;
    if (devList_) devList_->Restart();
}

std::string CSessSubsReq::Key() const {
    std::lock_guard g(keyLock_);
    return key_;
}

std::vector<uint8_t> CSessSubsReq::FillDevList() {
    std::vector<SubsDevKey> ids;
    {
        std::lock_guard g(devLock_);
        // Copying the keys and clearing the mark under one lock means that a SetDevices coming
        // later sets the mark again and leads to another upload.
        ids = devKeys_;
        changed_ = false;
    }
    ConsoleTrace("CSessSubsReq::FillDevList nDevNum:%d", int(ids.size()));
    return BuildDevList(Key(), NextSeq(), ids);
}

void CSessSubsReq::Deliver(const uint8_t* body, size_t length) {
    if (kind_ < 1 || kind_ > 3) return;
    FUNSubsDataCB cb;
    void* user;
    {
        std::lock_guard g(cbLock_);
        cb = cb_;
        user = cbUser_;
    }
    // Called on a copy, with cbLock_ released, so the callback may itself call SetDataCB.
    if (cb) cb(body, body, int(length), 0, user);
}

void CSessSubsReq::DevListStep() {
    // An upload under way is followed to its acceptance first. Devices set meanwhile leave
    // `changed_` true, and a later pass starts the next upload.
    if (inProgress_) {
        if (devList_->Accepted()) inProgress_ = false;
        else devList_->Poll();
        return;
    }
    devList_->CloseAll();
    bool changed;
    {
        std::lock_guard g(devLock_);
        changed = changed_;
    }
    if (changed) {
        devList_->Restart();
        inProgress_ = true;
    }
}

int CSessSubsReq::RunOnce() {
    if (!reg_ || !devList_) return 0;
    reg_->Step();
    if (!reg_->IsRegistered()) {
        // Without a registration there is no valid key to upload under, so an upload in progress
        // is dropped.
        devList_->CloseAll();
        return 0;
    }
    if (kind_ != 1) DevListStep();
    return 0;
}

// Returns 0 when the work has started, and 1 when it already runs, the manager has no task pool or
// a step failed.
int CSessSubsReq::StartWork() {
    std::lock_guard w(workLock_);
    if (IsHeldByPool() || reg_) return 1;
    const TASKPOOL_HANDLE pool = CMgrSubsRequest::Instance().Pool();
    if (pool == 0) return 1;
    auto* reg = new (std::nothrow) CSReqRegister(this, uint16_t(kind_));
    auto* list = new (std::nothrow) CSReqDevList(this);
    if (!reg || !list || !reg->Open()) {
        delete list;
        delete reg;  // never opened: nothing of it is in the pool
        return 1;
    }
    // Both pointers are set before the session joins the pool, whose threads may run RunOnce right
    // away.
    reg_ = reg;
    devList_ = list;
    if (TASKPOOL_AddTPThread(pool, this) != 0) {
        reg_->ClosePool();
        reg_->Detach();
        devList_->Detach();
        // The registration connection was opened, so the socket pool may still call into it: it is
        // retired, not deleted.
        CMgrSubsRequest::Instance().Retire(reg_);
        CMgrSubsRequest::Instance().Retire(devList_);
        reg_ = nullptr;
        devList_ = nullptr;
        return 1;
    }
    return 0;
}

int CSessSubsReq::StopWork() {
    std::lock_guard w(workLock_);
    if (!reg_) return 1;
    // The order matters. The session leaves the pool first, so no step uses the connections any
    // more. The logout needs the open handle and the owner's sequence number, so it comes before
    // ClosePool and Detach. Detaching before retiring keeps late callbacks away from this session.
    TASKPOOL_DelTPThread(this);
    reg_->LogoutOnce();
    reg_->ClosePool();
    devList_->CloseAll();
    reg_->Detach();
    devList_->Detach();
    CMgrSubsRequest::Instance().Retire(reg_);
    CMgrSubsRequest::Instance().Retire(devList_);
    reg_ = nullptr;
    devList_ = nullptr;
    return 0;
}

// ---------------------------------------------------------------- CMgrSubsRequest

namespace {
std::mutex g_mgrLock;
CMgrSubsRequest* g_mgr = nullptr;
}  // namespace

CMgrSubsRequest& CMgrSubsRequest::Instance() {
    std::lock_guard g(g_mgrLock);
    // After Destroy a further call makes a fresh manager, which has no pool until Start.
    if (!g_mgr) g_mgr = new CMgrSubsRequest;
    return *g_mgr;
}

void CMgrSubsRequest::Destroy() {
    CMgrSubsRequest* mgr;
    {
        std::lock_guard g(g_mgrLock);
        mgr = g_mgr;
        g_mgr = nullptr;
    }
    // Deleted outside the lock: the destructor can wait for seconds, and Instance() must not block
    // on it meanwhile.
    delete mgr;
}

CMgrSubsRequest::~CMgrSubsRequest() {
    if (const TASKPOOL_HANDLE pool = pool_.exchange(0)) {
        TASKPOOL_DelTPThread(this);
        TASKPOOL_StopTaskPool(pool);
    }
    // Gives the socket pool up to two seconds to free the retired connections. What is still held
    // after the pool has stopped is logged and left undeleted, as a late FreeCB would write into
    // it.
    DeleteFree(2000);
    if (ownSockPool_) SOCKPOOL_StopSockPool();  // the last stop releases every connection
    DeleteFree(0);
    std::lock_guard g(lock_);
    if (!retired_.empty())
        WriteLog(2, "CMgrSubsRequest: %d connections still held by the network pool", int(retired_.size()));
}

void CMgrSubsRequest::SetSession(const char* text) {
    std::lock_guard g(sessLock_);
    session_ = text ? std::string(text).substr(0, 39) : std::string();
}

std::string CMgrSubsRequest::Session() const {
    std::lock_guard g(sessLock_);
    return session_;
}

int CMgrSubsRequest::Start(int threads) {
    if (pool_.load() != 0) return 0;
    SOCKPOOL_Initialize();
    // Remembers whether this start succeeded, so the destructor stops the socket pool only in that
    // case. A failure here does not make Start fail.
    ownSockPool_ = SOCKPOOL_StartSockPool(128, 2000) == 0;
    TASKPOOL_Initialize();
    const TASKPOOL_HANDLE pool = TASKPOOL_StartTaskPool(threads);
    if (pool == 0) return 1;
    lastHousekeeping_ = Now();
    pool_ = pool;
    TASKPOOL_AddTPThread(pool, this);
    return 0;
}

void CMgrSubsRequest::Retire(CSockObj* conn) {
    if (!conn) return;
    std::lock_guard g(lock_);
    retired_.push_back(conn);
}

void CMgrSubsRequest::DeleteFree(uint32_t waitMs) {
    const uint32_t start = Now();
    for (;;) {
        bool allFree = true;
        {
            std::lock_guard g(lock_);
            for (auto it = retired_.begin(); it != retired_.end();) {
                if ((*it)->IsFree()) {
                    delete *it;
                    it = retired_.erase(it);
                } else {
                    allFree = false;
                    ++it;
                }
            }
        }
        // A wait of 0 makes exactly one pass. The lock is released before the sleep, so Retire can
        // add connections in between.
        if (allFree || Now() - start >= waitMs) return;
        port::SleepMs(5);
    }
}

int CMgrSubsRequest::RunOnce() {
    const uint32_t now = Now();
    // The task pool may call far more often than cleaning is needed, so most calls end here.
    if (now - lastHousekeeping_ < GetTimings().housekeepingMs) return 0;
    lastHousekeeping_ = now;
    DeleteFree(0);
    return 0;
}

}  // namespace sublink
