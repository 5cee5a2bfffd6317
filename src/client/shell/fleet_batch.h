#pragma once
// Cutting the fleet batch of newer servers (one reply with every group, vehicle and
// device relation) into records. Pure and bounds-checked: counts that announce more
// records than the body holds are cut to what is there.
#include <cstddef>
#include <cstdint>

inline constexpr size_t kBatchGroupSize = 104;
inline constexpr size_t kBatchVehicleSize = 856;
inline constexpr size_t kBatchRelationSize = 960;

struct FleetBatch {
    const uint8_t* groups = nullptr;
    size_t groupCount = 0;
    const uint8_t* vehicles = nullptr;
    size_t vehicleCount = 0;
    const uint8_t* relations = nullptr;
    size_t relationCount = 0;
    bool complete = false;  // every announced record is present
};

// u32 group count, u32 vehicle count, u32 relation count, then the records from 12.
FleetBatch CutFleetBatch(const void* body, size_t length);
