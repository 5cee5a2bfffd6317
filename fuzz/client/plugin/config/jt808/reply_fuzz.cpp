// The terminal's parameter reply as the pages read it: the first four bytes give the
// reply's length field, the rest its data. Every item the walk hands out must lie
// inside both, and decoding it must stay inside it too.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/plugin/config/jt808/param_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int32_t length = 0;
    std::memcpy(&length, data, 4);
    _tagMDVRParamBuf reply{};
    const size_t n = std::min<size_t>(size - 4, sizeof reply.szData);
    std::memcpy(reply.szData, data + 4, n);
    const jt808cfg::ParsedReply r = jt808cfg::ParseParamReply(reply.szData, length);
    for (const jt808cfg::ReplyItem& item : r.items) {
        if (item.offset + item.length > size_t(length)) std::abort();
        (void)jt808cfg::DecodeValue(reply.szData, item.offset, item.length, 0);
        (void)jt808cfg::DecodeValue(reply.szData, item.offset, item.length, 1);
    }
    return 0;
}
