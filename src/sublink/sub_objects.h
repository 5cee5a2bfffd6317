#pragma once
// The subscription objects: the manager, one subscription with its registration
// connection (UDP) and its device-list connection (TCP), stepped by the thread
// pool; socket traffic goes through the network pool.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/sockpool/sockpool.h"
#include "outside/taskpool/taskpool.h"
#include "sublink/sub_wire.h"
#include "sublink/sublink.h"

namespace sublink {

class CSessSubsReq;

// Base of both connections. The pool connection's callbacks reach it with the
// object as user pointer; the object lives until the pool reports it free.
class CSockObj {
public:
    CSockObj(bool tcp, CSessSubsReq* owner);
    virtual ~CSockObj();
    CSockObj(const CSockObj&) = delete;
    CSockObj& operator=(const CSockObj&) = delete;

    virtual void OnRecv(const uint8_t* data, size_t length, const sockaddr_in& from) = 0;
    virtual void OnSendComplete() {}
    virtual void OnDisconnect() {}

    // True when the network pool holds nothing of this connection.
    bool IsFree() const { return free_.load(); }
    // Clears the owner under the owner lock: no callback reaches the subscription after.
    void Detach();
    void ClosePool();

protected:
    bool OpenUdp();
    bool AttachTcp(int sock);
    bool SendUdp(const std::vector<uint8_t>& msg, const sockaddr_in& to);
    bool SendTcp(const std::vector<uint8_t>& msg);
    void RegisterCallbacks(SOCKPOOL_HANDLE h);

    static int RecvCB(SOCKPOOL_HANDLE h, const SOCKPOOL_NetIOBuffer* buf, const sockaddr_in* from, void* usr);
    static void SendCB(SOCKPOOL_HANDLE h, const SOCKPOOL_NetIOBuffer* buf, int value, void* usr);
    static void DiscCB(SOCKPOOL_HANDLE h, void* usr);
    static void FreeCB(SOCKPOOL_HANDLE h, void* usr);

    std::mutex handleLock_;
    SOCKPOOL_HANDLE handle_ = 0;
    bool tcp_ = false;
    std::atomic<bool> free_{true};
    std::atomic<uint32_t> lastRecv_{0};
    // Set by every datagram from the server; the next step makes it the time last
    // heard, so a record costs no clock read.
    std::atomic<bool> heard_{false};
    std::atomic<uint32_t> lastSend_{0};
    std::recursive_mutex ownerLock_;  // recursive: steps that hold it reset to the configured server
    CSessSubsReq* owner_ = nullptr;
};

class CSReqRegister : public CSockObj {
public:
    CSReqRegister(CSessSubsReq* owner, uint16_t kind);
    bool Open();
    void Step();
    bool IsRegistered() const;
    void LogoutOnce();
    void OnRecv(const uint8_t* data, size_t length, const sockaddr_in& from) override;

private:
    void RegisterAgainLocked(uint32_t now);
    void ToConfiguredLocked();

    mutable std::mutex stateLock_;
    std::string key_;
    KeyField keyField_{};  // key_ as the pushes' session field carries it
    uint16_t kind_ = 0;
    uint32_t lastRegister_ = 0;
    bool registered_ = false;
    bool awaiting_ = false;
    bool registerNow_ = true;
    uint32_t lastKeepAlive_ = 0;
    bool logoutAllowed_ = true;
    std::vector<uint8_t> area_;
    bool listMode_ = false;
    std::vector<std::string> list_;
    size_t index_ = 0;
    uint16_t areaPort_ = 0;
    sockaddr_in dest_{};
    bool destValid_ = false;
};

class CSReqDevList : public CSockObj {
public:
    explicit CSReqDevList(CSessSubsReq* owner);
    ~CSReqDevList() override;
    void Poll();
    void Restart();  // connect now, from a clean state
    bool Accepted() const;
    void CloseAll();
    void OnRecv(const uint8_t* data, size_t length, const sockaddr_in& from) override;

private:
    void ResetLocked();
    void ConnectedLocked(uint32_t now);

    mutable std::mutex stateLock_;
    int sock_ = -1;
    bool connectNow_ = false;
    uint32_t lastAttempt_ = 0;
    bool attempted_ = false;
    uint32_t madeAt_ = 0;
    bool connecting_ = false;
    bool awaiting_ = false;
    bool accepted_ = false;
    std::vector<uint8_t> reply_;
};

class CSessSubsReq : public CTaskPoolThreadBase {
public:
    explicit CSessSubsReq(int kind);
    ~CSessSubsReq() override;

    int RunOnce() override;

    void SetServer(const char* host, uint16_t port);
    void SetDevices(_tagSubsDevInfo* devs, int count);
    void SetDataCB(void* user, FUNSubsDataCB cb);
    int StartWork();
    int StopWork();

    // For the connections.
    int kind() const { return kind_; }
    uint16_t NextSeq() { return ++seq_; }
    void CurrentServer(std::string& host, uint16_t& port) const;
    void ConfiguredServer(std::string& host, uint16_t& port) const;
    void SetCurrentServer(const std::string& host, uint16_t port);
    void OnRegistered(const std::string& key);
    std::string Key() const;
    std::vector<uint8_t> FillDevList();
    void Deliver(const uint8_t* body, size_t length);

private:
    void DevListStep();

    const int kind_;
    mutable std::mutex srvLock_;
    std::string cfgHost_;
    uint16_t cfgPort_ = 0;
    std::string curHost_;
    uint16_t curPort_ = 0;
    std::mutex cbLock_;
    FUNSubsDataCB cb_ = nullptr;
    void* cbUser_ = nullptr;
    std::atomic<uint16_t> seq_{0};
    mutable std::mutex keyLock_;
    std::string key_;
    std::mutex workLock_;
    CSReqRegister* reg_ = nullptr;
    CSReqDevList* devList_ = nullptr;
    std::mutex devLock_;
    std::vector<SubsDevKey> devKeys_;  // the device set: sorted, each identity once
    std::unique_ptr<_tagSubsDevInfo[]> devs_;
    int devCount_ = 0;
    bool changed_ = false;
    std::atomic<bool> inProgress_{true};
};

class CMgrSubsRequest : public CTaskPoolThreadBase {
public:
    static CMgrSubsRequest& Instance();
    // Deletes the manager (stops its pool first).
    static void Destroy();

    int RunOnce() override;

    void SetSession(const char* text);
    std::string Session() const;
    int Start(int threads);
    TASKPOOL_HANDLE Pool() const { return pool_.load(); }
    // Takes a stopped connection; it is deleted once the network pool lets it go.
    void Retire(CSockObj* conn);

private:
    CMgrSubsRequest() = default;
    ~CMgrSubsRequest() override;
    // Deletes the retired connections that are free, waiting up to waitMs for the rest.
    void DeleteFree(uint32_t waitMs);

    mutable std::mutex sessLock_;
    std::string session_;
    std::mutex lock_;
    std::list<CSockObj*> retired_;
    uint32_t lastHousekeeping_ = 0;
    std::atomic<TASKPOOL_HANDLE> pool_{0};
    bool ownSockPool_ = false;
};

}  // namespace sublink
