// The geocoding service's reply: the HTTP framing, then the JSON answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outside/geomap/reverse_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool framed = false;
    if (const auto body = geomap::ParseHttpReply(bytes, &framed)) geomap::ParseReverseReply(*body);
    // The body alone as well, so the JSON reader is reached without framing.
    geomap::ParseReverseReply(bytes);
    geomap::ParseServerUrl(bytes.substr(0, 300));
    return 0;
}
