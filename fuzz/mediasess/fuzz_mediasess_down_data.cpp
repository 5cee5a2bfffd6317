// Download data packets and playback frames: parsing, the write position and the
// framed form.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mediasess/media_wire.h"

// The first eight input bytes become base and fileLength, and what follows is tried as both packet
// kinds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint32_t base, fileLength;
    std::memcpy(&base, data, 4);
    std::memcpy(&fileLength, data + 4, 4);
    data += 8;
    size -= 8;
    if (auto d = mediasess::ParseDownData(data, size)) {
        // size no longer counts those eight bytes, so the 8 here is the packet's own head: a
        // 20-byte packet must report 12 data bytes.
        if (d->length != size - 8) __builtin_trap();
        if (auto pos = mediasess::DownPosition(d->offset, base, fileLength)) {
            // The sum is widened to 64 bits so that a large fileLength cannot wrap.
            if (d->offset < base || *pos > uint64_t(fileLength) + mediasess::kMaxDownGap) __builtin_trap();
        }
    }
    if (auto f = mediasess::ParsePlayFrame(data, size)) {
        const auto framed = mediasess::FrameFramed(*f);
        // An empty result is accepted as a refusal to frame.
        if (!framed.empty() && framed.size() != mediasess::FramedHeadSize(f->kind) + f->length) __builtin_trap();
    }
    if (size >= mediasess::kGPSFileSize) {
        uint8_t out[mediasess::kGPSFileSize];
        mediasess::EncodeGPSFile(mediasess::DecodeGPSFile(data), out);
    }
    return 0;
}
