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

// One record of the file: the channel's vehicle and the channel. The vehicle is made
// of a bare number only where the file's bytes are read (Stored).
struct ChannelPair {
    fleetbase::VehicleId vehicle = fleetbase::VehicleId(0);
    int32_t channel = 0;
    static ChannelPair Of(fleetbase::VehicleId vehicleId, int channel) { return {vehicleId, channel}; }
    // The file's number (a vehicle id) and channel, and the number written back.
    static ChannelPair Stored(int32_t id, int32_t channel) { return {fleetbase::VehicleId(id), channel}; }
    int32_t StoredId() const { return vehicle.value; }
    fleetbase::VehicleId Vehicle() const { return vehicle; }
    bool operator==(const ChannelPair&) const = default;
};

struct ChannelGroup {
    char name[32] = {};  // ANSI, zero-terminated
    std::vector<ChannelPair> pairs;
};

std::vector<ChannelGroup> ParseChannelGroups(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteChannelGroups(const std::vector<ChannelGroup>& groups);
