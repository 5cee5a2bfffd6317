// Recordings downloaded from recorders, as the player reads them: every frame it lists
// lies inside the file.
#include <cstddef>
#include <cstdint>

#include "player/dev_rec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fdplayer::DevRecording r = fdplayer::WalkDevRecording(data, size);
    for (const fdplayer::DevFrame& f : r.frames)
        if (f.offset > size || f.length > size - f.offset) __builtin_trap();
    return 0;
}
