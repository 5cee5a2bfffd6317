#pragma once
// Data channels: TCP connections to a data server that the session server assigns
// per request, carrying stream packets. The receive side fetches data from the
// platform, the send side sends data to it and resumes at the offset the server
// names. Concrete kinds supply the request description and the data handling.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/thread_base.h"
#include "platlink/feature.h"
#include "platlink/platlink.h"
#include "platlink/sock_ops.h"
#include "platwire/av_parse.h"

namespace platlink {

inline constexpr size_t kRecvRequestSize = 624;
inline constexpr size_t kSendRequestSize = 404;
inline constexpr size_t kAddrRequestSize = 628;
inline constexpr size_t kChunkSize = 4096;

class CIDataRecv : public CFeature {
public:
    CIDataRecv();
    ~CIDataRecv() override;
    CIDataRecv(const CIDataRecv&) = delete;
    CIDataRecv& operator=(const CIDataRecv&) = delete;

    void SetRequest(const char* idno, uint32_t kind);
    void SetMsgCB(void* user, FUNDataMsgCB cb);
    void SetDataCB(void* user, FUNDataRecvCB cb);
    // 1 when the worker was started, 0 when one runs already.
    int Start();
    // 1 after stopping the worker, 0 when none was present.
    int Stop();
    void Shutdown() override { Stop(); }
    // Kilobytes per second over the last whole second.
    int Rate();

protected:
    virtual std::string SvrHost() = 0;
    virtual uint16_t SvrPort() = 0;
    virtual std::string SvrSession() = 0;
    virtual void Prepare() {}
    // A data packet: the 8-byte inner header, the bytes behind it and their count.
    virtual void DeliverData(const uint8_t* inner, const uint8_t* data, size_t length) {
        (void)inner, (void)data, (void)length;
    }
    void CallData(const uint8_t* data, size_t length, int type);
    void Message(int msg, int param);

    uint8_t request_[kRecvRequestSize] = {};

private:
    void Run();
    int StreamLoop();
    int HandlePacket(const AVPacket& pkt);
    void SendSmall(uint8_t type, uint32_t waitMs);

    uint8_t addr_[SvrAddrInfo::kSize] = {};
    std::mutex sockLock_;
    int sock_ = -1;
    std::atomic<bool> addrMark_{false};
    std::mutex msgLock_;
    FUNDataMsgCB msgCb_ = nullptr;
    void* msgUser_ = nullptr;
    int lastMsg_ = 0;
    std::mutex dataLock_;
    FUNDataRecvCB dataCb_ = nullptr;
    void* dataUser_ = nullptr;
    CThreadBase thread_;
    CAVParse parse_;
    std::mutex statLock_;
    uint64_t statStart_ = 0;
    uint64_t statBytes_ = 0;
    int rate_ = 0;
    bool endMark_ = false;
};

// A receive channel on the session server of the login.
class CIDataRecvEx : public CIDataRecv {
protected:
    std::string SvrHost() override;
    uint16_t SvrPort() override;
    std::string SvrSession() override;
};

class CIDataSend : public CFeature {
public:
    CIDataSend();
    ~CIDataSend() override;
    CIDataSend(const CIDataSend&) = delete;
    CIDataSend& operator=(const CIDataSend&) = delete;

    void SetMsgCB(void* user, FUNUploadMsgCB cb);
    // 1 when the worker was started, 0 when one runs already.
    int Start();
    // 1 after stopping the worker, 0 when none was present.
    int Stop();
    void Shutdown() override { Stop(); }
    bool IsRunning() const { return thread_.HasThread(); }
    // First u32 of the server address record.
    uint32_t AddrFirst() const;

protected:
    virtual void Position(uint32_t offset) = 0;
    // The next chunk of at most `capacity` bytes; false when the source is exhausted.
    virtual bool ReadChunk(uint8_t* buf, size_t capacity, size_t& length, uint32_t& first, uint32_t& second) {
        (void)buf, (void)capacity, (void)length, (void)first, (void)second;
        return false;
    }
    virtual void OnPacket(uint8_t type, const uint8_t* payload, size_t length) { (void)type, (void)payload, (void)length; }
    // Upload results (19) and progress (20) of the server.
    void HandleUploadResult(uint8_t type, const uint8_t* payload, size_t length);
    void Message(int msg, int param);
    void SetDone() { done_ = true; }

    uint8_t request_[kSendRequestSize] = {};

private:
    void Run();
    int SendLoop();

    uint8_t addr_[SvrAddrInfo::kSize] = {};
    std::mutex sockLock_;
    int sock_ = -1;
    uint64_t lastSend_ = 0, lastRecv_ = 0;
    std::mutex msgLock_;
    FUNUploadMsgCB msgCb_ = nullptr;
    void* msgUser_ = nullptr;
    CThreadBase thread_;
    bool endSent_ = false;
    std::atomic<bool> done_{false};
    uint8_t recvBuf_[1460];
    std::unique_ptr<uint8_t[]> sendBuf_;
    size_t pendingLen_ = 0, pendingSent_ = 0;
    CAVParse parse_;
};

// The data server address request (3/1) of both sides; 0 and the record, or a code.
int RequestDataServer(const CThreadBase& thread, const std::string& host, uint16_t port, const std::string& session,
                      uint32_t side, const uint8_t* desc, size_t descLen, int tries, uint8_t* addr, bool log);

}  // namespace platlink
