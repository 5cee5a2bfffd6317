/*
 * Delivers vehicle alarms, running states and polled status records to user callbacks. The alarm
 * and run channels are fed by a SUBLINK subscription: its data enters through the static DataCB
 * and goes on to the OnData of the channel, which filters by length. The run channel's thread only
 * sends changed device lists to the subscription. The status channel has no subscription; its
 * thread opens a TCP connection to the session server for each poll. Start and Stop of the two
 * threaded channels exclude each other through runLock_, and separate locks guard lists, callbacks
 * and the polling socket.
 */
#include "platlink/status_chan.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platlink/dir_login.h"
#include "platlink/plog.h"
#include "platlink/sock_ops.h"
#include "platwire/cmd_head.h"
#include "port/tick.h"

namespace platlink {

// One set for the whole process, handed out by reference; the loops read it again in each round,
// so a change reaches running channels.
StatusTimings& GetStatusTimings() {
    static StatusTimings timings;
    return timings;
}

namespace {

// At most kIdnoSize - 1 bytes are copied into a cleared field, so the result ends in a zero and
// carries no old bytes. A null source gives an empty id.
void CopyIdno(char* dst, const char* src) {
    std::memset(dst, 0, kIdnoSize);
    if (src) std::memcpy(dst, src, strnlen(src, kIdnoSize - 1));
}

}  // namespace

// ---------------------------------------------------------------- CSubscribeBase

CSubscribeBase::CSubscribeBase(int kind) {
    SUBLINK_Initialize(1);  // the library's pool; no-op once it runs
    SUBLINK_OpenSubscribe(&subs_, kind);
    std::string host;
    uint16_t port = 0;
    // The address is taken once here, whereas CIVSVehiStatus asks for it again at each poll.
    CIDirLogin::Instance().GetSessionServer(host, port);
    SUBLINK_SetSubsServer(subs_, host.c_str(), port);
    SUBLINK_SetSubsDataCB(subs_, this, &CSubscribeBase::DataCB);
}

CSubscribeBase::~CSubscribeBase() { CloseSubscription(); }

// Runs from the derived destructor and again from the base one; the zeroed handle makes the second
// call do nothing.
void CSubscribeBase::CloseSubscription() {
    if (subs_ == 0) return;
    SUBLINK_CloseSubscribe(subs_);
    subs_ = 0;
}

// pUsr is the `this` registered in the constructor, already a CSubscribeBase pointer, so the cast
// back is exact.
void CSubscribeBase::DataCB(const void* pData, const void* pData2, int nLen, int nReserved, void* pUsr) {
    if (auto* self = static_cast<CSubscribeBase*>(pUsr)) self->OnData(pData, pData2, nLen, nReserved);
}

// ---------------------------------------------------------------- CIVAVehiAlarm

CIVAVehiAlarm::CIVAVehiAlarm() : CSubscribeBase(3) {}

// Closed here and not left to the base, whose destructor runs when OnData's channel and cbLock_
// are already gone.
CIVAVehiAlarm::~CIVAVehiAlarm() { CloseSubscription(); }

void CIVAVehiAlarm::SetCallback(void* user, FUNVehiAlarmCB cb) {
    // OnData calls back under this same lock, so once another thread returns from here the
    // previous callback is no longer running.
    std::lock_guard g(cbLock_);
    cb_ = cb;
    user_ = user;
}

int CIVAVehiAlarm::SetDevices(const char* idnos, int count) {
    if (count < 1 || !idnos) {
        SUBLINK_SetSubsDevice(subscription(), nullptr, 0);
        return 0;
    }
    _tagSubsDevInfo* devs = nullptr;
    // One entry more than the devices, for kNotifyEventIdno: 3 devices take indexes 0 to 2 and the
    // notify id index 3. An empty list above drops that entry too.
    if (SUBLINK_CreateDevInfo(0, &devs, count + 1) != 0 || !devs) return 1;
    for (int i = 0; i < count; ++i) {
        CopyIdno(devs[i].szDevIDNO, idnos + size_t(i) * kIdnoSize);
        devs[i].nReserve = 0;
        Trace("CIVAVehiAlarm::SetAlarmDevice %s", devs[i].szDevIDNO);
    }
    CopyIdno(devs[count].szDevIDNO, kNotifyEventIdno);
    devs[count].nReserve = 0;
    SUBLINK_SetSubsDevice(subscription(), devs, count + 1);
    return 0;
}

int CIVAVehiAlarm::Start() { return SUBLINK_StartWork(subscription()); }
int CIVAVehiAlarm::Stop() { return SUBLINK_StopWork(subscription()); }

void CIVAVehiAlarm::OnData(const void* body, const void*, int length, int) {
    if (!body || length < int(kVehicleAlarmMinSize)) return;
    std::lock_guard g(cbLock_);
    if (cb_) cb_(body, length, user_);
}

// ---------------------------------------------------------------- CIVRVehiRun

CIVRVehiRun::CIVRVehiRun() : CSubscribeBase(2) {}

CIVRVehiRun::~CIVRVehiRun() {
    // The push thread uses the subscription, so it has to end before the subscription is closed.
    Stop();
    CloseSubscription();
}

void CIVRVehiRun::SetRunningCB(void* user, FUNVehiRunCB cb) {
    std::lock_guard g(cbLock_);
    runCb_ = cb;
    runUser_ = user;
}

void CIVRVehiRun::SetStateExCB(void* user, FUNVehiRunCB cb) {
    std::lock_guard g(cbLock_);
    exCb_ = cb;
    exUser_ = user;
}

// Only records the device; PushLoop sends it. To change the idno of a known id, delete it and add
// it again.
int CIVRVehiRun::AddDevice(int id, const char* idno) {
    std::lock_guard g(lock_);
    if (devices_.count(id)) return 1;
    _tagSubsDevInfo info{};
    CopyIdno(info.szDevIDNO, idno);
    devices_.emplace(id, info);
    changed_ = true;
    return 0;
}

int CIVRVehiRun::DelDevice(int id) {
    std::lock_guard g(lock_);
    if (devices_.erase(id) == 0) return 1;
    changed_ = true;
    return 0;
}

int CIVRVehiRun::Start() {
    std::lock_guard r(runLock_);
    if (thread_.HasThread()) return 1;
    SUBLINK_StartWork(subscription());
    // The thread gets a shared pointer to this object, which keeps it alive while the loop runs.
    // If no thread starts, the subscription is stopped again.
    if (!thread_.StartKeepingAlive(weak_from_this().lock(), [this] { PushLoop(); })) {
        SUBLINK_StopWork(subscription());
        return 1;
    }
    return 0;
}

int CIVRVehiRun::Stop() {
    std::lock_guard r(runLock_);
    if (!thread_.HasThread()) return 1;
    thread_.Stop();
    SUBLINK_StopWork(subscription());
    return 0;
}

// Sends the complete list, not the difference, so a hundred changes between two rounds cost one
// push.
void CIVRVehiRun::PushLoop() {
    while (!thread_.WaitForStop(GetStatusTimings().devicePushMs)) {
        std::lock_guard g(lock_);
        if (!changed_) continue;
        if (devices_.empty()) {
            SUBLINK_SetSubsDevice(subscription(), nullptr, 0);
        } else {
            _tagSubsDevInfo* devs = nullptr;
            const int count = int(devices_.size());
            if (SUBLINK_CreateDevInfo(0, &devs, count) != 0 || !devs) continue;  // tried again next second
            int i = 0;
            for (const auto& [id, info] : devices_) devs[i++] = info;
            SUBLINK_SetSubsDevice(subscription(), devs, count);
        }
        // Cleared under the lock that covered the copy: an AddDevice in the meantime waits and
        // sets the flag again, so no change is lost.
        changed_ = false;
    }
}

// The exact length tells the two record kinds apart; other lengths are dropped.
void CIVRVehiRun::OnData(const void* body, const void*, int length, int) {
    if (!body) return;
    std::lock_guard g(cbLock_);
    if (length == int(kVehicleStateSize)) {
        if (runCb_) runCb_(body, runUser_);
    } else if (length == int(kVehicleStateExSize)) {
        if (exCb_) exCb_(body, exUser_);
    }
}

// ---------------------------------------------------------------- CIVSVehiStatus

CIVSVehiStatus::~CIVSVehiStatus() { Stop(); }

void CIVSVehiStatus::SetCallback(void* user, FUNVehiStatusCB cb) {
    std::lock_guard g(lock_);
    cb_ = cb;
    user_ = user;
}

// Copies kIdnoSize bytes per entry, so the caller's block must be full width and may be freed
// afterwards.
void CIVSVehiStatus::SetDevices(const char* idnos, int count) {
    std::lock_guard g(lock_);
    idnos_.clear();
    if (!idnos || count <= 0) return;
    idnos_.resize(size_t(count));
    for (int i = 0; i < count; ++i) std::memcpy(idnos_[size_t(i)].data(), idnos + size_t(i) * kIdnoSize, kIdnoSize);
}

int CIVSVehiStatus::Start() {
    std::lock_guard r(runLock_);
    if (thread_.HasThread()) return 1;
    // Set before the thread exists; set later, it could overwrite the true of a thread that had
    // already ended, and Stop would wait forever.
    finished_ = false;
    if (!thread_.StartKeepingAlive(weak_from_this().lock(), [this] {
            PollLoop();
            finished_ = true;
        })) {
        finished_ = true;
        return 1;
    }
    return 0;
}

int CIVSVehiStatus::Stop() {
    std::lock_guard r(runLock_);
    if (!thread_.HasThread()) return 1;
    // The flag goes up before the socket is shut, so Poll either sees it before registering its
    // socket or has registered one that gets shut below.
    thread_.SetStop();
    if (thread_.IsOwnThread()) {
        // Stopped from its own callback: the poll ends when the callback returns.
        thread_.Stop();
        return 0;
    }
    // A poll may be waiting on the network: shut its socket until the thread ends
    // (the thread closes the socket itself).
    while (!finished_) {
        {
            // Held across the shutdown so that Poll cannot close the socket meanwhile and let its
            // number pass to another one.
            std::lock_guard g(sockLock_);
            if (sock_ >= 0) shutdown(sock_, SHUT_RDWR);
        }
        if (finished_) break;
        // Repeated because a poll still connecting has no registered socket yet; Stop then waits
        // for that connect to end.
        port::SleepMs(GetStatusTimings().stopStepMs);
    }
    thread_.Stop();
    return 0;
}

void CIVSVehiStatus::PollLoop() {
    uint32_t start = port::GetTickCount();
    // the states read before the session was lost do not hold: a login again (the
    // server is back) reads every state at once, not at the next period
    uint64_t logins = CIDirLogin::Instance().LoginCount();
    while (!thread_.IsStopping()) {
        const StatusTimings& t = GetStatusTimings();
        const uint64_t now = CIDirLogin::Instance().LoginCount();
        const bool back = now != logins;
        // The unsigned difference survives the wrap of the tick counter: from 0xFFFFFF00 to 0x100
        // is 512 ms. A failed poll leaves `start` and `logins` alone and is retried after
        // pollWaitMs.
        if ((back || port::GetTickCount() - start >= t.pollPeriodMs) && Poll()) {
            start = port::GetTickCount();
            // The count read before the poll, so a login during it causes another poll.
            logins = now;
        }
        if (thread_.WaitForStop(t.pollWaitMs)) break;
    }
}

bool CIVSVehiStatus::Poll() {
    const StatusTimings& t = GetStatusTimings();
    {
        std::lock_guard g(lock_);
        if (idnos_.empty()) return false;
    }
    std::string host;
    uint16_t port = 0;
    CIDirLogin::Instance().GetSessionServer(host, port);
    int sock = ConnectTcp(host.c_str(), port, t.pollConnectMs);
    if (sock < 0) return false;
    {
        std::lock_guard g(sockLock_);
        if (thread_.IsStopping()) {
            CloseSocket(sock);
            return false;
        }
        sock_ = sock;
    }
    std::vector<uint8_t> body;
    size_t count;
    {
        std::lock_guard g(lock_);
        // Read anew, since the list may have changed during the connect; it also caps the records
        // accepted from the reply.
        count = idnos_.size();
        // Layout: the count in the first 4 bytes, 4 zero bytes, then the ids, the second one at 8
        // + kIdnoSize.
        body.resize(8 + kIdnoSize * count, 0);
        PutU32(body.data(), uint32_t(count));
        for (size_t i = 0; i < count; ++i) std::memcpy(body.data() + 8 + kIdnoSize * i, idnos_[i].data(), kIdnoSize);
    }
    Reply reply;
    const std::string session = CIDirLogin::Instance().GetSession();
    // No lock is held during the exchange, so setters do not wait for the network.
    const int r = TcpRequest(sock, session.c_str(), 2, 13, body.data(), body.size(), 14, t.pollSendMs, t.pollRecvMs,
                             reply);
    {
        std::lock_guard g(sockLock_);
        // Withdrawn before the close, so Stop cannot shut a descriptor number that is no longer
        // ours.
        sock_ = -1;
    }
    CloseSocket(sock);
    if (r != 0) return false;
    // A refused poll is a failed poll: no states, and it is tried again.
    if (reply.result != 0) {
        WriteLog(2, "CIVSVehiStatus::Poll() refused(%d)", int(reply.result));
        return false;
    }
    // Only whole records reach the callback.
    const size_t whole = std::min(count, reply.body.size() / kVehicleStateSize);
    // Copied under the lock but called without it, so the callback may itself use SetCallback or
    // SetDevices.
    FUNVehiStatusCB cb;
    void* user;
    {
        std::lock_guard g(lock_);
        cb = cb_;
        user = user_;
    }
    // The status bytes follow the records, one per record; a reply that holds fewer
    // (older servers send none) has its missing bytes passed as 0, never read past
    // its end.
    const size_t tailAt = kVehicleStateSize * whole;
    const uint8_t* tail = reply.body.data() + tailAt;
    std::vector<uint8_t> padded;
    // Example: 3 records followed by 2 status bytes give a padded tail of those 2 bytes and one 0.
    if (reply.body.size() < tailAt + whole) {
        padded.assign(whole, 0);
        if (reply.body.size() > tailAt) std::memcpy(padded.data(), tail, reply.body.size() - tailAt);
        tail = padded.data();
    }
    // Both pointers are valid only during the call, and the count can be 0.
    if (cb) cb(reply.body.data(), tail, int(whole), user);
    return true;
}

}  // namespace platlink
