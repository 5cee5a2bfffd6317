// Inter-platform alarm records of any length and content become event texts
// without reading past the record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/messages/platform_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int sub = 20 + data[0] % 14;
    // a copy of exactly the given length, so a read past it is caught
    std::vector<uint8_t> record(data + 1, data + size);
    fdtopbar::PlatformTextSource src;
    src.text = [](int id) { return std::to_wstring(id); };
    src.vehicleName = [](const std::string& idno) { return std::wstring(idno.begin(), idno.end()); };
    const auto t = fdtopbar::FormatPlatformMessageText(sub, record.data(), record.size(), src);
    return t.flag > 1 ? 1 : 0;
}
