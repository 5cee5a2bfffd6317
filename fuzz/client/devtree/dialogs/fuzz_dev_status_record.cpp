// The device status record a device sends back: every field read, the disk rows made.
#include <cstddef>
#include <cstdint>

#include "client/devtree/dialogs/dev_status_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto rec = devtree_dialogs::DevStatusRecord::Parse(data, size);
    if (!rec) return 0;
    const auto rows = devtree_dialogs::DiskRows(*rec);
    size_t total = rows.size() + rec->firmware.size() + rec->wirelessAddress.size() + rec->wifiAddress.size();
    for (int i = 0; i < 10; ++i) total += rec->DiskName(i).size();
    (void)devtree_dialogs::WirelessTypeName(rec->wirelessType);
    return total > 1000000 ? 1 : 0;
}
