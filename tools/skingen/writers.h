#pragma once
// Small file writers the image library does not offer in the form the program
// needs: 24-bit BMP (exact depth), animated GIF (through giflib) and 16-bit PCM WAV.
#include <cstdint>
#include <string>
#include <vector>

namespace skingen {

// Pixels as 0xRRGGBB, row by row from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// A 24-bit uncompressed bottom-up BMP (BITMAPINFOHEADER, rows padded to 4 bytes).
std::string EncodeBmp24(const RgbImage& image);

struct GifFrame {
    RgbImage image;          // every frame has the size of the animation
    int delayHundredths = 8;
};

// A GIF89a that loops forever, one global colour table of at most 256 colours built
// from the frames (when they hold more, colours are mapped to a 6x7x6 cube), each
// frame a full image with disposal "leave in place". Empty when there is no frame or
// the frames differ in size.
std::string EncodeGif(const std::vector<GifFrame>& frames);

// A 16-bit signed mono PCM WAV.
std::string EncodeWav16(const std::vector<int16_t>& samples, int sampleRate);

}  // namespace skingen
