#pragma once
// The subscription messages (main type 66): builders and the checked readers of
// everything the server sends. Pure functions over bytes.
#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sublink/sublink.h"

namespace sublink {

inline constexpr uint8_t kSubsMainType = 66;
enum SubsCommand : uint16_t {
    kCmdLogout = 3,
    kCmdRegisterAgain = 5,
    kCmdKeepAlive = 6,
    kCmdDevList = 7,
    kCmdDevListReply = 8,
    kCmdPush = 9,
    kCmdPushAck = 10,
    kCmdRegister = 12,
    kCmdRegisterReply = 13,
};

inline constexpr size_t kHeadSize = 48;
inline constexpr size_t kRegisterSize = 52;
inline constexpr size_t kPushDataOffset = 52;
inline constexpr size_t kDevIdSize = 32;
inline constexpr size_t kRedirectOffset = 52;
inline constexpr size_t kRedirectSize = 200;
inline constexpr size_t kRedirectPortOffset = 246;
inline constexpr size_t kKeyOffset = 252;
inline constexpr size_t kKeyMax = 39;
// A reply that registers must carry the key field; one that redirects, the area.
inline constexpr size_t kRegReplyWithKey = kKeyOffset + kKeyMax + 1;
inline constexpr size_t kRegReplyWithArea = kKeyOffset;

enum RegisterStatus : uint32_t { kRegistered = 0, kRedirected = 1 };

struct RegisterReply {
    uint8_t result = 0;
    uint16_t seq = 0;
    uint32_t status = 0;
    std::array<uint8_t, kRedirectSize> area{};
    uint16_t port = 0;
    std::string key;
};

struct Push {
    uint16_t seq = 0;
    std::array<uint8_t, 32> session{};  // header's session field as sent
    bool ackWanted = false;
    const uint8_t* body = nullptr;
    size_t length = 0;
};

// Header fields every reader checks: '#', version 8, main type 66 and a total
// length equal to `length`.
bool IsSubsMessage(const uint8_t* data, size_t length);
uint16_t CommandOf(const uint8_t* data);
// The header's session field as a key fills it: its first 32 bytes, the rest zero.
using KeyField = std::array<uint8_t, 32>;
KeyField KeyFieldOf(std::string_view key);
// True when the header's session field holds the key (first 32 bytes).
bool HasKey(const uint8_t* data, std::string_view key);
// The same against a key made into its field once; an empty key matches nothing.
inline bool HasKeyField(const uint8_t* data, const KeyField& field, bool keyEmpty) {
    return !keyEmpty && std::memcmp(data + 12, field.data(), field.size()) == 0;
}

// nullopt unless a well-formed 66/13 whose body holds what its status needs.
std::optional<RegisterReply> ParseRegisterReply(const uint8_t* data, size_t length);
// nullopt unless a well-formed 66/9 that reaches its data offset.
std::optional<Push> ParsePush(const uint8_t* data, size_t length);
// 0 accepted, the result byte otherwise; nullopt until a whole 66/8 header is there.
std::optional<uint8_t> ParseDevListReply(const uint8_t* data, size_t length);

std::vector<uint8_t> BuildRegister(std::string_view session, uint16_t seq, uint16_t kind);
// Keep-alive, logout and push acknowledgement: a bare header.
std::vector<uint8_t> BuildBare(uint16_t command, std::string_view session, uint16_t seq);
std::vector<uint8_t> BuildPushAck(const Push& push);
// A device identity as the device list carries it: at most 31 characters, the
// rest zero. Compared bytewise, keys sort as the identities' texts do.
struct SubsDevKey {
    char id[32];
    bool operator<(const SubsDevKey& o) const { return std::memcmp(id, o.id, sizeof id) < 0; }
    bool operator==(const SubsDevKey& o) const { return std::memcmp(id, o.id, sizeof id) == 0; }
};
// The identities of `count` records, sorted, each kept once.
std::vector<SubsDevKey> SortedDevKeys(const _tagSubsDevInfo* devs, int count);

// 52 + 32 x N bytes: count at 48, then the identities (at most 31 characters each).
std::vector<uint8_t> BuildDevList(std::string_view key, uint16_t seq, const std::vector<std::string>& ids);
std::vector<uint8_t> BuildDevList(std::string_view key, uint16_t seq, const std::vector<SubsDevKey>& ids);

// 32 upper-case hexadecimal digits of a new random GUID.
std::string NewGuidText();

}  // namespace sublink
