// Feeds the stream splitter arbitrary bytes in arbitrary read sizes; every packet
// it hands out must lie inside what it holds and carry a sane length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platlink/av_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    platlink::CAVParse parse;
    parse.Init(size_t(data[0] % 4 == 0 ? 64 : platlink::CAVParse::kChannelSize));
    size_t pos = 1;
    while (pos < size) {
        size_t chunk = 1 + data[pos] % 97;
        ++pos;
        if (chunk > size - pos) chunk = size - pos;
        parse.InputData(data + pos, chunk);
        pos += chunk;
        int guard = 0;
        while (auto pkt = parse.GetPacket()) {
            if (pkt->length < 8 || pkt->offset + pkt->length > parse.filled() ||
                pkt->data != parse.buffer() + pkt->offset)
                std::abort();
            volatile uint8_t last = pkt->data[pkt->length - 1];
            (void)last;
            parse.RemovePacket(*pkt);
            if (++guard > 100000) std::abort();  // must not loop
        }
        parse.Compact();
        if (parse.filled() > parse.capacity()) std::abort();
    }
    return 0;
}
