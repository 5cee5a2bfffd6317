// The network pool over epoll. Each pool thread waits on an epoll set of its own and
// every connection belongs to one thread (by its handle), so only that thread ever
// reads it: one read of a connection at a time without re-arming it. Connections
// are registered edge-triggered once: a read turn goes on until the socket is
// drained (a short read), so a busy socket costs no epoll call per read. A turn
// reads at most kReadRounds chunks; a connection with more waiting goes on its
// thread's list of unfinished turns and is taken up again after the other ready
// connections have had theirs. Reads and their callbacks run under the
// connection's callback lock, sends under its send lock (taken after the callback
// lock where both are needed). Closing marks the connection, takes it out of epoll
// and queues its release as a task; the release takes both locks, closes the
// socket, and calls the freed callback last.
#include "outside/sockpool/sockpool.h"

#include <arpa/inet.h>
#include <array>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "port/handle_table.h"

namespace {

constexpr int kThreads = 2;
constexpr int kBatch = 16;
constexpr size_t kRecvSize = 65536;
constexpr int kReadRounds = 4;
constexpr int kUdpRecvBuf = 8 << 20;
constexpr size_t kRecent = 64;  // connections a pool thread finds without the table

// Set on the pool's own threads: each runs the queued tasks before it waits again,
// so a task queued from one of them (a send from a receive callback) wakes nobody.
thread_local bool t_poolThread = false;

struct Pending {
    SOCKPOOL_NetIOBuffer buf{};
    size_t off = 0;
    sockaddr_in to{};
};

struct Conn {
    uint32_t handle = 0;
    bool tcp = false;

    std::mutex cbMu;  // one callback at a time; the release waits for it
    std::atomic<bool> closing{false};
    bool freed = false;
    bool disconnected = false;
    // On its thread's list of unfinished turns (read by that thread only).
    bool unfinished = false;
    // a TCP connection's peer, asked once (read under cbMu)
    sockaddr_in peer{};
    bool peerKnown = false;

    std::mutex cfgMu;
    SOCKPOOL_FUNRecvData recvCb = nullptr;
    void* recvUsr = nullptr;
    SOCKPOOL_FUNSendComplete sendCb = nullptr;
    void* sendUsr = nullptr;
    SOCKPOOL_FUNDisConnect discCb = nullptr;
    void* discUsr = nullptr;
    SOCKPOOL_FUNFreeConnect freeCb = nullptr;
    void* freeUsr = nullptr;

    std::mutex sendMu;  // fd, the send queue and the finished buffers
    int fd = -1;
    bool added = false;
    bool gone = false;  // the peer closed the TCP connection: out of epoll for good
    std::deque<Pending> queue;
    std::vector<SOCKPOOL_NetIOBuffer> done;     // sent: completion callback, then freed
    std::vector<SOCKPOOL_NetIOBuffer> dropped;  // never sent: freed only
    bool wantOut = false;
    bool completionPosted = false;
};

class Net {
public:
    int Start(int keep, int waitMs);
    int Stop();
    bool Running() const { return running_.load(); }

    std::shared_ptr<Conn> Get(uint32_t h) const { return conns_.Get(h); }
    uint32_t Add(const std::shared_ptr<Conn>& c);
    int Close(uint32_t h);
    bool Bind(const std::shared_ptr<Conn>& c, int sock);
    // Registers the connection with its thread's epoll set, or changes what it waits
    // for (writable or not). sendMu held.
    void ArmLocked(Conn& c);
    // Queues a task and wakes the thread of connection `h` for it.
    void PostTask(uint32_t h, std::function<void()> task);
    void PostCompletionLocked(const std::shared_ptr<Conn>& c);  // sendMu held
    void FlushLocked(const std::shared_ptr<Conn>& c);           // sendMu held

    uint8_t* AllocBuffer();
    void FreeBuffer(uint8_t* p);
    void DropSpares();

private:
    // One pool thread's epoll set and its wake-up (tasks and the stop).
    struct Loop {
        int ep = -1;
        int evfd = -1;
    };
    void Work(const Loop& loop);
    const Loop& LoopOf(uint32_t h) const { return loops_[h % kThreads]; }
    void Wake(const Loop& loop);
    void CloseLoops();
    void RunTasks();
    // How a read turn ended.
    enum class Turn { kDrained, kMore, kGone };
    // One turn of a connection; true when it has more to read than the turn took.
    bool HandleEvent(const std::shared_ptr<Conn>& c, uint32_t events);
    Turn ReadUdp(Conn& c, int fd);
    Turn ReadTcp(Conn& c, int fd);
    void Release(const std::shared_ptr<Conn>& c);
    void Complete(const std::shared_ptr<Conn>& c);

    std::mutex startMu_;
    int starts_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    Loop loops_[kThreads];
    int waitMs_ = 2000;
    std::vector<std::thread> threads_;

    port::HandleTable<Conn> conns_;
    std::mutex liveMu_;
    std::condition_variable liveCv_;
    std::set<uint32_t> live_;

    std::mutex taskMu_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<size_t> taskCount_{0};  // tasks_.size(): a thread with none to run takes no lock

    std::mutex bufMu_;
    std::vector<uint8_t*> spare_;
    size_t keep_ = 128;
};

Net& G() {
    static Net* net = new Net;  // outlives every static destructor that may close connections
    return *net;
}

int Net::Start(int keep, int waitMs) {
    std::lock_guard g(startMu_);
    if (starts_ > 0) {
        ++starts_;
        return 0;
    }
    for (Loop& loop : loops_) {
        loop.ep = epoll_create1(EPOLL_CLOEXEC);
        loop.evfd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;
        if (loop.ep < 0 || loop.evfd < 0 || epoll_ctl(loop.ep, EPOLL_CTL_ADD, loop.evfd, &ev) != 0) {
            CloseLoops();
            return 1;
        }
    }
    waitMs_ = waitMs > 0 && waitMs < 60000 ? waitMs : 2000;
    {
        std::lock_guard b(bufMu_);
        keep_ = keep > 0 && keep < 65536 ? size_t(keep) : 128;
    }
    stop_ = false;
    for (const Loop& loop : loops_) threads_.emplace_back([this, &loop] { Work(loop); });
    running_ = true;
    starts_ = 1;
    return 0;
}

int Net::Stop() {
    std::lock_guard g(startMu_);
    if (starts_ == 0) return 1;
    if (--starts_ > 0) return 0;
    running_ = false;
    std::vector<uint32_t> open;
    {
        std::lock_guard l(liveMu_);
        open.assign(live_.begin(), live_.end());
    }
    for (uint32_t h : open) Close(h);
    {
        std::unique_lock l(liveMu_);
        liveCv_.wait(l, [this] { return live_.empty(); });
    }
    stop_ = true;
    for (const Loop& loop : loops_) Wake(loop);
    for (auto& t : threads_) t.join();
    threads_.clear();
    RunTasks();  // completions queued at the very end
    CloseLoops();
    return 0;
}

void Net::CloseLoops() {
    for (Loop& loop : loops_) {
        if (loop.ep >= 0) close(loop.ep);
        if (loop.evfd >= 0) close(loop.evfd);
        loop.ep = loop.evfd = -1;
    }
}

void Net::Wake(const Loop& loop) {
    const uint64_t one = 1;
    if (loop.evfd >= 0) {
        [[maybe_unused]] ssize_t w = write(loop.evfd, &one, sizeof one);
    }
}

uint32_t Net::Add(const std::shared_ptr<Conn>& c) {
    const uint32_t h = conns_.Add(c);
    if (h == 0) return 0;
    c->handle = h;
    std::lock_guard l(liveMu_);
    live_.insert(h);
    return h;
}

void Net::ArmLocked(Conn& c) {
    const int ep = LoopOf(c.handle).ep;
    if (c.fd < 0 || ep < 0 || c.gone) return;
    epoll_event ev{};
    // Writable is asked for only while sends wait: an idle UDP endpoint would
    // otherwise be woken after every datagram it sent.
    ev.events = uint32_t(EPOLLIN) | uint32_t(EPOLLET) | (c.tcp ? uint32_t(EPOLLRDHUP) : 0u) |
                (c.wantOut ? uint32_t(EPOLLOUT) : 0u);
    ev.data.u64 = c.handle;
    if (!c.added) {
        if (epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev) == 0) c.added = true;
    } else {
        epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
    }
}

bool Net::Bind(const std::shared_ptr<Conn>& c, int sock) {
    std::lock_guard s(c->sendMu);
    if (c->fd >= 0 || c->closing) return false;
    const int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    c->fd = sock;
    ArmLocked(*c);
    if (!c->added) {
        c->fd = -1;
        return false;
    }
    return true;
}

void Net::PostTask(uint32_t h, std::function<void()> task) {
    {
        std::lock_guard t(taskMu_);
        tasks_.push_back(std::move(task));
        taskCount_.store(tasks_.size());
    }
    if (!t_poolThread) Wake(LoopOf(h));
}

void Net::RunTasks() {
    while (taskCount_.load() > 0) {
        std::function<void()> task;
        {
            std::lock_guard t(taskMu_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            taskCount_.store(tasks_.size());
        }
        task();
    }
}

int Net::Close(uint32_t h) {
    auto c = conns_.Get(h);
    if (!c || c->closing.exchange(true)) return 1;
    {
        std::lock_guard s(c->sendMu);
        if (c->fd >= 0 && c->added) epoll_ctl(LoopOf(c->handle).ep, EPOLL_CTL_DEL, c->fd, nullptr);
    }
    PostTask(c->handle, [this, c] { Release(c); });
    return 0;
}

void Net::Release(const std::shared_ptr<Conn>& c) {
    std::vector<SOCKPOOL_NetIOBuffer> bufs;
    {
        std::lock_guard cb(c->cbMu);
        std::lock_guard s(c->sendMu);
        if (c->fd >= 0) close(c->fd);
        c->fd = -1;
        for (auto& p : c->queue) bufs.push_back(p.buf);
        c->queue.clear();
        bufs.insert(bufs.end(), c->done.begin(), c->done.end());
        bufs.insert(bufs.end(), c->dropped.begin(), c->dropped.end());
        c->done.clear();
        c->dropped.clear();
        c->freed = true;
    }
    for (auto& b : bufs) FreeBuffer(b.pBuffer);
    conns_.Remove(c->handle);
    SOCKPOOL_FUNFreeConnect fn;
    void* usr;
    {
        std::lock_guard cfg(c->cfgMu);
        fn = c->freeCb;
        usr = c->freeUsr;
    }
    if (fn) fn(c->handle, usr);
    std::lock_guard l(liveMu_);
    live_.erase(c->handle);
    liveCv_.notify_all();
}

void Net::PostCompletionLocked(const std::shared_ptr<Conn>& c) {
    if (c->completionPosted || (c->done.empty() && c->dropped.empty())) return;
    c->completionPosted = true;
    PostTask(c->handle, [this, c] { Complete(c); });
}

void Net::Complete(const std::shared_ptr<Conn>& c) {
    std::lock_guard cb(c->cbMu);
    std::vector<SOCKPOOL_NetIOBuffer> done, dropped;
    {
        std::lock_guard s(c->sendMu);
        done.swap(c->done);
        dropped.swap(c->dropped);
        c->completionPosted = false;
    }
    SOCKPOOL_FUNSendComplete fn;
    void* usr;
    {
        std::lock_guard cfg(c->cfgMu);
        fn = c->sendCb;
        usr = c->sendUsr;
    }
    for (auto& b : done) {
        if (fn && !c->freed) fn(c->handle, &b, b.usLength, usr);
        FreeBuffer(b.pBuffer);
    }
    for (auto& b : dropped) FreeBuffer(b.pBuffer);
}

void Net::FlushLocked(const std::shared_ptr<Conn>& c) {
    while (!c->queue.empty() && c->fd >= 0) {
        Pending& p = c->queue.front();
        const size_t len = p.buf.usLength;
        ssize_t r;
        if (c->tcp) {
            r = send(c->fd, p.buf.pBuffer + p.off, len - p.off, MSG_DONTWAIT | MSG_NOSIGNAL);
        } else {
            r = sendto(c->fd, p.buf.pBuffer, len, MSG_DONTWAIT | MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
            if (r >= 0) r = ssize_t(len - p.off);
        }
        if (r >= 0) {
            p.off += size_t(r);
            if (p.off >= len) {
                c->done.push_back(p.buf);
                c->queue.pop_front();
            }
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
            if (!c->wantOut) {
                c->wantOut = true;
                ArmLocked(*c);
            }
            PostCompletionLocked(c);
            return;
        }
        // A broken socket: what is queued can no longer go out.
        if (c->tcp) {
            for (auto& q : c->queue) c->dropped.push_back(q.buf);
            c->queue.clear();
        } else {
            c->dropped.push_back(p.buf);
            c->queue.pop_front();
        }
    }
    if (c->wantOut) {
        c->wantOut = false;
        ArmLocked(*c);
    }
    PostCompletionLocked(c);
}

void Net::Work(const Loop& loop) {
    t_poolThread = true;
    epoll_event evs[kBatch];
    // Connections whose last turn stopped before their socket was drained: no new
    // edge reports them, so they are served from here until drained.
    std::vector<std::shared_ptr<Conn>> unfinished, serving;
    std::array<std::shared_ptr<Conn>, kRecent> recent;
    while (!stop_) {
        const int n = epoll_wait(loop.ep, evs, kBatch, unfinished.empty() ? waitMs_ : 0);
        serving.swap(unfinished);
        for (int i = 0; i < n; ++i) {
            if (evs[i].data.u64 == 0) {
                uint64_t v;
                [[maybe_unused]] ssize_t r = read(loop.evfd, &v, sizeof v);
                RunTasks();
                continue;
            }
            // The connections this thread served lately are found without the table's
            // lock. A handle is never issued twice, so an entry of the same handle is
            // that connection (a closed one is told by its own state).
            const uint32_t h = uint32_t(evs[i].data.u64);
            std::shared_ptr<Conn>& known = recent[h % kRecent];
            if (!known || known->handle != h) known = conns_.Get(h);
            std::shared_ptr<Conn> c = known;
            if (!c) continue;
            if (c->unfinished) {
                // Its read turn comes below; a writable report cannot wait for it.
                if (evs[i].events & EPOLLOUT) HandleEvent(c, EPOLLOUT);
                continue;
            }
            if (HandleEvent(c, evs[i].events)) {
                c->unfinished = true;
                unfinished.push_back(std::move(c));
            }
        }
        for (auto& c : serving) {
            c->unfinished = false;
            if (HandleEvent(c, EPOLLIN)) {
                c->unfinished = true;
                unfinished.push_back(std::move(c));
            }
        }
        serving.clear();
        RunTasks();
    }
}

bool Net::HandleEvent(const std::shared_ptr<Conn>& c, uint32_t events) {
    if (events & EPOLLOUT) {
        std::lock_guard s(c->sendMu);
        if (!c->closing && c->wantOut) FlushLocked(c);
    }
    if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))) return false;
    std::lock_guard cb(c->cbMu);
    if (c->closing || c->disconnected) return false;
    int fd;
    {
        std::lock_guard s(c->sendMu);
        fd = c->fd;
    }
    if (fd < 0) return false;
    const Turn turn = c->tcp ? ReadTcp(*c, fd) : ReadUdp(*c, fd);
    if (turn == Turn::kGone) {
        // The peer is gone: nothing more is read, so no further event is wanted.
        std::lock_guard s(c->sendMu);
        c->gone = true;
        if (c->fd >= 0 && c->added) epoll_ctl(LoopOf(c->handle).ep, EPOLL_CTL_DEL, c->fd, nullptr);
        c->added = false;
        return false;
    }
    return turn == Turn::kMore && !c->closing;
}

Net::Turn Net::ReadUdp(Conn& c, int fd) {
    thread_local std::vector<uint8_t> store(kBatch * kRecvSize);
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    sockaddr_in from[kBatch];
    SOCKPOOL_FUNRecvData fn;
    void* usr;
    {
        std::lock_guard cfg(c.cfgMu);
        fn = c.recvCb;
        usr = c.recvUsr;
    }
    for (int round = 0; round < kReadRounds; ++round) {
        for (int i = 0; i < kBatch; ++i) {
            iov[i] = {store.data() + size_t(i) * kRecvSize, kRecvSize};
            std::memset(&msgs[i], 0, sizeof msgs[i]);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_name = &from[i];
            msgs[i].msg_hdr.msg_namelen = sizeof from[i];
        }
        const int n = recvmmsg(fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) {
            // An unreachable peer's report is taken with the call: datagrams may
            // still wait behind it. Any other failure ends the turn (the next
            // datagram raises a new edge).
            const int e = errno;
            if (e == EINTR || e == ECONNREFUSED || e == EHOSTUNREACH || e == ENETUNREACH || e == EHOSTDOWN) continue;
            return Turn::kDrained;
        }
        for (int i = 0; i < n && !c.closing; ++i) {
            if (!fn || (msgs[i].msg_hdr.msg_flags & MSG_TRUNC)) continue;
            const size_t len = msgs[i].msg_len > 65535 ? 65535 : msgs[i].msg_len;
            SOCKPOOL_NetIOBuffer b{static_cast<uint8_t*>(iov[i].iov_base), uint16_t(len), uint16_t(len), 0};
            fn(c.handle, &b, &from[i], usr);
        }
        if (n < kBatch || c.closing) return Turn::kDrained;
    }
    return Turn::kMore;
}

Net::Turn Net::ReadTcp(Conn& c, int fd) {
    thread_local std::vector<uint8_t> store(kRecvSize);
    if (!c.peerKnown) {
        socklen_t plen = sizeof c.peer;
        c.peerKnown = getpeername(fd, reinterpret_cast<sockaddr*>(&c.peer), &plen) == 0;
    }
    const sockaddr_in peer = c.peer;
    SOCKPOOL_FUNRecvData fn = nullptr;
    void* usr = nullptr;
    bool known = false;  // the callback is read once a turn, when the first bytes come
    for (int round = 0; round < kReadRounds && !c.closing; ++round) {
        const ssize_t n = recv(fd, store.data(), 65535, MSG_DONTWAIT);
        if (n > 0) {
            if (!known) {
                std::lock_guard cfg(c.cfgMu);
                fn = c.recvCb;
                usr = c.recvUsr;
                known = true;
            }
            SOCKPOOL_NetIOBuffer b{store.data(), uint16_t(n), uint16_t(n), 0};
            if (fn) fn(c.handle, &b, &peer, usr);
            // A short read drained the socket: what arrives after it raises a new edge,
            // so no further recv is spent to learn there is nothing.
            if (n < 65535) return Turn::kDrained;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Turn::kDrained;
        if (n < 0 && errno == EINTR) continue;
        c.disconnected = true;
        SOCKPOOL_FUNDisConnect disc;
        void* discUsr;
        {
            std::lock_guard cfg(c.cfgMu);
            disc = c.discCb;
            discUsr = c.discUsr;
        }
        if (disc) disc(c.handle, discUsr);
        return Turn::kGone;
    }
    return c.closing ? Turn::kDrained : Turn::kMore;
}

uint8_t* Net::AllocBuffer() {
    {
        std::lock_guard b(bufMu_);
        if (!spare_.empty()) {
            uint8_t* p = spare_.back();
            spare_.pop_back();
            return p;
        }
    }
    return new (std::nothrow) uint8_t[kSockPoolBufferSize];
}

void Net::FreeBuffer(uint8_t* p) {
    if (!p) return;
    {
        std::lock_guard b(bufMu_);
        if (spare_.size() < keep_) {
            spare_.push_back(p);
            return;
        }
    }
    delete[] p;
}

void Net::DropSpares() {
    std::vector<uint8_t*> all;
    {
        std::lock_guard b(bufMu_);
        all.swap(spare_);
    }
    for (uint8_t* p : all) delete[] p;
}

template <typename Fn, typename Usr>
int SetCb(SOCKPOOL_HANDLE h, Fn Conn::*fnField, Usr Conn::*usrField, void* usr, Fn fn) {
    auto c = G().Get(h);
    if (!c) return 1;
    std::lock_guard cfg(c->cfgMu);
    c.get()->*fnField = fn;
    c.get()->*usrField = usr;
    return 0;
}

}  // namespace

SOCKPOOL_API int SOCKPOOL_Initialize() { return 0; }

SOCKPOOL_API int SOCKPOOL_UnInitialize() {
    while (G().Running()) G().Stop();
    G().DropSpares();
    return 0;
}

SOCKPOOL_API int SOCKPOOL_StartSockPool(int nBufferKeep, int nWaitMs) { return G().Start(nBufferKeep, nWaitMs); }

SOCKPOOL_API int SOCKPOOL_StopSockPool() { return G().Stop(); }

SOCKPOOL_API int SOCKPOOL_OpenUdpListen(SOCKPOOL_HANDLE* pHandle, const char* szLocalIP, unsigned short usPort) {
    if (!pHandle) return 1;
    *pHandle = 0;
    if (!G().Running()) return 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(usPort);
    if (szLocalIP && *szLocalIP) {
        if (inet_pton(AF_INET, szLocalIP, &addr.sin_addr) != 1) return 1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 1;
    int size = kUdpRecvBuf;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return 1;
    }
    auto c = std::make_shared<Conn>();
    c->tcp = false;
    const uint32_t h = G().Add(c);
    if (h == 0) {
        close(fd);
        return 1;
    }
    {
        std::lock_guard s(c->sendMu);
        c->fd = fd;
        G().ArmLocked(*c);
    }
    *pHandle = h;
    return 0;
}

SOCKPOOL_API int SOCKPOOL_OpenConnect(SOCKPOOL_HANDLE* pHandle) {
    if (!pHandle) return 1;
    *pHandle = 0;
    if (!G().Running()) return 1;
    auto c = std::make_shared<Conn>();
    c->tcp = true;
    const uint32_t h = G().Add(c);
    if (h == 0) return 1;
    *pHandle = h;
    return 0;
}

SOCKPOOL_API int SOCKPOOL_BindTcpConn(SOCKPOOL_HANDLE hConn, int nSocket) {
    auto c = G().Get(hConn);
    if (!c || !c->tcp || nSocket < 0) return 1;
    return G().Bind(c, nSocket) ? 0 : 1;
}

SOCKPOOL_API int SOCKPOOL_CloseConnect(SOCKPOOL_HANDLE hConn) { return G().Close(hConn); }
SOCKPOOL_API int SOCKPOOL_CloseTcpConn(SOCKPOOL_HANDLE hConn) { return G().Close(hConn); }
SOCKPOOL_API int SOCKPOOL_CloseUdpListen(SOCKPOOL_HANDLE hConn) { return G().Close(hConn); }

SOCKPOOL_API int SOCKPOOL_SetConnRecvDataCB(SOCKPOOL_HANDLE hConn, void* pUsr, SOCKPOOL_FUNRecvData pfn) {
    return SetCb(hConn, &Conn::recvCb, &Conn::recvUsr, pUsr, pfn);
}
SOCKPOOL_API int SOCKPOOL_SetConnSendCompleteCB(SOCKPOOL_HANDLE hConn, void* pUsr, SOCKPOOL_FUNSendComplete pfn) {
    return SetCb(hConn, &Conn::sendCb, &Conn::sendUsr, pUsr, pfn);
}
SOCKPOOL_API int SOCKPOOL_SetConnDisConnectCB(SOCKPOOL_HANDLE hConn, void* pUsr, SOCKPOOL_FUNDisConnect pfn) {
    return SetCb(hConn, &Conn::discCb, &Conn::discUsr, pUsr, pfn);
}
SOCKPOOL_API int SOCKPOOL_SetConnFreeConnectCB(SOCKPOOL_HANDLE hConn, void* pUsr, SOCKPOOL_FUNFreeConnect pfn) {
    return SetCb(hConn, &Conn::freeCb, &Conn::freeUsr, pUsr, pfn);
}

SOCKPOOL_API int SOCKPOOL_GetNetIOBuffer(SOCKPOOL_NetIOBuffer* pBuf) {
    if (!pBuf) return 1;
    uint8_t* p = G().AllocBuffer();
    if (!p) return 1;
    *pBuf = SOCKPOOL_NetIOBuffer{p, kSockPoolBufferSize, 0, 0};
    return 0;
}

SOCKPOOL_API int SOCKPOOL_FreeNetIOBuffer(SOCKPOOL_NetIOBuffer* pBuf) {
    if (!pBuf || !pBuf->pBuffer) return 1;
    G().FreeBuffer(pBuf->pBuffer);
    pBuf->pBuffer = nullptr;
    pBuf->usLength = 0;
    return 0;
}

namespace {

int Send(SOCKPOOL_HANDLE h, const SOCKPOOL_NetIOBuffer* pBuf, const sockaddr_in* to, bool tcp) {
    if (!pBuf || !pBuf->pBuffer || pBuf->usLength == 0 || pBuf->usLength > pBuf->usCapacity ||
        pBuf->usCapacity > kSockPoolBufferSize)
        return 1;
    auto c = G().Get(h);
    if (!c || c->tcp != tcp) return 1;
    std::lock_guard s(c->sendMu);
    if (c->closing || c->fd < 0 || c->disconnected) return 1;
    Pending p;
    p.buf = *pBuf;
    if (to) p.to = *to;
    const bool idle = c->queue.empty() && !c->wantOut;
    if (!tcp && idle) {
        // The common case: straight out from the caller's thread.
        const ssize_t r = sendto(c->fd, p.buf.pBuffer, p.buf.usLength, MSG_DONTWAIT | MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
        if (r >= 0) {
            c->done.push_back(p.buf);
            G().PostCompletionLocked(c);
            return 0;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) return 1;
    }
    c->queue.push_back(p);
    if (idle || tcp) G().FlushLocked(c);
    return 0;
}

}  // namespace

SOCKPOOL_API int SOCKPOOL_SendTcpData(SOCKPOOL_HANDLE hConn, const SOCKPOOL_NetIOBuffer* pBuf) {
    return Send(hConn, pBuf, nullptr, true);
}

SOCKPOOL_API int SOCKPOOL_SendUdpData(SOCKPOOL_HANDLE hConn, const SOCKPOOL_NetIOBuffer* pBuf, const sockaddr_in* pTo) {
    if (!pTo) return 1;
    return Send(hConn, pBuf, pTo, false);
}
