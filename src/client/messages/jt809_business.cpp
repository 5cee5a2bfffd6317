/*
 * Builds the 580-byte request and sends it through the platform client, holding the handle of one
 * pending request per object. SendRequest and SendSimpleRequest both fill request_ and end in
 * Send, which gives up the earlier handle first. The reply returns through the static OnReply,
 * which forwards the message to the window given to SetNotify, so that call belongs before the
 * first request. The replaceable sender is shared by all objects and guarded by its own mutex.
 */
#include "jt809_business.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace fdtopbar {

namespace {

std::mutex& SenderLock() {
    static std::mutex m;
    return m;
}
CJT809Business::Sender& SenderSlot() {
    static CJT809Business::Sender s;
    return s;
}

// Low byte first, and higher bits are dropped: 2024 (0x07E8) is stored as E8 07.
void PutU16(uint8_t* p, int v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

void PutTime(uint8_t* p, const RequestTime& t) {
    PutU16(p, t.year);
    PutU16(p + 2, t.month);
    PutU16(p + 4, 0);
    PutU16(p + 6, t.day);
    PutU16(p + 8, t.hour);
    PutU16(p + 10, t.minute);
    PutU16(p + 12, t.second);
    PutU16(p + 14, 0);
}

}  // namespace

std::array<uint8_t, kJT809RequestSize> MakeJT809Request(int type, const fleetbase::VehicleIdno& vehicle,
                                                         const RequestTime* begin, const RequestTime* end) {
    const std::string_view idno = vehicle.view();
    std::array<uint8_t, kJT809RequestSize> r{};
    const uint32_t t = uint32_t(type);
    r[0] = uint8_t(t);
    r[1] = uint8_t(t >> 8);
    r[2] = uint8_t(t >> 16);
    r[3] = uint8_t(t >> 24);
    // The cap of 31 leaves byte 35 at zero, so the identity stays terminated ahead of the begin
    // time at 36.
    std::memcpy(&r[4], idno.data(), std::min<size_t>(idno.size(), 31));
    if (begin) PutTime(&r[36], *begin);
    if (end) PutTime(&r[52], *end);
    return r;
}

CJT809Business::CJT809Business() { Init(); }

CJT809Business::~CJT809Business() { ReleaseHandle(); }

// Clears handle_ without releasing it, so a pending request has to go through ReleaseHandle first.
void CJT809Business::Init() {
    notify_ = 0;
    message_ = 0;
    request_.fill(0);
    handle_ = 0;
}

void CJT809Business::SetNotify(port::HWND wnd, port::UINT message) {
    notify_ = wnd;
    message_ = message;
}

void CJT809Business::ReleaseHandle() {
    if (handle_) PLATLINK_MCReleaseHandle(handle_);
    handle_ = 0;
}

int CJT809Business::SendRequest(int type, const fleetbase::VehicleIdno& vehicle, const AskTimeRange& ask) {
    RequestTime begin, end;
    // A cancelled range returns before request_ and handle_ are touched, so an earlier request
    // stays pending.
    if (type != 3 && (!ask || !ask(begin, end))) return 1;
    request_ = type == 3 ? MakeJT809Request(type, vehicle, nullptr, nullptr)
                         : MakeJT809Request(type, vehicle, &begin, &end);
    return Send();
}

int CJT809Business::SendSimpleRequest(int type) {
    request_ = MakeJT809Request(type, fleetbase::VehicleIdno(), nullptr, nullptr);
    return Send();
}

int CJT809Business::Send() {
    // A new request ends the one still pending (its reply is no longer awaited;
    // releasing the handle also keeps its callback from running later).
    ReleaseHandle();
    // The copy lets the sender run with the lock already given up.
    Sender sender;
    {
        std::lock_guard g(SenderLock());
        sender = SenderSlot();
    }
    const int r = sender ? sender(request_.data(), this, &CJT809Business::OnReply, &handle_)
                         : PLATLINK_MCJT809Business(request_.data(), this, &CJT809Business::OnReply, &handle_);
    if (r != 0) {
        // Whatever a refused call left in handle_ must not be released later.
        handle_ = 0;
        return 1;
    }
    return 0;
}

void CJT809Business::OnReply(PLATLINK_MngMsg* msg, void* user) {
    if (!msg) return;
    auto* self = static_cast<CJT809Business*>(user);
    // A successful post hands the message to the window; with no object or a failed post it is
    // still owned here.
    if (!self || !port::PostMessage(self->notify_, self->message_, 0, reinterpret_cast<port::LPARAM>(msg)))
        PLATLINK_MCReleaseMsg(msg);
}

void CJT809Business::SetSenderForTesting(Sender sender) {
    std::lock_guard g(SenderLock());
    SenderSlot() = std::move(sender);
}

}  // namespace fdtopbar
