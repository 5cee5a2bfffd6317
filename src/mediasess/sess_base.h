#pragma once
// The session frame every media session runs on: the address request to the
// session server (UDP), the TCP connection to the media server, the registry of
// connection objects, and the session base with its step and failure rule.
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "mediasess/addr_reply.h"
#include "mediasess/h264_depack.h"  // PostedBytes
#include "mediasess/mediasess.h"
#include "mediasess/pool_link.h"
#include "platlink/av_parse.h"

namespace mediasess {

class CIOBase;

// Status messages of a session.
enum : int {
    kMsgStarted = MEDIASESS_REAL_MSG_STARTED,
    kMsgAddrFailed = MEDIASESS_REAL_MSG_ADDR_FAILED,
    kMsgAddrResult2 = MEDIASESS_REAL_MSG_ADDR_RESULT2,
    kMsgConnFailed = MEDIASESS_REAL_MSG_CONN_FAILED,
    kMsgAccepted = MEDIASESS_REAL_MSG_ACCEPTED,
    kMsgStreamError = MEDIASESS_REAL_MSG_STREAM_ERROR,
    kMsgSessionResult3 = MEDIASESS_REAL_MSG_SESSION_RESULT3,
    kMsgTypeFailed = MEDIA_TYPE_FAILED,
    kMsgFinished = MEDIASESS_REAL_MSG_FINISHED,
    kMsgStreamResult6 = MEDIASESS_REAL_MSG_STREAM_RESULT6,
    kMsgSessionResult5 = MEDIASESS_REAL_MSG_SESSION_RESULT5,
    kMsgStreamResult7 = MEDIASESS_REAL_MSG_STREAM_RESULT7,
};

// 0 and the address when the host resolves (IPv4).
int ResolveHost(const std::string& host, uint16_t port, sockaddr_in& addr);

// A pool connection serving one session.
class CIOCRSock : public PoolEvents {
public:
    explicit CIOCRSock(bool tcp) : tcp_(tcp) {}
    ~CIOCRSock() override;
    CIOCRSock(const CIOCRSock&) = delete;
    CIOCRSock& operator=(const CIOCRSock&) = delete;

    // Serves the session (use count +1); done before the object is registered.
    void Attach(CIOBase* session);
    // Forgets the session (use count -1) and closes the pool connection. The object
    // may be purged as soon as this returns: the session drops its pointer first.
    void Detach();
    int useCount() const { return use_.load(); }
    bool freed() const { return freed_.load(); }
    bool hasConn() const;
    // Closes the pool connection (the freed call follows later).
    void ClosePoolConn();

    void OnPoolRecv(uint32_t handle, const uint8_t* data, size_t length, const sockaddr_in& from) override;
    void OnPoolDisconnect(uint32_t handle) override;
    void OnPoolFreed(uint32_t handle) override;

protected:
    virtual int ProcRecvData(CIOBase& session, const uint8_t* data, size_t length, const sockaddr_in& from) = 0;
    virtual void OnSockDisConn(CIOBase& session);
    bool SendTcp(const void* data, size_t length);
    bool SendUdp(const void* data, size_t length, const sockaddr_in& to);
    bool OpenUdp();
    bool BindTcp(int fd);

    mutable std::mutex connLock_;
    std::atomic<int> use_{0};
    uint32_t conn_ = 0;
    sockaddr_in peer_{};
    const bool tcp_;
    std::atomic<bool> freed_{true};
    std::atomic<uint32_t> lastRecv_{0};
    std::atomic<uint32_t> lastSend_{0};
    std::recursive_mutex sessLock_;
    CIOBase* session_ = nullptr;
};

class CReqSvrAddr : public CIOCRSock {
public:
    CReqSvrAddr() : CIOCRSock(false) {}
    // The address step; called from the session step.
    void Step(CIOBase& session);
    void Reset();
    bool serverKnown() const { return serverKnown_; }

protected:
    int ProcRecvData(CIOBase& session, const uint8_t* data, size_t length, const sockaddr_in& from) override;

private:
    void SendGetMSvrReq(CIOBase& session);

    bool serverKnown_ = false;
    bool waiting_ = false;
    bool first_ = true;
    uint32_t sendTick_ = 0;
    uint32_t lastAttempt_ = 0;
    uint16_t seq_ = 0;
};

class CSessConn : public CIOCRSock {
public:
    CSessConn() : CIOCRSock(true) {}
    ~CSessConn() override;

    // Takes the address reply: the record and its address list.
    void SetServer(const AddrReply& reply, const std::string& preferred);
    // The connection step; called from the session step while not connected.
    void Step(CIOBase& session);
    void Reset();
    void SetBufferSize(size_t size) { split_.Init(size); }
    bool connected() const { return connected_; }
    bool waitingFirst() const { return waitingFirst_; }
    uint32_t waitingSince() const { return waitTick_; }
    // Closes the connection: SendClose first when connected.
    void Close(CIOBase& session);
    virtual void SendClose(CIOBase& session);
    void UpdateRate();
    int rate() const { return rate_.load(); }
    uint32_t lastRecvTick() const { return lastRecv_.load(); }
    uint32_t lastSendTick() const { return lastSend_.load(); }
    // Sends an 8-byte "@@@" packet of the type.
    void SendPack(uint8_t type);
    // Sends raw bytes on the connection.
    bool Send(const void* data, size_t length) { return SendTcp(data, length); }

    const std::string& connectedAddress() const { return address_; }
    uint16_t serverPort() const { return port_; }

protected:
    int ProcRecvData(CIOBase& session, const uint8_t* data, size_t length, const sockaddr_in& from) override;
    virtual void OnConnSuc(CIOBase& session);
    // The session is accepted: connected, ticks now, OnConnected.
    void MarkConnected(CIOBase& session);
    void CountReceived(size_t n);

    uint16_t seq_ = 0;

private:
    void Conn2Svr(CIOBase& session);
    void NextAddress(CIOBase& session);
    void OnSocketConnected(CIOBase& session);
    void ClosePlain();

    std::vector<std::string> list_;
    std::vector<uint8_t> firstReply_;  // the first reply's head while it arrives
    size_t index_ = 0;
    std::string address_;
    uint16_t port_ = 0;
    int plain_ = -1;
    bool connecting_ = false;
    bool waitingFirst_ = false;
    std::atomic<bool> connected_{false};
    uint32_t connectTick_ = 0;
    uint32_t waitTick_ = 0;
    platlink::CAVParse split_;
    std::mutex rateLock_;
    std::atomic<uint64_t> received_{0};  // counted per chunk without the lock
    uint32_t rateTick_ = 0;
    std::atomic<int> rate_{0};
};

// The media session. Callers' callbacks never run under the session's locks: what
// happens under them is posted and run by the thread that releases them, on a
// reference that keeps the session alive (a session is always held by a shared
// pointer while it runs).
class CIOBase : public CTaskPoolThreadBase, public std::enable_shared_from_this<CIOBase> {
public:
    // A caller's callback waiting until no lock is held.
    struct Posted {
        int kind = 0;  // kPostMsg, or a kind of the session's own
        int args[3] = {};
        uint32_t type = 0;
        PostedBytes bytes;
    };
    static constexpr int kPostMsg = 0;

    CIOBase(uint32_t addrKind, uint32_t subKind, uint16_t sessCommand, bool reconnect);
    ~CIOBase() override;
    CIOBase(const CIOBase&) = delete;
    CIOBase& operator=(const CIOBase&) = delete;

    int RunOnce() override;
    // Takes a reference that keeps the session alive while its steps or callbacks
    // run. False when it is being destroyed (its last owner let go): it is not to be
    // called at all. A session of the library's own, never held by a shared pointer,
    // is true with `keep` empty.
    bool Hold(std::shared_ptr<CIOBase>& keep);

    int StartIO(size_t bufferSize);
    int StopIO();
    // The handle is closed from inside one of its callbacks and the stop follows on
    // another thread: from now on nothing more is called back, what waits is dropped.
    void MuteCallbacks();
    // Reports a message: polled at once, the callback posted.
    void CallBackIOMsg(int msg);
    // Queues a callback (any lock may be held).
    void Post(Posted&& call);
    // Queues a call of `kind` with a copy of the bytes and three numbers.
    void PostBytes(int kind, const uint8_t* data, size_t length, int a0 = 0, int a1 = 0, int a2 = 0);
    // A buffer of an earlier call, for the bytes of the next.
    PostedBytes SpareBuffer();
    // Queues a call whose bytes `fill(call.bytes)` writes into a buffer of an earlier
    // call: taking the buffer and queueing cost one trip through the queue's lock.
    // `fill` runs under that lock and must not call back.
    template <typename Fill>
    void PostFilled(Posted&& call, Fill fill) {
        std::lock_guard g(postLock_);
        if (muted_) return;
        if (!spare_.empty()) {
            call.bytes = std::move(spare_.back());
            spare_.pop_back();
        }
        fill(call.bytes);
        posted_.push_back(std::move(call));
    }
    // Runs the queued callbacks in order with no library lock held, taking all that
    // wait at once. While another thread runs them, that thread runs these too.
    void RunPosted();
    int GetMsg(int& msg);
    void SetMsgCallBack(void* user, FUNMsgCB cb);
    void SetRealServer(const char* host, uint16_t port);
    void SetDevice(const char* devIdno, int channel, int streamType, int option);

    // A failure with message m: close the pool connection, report m, failure rule.
    void Fail(int msg);
    void FailureRule();

    bool running() const { return running_; }
    bool stopped() const { return stopped_; }
    std::recursive_mutex& stepLock() { return stepLock_; }
    CSessConn* conn() const { return conn_; }

    // Fields read by the connection objects (under the step lock).
    std::string serverHost() const;
    uint16_t serverPort() const;
    const std::string& devIdno() const { return devIdno_; }
    int channel() const { return channel_; }
    int streamType() const { return streamType_; }
    uint32_t addrKind() const { return addrKind_; }
    uint16_t sessCommand() const { return sessCommand_; }
    void SetServerValue(uint32_t v) { serverValue_ = v; }
    uint32_t serverValue() const { return serverValue_; }

    virtual std::unique_ptr<CSessConn> CreateConn();
    // Writes the session body of the address request (from packet offset 52).
    virtual size_t FillSvrAddrReq(uint8_t* out, size_t room);
    // Writes the session body of the session request; its length.
    virtual size_t FillSessReq(uint8_t* out, size_t room);
    // Judges the first reply: the message to report (accepting: kMsgAccepted).
    virtual int ParseRetPack(const uint8_t* head);
    virtual void OnConnected() {}
    virtual void OnRecvPack(uint8_t /*type*/, const uint8_t* /*body*/, size_t /*length*/) {}
    virtual void DoConnected() {}
    virtual void OnDisConn() {}
    // The session starts over or ends (failure rule): forget per-connection state.
    virtual void OnReset() {}
    // The handle is closed: release what the session holds besides its connection.
    virtual void Shutdown() {}

protected:
    // Runs one posted call (the base runs kPostMsg).
    virtual void RunCall(Posted& call);

    const uint32_t addrKind_;
    const uint32_t subKind_;
    const uint16_t sessCommand_;
    bool reconnect_;
    bool netFinished_ = false;

private:
    mutable std::mutex srvLock_;
    std::string host_;
    uint16_t port_ = 0;
    std::string devIdno_;
    int channel_ = 0;
    int streamType_ = 0;
    int option_ = 0;

    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{true};
    uint32_t serverValue_ = 0;

    std::mutex msgLock_;
    FUNMsgCB msgCb_ = nullptr;
    void* msgUser_ = nullptr;
    int lastMsg_ = 0;
    bool msgPending_ = false;

    std::mutex postLock_;
    std::condition_variable postIdle_;
    std::deque<Posted> posted_;
    std::deque<Posted> batch_;  // the calls RunPosted took (used by the thread running them only)
    std::vector<PostedBytes> spare_;
    bool postBusy_ = false;
    int postWaiters_ = 0;   // StopIO calls waiting for the running batch to end
    bool muted_ = false;    // closed: nothing more is queued
    std::atomic<uint32_t> dropped_{0};  // raised by StopIO: the rest of a running batch is dropped

    std::mutex startStopLock_;
    std::recursive_mutex stepLock_;
    CReqSvrAddr* req_ = nullptr;
    CSessConn* conn_ = nullptr;
};

// The library's global object: settings given by the platform client and the
// registry of connection objects.
class CGlobal : public CTaskPoolThreadBase {
public:
    static CGlobal& Get();
    static void Destroy();

    int RunOnce() override;
    // The purge runs every few seconds: a step at a fifth of its period is enough.
    uint32_t StepPeriodMs() const override;

    void SetSession(const char* session);
    std::string Session() const;  // up to 39 characters
    void SetDirSvr(const char* host, uint16_t port);
    std::string DirHost() const;
    // False when the directory server did not resolve.
    bool DirAddr(sockaddr_in& addr) const;
    void SetInitFlag(int flag) { initFlag_ = flag; }
    int InitFlag() const { return initFlag_; }

    // Takes a new connection object in, already attached to its session: the purge
    // only ever sees it in use until the session detaches it.
    template <typename T>
    T* Register(std::unique_ptr<T> object, CIOBase* session) {
        object->Attach(session);
        T* raw = object.get();
        std::lock_guard g(regLock_);
        registry_.emplace(raw, std::move(object));
        return raw;
    }
    // Deletes every registered object that nobody uses and the pool has freed.
    void Purge();
    // Deletes all (library unload, pools stopped).
    void Clear();
    size_t RegistrySize() const;

private:
    CGlobal() = default;

    mutable std::mutex lock_;
    std::string session_;
    std::string dirHost_;
    uint16_t dirPort_ = 0;
    sockaddr_in dirAddr_{};
    bool dirResolved_ = false;
    std::atomic<int> initFlag_{0};

    mutable std::mutex regLock_;
    std::map<CIOCRSock*, std::unique_ptr<CIOCRSock>> registry_;
    uint32_t lastPurge_ = 0;
};

// The module settings file ("<library>.ini" beside the library), section "CONFIG".
int ReadConfigInt(const char* key, int def);
std::string ConfigPath();
void SetConfigPathForTesting(const std::string& path);

}  // namespace mediasess
