// Search data packets: the record of a packet and its file record in both search
// forms, which must survive the 328-byte encoding unchanged.
#include <cstddef>
#include <cstdint>

#include "mediasess/media_wire.h"

namespace {

void RoundTrip(const mediasess::GPSFile& f) {
    uint8_t out[mediasess::kGPSFileSize];
    mediasess::EncodeGPSFile(f, out);
    const auto back = mediasess::DecodeGPSFile(out);
    if (back.name != f.name.substr(0, 242) || back.size != f.size || back.baseOffset != f.baseOffset ||
        back.devIdno != f.devIdno)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto r = mediasess::SearchPacketRecord(data, size, {1, 2, 8})) {
        if (r->name.size() > 242) __builtin_trap();
        const auto d = mediasess::DeviceRecordFile(*r, "DEV", 2024, 2, 29, size % 2 == 0);
        if (d.location != 1 || d.baseOffset != 0) __builtin_trap();
        RoundTrip(d);
        RoundTrip(mediasess::ServerRecordFile(*r, "DEV"));
    }
    return 0;
}
