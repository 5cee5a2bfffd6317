#pragma once
// Planar YUV 4:2:0 to RGB: BT.601 video range, integer arithmetic only.
//
// The 24-bit converter uses 13-bit fixed-point factors (1.164, 2.018, 0.391, 0.813,
// 1.596 scaled by 8192); the 32-bit form does the same arithmetic for X images and
// textures; the 5-6-5 converter and the YUV2RGB object (16.16 factors, 24-bit bitmap
// files) keep their own tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vidrender {

// Lookup tables of the 24-bit converter (index = sample value).
struct Rgb24Tables {
    int32_t y[256];
    int32_t bFromU[256];
    int32_t gFromU[256];
    int32_t gFromV[256];
    int32_t rFromV[256];
};
const Rgb24Tables& Rgb24Table();

// The converters use hand-written AVX2 code where the processor has it, else portable
// code with the same results. false forces the portable code (for tests and
// benchmarks); true restores the default. Returns whether the processor has AVX2.
bool UseAvx2(bool enabled);

// 24-bit pixels, bytes blue, green, red; outStride in pixels. Rows and columns go in
// pairs: an odd last row or column is left out. A negative height turns the picture
// upside down (the last input row becomes the first output row).
void Yv12ToRgb24(uint8_t* out, int outStride, const uint8_t* y, const uint8_t* u,
                 const uint8_t* v, int yStride, int uvStride, int width, int height);

// The same arithmetic into 32-bit pixels (blue, green, red, 0xFF); outStride in bytes.
void Yv12ToBgrx(uint8_t* out, ptrdiff_t outStride, const uint8_t* y, const uint8_t* u,
                const uint8_t* v, int yStride, int uvStride, int width, int height);

// Rows [rowBegin, rowEnd) of a frame (both even), so callers can split a frame.
void Yv12ToBgrxRows(uint8_t* out, ptrdiff_t outStride, const uint8_t* y, const uint8_t* u,
                    const uint8_t* v, int yStride, int uvStride, int width, int rowBegin,
                    int rowEnd);

// Which source samples each pixel of a picture drawn at another size shows (nearest
// sample, no filtering): output pixel (x, y) takes the luma sample (lumaX[x], lumaY[y])
// and the chroma samples (chromaX[x], chromaY[y]). Every index lies inside its plane.
struct SampleMap {
    std::vector<int> lumaX, chromaX, lumaY, chromaY;
    int width() const { return static_cast<int>(lumaX.size()); }
    int height() const { return static_cast<int>(lumaY.size()); }
};

// The map that scales the part [left, right) x [top, bottom) of a frame of
// frameWidth x frameHeight (both at least 2) to width x height the way nearest-pixel
// scaling of the converted picture does: output column x shows source column
// left + x * (right - left) / width, counted from the right edge when mirrored
// (rows likewise), each pixel with the chroma of its own 2 x 2 block.
void ScaleMap(SampleMap& map, int frameWidth, int frameHeight, int left, int top, int right, int bottom,
              int width, int height, bool mirrorX, bool mirrorY);

// Converts straight into a picture of the map's size (at most 16384 pixels wide), with
// the arithmetic and the 32-bit output of Yv12ToBgrx: a frame drawn smaller than it is
// costs only the pixels drawn. Rows of the output that show the same source rows as
// the row above are copied.
void Yv12ToBgrxMapped(uint8_t* out, ptrdiff_t outStride, const uint8_t* y, const uint8_t* u,
                      const uint8_t* v, int yStride, int uvStride, const SampleMap& map);

// One pixel of the 24-bit converter, for reference and for the shader's tests.
struct Bgr {
    uint8_t b, g, r;
};
Bgr ConvertPixel(uint8_t y, uint8_t u, uint8_t v);

// 5-6-5 converter over packed planes (Y rows of `width`, chroma rows of width / 2);
// top-down output, one 16-bit pixel per pixel.
void Yv12ToRgb565(const uint8_t* y, const uint8_t* v, const uint8_t* u, uint16_t* out,
                  int width, int height);

// The converter object of the displayers' picture saving (16.16 factors). Its output
// runs bottom row first, bytes blue, green, red.
class YUV2RGB {
public:
    YUV2RGB();
    void Convert(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                 uint8_t* out) const;
    // Writes a 24-bit bitmap file. Returns 0, 8194 for an empty path, 1 when the file
    // cannot be written.
    int SaveBitmap(const std::string& path, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                   int width, int height) const;
    // Same from one contiguous frame: Y, then the first chroma plane at width * height,
    // then the second at 1.5 * width * height.
    int SaveBitmap(const std::string& path, const uint8_t* frame, int width, int height) const;
};

}  // namespace vidrender
