/*
 * Walks the chunks of a RIFF/WAVE image in memory, starting behind the 12-byte header, and stops
 * at the first data chunk. The fmt chunk must come before it, because its channels and bits decide
 * how many sample bytes are kept.
 */
#include "wav_parse.h"

#include <algorithm>
#include <cstring>

namespace {
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

std::optional<WavData> ParseWav(const uint8_t* data, size_t size) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavData wav;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* head = data + at;
        const size_t chunk = Le32(head + 4);
        const size_t body = at + 8;
        // The loop condition leaves at least the 8 header bytes, so this cannot wrap below zero.
        const size_t avail = size - body;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (chunk < 16 || avail < 16) return std::nullopt;
            const uint16_t tag = Le16(data + body);
            wav.channels = Le16(data + body + 2);
            wav.sampleRate = int(Le32(data + body + 4));
            wav.bitsPerSample = Le16(data + body + 14);
            if (tag != 1 || wav.channels < 1 || wav.channels > 8 || wav.sampleRate < 1000 ||
                wav.sampleRate > 384000 || (wav.bitsPerSample != 8 && wav.bitsPerSample != 16))
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return std::nullopt;
            const size_t take = std::min(chunk, avail);
            // Only whole frames are kept: 16-bit stereo has 4-byte frames, so 10 bytes give 8.
            const size_t frame = size_t(wav.channels) * size_t(wav.bitsPerSample / 8);
            wav.pcm.assign(data + body, data + body + take / frame * frame);
            return wav;
        }
        // Checked before the step, so the offset passes the end by at most the pad byte and cannot
        // overflow.
        if (chunk > avail) return std::nullopt;
        at = body + chunk + (chunk & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}
