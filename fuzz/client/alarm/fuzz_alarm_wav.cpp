// Alarm sound files: whatever the bytes, the reader gives whole frames of a format
// it can play, taken from inside the input.
#include <cstddef>
#include <cstdint>

#include "client/alarm/wav_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto wav = ParseWav(data, size);
    if (!wav) return 0;
    const size_t frame = size_t(wav->channels) * size_t(wav->bitsPerSample / 8);
    if (frame == 0 || wav->pcm.size() % frame != 0 || wav->pcm.size() > size) __builtin_trap();
    if (wav->bitsPerSample != 8 && wav->bitsPerSample != 16) __builtin_trap();
    return 0;
}
