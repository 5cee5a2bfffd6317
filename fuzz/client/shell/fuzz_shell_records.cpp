// Records from the platform: the fleet batch of newer servers and the alarm
// subscription's records. Every record handed out lies inside the input, and a
// classified alarm carries exactly the bytes its kind names.
#include <cstddef>
#include <cstdint>

#include "client/shell/fleet_batch.h"
#include "client/shell/sub_vehi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FleetBatch b = CutFleetBatch(data, size);
    const uint8_t* end = data + size;
    volatile uint32_t sink = 0;
    auto touch = [&](const uint8_t* p, size_t n, size_t count) {
        if (count && (p < data || p + n * count > end)) __builtin_trap();
        for (size_t i = 0; i < n * count; i += 97) sink = sink + p[i];
    };
    touch(b.groups, kBatchGroupSize, b.groupCount);
    touch(b.vehicles, kBatchVehicleSize, b.vehicleCount);
    touch(b.relations, kBatchRelationSize, b.relationCount);

    const SubAlarmRecord r = ClassifyAlarmRecord(data, int(size > 0x7fffffff ? 0x7fffffff : size));
    const size_t expect = r.kind == kSubKindDevInfo ? kDevInfoRecordSize
                          : r.kind == kSubKindLongAlarm ? kLongAlarmSize
                          : r.kind ? kAlarmRecordSize
                                   : 0;
    if (r.bytes.size() != expect) __builtin_trap();
    return 0;
}
