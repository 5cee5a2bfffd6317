// Login reply datagrams from the network: parse, and build the address list of a
// redirect from what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platlink/dir_login.h"
#include "platlink/sock_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = platlink::ParseLoginReply(data, size);
    if (reply && reply->result == platlink::kLoginRedirect) {
        std::vector<std::string> list;
        platlink::BuildSvrAddrList(list, reply->redirect.data(), "127.0.0.1");
        if (list.empty() || list.size() > 3) __builtin_trap();
    }
    return 0;
}
