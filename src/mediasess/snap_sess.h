#pragma once
// Snapshots (one picture of a channel, in pieces), the snapshot timer with its
// pool of download objects, transparent queries and the query queue.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mediasess/media_wire.h"
#include "mediasess/sess_base.h"

namespace mediasess {

typedef void (*FUNSnapDataCBInner)(const uint8_t* pData, int nLen, int nOffset, void* pUsr);
typedef void (*FUNSnapTimerDataCBInner)(const char* szDevIDNO, int nChannel, const uint8_t* pData, int nLen,
                                        void* pUsr);
typedef void (*FUNQueryDataCBInner)(const uint8_t* pData, int nLen, void* pUsr);

// A session that ends on its first failure and reports `msg`.
class CIOOnce : public CIOBase {
public:
    using CIOBase::CIOBase;
    // Ends the session (stopped, connection closed) and reports the message.
    void EndWith(int msg);
};

class CIOSnapshot : public CIOOnce {
public:
    static constexpr size_t kBufferSize = 10240;
    CIOSnapshot(const char* dev, int channel, uint8_t option);
    void SetDataCB(void* user, FUNSnapDataCBInner cb);

    size_t FillSvrAddrReq(uint8_t* out, size_t room) override;
    size_t FillSessReq(uint8_t* out, size_t room) override { return FillSvrAddrReq(out, room); }
    void OnRecvPack(uint8_t type, const uint8_t* body, size_t length) override;
    void OnConnected() override;
    // Keep-alives, and the end of a snapshot whose peer moves no picture data for
    // the silence limit (keep-alives do not count).
    void DoConnected() override;

protected:
    void RunCall(Posted& call) override;

private:
    static constexpr int kPostPiece = 1;
    uint8_t option_;
    std::atomic<uint32_t> lastMove_{0};  // the tick of the last piece, end or failure
    std::mutex cbLock_;
    FUNSnapDataCBInner cb_ = nullptr;
    void* user_ = nullptr;
};

class CMgrSnapshot;

// One device channel of the snapshot timer.
class CDownSnapshot {
public:
    CDownSnapshot() = default;
    ~CDownSnapshot();
    CDownSnapshot(const CDownSnapshot&) = delete;
    CDownSnapshot& operator=(const CDownSnapshot&) = delete;

    void Assign(CMgrSnapshot* mgr, const std::string& dev, int channel);
    void SetIntervals(int timed, int cont, int count);
    // Starts a snapshot when one is due.
    void StartDown();
    // Stops and closes the running snapshot, if any.
    void StopDown();
    void DoDataCB(const uint8_t* data, int length, int offset);
    void DoRealMsgCB(int msg);

private:
    bool Due();
    void DoFinished(bool success);

    std::mutex lock_;
    CMgrSnapshot* mgr_ = nullptr;
    std::string dev_;
    int channel_ = 0;
    std::unique_ptr<CIOSnapshot> session_;
    std::unique_ptr<CSnapPicture> picture_;
    bool busy_ = false;
    uint32_t seriesStart_ = 0, lastShot_ = 0;
    int timed_ = 0, cont_ = 0, count_ = 0, shots_ = 0;
};

// The pool of download objects.
class CObjPool {
public:
    explicit CObjPool(size_t initial = 20);
    CDownSnapshot* Take();
    // Stops the object's snapshot and keeps the object for later use.
    void Give(CDownSnapshot* object);
    size_t freeCount() const;

private:
    void Grow(size_t n);
    mutable std::mutex lock_;
    std::map<CDownSnapshot*, std::unique_ptr<CDownSnapshot>> all_;
    std::deque<CDownSnapshot*> free_;
    size_t grow_ = 20, keep_ = 1024;
    uint32_t lastTrim_ = 0;
};

class CMgrSnapshot {
public:
    static CMgrSnapshot& Get();
    static void Destroy();
    ~CMgrSnapshot();

    int Open();
    void SetInterval(int ms);
    void SetDataCB(void* user, FUNSnapTimerDataCBInner cb);
    int SetDev(const char* dev, int channel, int mode, int timed, int cont, int count);
    int Stop();
    // A finished picture joins the delivery queue.
    void AddPicture(const std::string& dev, int channel, std::vector<uint8_t> bytes);

private:
    void Checker();
    void Deliverer();
    bool WaitStop(uint32_t ms);

    std::mutex devLock_;
    std::map<std::string, CDownSnapshot*> devs_;
    std::atomic<uint32_t> interval_{100};
    uint32_t lastCheck_ = 0;
    struct Picture {
        std::string dev;
        int channel;
        std::vector<uint8_t> bytes;
    };
    std::mutex picLock_;
    std::deque<Picture> pictures_;
    std::mutex cbLock_;
    FUNSnapTimerDataCBInner cb_ = nullptr;
    void* user_ = nullptr;
    std::mutex runLock_;
    bool started_ = false;
    std::mutex stopLock_;
    std::condition_variable stopCv_;
    bool stop_ = false;
    std::thread checker_, deliverer_;
    CObjPool pool_;
};

class CIOQueryTransparent : public CIOOnce {
public:
    static constexpr size_t kBufferSize = 30720;
    explicit CIOQueryTransparent(const char* dev);
    void SetDataCB(void* user, FUNQueryDataCBInner cb);
    void SetQuery(int type, const char* param);
    void ClearFinished() { finished_ = false; }

    size_t FillSvrAddrReq(uint8_t* out, size_t room) override;
    size_t FillSessReq(uint8_t* out, size_t room) override { return FillSvrAddrReq(out, room); }
    void OnRecvPack(uint8_t type, const uint8_t* body, size_t length) override;
    void DoConnected() override;

protected:
    void RunCall(Posted& call) override;

private:
    static constexpr int kPostPiece = 1;
    uint32_t type_ = 0;
    std::string param_;
    bool finished_ = false;
    std::mutex cbLock_;
    FUNQueryDataCBInner cb_ = nullptr;
    void* user_ = nullptr;
};

// Runs queued queries one at a time, lowest handle first.
class CQTMgr {
public:
    static CQTMgr& Get();
    ~CQTMgr();
    void AddQT(uint32_t handle, std::shared_ptr<CIOQueryTransparent> q);
    void DelQT(uint32_t handle);
    void Start();
    void Stop();

private:
    void Run();
    std::mutex lock_;
    std::map<uint32_t, std::shared_ptr<CIOQueryTransparent>> queue_;
    bool running_ = false;
    std::mutex stopLock_;
    std::condition_variable stopCv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace mediasess
