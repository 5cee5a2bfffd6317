#pragma once
// Recognition of device upgrade files from their first bytes, size and name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platlink {

inline constexpr size_t kUpgradeHeadSize = 92;

struct UpgradeFile {
    std::string name;  // at most 31 characters
    uint32_t kind = 3;
    uint32_t length = 0;
};

// `head` holds the file's first bytes (up to 92: fewer when the file is shorter),
// `size` the file's size, `fileName` its name without folders. Never fails.
UpgradeFile RecognizeUpgradeFile(const uint8_t* head, size_t headLen, uint64_t size, std::string_view fileName);

// The part of a path behind its last "/" or "\".
std::string_view BaseName(std::string_view path);

}  // namespace platlink
