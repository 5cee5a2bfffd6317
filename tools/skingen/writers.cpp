/*
 * Serialises pixels and samples into complete BMP, GIF and WAV files held in byte strings, without
 * touching the disk. The BMP and WAV encoders write their headers field by field through shared
 * little-endian helpers, while the GIF encoder builds a palette and leaves the compression and
 * block layout to giflib. A GIF is made in two passes over the frames: the first collects colours,
 * the second turns pixels into palette indexes. GIF failures come back as an empty string, so a
 * partial file is not returned.
 */
#include "writers.h"

#include <gif_lib.h>

#include <algorithm>
#include <map>
#include <memory>

namespace skingen {
namespace {

// Low byte first, as BMP and WAV both require whatever the host's byte order; 2835 (0x0B13)
// becomes 13 0B.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Rounds each channel to its nearest cube level, then scales it back. Red 128 gives (640 + 127) /
// 255 = 3, hence 153. The scaling must match the palette loops in EncodeGif exactly, or the lookup
// there would throw.
uint32_t CubeColor(uint32_t rgb) {
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int ri = (r * 5 + 127) / 255, gi = (g * 6 + 127) / 255, bi = (b * 5 + 127) / 255;
    return static_cast<uint32_t>((ri * 255 / 5) << 16 | (gi * 255 / 6) << 8 | (bi * 255 / 5));
}

}  // namespace

std::string EncodeBmp24(const RgbImage& image) {
    // Rounds the row up to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16, width 4
    // stays at 12.
    const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * static_cast<uint32_t>(image.height);
    std::string out;
    out.reserve(54 + dataSize);
    out += "BM";
    Put32(out, 54 + dataSize);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(image.width));
    Put32(out, static_cast<uint32_t>(image.height));  // positive: bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // BI_RGB
    Put32(out, dataSize);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    // Rows go out last to first to match the positive height, each pixel as blue, green, red. The
    // image must hold width * height pixels, since no check is made here.
    for (int y = image.height - 1; y >= 0; --y) {
        size_t rowStart = out.size();
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            out += static_cast<char>(p & 0xFF);
            out += static_cast<char>((p >> 8) & 0xFF);
            out += static_cast<char>((p >> 16) & 0xFF);
        }
        out.append(stride - (out.size() - rowStart), '\0');
    }
    return out;
}

std::string EncodeGif(const std::vector<GifFrame>& frames) {
    if (frames.empty()) return {};
    const int w = frames[0].image.width, h = frames[0].image.height;
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return {};
    for (const auto& f : frames) {
        // Equal sizes let one index buffer serve all frames and keep the copy loop below within
        // its bounds.
        if (f.image.width != w || f.image.height != h ||
            f.image.pixels.size() != static_cast<size_t>(w) * h) {
            return {};
        }
    }
    // Colour table: the frames' own colours when they fit, else the cube.
    std::map<uint32_t, uint8_t> index;
    bool cube = false;
    for (const auto& f : frames) {
        for (uint32_t p : f.image.pixels) {
            // The 257th distinct colour already proves that the palette is too small, so
            // collecting stops there.
            if (index.size() > 256) break;
            index.emplace(p & 0xFFFFFF, 0);
        }
    }
    if (index.size() > 256) {
        cube = true;
        index.clear();
        for (int r = 0; r <= 5; ++r)
            for (int g = 0; g <= 6; ++g)
                for (int b = 0; b <= 5; ++b)
                    index.emplace(static_cast<uint32_t>((r * 255 / 5) << 16 | (g * 255 / 6) << 8 |
                                                        (b * 255 / 5)),
                                  0);
    }
    std::vector<uint32_t> table;
    // Indexes follow ascending colour order. At most 256 entries exist (the cube has 6 * 7 * 6 =
    // 252), so each index fits in a byte.
    for (auto& [rgb, i] : index) {
        i = static_cast<uint8_t>(table.size());
        table.push_back(rgb);
    }
    // A GIF colour table holds a power of two entries, at least 2. Five colours give 3 bits and 8
    // entries, the last three filled with black.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(table.size())) ++bits;
    const int tableSize = 1 << bits;

    // giflib writes the file; its output goes into `out`
    std::string out;
    auto sink = [](GifFileType* gif, const GifByteType* data, int n) -> int {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        return n;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, sink, &error);
    if (!gif) return {};
    // Closes the encoder on every early return. It is declared after `out`, so it is destroyed
    // first and the sink still has a live string if closing writes data.
    struct Closer {
        GifFileType* gif;
        ~Closer() {
            int e = 0;
            if (gif) EGifCloseFile(gif, &e);
        }
    } closer{gif};
    EGifSetGifVersion(gif, true);
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(tableSize, nullptr),
                                                                    GifFreeMapObject);
    if (!map) return {};
    for (int i = 0; i < tableSize; ++i) {
        uint32_t c = i < static_cast<int>(table.size()) ? table[static_cast<size_t>(i)] : 0;
        map->Colors[i] = GifColorType{static_cast<GifByteType>((c >> 16) & 0xFF),
                                      static_cast<GifByteType>((c >> 8) & 0xFF), static_cast<GifByteType>(c & 0xFF)};
    }
    if (EGifPutScreenDesc(gif, w, h, bits, 0, map.get()) == GIF_ERROR) return {};
    // loop forever
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block id 1, then a 16-bit loop count where 0 means endless.
    const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof app, app) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR)
        return {};
    std::vector<GifPixelType> pixels(static_cast<size_t>(w) * h);
    for (const auto& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;  // leave in place
        gcb.UserInputFlag = false;
        gcb.DelayTime = std::clamp(f.delayHundredths, 0, 0xFFFF);
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t extLen = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLen), ext) == GIF_ERROR) return {};
        if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_ERROR) return {};
        for (size_t i = 0; i < f.image.pixels.size(); ++i) {
            const uint32_t p = f.image.pixels[i] & 0xFFFFFF;
            // The top byte is masked off as in the collecting pass, so each key is found.
            pixels[i] = index.at(cube ? CubeColor(p) : p);
        }
        if (EGifPutLine(gif, pixels.data(), w * h) == GIF_ERROR) return {};
    }
    // Disarms the guard so that the encoder is not closed twice; the explicit close lets a failure
    // in the final write be reported.
    closer.gif = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) return {};
    return out;
}

std::string EncodeWav16(const std::vector<int16_t>& samples, int sampleRate) {
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 44 header bytes minus 8 is 36.
    Put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, static_cast<uint32_t>(sampleRate));
    // Bytes per second: one channel of 2 bytes per sample.
    Put32(out, static_cast<uint32_t>(sampleRate) * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, dataSize);
    for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return out;
}

}  // namespace skingen
