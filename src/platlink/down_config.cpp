/*
 * Runs a download on a worker thread: Start launches Run, which repeats Attempt until one returns
 * 0, and Attempt connects, sends what BuildBody returns and passes the reply body to the kind's
 * Deliver. Deliver has the body cut into records that reach the caller through Record, Msg or Raw,
 * and ReportEnd closes with a failure or finish code. Callbacks and request bytes are read by the
 * worker without a lock, so they must be set before Start; sockLock_ covers just the socket that
 * Stop shuts down. The functions at the end lay out request bodies for the set kinds.
 */
#include "platlink/down_config.h"

#include <sys/socket.h>

#include <cstring>

#include "platlink/dir_login.h"
#include "platlink/down_records.h"
#include "platlink/plog.h"
#include "platlink/sock_ops.h"
#include "platlink/timings.h"
#include "platwire/cmd_head.h"
#include "port/bytes.h"

namespace platlink {
namespace {

// Carries a plain number in a callback's pointer argument; the receiver must read it as a number
// and not dereference it.
void* AsPointer(intptr_t v) { return reinterpret_cast<void*>(v); }

// The request of an identity list: u32 count, u32 0, then the identities in
// 32-byte fields (each cut at 31 bytes, zero-padded).
std::vector<uint8_t> IdnoListBody(const char* idnos, int count) {
    // A null list or a count of zero or less gives the bare 8-byte head with count 0. Two
    // identities give 8 + 2 * 32 = 72 bytes, the second starting at byte 40.
    const size_t n = idnos && count > 0 ? size_t(count) : 0;
    std::vector<uint8_t> body(8 + kIdnoSize * n, 0);
    PutU32(body.data(), uint32_t(n));
    for (size_t i = 0; i < n; ++i) port::PutText(body.data() + 8 + kIdnoSize * i, 31, idnos + kIdnoSize * i);
    return body;
}

}  // namespace

// The derived part is already gone here, while a running worker may still call the virtual
// Deliver, so a concrete kind has to call Stop in its own destructor as well.
CIDownConfig::~CIDownConfig() { Stop(); }

// A result of 1 covers both a worker already present and one that could not be started; only the
// second case also reaches the callbacks, on the caller's thread and before Start returns.
int CIDownConfig::Start() {
    if (thread_.HasThread()) return 1;
    if (StartWorker(thread_, [this] { Run(); })) return 0;
    // no worker to be had: the download ends at once as failed, so that whoever
    // waits for its end is told (the callbacks only post)
    ReportEnd(1);
    return 1;
}

int CIDownConfig::Stop() {
    if (!thread_.HasThread()) return 1;
    thread_.SetStop();
    {
        // The worker registers its socket under this lock and checks the stop event
        // after that, so either it sees the event or its socket is shut down here.
        std::lock_guard g(sockLock_);
        // Shutting down wakes a blocked send or receive but leaves the descriptor open, since
        // Attempt closes it. During ConnectTcp no socket is registered yet, so a stop then takes
        // effect once the connect returns.
        if (sock_ >= 0) shutdown(sock_, SHUT_RDWR);
    }
    thread_.Stop();
    return 0;
}

ReplyBody* CIDownConfig::HoldReply() {
    // A body partly given back (records delivered one by one) cannot be held whole.
    if (!delivering_ || !thread_.IsOwnThread() || delivering_->released() > 0) return nullptr;
    auto* held = new ReplyBody(std::move(*delivering_));
    // Clearing the pointer makes a second call return null and keeps RecordReleasingThunk from
    // giving back memory that now belongs to the holder, while Deliver goes on cutting the same
    // bytes.
    delivering_ = nullptr;
    return held;
}

void CIDownConfig::Record(int type, const void* record) {
    if (recCb_ && (recUser_ || !recordNeedsUser_)) recCb_(type, const_cast<void*>(record), recUser_);
}

void CIDownConfig::Msg(int msg, int param, const void* data) {
    if (msgCb_ && msgUser_) msgCb_(msg, param, const_cast<void*>(data), msgUser_);
}

// Unlike Msg, this works without a user pointer; the end codes in ReportEnd still need one.
void CIDownConfig::Raw(int type, const void* body, size_t length) {
    if (rawCb_) rawCb_(type, const_cast<void*>(body), int(length), rawUser_);
}

// Any nonzero result is retried, a refusal in the server's reply as well as a lost connection, and
// the last attempt's result is the one reported.
void CIDownConfig::Run() {
    int result = 0;
    const int tries = GetRetryCount();
    for (int attempt = 0; !thread_.IsStopping() && attempt < tries; ++attempt) {
        result = Attempt();
        if (result == 0) break;
    }
    // A stopped download ends silently, with neither a failure nor a finish code, even if records
    // were already delivered.
    if (thread_.IsStopping()) return;
    ReportEnd(result);
}

// Code 2 means failed and 3 finished. The record and message callbacks get the result as a pointer
// value, the raw callback only the code.
void CIDownConfig::ReportEnd(int result) {
    if (result != 0) {
        if (recCb_ && recUser_) recCb_(2, AsPointer(result), recUser_);
        if (msgCb_ && msgUser_) msgCb_(2, -1, AsPointer(result), msgUser_);
        if (rawCb_ && rawUser_) rawCb_(2, nullptr, 0, rawUser_);
    } else if (reportFinish_) {
        if (recCb_ && recUser_) recCb_(3, nullptr, recUser_);
        if (msgCb_ && msgUser_) msgCb_(3, -1, nullptr, msgUser_);
        if (rawCb_ && rawUser_) rawCb_(3, nullptr, 0, rawUser_);
    }
}

int CIDownConfig::Attempt() {
    std::string host;
    uint16_t port = 0;
    // Server and session are read anew for each attempt, so a retry uses whatever the login holds
    // by then.
    CIDirLogin::Instance().GetSessionServer(host, port);
    const std::string session = CIDirLogin::Instance().GetSession();
    const Timings& t = GetTimings();
    int s = ConnectTcp(host.c_str(), port, t.tcpConnectMs);
    if (s < 0) return 1;
    {
        std::lock_guard g(sockLock_);
        sock_ = s;
    }
    // Stays 1 when a stop was seen or the exchange failed; otherwise the reply's own result
    // replaces it.
    int result = 1;
    if (!thread_.IsStopping()) {
        const std::vector<uint8_t> body = BuildBody();
        Reply reply;
        // The expected reply command is the request's plus one, so 6/74 is answered by 6/75.
        if (TcpRequest(s, session.c_str(), mainType_, command_, body.data(), body.size(), uint16_t(command_ + 1),
                       t.tcpSendMs, t.tcpRecvMs, reply) == 0) {
            result = reply.result;
            if (result == 0) {
                delivering_ = &reply.body;
                Deliver(reply.body.data(), reply.body.size());
                delivering_ = nullptr;
            }
        }
    }
    // Closing under the lock keeps Stop from calling shutdown on the descriptor while it is being
    // closed.
    std::lock_guard g(sockLock_);
    CloseSocket(sock_);
    return result;
}

// ---- kinds ----

CIDownAppInfo::CIDownAppInfo() : CIDownConfig(6, 17) {
    body_.assign(260, 0);
    std::memcpy(body_.data(), "velmor", 6);
}

// A body too short for the record delivers nothing, yet the download still counts as finished,
// because Deliver returns no result.
void CIDownAppInfo::Deliver(const uint8_t* body, size_t length) {
    if (length >= kAppInfoSize) Record(1, body);
}

void CIDownConfigDevEx::Deliver(const uint8_t* body, size_t length) {
    CutDevListEx(body, length, RecordReleasingThunk, this);
}

void CIDownConfigDevJT808::Deliver(const uint8_t* body, size_t length) {
    // A raw callback replaces the record callbacks: it gets the whole body once and nothing is
    // cut.
    if (HasRaw()) {
        Raw(5, body, length);
        return;
    }
    struct Ctx {
        CIDownConfigDevJT808* self;
    } ctx{this};
    CutDevListJT808(
        body, length,
        [](void* c, int type, const uint8_t* rec) {
            const char* p = reinterpret_cast<const char*>(rec);
            if (type == kDevListGroup) Trace("Compamny:%.32s", p + 4);
            else if (type == kDevListVehicle) Trace("Vehilce:%.32s", p + 4);
            else Trace("Relation:%.32s-%.32s-%d-%d", p + 4, p + 36, int(int8_t(rec[256])), int(GetU32(rec + 264)));
            RecordReleasingThunk(static_cast<Ctx*>(c)->self, type, rec);
        },
        &ctx);
}

void CIDownCounted::Deliver(const uint8_t* body, size_t length) {
    CutCounted(body, length, first_, size_, type_, RecordThunk, this);
}

void CIDownDevIP::SetDevices(const char* idnos, int count) { body_ = IdnoListBody(idnos, count); }

void CIDownConfigMapTab::Deliver(const uint8_t* body, size_t length) { CutMapTab(body, length, RecordThunk, this); }

void CIDownConfigUserConfig::SetMask(uint32_t mask) {
    body_.assign(4, 0);
    PutU32(body_.data(), mask);
}

void CIDownConfigUserConfig::Deliver(const uint8_t* body, size_t length) {
    CutUserConfig(
        body, length,
        [](void* self, int part, const uint8_t* rec) { static_cast<CIDownConfigUserConfig*>(self)->Msg(1, part, rec); },
        this);
}

void CIDownConfigDataTransparent::SetData(const void* bytes, int length) {
    if (!bytes || length <= 0) body_.clear();
    else body_.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
}

CIDownSubUserInfo::CIDownSubUserInfo(uint32_t userId) : CIDownConfig(6, 52) {
    body_.assign(4, 0);
    PutU32(body_.data(), userId);
}

void CIDownSubUserInfo::Deliver(const uint8_t* body, size_t length) { CutSubUsers(body, length, RecordThunk, this); }

void CIDownConfigDevStatus::SetDevices(const char* idnos, int count) {
    body_ = IdnoListBody(idnos, count);
    // Has to match the count written into the request, as CutDevStatus is given it to cut the
    // reply.
    devCount_ = idnos && count > 0 ? size_t(count) : 0;
}

void CIDownConfigDevStatus::Deliver(const uint8_t* body, size_t length) {
    if (HasRaw()) {
        Raw(1, body, length);
        return;
    }
    CutDevStatus(
        body, length, devCount_,
        [](void* self, int type, const uint8_t* rec) {
            // The low six bits are added to 2000 and the next four printed after it: 344 gives 24
            // and 5, logged as 2024-5.
            const uint32_t t = GetU32(rec + 32);
            Trace("CIDownConfigDevStatus::SAnalyDownRet(IDNO:%.32s,Time:%d-%d)", reinterpret_cast<const char*>(rec),
                  int(2000 + (t & 0x3F)), int((t >> 6) & 0xF));
            static_cast<CIDownConfigDevStatus*>(self)->Record(type, rec);
        },
        this);
}

void CIDownOflFileInfo::SetValues(const uint32_t values[5]) {
    for (int i = 0; i < 5; ++i) PutU32(body_.data() + 4 * i, values[i]);
}

// A null argument leaves its field as it was. The filter area, bytes 52 to 131, is cleared first
// so that a shorter name keeps no tail of an earlier one.
void CIDownOflFileInfo::SetQuery(const char* nameFilter, const void* begin, const void* end) {
    if (nameFilter) {
        std::memset(body_.data() + 52, 0, 80);
        port::PutText(body_.data() + 52, 64, nameFilter);
    }
    if (begin) std::memcpy(body_.data() + 20, begin, 16);
    if (end) std::memcpy(body_.data() + 36, end, 16);
}

void CIDownOflFileInfo::Deliver(const uint8_t* body, size_t length) {
    if (!HasRecordCb() || length == 0) return;
    CutCounted(body, length, 4, kOflFileSize, 1, RecordThunk, this);
}

void CIDownDevOflTask::Deliver(const uint8_t* body, size_t length) {
    if (length >= kOflTaskSize + kOflFileSize) Record(1, body);
}

CIDownConfigAddMapLine::CIDownConfigAddMapLine(const void* line) : CIDownConfig(6, 25) {
    body_.assign(kMapLineSize, 0);
    if (line) std::memcpy(body_.data(), line, kMapLineSize);
}

// The number itself travels as the record pointer, so a reply value of 0 arrives as null.
void CIDownConfigAddMapLine::Deliver(const uint8_t* body, size_t length) {
    if (length >= 4) Record(1, AsPointer(intptr_t(GetU32(body))));
}

// ---- request bodies of the set kinds ----

std::vector<uint8_t> BodyCountRecords(const void* records, int count, size_t size) {
    // Unusable input becomes count 0, giving a 4-byte body that holds just the zero count. Three
    // records of 10 bytes give 34 bytes.
    if (count < 0 || (count > 0 && !records)) count = 0;
    std::vector<uint8_t> body(4 + size * size_t(count), 0);
    PutU32(body.data(), uint32_t(count));
    if (count) std::memcpy(body.data() + 4, records, size * size_t(count));
    return body;
}

// The count sits at byte 604 and the points follow from 608; a null fence leaves its part zero
// while the points are still sent.
std::vector<uint8_t> BodyFence(const void* fence, const void* points, int count) {
    if (count < 0 || (count > 0 && !points)) count = 0;
    std::vector<uint8_t> body(608 + kFencePointSize * size_t(count), 0);
    if (fence) std::memcpy(body.data(), fence, kFenceSize);
    PutU32(body.data() + 604, uint32_t(count));
    if (count) std::memcpy(body.data() + 608, points, kFencePointSize * size_t(count));
    return body;
}

std::vector<uint8_t> BodyDevOflTask(const char* idno, uint32_t value) {
    std::vector<uint8_t> body(60, 0);
    port::PutText(body.data(), 39, idno);
    PutU32(body.data() + 40, value);
    return body;
}

// Bytes 12 to 43 stay zero and the identities start at 44, so two of them make 108 bytes with the
// second at 76.
std::vector<uint8_t> BodyMulDevOflTask(const char* idnos, int count, uint32_t a, uint32_t b) {
    if (count < 0 || !idnos) count = 0;
    std::vector<uint8_t> body(44 + kIdnoSize * size_t(count), 0);
    PutU32(body.data(), a);
    PutU32(body.data() + 4, b);
    PutU32(body.data() + 8, uint32_t(count));
    for (int i = 0; i < count; ++i) port::PutText(body.data() + 44 + kIdnoSize * size_t(i), 31, idnos + kIdnoSize * size_t(i));
    return body;
}

std::vector<uint8_t> BodyCopyDevOflTask(const void* entries, uint32_t value, int count, const char* text) {
    if (count < 0 || !entries) count = 0;
    std::vector<uint8_t> body(80 + kIdnoSize * size_t(count), 0);
    port::PutText(body.data(), 40, text);
    PutU32(body.data() + 40, value);
    PutU32(body.data() + 44, uint32_t(count));
    // Entries are copied as whole 32-byte blocks, without the 31-byte cut used in
    // BodyMulDevOflTask, so the caller must supply count full blocks.
    if (count) std::memcpy(body.data() + 80, entries, kIdnoSize * size_t(count));
    return body;
}

}  // namespace platlink
