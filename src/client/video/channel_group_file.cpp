/*
 * Converts polling groups between memory and the flat byte layout of their file, one 36-byte head
 * and its 8-byte pairs after the other.
 */
#include "channel_group_file.h"

#include <cstring>

#include "port/bytes.h"

namespace {
constexpr size_t kHeadSize = 36;
}

std::vector<ChannelGroup> ParseChannelGroups(const uint8_t* data, size_t size) {
    std::vector<ChannelGroup> out;
    size_t at = 0;
    // at never passes size, so the unsigned subtraction cannot wrap; null data gives no groups.
    while (data && size - at >= kHeadSize) {
        ChannelGroup g;
        std::memcpy(g.name, data + at, 32);
        g.name[31] = 0;
        const uint32_t count = port::GetU32(data + at + 32);
        at += kHeadSize;
        // With a count of 5 and 20 bytes left, whole and n are 2 and parsing ends after this
        // group.
        const size_t whole = (size - at) / 8;  // never trust the count beyond the data
        const size_t n = count < whole ? count : whole;
        g.pairs.reserve(n);
        for (size_t i = 0; i < n; ++i, at += 8)
            g.pairs.push_back(ChannelPair::Stored(int32_t(port::GetU32(data + at)), int32_t(port::GetU32(data + at + 4))));
        out.push_back(std::move(g));
        if (n < count) break;  // cut short: what follows is not a head
    }
    return out;
}

std::vector<uint8_t> WriteChannelGroups(const std::vector<ChannelGroup>& groups) {
    std::vector<uint8_t> out;
    for (const ChannelGroup& g : groups) {
        const size_t at = out.size();
        out.resize(at + kHeadSize + 8 * g.pairs.size(), 0);
        // Only 31 bytes are copied; the zero fill from resize leaves the terminator.
        std::memcpy(&out[at], g.name, 31);
        port::PutU32(&out[at + 32], uint32_t(g.pairs.size()));
        size_t p = at + kHeadSize;
        for (const ChannelPair& c : g.pairs) {
            port::PutU32(&out[p], uint32_t(c.StoredId()));
            port::PutU32(&out[p + 4], uint32_t(c.channel));
            p += 8;
        }
    }
    return out;
}
