#pragma once
// The server address record the platform hands out (data servers, media servers,
// redirects) and the ordered address list built from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "port/bytes.h"

namespace platlink {

// Server address record (204 bytes).
struct SvrAddrInfo {
    static constexpr size_t kSize = 204;
    static constexpr size_t kLanOff = 4, kLanLen = 128;
    static constexpr size_t kAddr1Off = 132, kAddr2Off = 164, kAddrLen = 32;
    static constexpr size_t kPortOff = 198;
};

// Builds the ordered address list from the record's address block (the record from
// its byte 4 on, 200 bytes).
void BuildSvrAddrList(std::vector<std::string>& list, const uint8_t* block, std::string_view preferred);

// A NUL-terminated text of at most `size` bytes from a record field.
inline std::string FieldText(const uint8_t* field, size_t size) { return port::FieldString(field, size); }

}  // namespace platlink
