// Inter-platform alarm records of any length and content become event texts
// without reading past the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/messages/platform_message.h"

namespace {
class Numbers final : public fdtopbar::IPlatformTextSource {
public:
    std::wstring Text(int id) const override { return std::to_wstring(id); }
    std::wstring VehicleName(const fleetbase::DeviceIdno& device) const override {
        return std::wstring(device.text.begin(), device.text.end());
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int sub = 20 + data[0] % 14;
    // a copy of exactly the given length, so a read past it is caught
    std::vector<uint8_t> record(data + 1, data + size);
    const auto t = fdtopbar::FormatPlatformMessageText(sub, record.data(), record.size(), Numbers());
    return t.flag > 1 ? 1 : 0;
}
