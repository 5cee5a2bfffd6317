#include "writers.h"

#include <algorithm>
#include <map>

namespace skingen {
namespace {

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Variable-width LZW of GIF: codes from minCodeSize + 1 bits up to 12, clear code
// first, a new clear when the table is full, end-of-information last; packed least
// significant bit first and cut into sub-blocks of at most 255 bytes.
class LzwWriter {
public:
    explicit LzwWriter(int minCodeSize) : min_(minCodeSize) {}

    std::string Encode(const std::vector<uint8_t>& indexes) {
        const int clear = 1 << min_;
        const int eoi = clear + 1;
        Reset();
        Emit(clear);
        int prefix = -1;
        for (uint8_t k : indexes) {
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            uint32_t key = (static_cast<uint32_t>(prefix) << 8) | k;
            auto it = table_.find(key);
            if (it != table_.end()) {
                prefix = it->second;
                continue;
            }
            Emit(prefix);
            if (next_ < 4096) {
                table_[key] = next_++;
                // The decoder widens its codes one code later than the encoder adds
                // the entry: widen once the next code no longer fits.
                if (next_ > (1 << width_) && width_ < 12) ++width_;
            } else {
                Emit(clear);
                Reset();
            }
            prefix = k;
        }
        if (prefix >= 0) Emit(prefix);
        Emit(eoi);
        if (bitCount_ > 0) bytes_ += static_cast<char>(bits_ & 0xFF);
        std::string out;
        for (size_t i = 0; i < bytes_.size(); i += 255) {
            size_t n = std::min<size_t>(255, bytes_.size() - i);
            out += static_cast<char>(n);
            out.append(bytes_, i, n);
        }
        out += '\0';
        return out;
    }

private:
    void Reset() {
        table_.clear();
        next_ = (1 << min_) + 2;
        width_ = min_ + 1;
    }

    void Emit(int code) {
        bits_ |= static_cast<uint32_t>(code) << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            bytes_ += static_cast<char>(bits_ & 0xFF);
            bits_ >>= 8;
            bitCount_ -= 8;
        }
    }

    int min_;
    int width_ = 0;
    int next_ = 0;
    std::map<uint32_t, int> table_;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    std::string bytes_;
};

uint32_t CubeColor(uint32_t rgb) {
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int ri = (r * 5 + 127) / 255, gi = (g * 6 + 127) / 255, bi = (b * 5 + 127) / 255;
    return static_cast<uint32_t>((ri * 255 / 5) << 16 | (gi * 255 / 6) << 8 | (bi * 255 / 5));
}

}  // namespace

std::string EncodeBmp24(const RgbImage& image) {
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
    for (auto& [rgb, i] : index) {
        i = static_cast<uint8_t>(table.size());
        table.push_back(rgb);
    }
    int bits = 1;
    while ((1 << bits) < static_cast<int>(table.size())) ++bits;
    const int tableSize = 1 << bits;

    std::string out = "GIF89a";
    Put16(out, static_cast<uint32_t>(w));
    Put16(out, static_cast<uint32_t>(h));
    out += static_cast<char>(0x80 | ((bits - 1) << 4) | (bits - 1));  // global table
    out += '\0';  // background index
    out += '\0';  // aspect
    for (int i = 0; i < tableSize; ++i) {
        uint32_t c = i < static_cast<int>(table.size()) ? table[i] : 0;
        out += static_cast<char>((c >> 16) & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
        out += static_cast<char>(c & 0xFF);
    }
    // Loop forever.
    out += "\x21\xFF\x0BNETSCAPE2.0";
    out += '\x03';
    out += '\x01';
    Put16(out, 0);
    out += '\0';
    const int minCode = std::max(2, bits);
    for (const auto& f : frames) {
        out += "\x21\xF9\x04";
        out += static_cast<char>(1 << 2);  // disposal 1: leave in place, no transparency
        Put16(out, static_cast<uint32_t>(std::clamp(f.delayHundredths, 0, 0xFFFF)));
        out += '\0';
        out += '\0';
        out += '\x2C';
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, static_cast<uint32_t>(w));
        Put16(out, static_cast<uint32_t>(h));
        out += '\0';  // no local table, not interlaced
        std::vector<uint8_t> pixels;
        pixels.reserve(f.image.pixels.size());
        for (uint32_t p : f.image.pixels) {
            uint32_t key = cube ? CubeColor(p & 0xFFFFFF) : (p & 0xFFFFFF);
            pixels.push_back(index.at(key));
        }
        out += static_cast<char>(minCode);
        out += LzwWriter(minCode).Encode(pixels);
    }
    out += '\x3B';
    return out;
}

std::string EncodeWav16(const std::vector<int16_t>& samples, int sampleRate) {
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    Put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, static_cast<uint32_t>(sampleRate));
    Put32(out, static_cast<uint32_t>(sampleRate) * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, dataSize);
    for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return out;
}

}  // namespace skingen
