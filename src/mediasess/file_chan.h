#pragma once
// The file channels of the library: the data-receive channel (a data server that
// the session server assigns per request, "@@@" packets with file records or file
// data) and the server-query stream (one request to the session server, then
// packets until an end packet). Each runs on a worker thread of its own; the kinds
// supply the request and the handling of data packets.
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mediasess/mediasess.h"
#include "platlink/av_parse.h"

namespace mediasess {

// A worker thread with a stop request that its waits observe.
class CChanWorker {
public:
    ~CChanWorker() { Join(); }
    template <typename F>
    void Start(F fn) {
        Join();
        {
            std::lock_guard g(lock_);
            stop_ = false;
        }
        done_ = false;
        thread_ = std::thread([this, fn = std::move(fn)]() mutable {
            fn();
            done_ = true;
        });
    }
    void SetStop();
    void Join();
    // A thread is held (from a start until the next stop), ended or not.
    bool present() const { return thread_.joinable(); }
    // A held thread that has not yet ended.
    bool running() const { return thread_.joinable() && !done_; }
    bool stopSet() const;
    // Waits up to `ms`; true when a stop was requested.
    bool WaitStop(uint32_t ms) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable cv_;
    bool stop_ = false;
    std::atomic<bool> done_{true};
    std::thread thread_;
};

// The polled last message of a channel (message and value, pending flag).
class CChanMsg {
public:
    void Set(int msg, int value);
    // 1 when none is pending; else 0 with the message and value.
    int Poll(int& msg, int& value);
    void Clear();

private:
    std::mutex lock_;
    int msg_ = 0, value_ = 0;
    bool pending_ = false;
};

// Socket helpers of the channels (blocking sends and receives with time-outs on
// non-blocking sockets).
int ChanConnectAlong(const std::vector<std::string>& list, uint16_t port, const CChanWorker& worker);
bool ChanSendAll(int sock, const uint8_t* data, size_t length, uint32_t ms);
bool ChanRecvExact(int sock, uint8_t* data, size_t length, uint32_t ms, const CChanWorker& worker);
// A UDP request to host:port; 0 and the reply (from that address only), 101 without one.
int ChanUdpRequest(const std::string& host, uint16_t port, const std::vector<uint8_t>& request,
                   std::vector<uint8_t>& reply, const CChanWorker& worker);

inline constexpr size_t kChanRequestSize = 624;

class CDataRecv {
public:
    CDataRecv();
    virtual ~CDataRecv();
    CDataRecv(const CDataRecv&) = delete;
    CDataRecv& operator=(const CDataRecv&) = delete;

    void SetRequest(const char* idno, uint32_t kind);
    void SetDataMsgCB(void* user, FUNDataMsgCB cb);
    int PollMsg(int& msg, int& value) { return msgs_.Poll(msg, value); }
    // 1 when the worker was started, 0 when one runs already (a worker that has
    // ended is released first).
    int StartChan();
    // 1 after stopping the worker, 0 when none was present.
    int StopChan();
    bool chanRunning() const { return worker_.running(); }
    int Rate();

protected:
    virtual std::string SvrHost() = 0;
    virtual uint16_t SvrPort() = 0;
    virtual std::string SvrSession() = 0;
    // Before every connect attempt.
    virtual void Prepare() {}
    // A data packet: the 8-byte inner header, the bytes behind it and their count.
    // 0, or a code that ends the stream: the channel connects again (Prepare first)
    // and fails with that code when its attempts are used up.
    virtual int DeliverData(const uint8_t* inner, const uint8_t* data, size_t length) = 0;
    void Message(int msg, int param);
    // Fails the channel with (1, code) and ends its stream.
    void FailEnd(int code);
    bool ended() const { return endMark_; }

    uint8_t request_[kChanRequestSize] = {};

private:
    void Run();
    int StreamLoop(int sock);
    int HandlePacket(const platlink::AVPacket& pkt);

    CChanWorker worker_;
    std::mutex sockLock_;
    int sock_ = -1;
    std::mutex msgLock_;
    FUNDataMsgCB msgCb_ = nullptr;
    void* msgUser_ = nullptr;
    CChanMsg msgs_;
    platlink::CAVParse parse_;
    std::mutex statLock_;
    uint32_t statStart_ = 0;
    uint64_t statBytes_ = 0;
    int rate_ = 0;
    std::atomic<bool> endMark_{false};
};

// The server-query stream of a server search.
class CDirRecv {
public:
    CDirRecv();
    virtual ~CDirRecv();
    CDirRecv(const CDirRecv&) = delete;
    CDirRecv& operator=(const CDirRecv&) = delete;

    void SetDirMsgCB(void* user, FUNDirMsgCB cb);
    int PollMsg(int& msg, int& value) { return msgs_.Poll(msg, value); }
    // 1 while a worker is present from an earlier start; else 0 once started.
    int StartWith(uint16_t command, uint16_t replyCommand, std::vector<uint8_t> body);
    // 1 after stopping a worker, 0 when none was present.
    int StopDir();

protected:
    virtual std::string SvrHost() = 0;
    virtual uint16_t SvrPort() = 0;
    virtual std::string SvrSession() = 0;
    // True when the server's address is asked first (a server named for the search).
    virtual bool AskServerAddress() = 0;
    virtual void OnData(const uint8_t* payload, const uint8_t* data, size_t length) = 0;

private:
    void Run();
    int SendRequest(bool& mayRetry);
    void Report(int msg, int code);

    CChanWorker worker_;
    std::mutex sockLock_;
    int sock_ = -1;
    std::mutex msgLock_;
    FUNDirMsgCB msgCb_ = nullptr;
    void* msgUser_ = nullptr;
    CChanMsg msgs_;
    uint16_t command_ = 0, reply_ = 0;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> svrInfo_;
    platlink::CAVParse parse_;
};

}  // namespace mediasess
