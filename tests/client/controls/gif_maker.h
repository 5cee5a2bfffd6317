/*
 * Encodes a GIF in memory, so a test gets the bytes as a string and no file is touched. MakeGif
 * writes the screen and palette, then for each TestFrame an optional timing block, the image
 * header and its rows, in the order the GIF format requires. The string is empty if the encoder
 * can't be opened.
 */
#pragma once
// Small GIF files for the tests, written with giflib: a 4-colour global table (white,
// red, green, blue) and frames that each fill their rectangle with one colour.
#include <gif_lib.h>

#include <string>
#include <vector>

namespace chelpers_test {

enum : int { kWhite = 0, kRed = 1, kGreen = 2, kBlue = 3 };

// A negative delay leaves out the whole control block, so disposal is then ignored; a delay of 0
// still writes one.
struct TestFrame {
    int left = 0, top = 0, width = 0, height = 0;
    int color = kRed;
    int delay = 0;     // hundredths; -1: no graphic control extension
    int disposal = 0;
};

inline std::string MakeGif(int width, int height, const std::vector<TestFrame>& frames, bool comment = false) {
    std::string out;
    // giflib takes a returned count other than n as a write error.
    auto sink = [](GifFileType* gif, const GifByteType* data, int n) -> int {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(n));
        return n;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, sink, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    // GifMakeMapObject accepts only powers of two.
    ColorMapObject* map = GifMakeMapObject(4, nullptr);
    map->Colors[0] = {255, 255, 255};
    map->Colors[1] = {255, 0, 0};
    map->Colors[2] = {0, 255, 0};
    map->Colors[3] = {0, 0, 255};
    EGifPutScreenDesc(gif, width, height, 2, 0, map);
    if (comment) EGifPutComment(gif, "made for a test");
    for (const TestFrame& f : frames) {
        if (f.delay >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delay;
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        std::vector<GifPixelType> line(size_t(f.width), GifPixelType(f.color));
        for (int y = 0; y < f.height; ++y) EGifPutLine(gif, line.data(), f.width);
    }
    EGifCloseFile(gif, &error);
    // The screen descriptor keeps its own copy of the map, so this one is freed here.
    GifFreeMapObject(map);
    return out;
}

}  // namespace chelpers_test
