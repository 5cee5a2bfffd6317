#pragma once
// The polling groups file's records (no file header, little-endian): per group a
// 36-byte head, name[32] zero-terminated in the ANSI code page and int32 count, then
// count pairs of int32 device id and channel. Reading keeps the groups whose head is
// whole, with the pairs read before the data ends.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ChannelPair {
    int32_t devId = 0;
    int32_t channel = 0;
    bool operator==(const ChannelPair&) const = default;
};

struct ChannelGroup {
    char name[32] = {};  // ANSI, zero-terminated
    std::vector<ChannelPair> pairs;
};

std::vector<ChannelGroup> ParseChannelGroups(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteChannelGroups(const std::vector<ChannelGroup>& groups);
