// The writers Qt does not offer: GIF (checked by decoding with Qt's reader),
// 24-bit BMP and PCM WAV.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include "writers.h"

namespace {

// Builds repeatable noise: the same seed gives the same pixels, with x wrapping at 32 bits. The
// index c stays below colours, and because the multiplier is odd, different indexes remain
// different colours after the mask to 24 bits. With one colour c can only be 0, so the image is
// plain black.
skingen::RgbImage Pattern(int w, int h, int colours, uint32_t seed) {
    skingen::RgbImage img;
    img.width = w;
    img.height = h;
    uint32_t x = seed;
    for (int i = 0; i < w * h; ++i) {
        x = x * 1664525u + 1013904223u;
        uint32_t c = (x >> 16) % static_cast<uint32_t>(colours);
        img.pixels.push_back((c * 0x3A7F1Bu) & 0xFFFFFF);
    }
    return img;
}

// Reads until the reader returns a null image. That happens at the end of the data but also on a
// decoding error, so the tests check the frame count before they look at pixels.
std::vector<QImage> DecodeGif(const std::string& bytes) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::vector<QImage> frames;
    for (QImage img = reader.read(); !img.isNull(); img = reader.read()) frames.push_back(img);
    return frames;
}

TEST(GifWriter, DecodesToTheSamePixels) {
    // Noise with many colours fills the code table (the clear-code path); a flat
    // image and a two-colour one keep the smallest code sizes.
    struct Case {
        const char* what;
        int w, h, colours;
    } cases[] = {{"noise, full table", 120, 90, 200}, {"two colours", 17, 5, 2}, {"one colour", 8, 8, 1},
                 {"many colours", 64, 64, 256}};
    for (const auto& c : cases) {
        // Both seeds draw from the same set of colours, so even the two frames together need no
        // more than 256 and can be stored without loss.
        std::vector<skingen::GifFrame> frames = {{Pattern(c.w, c.h, c.colours, 1), 5},
                                                 {Pattern(c.w, c.h, c.colours, 2), 7}};
        auto decoded = DecodeGif(skingen::EncodeGif(frames));
        ASSERT_EQ(decoded.size(), 2u) << c.what;
        for (size_t f = 0; f < 2; ++f) {
            QImage img = decoded[f].convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(img.size(), QSize(c.w, c.h)) << c.what;
            // Mismatches are counted so that a bad frame gives one failure, not one per pixel. The
            // mask drops the alpha byte of Qt's pixel.
            int wrong = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    wrong += (img.pixel(x, y) & 0xFFFFFF) != frames[f].image.pixels[static_cast<size_t>(y) * c.w + x];
            EXPECT_EQ(wrong, 0) << c.what << " frame " << f;
        }
    }
}

// The 2000 pixels can hold far more colours than the 256 entries of a GIF colour table, so an
// exact match cannot be expected and just the frame count and size are checked.
TEST(GifWriter, MoreThan256ColoursStillDecode) {
    std::vector<skingen::GifFrame> frames = {{Pattern(50, 40, 5000, 3), 4}};
    auto decoded = DecodeGif(skingen::EncodeGif(frames));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].size(), QSize(50, 40));
}

// A refusal shows as an empty string, both for no frames and for widths 4 and 5 in one list.
TEST(GifWriter, RefusesFramesOfDifferentSizes) {
    EXPECT_TRUE(skingen::EncodeGif({}).empty());
    EXPECT_TRUE(skingen::EncodeGif({{Pattern(4, 4, 2, 1), 1}, {Pattern(5, 4, 2, 1), 1}}).empty());
}

TEST(BmpWriter, RowsArePaddedBottomUpBgr) {
    skingen::RgbImage img{3, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203}};
    const std::string b = skingen::EncodeBmp24(img);
    ASSERT_EQ(b.size(), 54u + 2 * 12);  // 9 bytes of pixels padded to 12
    // First stored row is the bottom one, pixels in blue, green, red order.
    EXPECT_EQ(static_cast<uint8_t>(b[54]), 0xCC);
    EXPECT_EQ(static_cast<uint8_t>(b[55]), 0xBB);
    EXPECT_EQ(static_cast<uint8_t>(b[56]), 0xAA);
    // The second stored row starts at 54 + 12 = 66 and is the top one, so it opens with the blue
    // of 0x112233.
    EXPECT_EQ(static_cast<uint8_t>(b[66]), 0x33);
    // Qt reads it back as the same picture.
    QImage q = QImage::fromData(reinterpret_cast<const uchar*>(b.data()), static_cast<int>(b.size()), "BMP");
    ASSERT_EQ(q.size(), QSize(3, 2));
    EXPECT_EQ(q.pixel(0, 0) & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(q.pixel(2, 1) & 0xFFFFFF, 0x010203u);
}

TEST(WavWriter, HeaderDescribesTheSamples) {
    const std::string b = skingen::EncodeWav16({0, 1000, -1000, 32767}, 11025);
    ASSERT_EQ(b.size(), 44u + 8);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes: 52 - 8 = 44.
    EXPECT_EQ(static_cast<uint8_t>(b[4]), 44 + 8 - 8);
    // 11025 is 0x2B11, stored as 0x11 and then 0x2B.
    EXPECT_EQ(static_cast<uint8_t>(b[24]) | static_cast<uint8_t>(b[25]) << 8, 11025);
    // The fourth sample starts at 44 + 3 * 2 = 50.
    EXPECT_EQ(static_cast<uint8_t>(b[50]), 0xFF);  // 32767 little-endian
    EXPECT_EQ(static_cast<uint8_t>(b[51]), 0x7F);
}

}  // namespace
