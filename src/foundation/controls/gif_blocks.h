#pragma once
// The block walker of animated GIF files: the logical screen, the length of each
// block, and the frames cut out as small GIF files of their own (the file's header and
// global colour table, the frame's blocks, a trailer). Works on bytes only; every
// length is checked against the data before it is used.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fdui {

struct GifScreen {
    int width = 0;
    int height = 0;
    size_t colorTableSize = 0;  // bytes of the global colour table
    size_t blocksStart = 0;     // offset of the first block after the header
};

struct GifFrameBytes {
    int delay = -1;     // hundredths of a second; -1 without a graphic control extension
    int disposal = 0;   // 0 to 7
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> gif;  // the frame as a GIF file of its own
};

// True for "GIF87a" or "GIF89a" at the start.
bool IsGifSignature(const uint8_t* data, size_t size);
// The header and the logical screen; false when the data is too short for them.
bool ReadGifScreen(const uint8_t* data, size_t size, GifScreen* screen);
// Length of the block at `pos`, 0 when it is unrecognised, has no length or would end
// beyond the data.
size_t GifBlockLength(const uint8_t* data, size_t size, size_t pos);
// Number of frames (image descriptors and plain-text extensions) up to the end of the
// data, the trailer or the first malformed block.
int CountGifFrames(const uint8_t* data, size_t size, const GifScreen& screen);
// Cuts the next frame from `pos` on; false when there is none. `pos` ends after the
// frame's image data.
bool ExtractGifFrame(const uint8_t* data, size_t size, const GifScreen& screen, size_t& pos,
                     GifFrameBytes* frame);

}  // namespace fdui
