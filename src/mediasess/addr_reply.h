#pragma once
// The media server address request and its reply (command header type 3, commands
// 1 and 2), as pure functions over bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mediasess {

inline constexpr size_t kAddrRequestSize = 676;
inline constexpr size_t kSvrAddrInfoSize = 204;
inline constexpr size_t kAddrReplyMinSize = 48 + kSvrAddrInfoSize + 4;  // through the server value

// The session body of the "@@@" sessions and of the live-video address request.
struct SessBody {
    uint32_t subKind = 0;
    std::string devIdno;
    uint32_t channel = 0;
    int32_t streamType = 0;
};
void WriteSessBody(uint8_t* out48, const SessBody& body);

std::vector<uint8_t> BuildAddrRequest(uint32_t kind, const uint8_t* body, size_t bodyLength, const std::string& session,
                                      uint16_t seq);

struct AddrReply {
    uint8_t result = 0;
    std::array<uint8_t, kSvrAddrInfoSize> info{};  // valid when result is 0
    uint32_t serverValue = 0;
    std::string lan, client1, client2;
    uint16_t port = 0;
};

enum class AddrReplyCheck {
    kOk,
    kNotReply,  // not '#' 0x08 with type 3, command 2
    kShort,     // an accepting reply too short for its fields
};
AddrReplyCheck ParseAddrReply(const uint8_t* data, size_t length, AddrReply& reply);

}  // namespace mediasess
