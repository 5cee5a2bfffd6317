/*
 * Keeps one UDP login session going and puts a few stand-alone questions to a server. Login stores
 * the request under lock_, opens the socket and starts a worker; the worker runs Attempt until a
 * server accepts, then sends keep-alives, acts on pushed commands and logs in again when the
 * server falls silent. Results reach the caller through the registered callback on the worker
 * thread, not through Login's return value. The worker uses the socket without a lock, so it is
 * replaced or closed only after StopWorker. The checks at the end build their own requests and
 * wait for the reply.
 */
#include "platlink/dir_login.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "mediasess/mediasess.h"
#include "platlink/md5.h"
#include "platlink/plog.h"
#include "platlink/sock_ops.h"
#include "platlink/timings.h"
#include "platwire/cmd_head.h"
#include "port/bytes.h"
#include "port/tick.h"
#include "sublink/sublink.h"

namespace platlink {
namespace {

bool Elapsed(uint64_t since, uint32_t ms) { return port::GetTickCount64() - since >= ms; }

// The singletons outlive static destruction on purpose: the library's unload step
// runs after it and still logs out through them.
std::mutex g_singletons;
// Both pointers are guarded by g_singletons and are null before the first Instance call and after
// Destroy; a later Instance call makes a fresh object.
CIDirLogin* g_login = nullptr;
CIDirDev* g_dev = nullptr;

}  // namespace

// ---- device-change notice ----

CIDirDev& CIDirDev::Instance() {
    std::lock_guard g(g_singletons);
    if (!g_dev) g_dev = new CIDirDev();
    return *g_dev;
}

// A reference taken from Instance earlier dangles once this returns, so no other thread may still
// be using it.
void CIDirDev::Destroy() {
    CIDirDev* old;
    {
        std::lock_guard g(g_singletons);
        old = g_dev;
        g_dev = nullptr;
    }
    delete old;
}

void CIDirDev::Register(void* user, FUNDevChangeCB cb) {
    std::lock_guard g(lock_);
    cb_ = cb;
    user_ = user;
}

// The callback runs with lock_ held: once Register has returned, the former callback is no longer
// running. A callback must therefore not call Register itself, as the mutex is not recursive.
void CIDirDev::Notify(int kind) {
    std::lock_guard g(lock_);
    if (cb_) cb_(kind, user_);
}

// ---- login object ----

CIDirLogin& CIDirLogin::Instance() {
    std::lock_guard g(g_singletons);
    if (!g_login) g_login = new CIDirLogin();
    return *g_login;
}

// The object is deleted outside g_singletons because its destructor stops the worker, and a worker
// in HandlePush may be asking for CIDirDev::Instance, which takes the same mutex. Deleting under
// the lock could leave both waiting for each other.
void CIDirLogin::Destroy() {
    CIDirLogin* old;
    {
        std::lock_guard g(g_singletons);
        old = g_login;
        g_login = nullptr;
    }
    delete old;  // the destructor stops the worker
}

// Non-blocking, so the read in StopWorker returns at once when nothing was written. If eventfd
// fails the descriptor is -1, and a worker waiting in poll then notices a stop only when the wait
// times out or a datagram arrives.
CIDirLogin::CIDirLogin() { wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CIDirLogin::~CIDirLogin() {
    // The worker polls both descriptors, so it has to end before they are closed.
    StopWorker();
    CloseSocket(sock_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

void CIDirLogin::RegLoginMsg(void* user, FUNLoginMsgCB cb) {
    std::lock_guard g(cbLock_);
    cb_ = cb;
    cbUser_ = user;
}

void CIDirLogin::Deliver(int msg) {
    FUNLoginMsgCB cb;
    void* user;
    {
        // The pair is copied and the lock dropped before the call, so a callback may call
        // RegLoginMsg. A callback that was just replaced can still get one last message.
        std::lock_guard g(cbLock_);
        cb = cb_;
        user = cbUser_;
    }
    Trace("CIDirLogin::Deliver nMsg:%d", msg);
    if (cb) cb(msg, user);
}

void CIDirLogin::Wake() {
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

void CIDirLogin::StopWorker() {
    // The flag is set before the wake-up, so a worker roused from poll finds it already set.
    thread_.SetStop();
    Wake();
    thread_.Stop();
    // An eventfd stays readable until it is read. Left undrained, it would make the polls of the
    // next worker return at once and cut short its waits for replies.
    if (wakeFd_ >= 0) {
        uint64_t v;
        [[maybe_unused]] ssize_t n = read(wakeFd_, &v, sizeof v);
    }
}

// Returns 0 once the worker is started, which says nothing yet about the server's answer; 1 means
// an overlong name, no socket or no thread.
int CIDirLogin::Login(const char* host, uint16_t port, const char* prefix, const char* user, const char* password,
                      int kind) {
    const std::string hostText = host ? std::string(host).substr(0, 79) : std::string();
    const std::string prefixText = prefix ? prefix : "";
    const std::string userText = user ? user : "";
    // The wire holds 31 characters of each: a longer text would log in as someone else.
    if (userText.size() > kWireNameMax || prefixText.size() > kWireNameMax) {
        WriteLog(2, "CIDirLogin::Login refused: user name or prefix longer than %zu characters", kWireNameMax);
        return 1;
    }
    MEDIASESS_SetDirSvr(hostText.c_str(), port);
    // The old worker has to be gone before the fields and the socket are replaced. session_ is not
    // cleared, so the first request of the new login still carries the last session text.
    Logout();
    {
        std::lock_guard g(lock_);
        dirHost_ = hostText;
        dirPort_ = port;
        prefix_ = prefixText;
        user_ = userText;
        digest_ = (password && *password) ? Md5Hex(password) : std::string();
        kind_ = kind == 0 ? 1 : kind;
        // a new login (another server, perhaps) learns the server's generation anew
        svrVersion_ = 0;
        reloginAllowed_ = true;
        reloginNow_ = true;
    }
    if (CreateUdpSocket(sock_) != 0) return 1;
    if (!thread_.StartFunction([this] { Run(); })) {
        CloseSocket(sock_);
        return 1;
    }
    return 0;
}

void CIDirLogin::PasswordChanged(const std::string& digest) {
    std::lock_guard g(lock_);
    digest_ = digest;
}

int CIDirLogin::Logout() {
    // Run sends its closing commands over sock_ on its way out, so the worker is stopped before
    // the socket closes.
    StopWorker();
    CloseSocket(sock_);
    // idle: no session is in place, so no command goes out under the old one
    std::lock_guard g(lock_);
    loggedIn_ = false;
    return 0;
}

// The outputs are left untouched when no session is in place. GetSession and GetSessionServer make
// no such check and give the last known values.
bool CIDirLogin::GetDirSvr(std::string& host, uint16_t& port, std::string& session) const {
    std::lock_guard g(lock_);
    if (!loggedIn_) return false;
    host = svrHost_;
    port = svrPort_;
    session = session_;
    return true;
}

std::string CIDirLogin::GetSession() const {
    std::lock_guard g(lock_);
    return session_;
}

// Puts a session server in place without sending it a request. session_ and logins_ keep their
// values, so GetDirSvr then returns the new host with the session text held before.
void CIDirLogin::SetUserSvrInfo(const char* host, uint16_t port) {
    std::lock_guard g(lock_);
    svrHost_ = host ? std::string(host).substr(0, 79) : std::string();
    svrPort_ = port;
    loggedIn_ = true;
}

int CIDirLogin::GetSvrVersion() const {
    std::lock_guard g(lock_);
    return svrVersion_;
}

bool CIDirLogin::IsLoggedIn() const {
    std::lock_guard g(lock_);
    return loggedIn_;
}

void CIDirLogin::GetSessionServer(std::string& host, uint16_t& port) const {
    std::lock_guard g(lock_);
    host = svrHost_;
    port = svrPort_;
}

// Returns 0 on a timeout, a poll failure or a stop, so callers look at IsStopping to tell a stop
// apart; otherwise the result of RecvDatagram. The second descriptor only serves to end the wait
// early when StopWorker writes to it.
int CIDirLogin::WaitDatagram(uint8_t* buf, size_t size, sockaddr_in& from, uint32_t timeoutMs) {
    pollfd pfd[2] = {{sock_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = poll(pfd, wakeFd_ >= 0 ? 2 : 1, int(timeoutMs));
    if (r <= 0 || thread_.IsStopping() || !(pfd[0].revents & POLLIN)) return 0;
    return RecvDatagram(sock_, buf, size, &from, 0);
}

// Sends a command that is a header alone. The fields are copied under lock_ so that the send does
// not hold up other threads. seq_ is 16 bits wide and wraps from 65535 to 0.
void CIDirLogin::SendBare(uint16_t command) {
    std::string host, session;
    uint16_t port, seq;
    {
        std::lock_guard g(lock_);
        host = svrHost_;
        port = svrPort_;
        session = session_;
        seq = ++seq_;
    }
    uint8_t head[kCmdHeadSize];
    MakeCmdHead(head, 1, command, kCmdHeadSize, session.c_str(), seq);
    SendDatagramToHost(sock_, head, sizeof head, host.c_str(), port, 100);
}

// Stores what the reply says and turns its result byte into a message. An accepting reply does not
// set loggedIn_; Run does that once Attempt has returned. The target arguments are Attempt's own
// destination, which a redirect overwrites.
int CIDirLogin::HandleReply(const LoginReply& reply, std::string& targetHost, uint16_t& targetPort, bool& redirected) {
    redirected = false;
    switch (reply.result) {
    case kLoginAccepted: {
        {
            std::lock_guard g(lock_);
            svrHost_ = targetHost;
            svrPort_ = targetPort;
            session_ = reply.session;
            // An accepting reply can only raise the version to 2; with another value, what an
            // earlier redirect stored stays.
            if (reply.serverVersion == 2) svrVersion_ = 2;
        }
        MEDIASESS_SetDirSvr(targetHost.c_str(), targetPort);
        MEDIASESS_SetSession(reply.session.c_str());
        SUBLINK_SetSession(reply.session.c_str());
        return PLATLINK_LOGIN_OK;
    }
    case 1: return PLATLINK_LOGIN_REFUSED_1;
    case 2: return PLATLINK_LOGIN_REFUSED_2;
    case 6: return PLATLINK_LOGIN_REFUSED_6;
    case 9: return PLATLINK_LOGIN_REFUSED_9;
    case 4: {
        std::lock_guard g(lock_);
        // With this cleared Run makes no further attempt and idles until the next Login call sets
        // it again.
        reloginAllowed_ = false;
        return PLATLINK_LOGIN_REFUSED_4;
    }
    case kLoginRedirect: {
        std::lock_guard g(lock_);
        BuildSvrAddrList(list_, reply.redirect.data(), dirHost_);
        // The front address is taken right here, so the spare ones start at index 1. With an empty
        // list the index is not below the size either, and no spare is tried.
        listUsed_ = 1;
        targetHost = list_.empty() ? std::string() : list_.front();
        targetPort = reply.redirectPort;
        session_ = reply.session;
        svrVersion_ = reply.serverVersion;
        redirected = true;
        Trace("CIDirLogin::LoginSvr redirect to %s:%u", targetHost.c_str(), unsigned(targetPort));
        return PLATLINK_LOGIN_FAILED;
    }
    default: return PLATLINK_LOGIN_FAILED;
    }
}

// Makes one login, following redirects and trying spare addresses, and returns the message to
// deliver. A round sends one request and reads its answers. A redirect uses up a round, while
// moving on to a spare address starts the count again.
int CIDirLogin::Attempt() {
    int result = PLATLINK_LOGIN_FAILED;
    std::string targetHost;
    uint16_t targetPort;
    {
        std::lock_guard g(lock_);
        targetHost = dirHost_;
        targetPort = dirPort_;
    }
    if (thread_.IsStopping()) return result;
    const Timings& t = GetTimings();
    for (int round = 1; round <= 3 && !thread_.IsStopping(); ++round) {
        sockaddr_in to;
        if (Resolve(targetHost.c_str(), targetPort, to) != 0) {
            // Nothing is sent to a host that does not resolve (0.0.0.0 is this machine).
            WriteLog(2, "CIDirLogin::LoginSvr host %s does not resolve", targetHost.c_str());
            result = PLATLINK_LOGIN_NO_HOST;
            std::lock_guard g(lock_);
            // Setting round to 0 lets the loop's increment start the new address at round 1.
            // Without a spare address, the same host is looked up again until the rounds run out.
            if (listUsed_ < list_.size()) {
                targetHost = list_[listUsed_++];
                round = 0;
            }
            continue;
        }
        // Built anew in each round, because a redirect changes session_ and svrVersion_ and each
        // request takes its own sequence number.
        std::vector<uint8_t> req;
        {
            std::lock_guard g(lock_);
            req = BuildLoginRequest(session_, ++seq_, prefix_, user_, digest_, kind_, svrVersion_);
        }
        if (SendDatagram(sock_, req.data(), req.size(), to, t.loginSendWaitMs) != int(req.size())) {
            result = PLATLINK_LOGIN_FAILED;
            continue;
        }
        bool timedOut = false;
        bool redirected = false;
        const uint64_t start = port::GetTickCount64();
        // The wait is shared by the reads of a round: if a stray datagram arrives 400 ms into a
        // 1000 ms wait, the next read gets 600 ms. Strays count towards the three reads, and
        // running out of reads is not a timeout, so it takes no spare address.
        for (int reads = 0; reads < 3;) {
            uint64_t spent = port::GetTickCount64() - start;
            if (spent >= t.loginReplyWaitMs) {
                timedOut = true;
                break;
            }
            uint8_t buf[kReadPiece];
            sockaddr_in from{};
            int n = WaitDatagram(buf, sizeof buf, from, uint32_t(t.loginReplyWaitMs - spent));
            if (thread_.IsStopping()) return result;
            if (n <= 0) {
                timedOut = true;
                break;
            }
            ++reads;
            // Only the server the request went to may answer it.
            if (!SameEndpoint(from, to)) continue;
            auto reply = ParseLoginReply(buf, size_t(n));
            if (!reply) continue;
            result = HandleReply(*reply, targetHost, targetPort, redirected);
            // After a redirect the outer loop sends to the new target. In round 3 no round is
            // left, and the failure message HandleReply gave for the redirect is returned.
            if (!redirected) return result;
            break;
        }
        // A timeout in round 1 only repeats the request. Example: a redirect in round 1 names A
        // and B; A gets round 2, times out, and B then has rounds 1 and 2 before the next spare
        // would be due.
        if (timedOut && round >= 2) {
            std::lock_guard g(lock_);
            if (listUsed_ < list_.size()) {
                // Fail over to the next unused address of the redirect list.
                targetHost = list_[listUsed_++];
                round = 0;
            }
        }
    }
    return result;
}

void CIDirLogin::HandlePush(const uint8_t* data, size_t length, const sockaddr_in& from) {
    if (!CheckCmdHead(data, length) || data[5] != 1) return;
    const uint16_t cmd = GetU16(data + 6);
    // The answer reuses the received header, so session and sequence number go back unchanged;
    // only the command and the length are replaced, as no body follows.
    auto ack = [&](uint16_t ackCmd) {
        uint8_t head[kCmdHeadSize];
        std::memcpy(head, data, kCmdHeadSize);
        PutU16(head + 6, ackCmd);
        PutU32(head + 8, kCmdHeadSize);
        SendDatagram(sock_, head, sizeof head, from, 100);
    };
    // The callback runs first and still finds the session in place. lock_ is taken only
    // afterwards, so the callback may query this object.
    auto endSession = [&](int msg, uint16_t ackCmd) {
        Deliver(msg);
        ack(ackCmd);
        std::lock_guard g(lock_);
        loggedIn_ = false;
        reloginAllowed_ = false;
    };
    switch (cmd) {
    // Nothing to do: its arrival has already refreshed lastRecv in Run.
    case 5: break;
    case 6: {
        // Unlike the commands that end the session for good, this one leaves reloginAllowed_
        // alone, so Run logs in again once reloginMs has passed since the last attempt.
        Deliver(PLATLINK_LOGIN_FAILED);
        std::lock_guard g(lock_);
        loggedIn_ = false;
        break;
    }
    case 7: endSession(PLATLINK_LOGIN_PUSH_7, 8); break;
    case 11: endSession(PLATLINK_LOGIN_PUSH_11, 12); break;
    case 15: endSession(PLATLINK_LOGIN_PUSH_15, 16); break;
    case 17: endSession(PLATLINK_LOGIN_PUSH_17, 18); break;
    case 13:
        CIDirDev::Instance().Notify(0);
        ack(14);
        break;
    default: Trace("CIDirLogin::AnalyRecvData unkown Packet:%d", int(cmd)); break;
    }
}

void CIDirLogin::Run() {
    {
        std::lock_guard g(lock_);
        loggedIn_ = false;
    }
    uint64_t lastKeep = port::GetTickCount64(), lastRecv = port::GetTickCount64(), lastAttempt = 0;
    bool first = true, attempted = false;
    while (!thread_.IsStopping()) {
        // Each pass takes a snapshot of the flags and then does one of three things: serve the
        // session, attempt a login, or idle for one poll interval.
        const Timings& t = GetTimings();
        bool loggedIn, reloginAllowed, reloginNow;
        {
            std::lock_guard g(lock_);
            loggedIn = loggedIn_;
            reloginAllowed = reloginAllowed_;
            reloginNow = reloginNow_;
        }
        if (loggedIn) {
            if (Elapsed(lastKeep, t.keepAliveMs)) {
                SendBare(5);
                lastKeep = port::GetTickCount64();
            }
            uint8_t buf[kReadPiece];
            sockaddr_in from{};
            int n = WaitDatagram(buf, sizeof buf, from, t.loginPollMs);
            if (n > 0) {
                std::string host, session;
                uint16_t port;
                {
                    std::lock_guard g(lock_);
                    host = svrHost_;
                    port = svrPort_;
                    session = session_;
                }
                sockaddr_in server;
                // Only our session server, speaking to our session, is listened to.
                if (Resolve(host.c_str(), port, server) == 0 && SameEndpoint(from, server) && size_t(n) >= kCmdHeadSize &&
                    CmdHeadHasSession(buf, session)) {
                    // Only datagrams that passed the checks count as a sign of life, but any
                    // command will do, even one that HandlePush ignores.
                    lastRecv = port::GetTickCount64();
                    HandlePush(buf, size_t(n), from);
                }
            }
            if (Elapsed(lastRecv, t.silenceMs)) {
                WriteLog(2, "CIDirLogin::LoginProcess GPS_LOGIN_DISCNT");
                Deliver(GPS_LOGIN_DISCNT);
                std::lock_guard g(lock_);
                loggedIn_ = false;
                // Makes the next pass log in at once instead of waiting for reloginMs.
                reloginNow_ = true;
            }
        } else if (reloginAllowed && (reloginNow || !attempted || Elapsed(lastAttempt, t.reloginMs))) {
            int r = Attempt();
            if (thread_.IsStopping()) break;
            if (r != PLATLINK_LOGIN_OK) {
                WriteLog(2, "CIDirLogin::LoginProcess login failed, message %d", r);
                Deliver(r);
                // A failed first login ends the worker, and the caller has to call Login again.
                // After one success, failures are reported and tried again later.
                if (first) break;
            } else {
                {
                    // Set before the message goes out, so the callback can already use GetDirSvr.
                    std::lock_guard g(lock_);
                    loggedIn_ = true;
                }
                ++logins_;
                Deliver(PLATLINK_LOGIN_OK);
                first = false;
                // Both clocks start afresh: after a lost session, the old lastRecv would count as
                // silence in the very next pass.
                lastKeep = lastRecv = port::GetTickCount64();
            }
            lastAttempt = port::GetTickCount64();
            attempted = true;
            std::lock_guard g(lock_);
            reloginNow_ = false;
        } else {
            if (thread_.WaitForStop(t.loginPollMs)) break;
        }
    }
    bool loggedIn;
    {
        std::lock_guard g(lock_);
        loggedIn = loggedIn_;
    }
    // No answer is awaited and a datagram can get lost, so the command goes out twice. If the
    // server already ended the session, nothing is sent.
    if (loggedIn) {
        SendBare(3);
        SendBare(3);
    }
}

// ---- one-shot checks ----

int CheckLogin(const char* user, const char* password, const char* host, uint16_t port) {
    // Returns the server's result byte, or 1 when the name is too long or the exchange fails. The
    // login object's session is neither used nor changed.
    const std::string userText = user ? user : "";
    if (userText.size() > kWireNameMax) return 1;
    uint8_t body[420] = {};
    port::PutText(body, 15, kClientVersionText);
    port::PutText(body + 96, kWireNameMax, userText);
    if (password && *password) port::PutText(body + 128, 255, Md5Hex(password));
    PutU32(body + 384, 1);
    // The version is the one the login object has learned; before any login it is 0, and 0 is sent
    // here.
    PutU32(body + 388, CIDirLogin::Instance().GetSvrVersion() == 2 ? 1 : 0);
    Reply reply;
    if (TcpRequestToHost("", 1, 19, body, sizeof body, 20, host, port, reply) != 0) return 1;
    return reply.result;
}

// The name field is 40 bytes here, so names of up to 39 characters pass, against 31 for a login.
int CheckOnline(const char* user, const char* host, uint16_t port) {
    const std::string userText = user ? user : "";
    if (userText.size() > 39) return 1;
    uint8_t body[40] = {};
    port::PutText(body, 39, userText);
    Reply reply;
    if (TcpRequestToHost("", 1, 21, body, sizeof body, 22, host, port, reply) != 0) return 1;
    return reply.result;
}

// Asks over UDP and writes count only when the server's result is 0; count may be null. A reply
// with result 0 but fewer than 4 body bytes gives 1.
int FreePresetGet(const char* devIdno, int channel, const char* host, uint16_t port, int* count) {
    const std::string dev = devIdno ? devIdno : "";
    if (dev.size() > kWireNameMax) return 1;
    uint8_t body[36] = {};
    port::PutText(body, kWireNameMax, dev);
    PutU32(body + 32, uint32_t(channel));
    // Callers on different threads share this counter, so each request gets its own number until
    // the 16 bits wrap.
    static std::mutex seqLock;
    static uint16_t seq = 0;
    uint16_t mySeq;
    {
        std::lock_guard g(seqLock);
        mySeq = ++seq;
    }
    Reply reply;
    if (UdpRequestToHost("", 2, 48, mySeq, body, sizeof body, 49, host, port, reply) != 0) return 1;
    if (reply.result == 0) {
        if (reply.body.size() < 4) return 1;
        if (count) *count = int(GetU32(reply.body.data()));
    }
    return reply.result;
}

}  // namespace platlink
