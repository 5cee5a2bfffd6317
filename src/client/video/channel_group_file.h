#pragma once
// The polling groups file's records (no file header, little-endian): per group a
// 36-byte head, name[32] zero-terminated in the ANSI code page and int32 count, then
// count pairs of int32 id and channel, where the id is the channel's vehicle id (the
// file's name for it is "device id"). Reading keeps the groups whose head is whole,
// with the pairs read before the data ends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"

// One record of the file as stored: the vehicle id as the file holds it, and the channel.
struct ChannelPair {
    int32_t devId = 0;  // the vehicle id, as stored
    int32_t channel = 0;
    static ChannelPair Of(fleetbase::VehicleId vehicleId, int channel) { return {vehicleId.value, channel}; }
    fleetbase::VehicleId Vehicle() const { return fleetbase::VehicleId(devId); }
    bool operator==(const ChannelPair&) const = default;
};

struct ChannelGroup {
    char name[32] = {};  // ANSI, zero-terminated
    std::vector<ChannelPair> pairs;
};

std::vector<ChannelGroup> ParseChannelGroups(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteChannelGroups(const std::vector<ChannelGroup>& groups);
