// Lines from the push-to-talk server (and, at the simulator, from clients): any bytes
// are parsed without harm, and what parses writes back to a line that parses the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "outside/ptt/ptt_proto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto fields = ptt::ParseLine(line);
    if (!fields) return 0;
    const std::string again = ptt::FormatLine(*fields);
    if (again.empty()) return 0;  // a field of escapes may grow past the limit
    const auto back = ptt::ParseLine(again);
    if (!back || *back != *fields) std::abort();
    return 0;
}
