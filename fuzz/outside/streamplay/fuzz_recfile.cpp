// Recording files from disk: the reader must take any bytes without harm.
#include <cstddef>
#include <cstdint>

#include "outside/streamplay/rec_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    streamplay::RecReader reader;
    if (!reader.Parse(data, size)) return 0;
    for (size_t i = 0; i < reader.Entries().size(); ++i) (void)reader.ReadFrame(i);
    (void)reader.FindKey(reader.LastStamp() / 2, 0);
    (void)reader.FindKey(reader.FirstStamp(), 1);
    return 0;
}
