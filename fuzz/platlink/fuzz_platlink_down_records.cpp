// Reply bodies of the configuration downloads and data packets of the directory
// queries: every record handed out must lie wholly inside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platlink/down_records.h"

namespace {

struct Check {
    const uint8_t* begin;
    const uint8_t* end;
    size_t size;
    volatile uint32_t sink = 0;
};

void Touch(void* ctx, int, const uint8_t* rec) {
    auto* c = static_cast<Check*>(ctx);
    if (rec < c->begin || rec + c->size > c->end) __builtin_trap();
    for (size_t i = 0; i < c->size; ++i) c->sink = c->sink + rec[i];
}

// Record sizes by type, for the cutters whose types differ in size.
void TouchDevList(void* ctx, int type, const uint8_t* rec) {
    auto* c = static_cast<Check*>(ctx);
    c->size = type == platlink::kDevListGroup ? platlink::kGroupSize
              : type == platlink::kDevListVehicle ? platlink::kDevInfoSize
                                                  : platlink::kRelationSize;
    Touch(ctx, type, rec);
}

void TouchMap(void* ctx, int type, const uint8_t* rec) {
    static_cast<Check*>(ctx)->size = type == 4 ? platlink::kMarkerSize : platlink::kMapLineSize;
    Touch(ctx, type, rec);
}

void TouchPart(void* ctx, int part, const uint8_t* rec) {
    static_cast<Check*>(ctx)->size = platlink::kUserPartSizes[part];
    Touch(ctx, part, rec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read past the end is caught.
    std::vector<uint8_t> body(data, data + size);
    const uint8_t* b = body.data();
    Check c{b, b + size, 0};
    platlink::CutDevListEx(b, size, TouchDevList, &c);
    platlink::CutDevListJT808(b, size, TouchDevList, &c);
    platlink::CutMapTab(b, size, TouchMap, &c);
    platlink::CutUserConfig(b, size, TouchPart, &c);
    const size_t counted[] = {4, platlink::kOilResistanceSize, platlink::kSnapshotPlanSize, platlink::kFenceSize,
                              platlink::kOflFileSize, platlink::kDriveStatusSize};
    for (size_t s : counted) {
        c.size = s;
        platlink::CutCounted(b, size, 4, s, 1, Touch, &c);
    }
    c.size = platlink::kDevIpSize;
    platlink::CutCounted(b, size, 8, platlink::kDevIpSize, 1, Touch, &c);
    c.size = platlink::kSubUserSize;
    platlink::CutSubUsers(b, size, Touch, &c);
    c.size = platlink::kVehicleStateSize;
    platlink::CutDevStatus(b, size, size > 0 ? b[0] : 0, Touch, &c);
    if (auto d = platlink::ParseDirData(b, size)) {
        if (d->data < b || d->data + d->length > b + size) __builtin_trap();
        for (size_t i = 0; i < d->length; ++i) c.sink = c.sink + d->data[i];
    }
    return 0;
}
