// Everything the subscription client reads from the server: register replies
// (with the redirect area and its address list), pushes and device-list replies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platlink/sock_ops.h"
#include "sublink/sub_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exact bounds for the sanitizer
    if (auto r = sublink::ParseRegisterReply(copy.data(), copy.size())) {
        std::vector<std::string> list;
        platlink::BuildSvrAddrList(list, r->area.data(), "127.0.0.1");
        volatile size_t n = list.size() + r->key.size();
        (void)n;
    }
    if (auto p = sublink::ParsePush(copy.data(), copy.size())) {
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < p->length; ++i) sum = uint8_t(sum + p->body[i]);
        auto ack = sublink::BuildPushAck(*p);
        (void)ack;
    }
    (void)sublink::ParseDevListReply(copy.data(), copy.size());
    // A key made into its header field once matches exactly where the text does.
    if (copy.size() >= sublink::kHeadSize) {
        const std::string_view key(reinterpret_cast<const char*>(copy.data()) + 12,
                                   std::min<size_t>(copy.size() - 12, 40) - (copy[4] & 7));
        const std::string_view keys[] = {key, key.substr(0, copy[5] % 40), {}};
        for (std::string_view k : keys)
            if (sublink::HasKey(copy.data(), k) != sublink::HasKeyField(copy.data(), sublink::KeyFieldOf(k), k.empty()))
                __builtin_trap();
    }
    return 0;
}
