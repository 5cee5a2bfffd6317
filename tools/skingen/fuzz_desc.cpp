// Feeds arbitrary text to the skin description reader and the palette expansion.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = skingen::ParseDescription(text);
    if (r.description) {
        for (const auto& ini : r.description->inis) {
            for (const auto& line : ini.lines) (void)skingen::ExpandPalette(*r.description, line);
        }
    }
    (void)skingen::ParseHexColor(text);
    return 0;
}
