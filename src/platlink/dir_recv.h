#pragma once
// Directory queries: one request over TCP to the session server, accepted by a
// reply header, then a stream of "@@@" packets with records and counts until an
// end packet. The worker runs the stream; each query kind builds its request and
// sorts its data packets into record and count callbacks.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/thread_base.h"
#include "platlink/down_records.h"
#include "platlink/feature.h"
#include "platlink/platlink.h"
#include "platwire/av_parse.h"

namespace platlink {

class CIDirRecv : public CFeature {
public:
    CIDirRecv() = default;
    ~CIDirRecv() override;
    CIDirRecv(const CIDirRecv&) = delete;
    CIDirRecv& operator=(const CIDirRecv&) = delete;

    void SetMsgCB(void* user, FUNDirMsgCB cb);
    void SetDataCB(void* user, FUNDirDataCB cb) { dataCb_ = cb, dataUser_ = user; }
    void SetCustomDataCB(void* user, FUNDirCustomDataCB cb) { customCb_ = cb, dataUser_ = user; }
    void SetCountCB(void* user, FUNDirCountCB cb) { countCb_ = cb, countUser_ = user; }
    void SetDevCountCB(void* user, FUNDirCountCB cb) { devCountCb_ = cb, devCountUser_ = user; }

    // Starts the worker with the request built by the kind's Start; 1 while a worker
    // is present from an earlier start.
    int StartWith(std::vector<uint8_t> body);
    // Stops the worker; false when none was present.
    bool StopWorker();
    void Shutdown() override { StopWorker(); }

    int lastMsg() const { return lastMsg_; }

protected:
    virtual uint8_t mainType() const { return 4; }
    virtual uint16_t command() const = 0;
    // A data packet of the stream; false when it is malformed (the query then fails).
    virtual bool OnData(const DirData& d) = 0;
    // Record and count callbacks of the alarm, user-log and download-task queries
    // need their user pointer too.
    virtual bool needsUser() const { return false; }

    void Record(const void* rec);
    void Count(intptr_t value);
    void DevCount(intptr_t value);
    void CustomData(const void* data, int length);

private:
    void Run();
    int SendRequest(bool& mayRetry);
    void Report(int msg, int code);
    int StreamLoop();

    std::mutex sockLock_;
    int sock_ = -1;
    std::mutex msgLock_;
    FUNDirMsgCB msgCb_ = nullptr;
    void* msgUser_ = nullptr;
    FUNDirDataCB dataCb_ = nullptr;
    FUNDirCustomDataCB customCb_ = nullptr;
    void* dataUser_ = nullptr;
    FUNDirCountCB countCb_ = nullptr;
    void* countUser_ = nullptr;
    FUNDirCountCB devCountCb_ = nullptr;
    void* devCountUser_ = nullptr;
    bool ended_ = false;
    int lastMsg_ = 0;
    int lastCode_ = 0;
    bool endReceived_ = false;
    std::vector<uint8_t> request_;
    CAVParse parse_;
    CThreadBase thread_;
};

// Query kinds; begin and end are 16-byte time records.
class CIDirAlarmQuery final : public CIDirRecv {
public:
    CIDirAlarmQuery(uint32_t page1, uint32_t page2) : page1_(page1), page2_(page2) {}
    ~CIDirAlarmQuery() override { StopWorker(); }
    int Start(const char* devs, int devCount, const uint32_t* types, int typeCount, const void* begin,
              const void* end, bool pairs);
protected:
    uint16_t command() const override { return command_; }
    bool OnData(const DirData& d) override;
    bool needsUser() const override { return true; }
private:
    uint32_t page1_, page2_;
    uint16_t command_ = 3;
};

class CIDirUsrLog final : public CIDirRecv {
public:
    CIDirUsrLog(uint32_t page1, uint32_t page2) : page1_(page1), page2_(page2) {}
    ~CIDirUsrLog() override { StopWorker(); }
    int Start(const uint32_t* types, int typeCount, const void* begin, const void* end);
protected:
    uint16_t command() const override { return 14; }
    bool OnData(const DirData& d) override;
    bool needsUser() const override { return true; }
private:
    uint32_t page1_, page2_;
};

class CIDirCustomQuery final : public CIDirRecv {
public:
    ~CIDirCustomQuery() override { StopWorker(); }
    int Start(const uint32_t* ids, int idCount, uint32_t value, const char* text, const char* code);
protected:
    uint16_t command() const override { return 20; }
    bool OnData(const DirData& d) override;
};

class CDirDloadTaskQuery final : public CIDirRecv {
public:
    CDirDloadTaskQuery(uint32_t page1, uint32_t page2) : page1_(page1), page2_(page2) {}
    ~CDirDloadTaskQuery() override { StopWorker(); }
    int Start(const char* devs, int devCount, uint32_t value, const char* text, const void* begin, const void* end);
protected:
    uint16_t command() const override { return 26; }
    bool OnData(const DirData& d) override;
    bool needsUser() const override { return true; }
private:
    uint32_t page1_, page2_;
};

class CIVehiTrack final : public CIDirRecv {
public:
    ~CIVehiTrack() override { StopWorker(); }
    int Start(const char* dev, const void* begin, const void* end, uint32_t a, uint32_t b, uint32_t c);
protected:
    uint16_t command() const override { return command_; }
    bool OnData(const DirData& d) override;
private:
    uint16_t command_ = 1;
};

class CIVehiTrackInFence final : public CIDirRecv {
public:
    ~CIVehiTrackInFence() override { StopWorker(); }
    int Start(const uint32_t* ids, int idCount, const void* begin, const void* end, uint32_t a, uint32_t b,
              const char* text1, const char* text2);
protected:
    uint16_t command() const override { return command_; }
    bool OnData(const DirData& d) override;
private:
    uint16_t command_ = 18;
};

class CTransPortDataQuery final : public CIDirRecv {
public:
    CTransPortDataQuery(uint32_t page1, uint32_t page2) : page1_(page1), page2_(page2) {}
    ~CTransPortDataQuery() override { StopWorker(); }
    int Start(const char* devs, int devCount, uint32_t value, const void* begin, const void* end);
protected:
    uint16_t command() const override { return 11; }
    bool OnData(const DirData& d) override;
private:
    uint32_t page1_, page2_;
};

}  // namespace platlink
