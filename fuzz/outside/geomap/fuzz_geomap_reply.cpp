// The geocoding service's reply (the JSON answer) and the service address setting.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outside/geomap/reverse_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    geomap::ParseReverseReply(bytes);
    geomap::ParseServerUrl(bytes.substr(0, 300));
    return 0;
}
