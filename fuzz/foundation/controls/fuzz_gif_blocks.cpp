// GIF files from the skin folder: the block walker must take any bytes without harm,
// and every frame it cuts must lie inside the data it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/controls/gif_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fdui::GifScreen screen;
    if (!fdui::ReadGifScreen(data, size, &screen)) return 0;
    const int frames = fdui::CountGifFrames(data, size, screen);
    size_t pos = screen.blocksStart;
    fdui::GifFrameBytes frame;
    int cut = 0;
    while (fdui::ExtractGifFrame(data, size, screen, pos, &frame)) {
        if (pos > size || frame.gif.size() > size + 1) std::abort();
        if (frame.disposal < 0 || frame.disposal > 7) std::abort();
        ++cut;
    }
    // frames are cut only where the count found them
    if (cut > frames) std::abort();
    return 0;
}
