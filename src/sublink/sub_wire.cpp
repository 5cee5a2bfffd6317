/*
 * Turns the subscription protocol's messages into bytes and back; it does no socket work and keeps
 * no connection state. The parsers check the head and then the length each field needs before they
 * read it, and return an empty optional when a message does not fit. The builders allocate the
 * whole message zeroed, write the head, then fill the body, so fields left unwritten go out as
 * zero. A device set goes through SortedDevKeys before it is framed from keys.
 */
#include "sublink/sub_wire.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>

#include "platwire/cmd_head.h"
#include "platwire/svr_addr.h"

namespace sublink {

using platlink::GetU16;
using platlink::GetU32;
using platlink::PutU16;

bool IsSubsMessage(const uint8_t* data, size_t length) {
    // The head check must come first: data[5] is read only once it has passed.
    return platlink::CheckCmdHead(data, length) && data[5] == kSubsMainType;
}

// Takes no length, so the caller must already know that at least eight bytes are there.
uint16_t CommandOf(const uint8_t* data) { return GetU16(data + 6); }

// A short key is padded with zeros and a long one is cut, so a key that fills the field has no
// terminator.
KeyField KeyFieldOf(std::string_view key) {
    KeyField field{};
    std::memcpy(field.data(), key.data(), std::min(key.size(), field.size()));
    return field;
}

// An empty key matches nothing, so a message cannot match before a key is known. A long key is cut
// to what the head can carry, otherwise it would never compare equal.
bool HasKey(const uint8_t* data, std::string_view key) {
    if (key.empty()) return false;
    return platlink::CmdHeadHasSession(data, key.substr(0, platlink::kSessionField));
}

std::optional<RegisterReply> ParseRegisterReply(const uint8_t* data, size_t length) {
    if (!IsSubsMessage(data, length) || CommandOf(data) != kCmdRegisterReply) return std::nullopt;
    RegisterReply r;
    r.result = data[4];
    r.seq = GetU16(data + 2);
    // A refusal returns before the length checks, with only result and seq filled in, so it may be
    // a bare head.
    if (r.result != 0) return r;
    if (length < kHeadSize + 4) return std::nullopt;
    r.status = GetU32(data + kHeadSize);
    if (r.status == kRegistered) {
        if (length < kRegReplyWithKey) return std::nullopt;
        r.key = platlink::FieldText(data + kKeyOffset, kKeyMax);
    } else if (r.status == kRedirected) {
        if (length < kRegReplyWithArea) return std::nullopt;
        std::memcpy(r.area.data(), data + kRedirectOffset, kRedirectSize);
        r.port = GetU16(data + kRedirectPortOffset);
    }
    return r;
}

// The body is not copied: it points into data and is valid only as long as that buffer. A push
// that ends at kPushDataOffset is accepted with length 0.
std::optional<Push> ParsePush(const uint8_t* data, size_t length) {
    if (!IsSubsMessage(data, length) || CommandOf(data) != kCmdPush) return std::nullopt;
    if (length < kPushDataOffset) return std::nullopt;
    Push p;
    p.seq = GetU16(data + 2);
    std::memcpy(p.session.data(), data + 12, p.session.size());
    p.ackWanted = data[49] != 0;
    p.body = data + kPushDataOffset;
    p.length = length - kPushDataOffset;
    return p;
}

std::optional<uint8_t> ParseDevListReply(const uint8_t* data, size_t length) {
    // Too few bytes gives no value, which lets a caller collecting a TCP stream wait for more; a
    // full head of another kind gives 0xFF instead.
    if (!data || length < kHeadSize) return std::nullopt;
    if (data[0] != platlink::kCmdMarker || data[1] != platlink::kCmdVersion || data[5] != kSubsMainType ||
        CommandOf(data) != kCmdDevListReply)
        return uint8_t(0xFF);
    return data[4];
}

std::vector<uint8_t> BuildRegister(std::string_view session, uint16_t seq, uint16_t kind) {
    std::vector<uint8_t> m(kRegisterSize, 0);
    // The copy supplies the terminator that c_str() needs and a string_view does not guarantee.
    const std::string s(session.substr(0, platlink::kSessionField));
    platlink::MakeCmdHead(m.data(), kSubsMainType, kCmdRegister, kRegisterSize, s.c_str(), seq);
    PutU16(m.data() + kHeadSize, kind);
    return m;
}

std::vector<uint8_t> BuildBare(uint16_t command, std::string_view session, uint16_t seq) {
    std::vector<uint8_t> m(kHeadSize, 0);
    const std::string s(session.substr(0, platlink::kSessionField));
    platlink::MakeCmdHead(m.data(), kSubsMainType, command, kHeadSize, s.c_str(), seq);
    return m;
}

std::vector<uint8_t> BuildPushAck(const Push& push) {
    std::vector<uint8_t> m(kHeadSize, 0);
    platlink::MakeCmdHead(m.data(), kSubsMainType, kCmdPushAck, kHeadSize, nullptr, push.seq);
    // The session is echoed byte for byte after the head is made, since it may fill its field
    // without a terminator.
    std::memcpy(m.data() + 12, push.session.data(), push.session.size());
    return m;
}

namespace {
// A device list of `count` identities, its head and count written, the identities zero.
std::vector<uint8_t> DevListFrame(std::string_view key, uint16_t seq, size_t count) {
    const size_t total = kRegisterSize + kDevIdSize * count;
    std::vector<uint8_t> m(total, 0);
    const std::string s(key.substr(0, platlink::kSessionField));
    platlink::MakeCmdHead(m.data(), kSubsMainType, kCmdDevList, uint32_t(total), s.c_str(), seq);
    // The count field is 16 bits: a larger set saturates it and the server counts
    // the identities by the total length.
    PutU16(m.data() + kHeadSize, uint16_t(std::min<size_t>(count, 0xFFFF)));
    return m;
}
}  // namespace

std::vector<uint8_t> BuildDevList(std::string_view key, uint16_t seq, const std::vector<std::string>& ids) {
    std::vector<uint8_t> m = DevListFrame(key, seq, ids.size());
    // Order and duplicates are kept here. Each identity is cut at 31 bytes and the rest of its
    // slot stays zero.
    for (size_t i = 0; i < ids.size(); ++i)
        std::memcpy(m.data() + kRegisterSize + i * kDevIdSize, ids[i].data(), std::min<size_t>(ids[i].size(), 31));
    return m;
}

std::vector<SubsDevKey> SortedDevKeys(const _tagSubsDevInfo* devs, int count) {
    // A null array or a count of zero or less gives an empty set.
    std::vector<SubsDevKey> keys(devs && count > 0 ? size_t(count) : 0);
    for (size_t i = 0; i < keys.size(); ++i) {
        const size_t n = strnlen(devs[i].szDevIDNO, 31);
        std::memcpy(keys[i].id, devs[i].szDevIDNO, n);
        // Clearing the tail makes equal identities equal in every byte, whatever followed the
        // terminator in szDevIDNO.
        std::memset(keys[i].id + n, 0, sizeof keys[i].id - n);
    }
    std::sort(keys.begin(), keys.end());
    // unique drops only neighbouring repeats, so the sort must come first: B, A, B becomes A, B, B
    // and then A, B.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<uint8_t> BuildDevList(std::string_view key, uint16_t seq, const std::vector<SubsDevKey>& ids) {
    std::vector<uint8_t> m = DevListFrame(key, seq, ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        std::memcpy(m.data() + kRegisterSize + i * kDevIdSize, ids[i].id, 31);
    return m;
}

// Gives 32 upper-case hex digits without dashes, in the form of a random (version 4) GUID. The
// third group is forced to start with 4: low bits ABCD of a print as 4BCD. The next byte is forced
// into 80 to BF: FF prints as BF. The generator is per thread, so no lock is needed.
std::string NewGuidText() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const uint64_t a = rng(), b = rng();
    char text[40];
    std::snprintf(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", unsigned(a >> 32),
                  unsigned((a >> 16) & 0xFFFF), unsigned((a & 0x0FFF) | 0x4000), unsigned((b >> 56) & 0x3F) | 0x80,
                  unsigned((b >> 48) & 0xFF), unsigned((b >> 40) & 0xFF), unsigned((b >> 32) & 0xFF),
                  unsigned((b >> 24) & 0xFF), unsigned((b >> 16) & 0xFF), unsigned((b >> 8) & 0xFF),
                  unsigned(b & 0xFF));
    return text;
}

}  // namespace sublink
