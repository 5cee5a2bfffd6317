/*
 * Splits one reply body into three record arrays without copying: the pointers in the result lead
 * into the body, which must outlive them. The three cuts share one read position, so their order
 * is the layout of the body.
 */
#include "fleet_batch.h"

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Takes up to `count` records of `size` from [at, end); advances `at`.
size_t Take(const uint8_t*& at, const uint8_t* end, uint64_t count, size_t size, const uint8_t*& first) {
    first = at;
    // Dividing the bytes left avoids multiplying an announced count that could overflow: 250 bytes
    // left at size 104 give 2 records, even when 5 are announced.
    const uint64_t fit = uint64_t(end - at) / size;
    const size_t n = size_t(count < fit ? count : fit);
    at += n * size;
    return n;
}

}  // namespace

FleetBatch CutFleetBatch(const void* body, size_t length) {
    FleetBatch b;
    if (!body || length < 12) return b;
    const uint8_t* p = static_cast<const uint8_t*>(body);
    const uint8_t* end = p + length;
    const uint64_t groups = U32(p), vehicles = U32(p + 4), relations = U32(p + 8);
    const uint8_t* at = p + 12;
    b.groupCount = Take(at, end, groups, kBatchGroupSize, b.groups);
    b.vehicleCount = Take(at, end, vehicles, kBatchVehicleSize, b.vehicles);
    b.relationCount = Take(at, end, relations, kBatchRelationSize, b.relations);
    b.complete = b.groupCount == groups && b.vehicleCount == vehicles && b.relationCount == relations;
    return b;
}
