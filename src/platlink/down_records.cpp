/*
 * Walks a received body and passes each complete fixed-size record to the callback as a pointer
 * into that body, so the pointer is good only as long as the body is. The cutters for uniform
 * lists leave the walk to Run, whose returned offset tells them whether a following list can still
 * be reached. User parts differ in size, so their cutter steps through them itself.
 */
#include "platlink/down_records.h"

#include "platwire/cmd_head.h"

namespace platlink {
namespace {

// Hands out up to `count` records of `size` bytes from `off`; returns the offset
// behind the last announced record (which may lie past the end of the body).
uint64_t Run(const uint8_t* body, size_t length, uint64_t off, uint64_t count, size_t size, int type, RecordFn fn,
             void* ctx) {
    for (uint64_t i = 0; i < count; ++i) {
        // A list cut short still reports where it would have ended. With length 220, off 8, count
        // 3 and size 104, two records go out, off reaches 216, and the result is 216 + 1 * 104 =
        // 320. That lies past 220, so the caller skips the next list instead of taking leftover
        // bytes for its records.
        if (off + size > length) return off + (count - i) * size;
        fn(ctx, type, body + off);
        off += size;
    }
    return off;
}

}  // namespace

void CutDevListEx(const uint8_t* body, size_t length, RecordFn fn, void* ctx) {
    if (!body || length < 8) return;
    const uint64_t groups = GetU32(body), vehicles = GetU32(body + 4);
    uint64_t off = Run(body, length, 8, groups, kGroupSize, kDevListGroup, fn, ctx);
    if (off <= length) Run(body, length, off, vehicles, kDevInfoSize, kDevListVehicle, fn, ctx);
}

void CutDevListJT808(const uint8_t* body, size_t length, RecordFn fn, void* ctx) {
    if (!body || length < 12) return;
    const uint64_t groups = GetU32(body), vehicles = GetU32(body + 4), relations = GetU32(body + 8);
    uint64_t off = Run(body, length, 12, groups, kGroupSize, kDevListGroup, fn, ctx);
    if (off <= length) off = Run(body, length, off, vehicles, kDevInfoSize, kDevListVehicle, fn, ctx);
    if (off <= length) Run(body, length, off, relations, kRelationSize, kDevListRelation, fn, ctx);
}

void CutCounted(const uint8_t* body, size_t length, size_t first, size_t recordSize, int type, RecordFn fn,
                void* ctx) {
    if (!body || length < 4 || first < 4 || recordSize == 0) return;
    Run(body, length, first, GetU32(body), recordSize, type, fn, ctx);
}

void CutMapTab(const uint8_t* body, size_t length, RecordFn fn, void* ctx) {
    if (!body || length < 12) return;
    const uint64_t markers = GetU32(body), lines = GetU32(body + 4);
    uint64_t off = Run(body, length, 12, markers, kMarkerSize, 4, fn, ctx);
    if (off <= length) Run(body, length, off, lines, kMapLineSize, 5, fn, ctx);
}

void CutUserConfig(const uint8_t* body, size_t length, RecordFn fn, void* ctx) {
    if (!body || length < 4) return;
    const uint32_t mask = GetU32(body);
    size_t off = 4;
    for (int part = 0; part < 6; ++part) {
        if (!(mask & (1u << part))) continue;
        // Parts have no fixed place: mask 5 puts part 0 at 4 and part 2 at 8, ending at 152. Once
        // a part does not fit, no offset behind it can be trusted, so the walk ends.
        if (off + kUserPartSizes[part] > length) return;
        fn(ctx, part, body + off);
        off += kUserPartSizes[part];
    }
}

void CutDevStatus(const uint8_t* body, size_t length, size_t requested, RecordFn fn, void* ctx) {
    if (!body) return;
    Run(body, length, 0, requested, kVehicleStateSize, 1, fn, ctx);
}

void CutSubUsers(const uint8_t* body, size_t length, RecordFn fn, void* ctx) {
    if (!body || length < 4) return;
    Run(body, length, 20, GetU32(body), kSubUserSize, 1, fn, ctx);
}

std::optional<DirData> ParseDirData(const uint8_t* payload, size_t length) {
    if (!payload || length < kDataInnerSize) return std::nullopt;
    DirData d;
    d.kind = GetU32(payload + 4);
    d.data = payload + kDataInnerSize;
    d.length = length - kDataInnerSize;
    return d;
}

}  // namespace platlink
