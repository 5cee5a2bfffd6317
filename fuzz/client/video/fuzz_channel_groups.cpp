// The polling groups file: any bytes parse without reading past the data, and what
// was parsed writes back to a prefix of a file that parses to the same groups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/video/channel_group_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<ChannelGroup> groups = ParseChannelGroups(data, size);
    const std::vector<uint8_t> again = WriteChannelGroups(groups);
    const std::vector<ChannelGroup> back = ParseChannelGroups(again.data(), again.size());
    if (back.size() != groups.size()) std::abort();
    for (size_t i = 0; i < groups.size(); ++i) {
        if (back[i].pairs != groups[i].pairs) std::abort();
        if (std::strncmp(back[i].name, groups[i].name, 32) != 0) std::abort();
        if (groups[i].name[31] != 0) std::abort();
    }
    return 0;
}
