// HTTP replies as the GET helper reads them: the header's framing and status, the
// completion test and the chunked decoding. A decoded body is never longer than its
// input, and a complete chunked body always decodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/shell/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t blank = in.find("\r\n\r\n");
    const std::string_view header = blank == std::string_view::npos ? in : in.substr(0, blank + 4);
    const std::string_view body = blank == std::string_view::npos ? std::string_view() : in.substr(blank + 4);
    const HttpFraming f = HttpGetBodyMode(header);
    (void)HttpStatusCode(header);
    const bool complete = HttpIsComplete(f, body);
    if (auto decoded = HttpDecodeChunked(body)) {
        if (decoded->size() > body.size()) __builtin_trap();
    } else if (f.mode == HttpBodyMode::kChunked && complete) {
        __builtin_trap();
    }
    (void)HttpFormatGet(header, body);
    return 0;
}
