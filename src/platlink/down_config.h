#pragma once
// Configuration downloads: one request/reply exchange over a fresh TCP connection
// to the session server on a worker thread, retried, the reply body cut into
// records for the caller's callbacks. Each kind builds its request and cuts its reply.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/thread_base.h"
#include "platlink/feature.h"
#include "platlink/platlink.h"
#include "platlink/reply_body.h"

namespace platlink {

// Request bodies of the set kinds (empty when an argument is unusable).
std::vector<uint8_t> BodyCountRecords(const void* records, int count, size_t size);
std::vector<uint8_t> BodyFence(const void* fence, const void* points, int count);
std::vector<uint8_t> BodyDevOflTask(const char* idno, uint32_t value);
std::vector<uint8_t> BodyMulDevOflTask(const char* idnos, int count, uint32_t a, uint32_t b);
std::vector<uint8_t> BodyCopyDevOflTask(const void* entries, uint32_t value, int count, const char* text);

class CIDownConfig : public CFeature {
public:
    CIDownConfig(uint8_t mainType, uint16_t command) : mainType_(mainType), command_(command) {}
    ~CIDownConfig() override;
    CIDownConfig(const CIDownConfig&) = delete;
    CIDownConfig& operator=(const CIDownConfig&) = delete;

    void SetRecordCB(void* user, FUNDownDataCB cb) { recCb_ = cb, recUser_ = user; }
    void SetMsgCB(void* user, FUNDownMsgCB cb) { msgCb_ = cb, msgUser_ = user; }
    void SetRawCB(void* user, FUNDownRawCB cb) { rawCb_ = cb, rawUser_ = user; }
    // 0 when the worker was started; 1 while one is present from an earlier start.
    int Start();
    // 1 when no worker is present; 0 after it ended.
    int Stop();
    void Shutdown() override { Stop(); }

    uint8_t mainType() const { return mainType_; }
    uint16_t command() const { return command_; }
    // Only on the worker's thread while a reply is being delivered: takes the
    // reply's body over, so that its bytes stay where they are after the delivery
    // (the caller deletes it). Null at any other time.
    ReplyBody* HoldReply();

protected:
    // The request body of one attempt.
    virtual std::vector<uint8_t> BuildBody() { return body_; }
    // Cuts the reply body into records.
    virtual void Deliver(const uint8_t* body, size_t length) = 0;

    void Record(int type, const void* record);
    static void RecordThunk(void* self, int type, const uint8_t* record) {
        static_cast<CIDownConfig*>(self)->Record(type, record);
    }
    // Delivers a record cut from the body in order, then gives the body's memory
    // before it back: the caller copies what it keeps, so a large download holds
    // one copy of the fleet rather than two.
    static void RecordReleasingThunk(void* self, int type, const uint8_t* record) {
        auto* me = static_cast<CIDownConfig*>(self);
        me->Record(type, record);
        if (me->delivering_) me->delivering_->ReleaseBefore(record);
    }
    void Msg(int msg, int param, const void* data);
    void Raw(int type, const void* body, size_t length);
    bool HasRaw() const { return rawCb_ != nullptr; }
    bool HasRecordCb() const { return recCb_ != nullptr; }

    uint8_t mainType_;
    uint16_t command_;
    std::vector<uint8_t> body_;
    bool reportFinish_ = true;
    bool recordNeedsUser_ = true;

private:
    void Run();
    // The end of the download told to the callbacks: failed (result not 0) or finished.
    void ReportEnd(int result);
    int Attempt();

    FUNDownDataCB recCb_ = nullptr;
    void* recUser_ = nullptr;
    FUNDownMsgCB msgCb_ = nullptr;
    void* msgUser_ = nullptr;
    FUNDownRawCB rawCb_ = nullptr;
    void* rawUser_ = nullptr;
    std::mutex sockLock_;
    int sock_ = -1;
    ReplyBody* delivering_ = nullptr;  // the body being delivered, on the worker's thread
    CThreadBase thread_;
};

// application information, 6/17
class CIDownAppInfo final : public CIDownConfig {
public:
    CIDownAppInfo();
    ~CIDownAppInfo() override { Stop(); }
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

// groups and vehicles, 2/32 (2/60 with the extended flag)
class CIDownConfigDevEx final : public CIDownConfig {
public:
    CIDownConfigDevEx() : CIDownConfig(2, 32) { body_.assign(4, 0); }
    ~CIDownConfigDevEx() override { Stop(); }
    void SetExtended(bool on) { command_ = on ? 60 : 32; }
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

// groups, vehicles and relations, 2/76
class CIDownConfigDevJT808 final : public CIDownConfig {
public:
    CIDownConfigDevJT808() : CIDownConfig(2, 76) { body_.assign(4, 0); }
    ~CIDownConfigDevJT808() override { Stop(); }
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

// A count and fixed-size records behind it, each as cb(type, record).
class CIDownCounted : public CIDownConfig {
public:
    CIDownCounted(uint8_t mainType, uint16_t command, size_t first, size_t recordSize, int type = 1)
        : CIDownConfig(mainType, command), first_(first), size_(recordSize), type_(type) {}
protected:
    void Deliver(const uint8_t* body, size_t length) override;
    size_t first_, size_;
    int type_;
};

template <uint8_t M, uint16_t C, size_t Size>
class CIDownCountedKind final : public CIDownCounted {
public:
    CIDownCountedKind() : CIDownCounted(M, C, 4, Size) {}
    ~CIDownCountedKind() override { Stop(); }
};
using CIDownConfigArmShield = CIDownCountedKind<6, 3, 4>;
using CIDownDevOliResistance = CIDownCountedKind<6, 56, 1064>;
using CIDownDevSnapshotPlan = CIDownCountedKind<6, 60, 156>;
using CIDownDevFence = CIDownCountedKind<6, 64, 604>;

class CIDownVehiDriveStatus final : public CIDownCounted {
public:
    CIDownVehiDriveStatus() : CIDownCounted(6, 88, 4, 1088) { recordNeedsUser_ = false; }
    ~CIDownVehiDriveStatus() override { Stop(); }
};

// device IPs, 2/58: request u32 count, u32 0, identities; reply records from byte 8
class CIDownDevIP final : public CIDownCounted {
public:
    CIDownDevIP() : CIDownCounted(2, 58, 8, 68) { body_.assign(8, 0); }  // no identities
    ~CIDownDevIP() override { Stop(); }
    void SetDevices(const char* idnos, int count);
};

// markers and lines, 6/21
class CIDownConfigMapTab final : public CIDownConfig {
public:
    CIDownConfigMapTab() : CIDownConfig(6, 21) {}
    ~CIDownConfigMapTab() override { Stop(); }
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

// user configuration parts, 6/49
class CIDownConfigUserConfig final : public CIDownConfig {
public:
    CIDownConfigUserConfig() : CIDownConfig(6, 49) { SetMask(0); }
    ~CIDownConfigUserConfig() override { Stop(); }
    void SetMask(uint32_t mask);
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

// the caller's bytes, 6/68; the reply goes whole to the raw-reply callback
class CIDownConfigDataTransparent final : public CIDownConfig {
public:
    CIDownConfigDataTransparent() : CIDownConfig(6, 68) { reportFinish_ = false; }
    ~CIDownConfigDataTransparent() override { Stop(); }
    void SetData(const void* bytes, int length);
protected:
    void Deliver(const uint8_t* body, size_t length) override { Raw(3, body, length); }
};

// sub-users of a user, 6/52
class CIDownSubUserInfo final : public CIDownConfig {
public:
    explicit CIDownSubUserInfo(uint32_t userId);
    ~CIDownSubUserInfo() override { Stop(); }
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

// device states, 2/13
class CIDownConfigDevStatus final : public CIDownConfig {
public:
    CIDownConfigDevStatus() : CIDownConfig(2, 13) { body_.assign(8, 0); }  // no identities
    ~CIDownConfigDevStatus() override { Stop(); }
    void SetDevices(const char* idnos, int count);
protected:
    void Deliver(const uint8_t* body, size_t length) override;
    size_t devCount_ = 0;
};

// offline files, 6/72: file kind and the four values of the device family (0-19),
// begin (20) and end (36) of the time stored, the file-name filter (52, 64 bytes),
// 116-131 zero
class CIDownOflFileInfo final : public CIDownConfig {
public:
    CIDownOflFileInfo() : CIDownConfig(6, 72) { body_.assign(132, 0); recordNeedsUser_ = false; }
    ~CIDownOflFileInfo() override { Stop(); }
    void SetValues(const uint32_t values[5]);
    void SetQuery(const char* nameFilter, const void* begin, const void* end);
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

// A request whose reply is acknowledged with cb(1, null).
class CIDownSetNull : public CIDownConfig {
public:
    CIDownSetNull(uint8_t mainType, uint16_t command, std::vector<uint8_t> body) : CIDownConfig(mainType, command) {
        body_ = std::move(body);
    }
    ~CIDownSetNull() override { Stop(); }
protected:
    void Deliver(const uint8_t*, size_t) override { Record(1, nullptr); }
};

// A request whose reply body goes to cb(1, body); `skipEmpty`: not for an empty body.
class CIDownSetBody : public CIDownConfig {
public:
    CIDownSetBody(uint8_t mainType, uint16_t command, std::vector<uint8_t> body, bool skipEmpty = false)
        : CIDownConfig(mainType, command), skipEmpty_(skipEmpty) {
        body_ = std::move(body);
    }
    ~CIDownSetBody() override { Stop(); }
protected:
    void Deliver(const uint8_t* body, size_t length) override {
        if (skipEmpty_ && length == 0) return;
        Record(1, length ? body : nullptr);
    }
    bool skipEmpty_;
};

// the offline task of a device, 6/74; its reply 6/75 is the 100-byte task followed by
// the 256-byte file record, delivered whole; an empty reply (no task) or one too short
// to hold both records delivers nothing
class CIDownDevOflTask final : public CIDownConfig {
public:
    CIDownDevOflTask() : CIDownConfig(6, 74) { body_ = BodyDevOflTask(nullptr, 0); }
    ~CIDownDevOflTask() override { Stop(); }
    void SetTask(const char* idno, uint32_t value) { body_ = BodyDevOflTask(idno, value); }
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

// a new map line, 6/25: the reply's first u32 as the record pointer value
class CIDownConfigAddMapLine final : public CIDownConfig {
public:
    explicit CIDownConfigAddMapLine(const void* line);
    ~CIDownConfigAddMapLine() override { Stop(); }
protected:
    void Deliver(const uint8_t* body, size_t length) override;
};

}  // namespace platlink
