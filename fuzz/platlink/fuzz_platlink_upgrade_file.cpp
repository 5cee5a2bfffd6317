// Device upgrade file recognition on arbitrary heads, sizes and names: the result
// is always a kind of 1 or 3 and a name of at most 31 characters.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platlink/upgrade_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // byte 0: length of the name that follows; the rest is the file's head
    size_t nameLen = data[0];
    if (nameLen > size - 1) nameLen = size - 1;
    std::string_view name(reinterpret_cast<const char*>(data + 1), nameLen);
    const size_t rest = size - 1 - nameLen;
    std::vector<uint8_t> head(data + 1 + nameLen, data + 1 + nameLen + (rest < 92 ? rest : 92));
    const uint64_t fileSize = rest + (uint64_t(data[0]) << 20);
    auto r = platlink::RecognizeUpgradeFile(head.data(), head.size(), fileSize, platlink::BaseName(name));
    if (r.name.size() > 31 || (r.kind != 1 && r.kind != 3)) __builtin_trap();
    return 0;
}
