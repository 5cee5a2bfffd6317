// Snapshot pieces (type 16 bodies) in sequence, reassembled into one picture.
#include <cstddef>
#include <cstdint>

#include "mediasess/media_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mediasess::CSnapPicture picture(64, 1 << 16);
    // Each piece: a u16 length, then that many body bytes.
    size_t pos = 0;
    while (pos + 2 <= size) {
        size_t n = size_t(data[pos]) | size_t(data[pos + 1]) << 8;
        pos += 2;
        if (n > size - pos) n = size - pos;
        if (auto piece = mediasess::ParseDataPiece(data + pos, n)) {
            if (picture.Add(piece->offset, piece->data, piece->length) &&
                picture.length() < uint64_t(piece->offset) + piece->length)
                __builtin_trap();
        }
        pos += n;
    }
    return 0;
}
