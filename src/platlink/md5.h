#pragma once
// MD5 message digest (RFC 1321) for password and file digests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platlink {

class Md5 {
public:
    Md5();
    void Update(const void* data, size_t length);
    std::array<uint8_t, 16> Final();

private:
    void Block(const uint8_t* block);
    uint32_t state_[4];
    uint64_t bits_ = 0;
    uint8_t pending_[64];
    size_t pendingLen_ = 0;
};

// 32 lower-case hexadecimal characters, high nibble first.
std::string Md5Hex(std::string_view bytes);
std::string ToHex(const uint8_t* bytes, size_t length);

}  // namespace platlink
