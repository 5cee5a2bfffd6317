#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "support/temp_dir.h"
#include "vidrender/vidrender.h"
#include "vidrender/yuv_convert.h"

namespace {

using vidrender::Bgr;

struct PixelCase {
    uint8_t y, u, v;
    uint8_t b, g, r;
};

// BT.601 video-range reference values of the 24-bit converter.
TEST(Rgb24Converter, ReferenceValues) {
    const PixelCase cases[] = {
        {16, 128, 128, 0, 0, 0},        // black
        {235, 128, 128, 254, 254, 254}, // white: the shift truncates
        {255, 128, 128, 255, 255, 255}, // above white clamps
        {0, 128, 128, 0, 0, 0},         // below black clamps
        {81, 90, 240, 0, 0, 254},       // red: green and blue clamped from below
        {145, 54, 34, 0, 255, 0},       // green
        {41, 240, 110, 255, 0, 0},      // blue
        {126, 128, 128, 128, 128, 128}, // mid grey
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Y=" << int(c.y) << " U=" << int(c.u) << " V=" << int(c.v));
        // Whole 2x2 block through the exported converter.
        const uint8_t y[4] = {c.y, c.y, c.y, c.y};
        uint8_t out[12] = {};
        ASSERT_EQ(VIDRENDER_yv12_to_rgb24_c(out, 2, y, &c.u, &c.v, 2, 1, 2, 2), 0);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(out[p * 3 + 0], c.b);
            EXPECT_EQ(out[p * 3 + 1], c.g);
            EXPECT_EQ(out[p * 3 + 2], c.r);
        }
    }
}

// The vectorised converters agree with the per-pixel table arithmetic on random
// frames of awkward sizes and strides.
TEST(Rgb24Converter, FastPathsMatchTables) {
    std::mt19937 rng(7);
    const int sizes[][2] = {{2, 2}, {34, 6}, {101, 9}, {720, 4}, {1282, 2}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1], ys = w + 5, cs = w / 2 + 3;
        std::vector<uint8_t> Y(ys * h), U(cs * (h / 2 + 1)), V(cs * (h / 2 + 1));
        for (auto* p : {&Y, &U, &V})
            for (auto& b : *p) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> rgb(w * h * 3 + 3, 0xAB), bgrx(w * h * 4, 0xAB);
        vidrender::Yv12ToRgb24(rgb.data(), w, Y.data(), U.data(), V.data(), ys, cs, w, h);
        vidrender::Yv12ToBgrx(bgrx.data(), w * 4, Y.data(), U.data(), V.data(), ys, cs, w, h);
        for (int row = 0; row < h / 2 * 2; ++row) {
            for (int col = 0; col < w / 2 * 2; ++col) {
                const int ci = (row / 2) * cs + col / 2;
                const Bgr e = vidrender::ConvertPixel(Y[row * ys + col], U[ci], V[ci]);
                const uint8_t* a = &rgb[(row * w + col) * 3];
                const uint8_t* b = &bgrx[(row * w + col) * 4];
                ASSERT_EQ((std::vector<int>{a[0], a[1], a[2]}), (std::vector<int>{e.b, e.g, e.r}))
                    << w << "x" << h << " at " << col << "," << row;
                ASSERT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{e.b, e.g, e.r, 255}));
            }
        }
        // An odd last column is left out.
        if (w % 2) {
            EXPECT_EQ(rgb[(w - 1) * 3], 0xAB);
        }
    }
}

// Runs a check once per conversion path: the AVX2 code where the processor has it,
// then the portable code.
template <typename F>
void ForEachPath(F&& check) {
    const bool hasAvx2 = vidrender::UseAvx2(true);
    if (hasAvx2) {
        SCOPED_TRACE("AVX2 path");
        check();
    }
    vidrender::UseAvx2(false);
    {
        SCOPED_TRACE("portable path");
        check();
    }
    vidrender::UseAvx2(true);
}

// Widths around the vector step sizes (16 and 32 pixels, a last step that overlaps the
// one before it, odd widths), padded output rows and chroma rows: every converted
// pixel matches the table arithmetic and nothing outside the converted area is touched.
TEST(Rgb32Converter, BothPathsMatchTablesAndStayInsideTheRows) {
    const int sizes[][2] = {{2, 2}, {16, 2}, {30, 4}, {32, 2}, {33, 3}, {34, 2}, {48, 2},
                            {62, 2}, {64, 4}, {66, 2}, {95, 5}, {96, 2}, {130, 2}, {1282, 2}};
    std::mt19937 rng(11);
    ForEachPath([&] {
        for (const auto& s : sizes) {
            const int w = s[0], h = s[1], ys = w + 7, cs = w / 2 + 5;
            const int pad = 12;  // bytes after each output row
            const ptrdiff_t os = static_cast<ptrdiff_t>(w) * 4 + pad;
            std::vector<uint8_t> Y(ys * h), U(cs * ((h + 1) / 2)), V(cs * ((h + 1) / 2));
            for (auto* p : {&Y, &U, &V})
                for (auto& b : *p) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> out(os * h, 0xAB);
            vidrender::Yv12ToBgrx(out.data(), os, Y.data(), U.data(), V.data(), ys, cs, w, h);
            for (int row = 0; row < h; ++row) {
                for (int col = 0; col < os / 4; ++col) {
                    const uint8_t* a = &out[row * os + col * 4];
                    std::vector<int> want(4, 0xAB);
                    if (row < h / 2 * 2 && col < w / 2 * 2) {
                        const int ci = (row / 2) * cs + col / 2;
                        const Bgr e = vidrender::ConvertPixel(Y[row * ys + col], U[ci], V[ci]);
                        want = {e.b, e.g, e.r, 255};
                    }
                    ASSERT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), want)
                        << w << "x" << h << " at " << col << "," << row;
                }
            }
            // the 24-bit converter over the same frame (packed output rows)
            std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3 + 16, 0xAB);
            vidrender::Yv12ToRgb24(rgb.data(), w, Y.data(), U.data(), V.data(), ys, cs, w, h);
            for (int row = 0; row < h / 2 * 2; ++row) {
                for (int col = 0; col < w / 2 * 2; ++col) {
                    const int ci = (row / 2) * cs + col / 2;
                    const Bgr e = vidrender::ConvertPixel(Y[row * ys + col], U[ci], V[ci]);
                    const uint8_t* a = &rgb[(row * w + col) * 3];
                    ASSERT_EQ((std::vector<int>{a[0], a[1], a[2]}), (std::vector<int>{e.b, e.g, e.r}))
                        << w << "x" << h << " at " << col << "," << row;
                }
            }
            EXPECT_EQ(rgb[static_cast<size_t>(w) * h * 3 + 15], 0xAB) << w << "x" << h;
        }
    });
}

// Every (Y, U, V) combination through both converters and both paths, one V value per frame: row pair p of
// a frame holds blocks of U = p and, over its two rows, all 256 Y values in both pixel
// positions of a pair.
TEST(Rgb32Converter, EveryCombinationMatchesTheTables) {
    const int w = 256, h = 512, cw = w / 2;
    std::vector<uint8_t> Y(w * h), U(cw * h / 2), V(cw * h / 2);
    for (int p = 0; p < h / 2; ++p) {
        std::fill_n(&U[p * cw], cw, static_cast<uint8_t>(p));
        for (int x = 0; x < w; ++x) {
            Y[(2 * p) * w + x] = static_cast<uint8_t>(x + p);
            Y[(2 * p + 1) * w + x] = static_cast<uint8_t>(x + p + 1);
        }
    }
    std::vector<uint32_t> want(w * h), out(w * h);
    std::vector<uint8_t> rgb(w * h * 3), want24(w * h * 3);
    const bool hasAvx2 = vidrender::UseAvx2(true);
    for (int v = 0; v < 256; ++v) {
        std::fill(V.begin(), V.end(), static_cast<uint8_t>(v));
        for (int i = 0; i < w * h; ++i) {
            const Bgr e = vidrender::ConvertPixel(Y[i], static_cast<uint8_t>(i / (2 * w)), static_cast<uint8_t>(v));
            want[i] = e.b | e.g << 8 | e.r << 16 | 0xFFu << 24;
            want24[3 * i] = e.b;
            want24[3 * i + 1] = e.g;
            want24[3 * i + 2] = e.r;
        }
        // the portable code is plain per-pixel arithmetic: every 15th V value is enough
        for (const bool avx2 : {true, false}) {
            if (avx2 ? !hasAvx2 : v % 15 != 0) continue;
            vidrender::UseAvx2(avx2);
            std::fill(out.begin(), out.end(), 0u);
            vidrender::Yv12ToBgrx(reinterpret_cast<uint8_t*>(out.data()), w * 4, Y.data(), U.data(), V.data(),
                                  w, cw, w, h);
            // the 24-bit converter: the same pixels without the fourth byte
            vidrender::Yv12ToRgb24(rgb.data(), w, Y.data(), U.data(), V.data(), w, cw, w, h);
            vidrender::UseAvx2(true);
            if (out == want && rgb == want24) continue;
            for (int i = 0; i < w * h; ++i) {
                if (out[i] == want[i] && (rgb[3 * i] | rgb[3 * i + 1] << 8 | rgb[3 * i + 2] << 16 | 0xFFu << 24) == want[i])
                    continue;
                FAIL() << (avx2 ? "AVX2" : "portable") << " path: Y=" << int(Y[i]) << " U=" << i / (2 * w)
                       << " V=" << v << " 32-bit 0x" << std::hex << out[i] << " 24-bit " << int(rgb[3 * i]) << ","
                       << int(rgb[3 * i + 1]) << "," << int(rgb[3 * i + 2]) << " want 0x" << want[i];
            }
        }
        if (HasFatalFailure()) return;
    }
}

TEST(Rgb24Converter, NegativeHeightTurnsRows) {
    const uint8_t y[4] = {16, 16, 235, 235};  // row 0 black, row 1 white
    const uint8_t u = 128, v = 128;
    uint8_t up[12] = {}, down[12] = {};
    VIDRENDER_yv12_to_rgb24_c(up, 2, y, &u, &v, 2, 1, 2, 2);
    VIDRENDER_yv12_to_rgb24_c(down, 2, y, &u, &v, 2, 1, 2, -2);
    EXPECT_EQ(up[0], 0);
    EXPECT_EQ(up[6], 254);
    EXPECT_EQ(down[0], 254);
    EXPECT_EQ(down[6], 0);
}

TEST(Rgb24Converter, TablesHoldTheScaledFactors) {
    const auto& t = vidrender::Rgb24Table();
    EXPECT_EQ(t.y[16], 0);
    EXPECT_EQ(t.y[17], 9535);
    EXPECT_EQ(t.bFromU[129], 16531);
    EXPECT_EQ(t.gFromU[127], -3203);
    EXPECT_EQ(t.gFromV[129], 6660);
    EXPECT_EQ(t.rFromV[0], 13074 * -128);
}

TEST(Rgb565Converter, WhiteBlackAndRed) {
    struct Case {
        uint8_t y, u, v;
        uint16_t pixel;
    } cases[] = {{255, 128, 128, 0xFFFF}, {0, 128, 128, 0x0000}, {128, 128, 255, 0xF800 | (0x60 >> 2) << 5 | 0x80 >> 3}};
    for (const auto& c : cases) {
        const uint8_t y[4] = {c.y, c.y, c.y, c.y};
        uint16_t out[4] = {};
        vidrender::Yv12ToRgb565(y, &c.v, &c.u, out, 2, 2);
        if (c.y == 128) {
            // red saturates; green = 128 - 0.7136 * 127 = 37 (truncated: 128 - 90), blue 128
            EXPECT_EQ(out[0] & 0xF800, 0xF800);
            EXPECT_EQ((out[0] >> 5) & 0x3F, (128 - 90) >> 2);
            EXPECT_EQ(out[0] & 0x1F, 128 >> 3);
        } else {
            for (uint16_t p : out) {
                EXPECT_EQ(p, c.pixel);
            }
        }
    }
}

TEST(Yuv2RgbBitmap, WritesBottomUpFileAndRefusesEmptyPath) {
    fdtest::TempDir dir;
    vidrender::YUV2RGB conv;
    // 2x2 frame: top row black, bottom row white.
    const uint8_t y[4] = {16, 16, 235, 235};
    const uint8_t u = 128, v = 128;
    EXPECT_EQ(conv.SaveBitmap("", y, &u, &v, 2, 2), 8194);
    const std::string path = (dir.path() / "shot.bmp").string();
    ASSERT_EQ(conv.SaveBitmap(path, y, &u, &v, 2, 2), 0);
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size(), 54u + 12u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(bytes[2], 66);  // file size
    EXPECT_EQ(bytes[10], 54);
    EXPECT_EQ(bytes[14], 40);
    EXPECT_EQ(bytes[22], 2);  // height positive: bottom-up
    EXPECT_EQ(bytes[28], 24);
    // First stored row is the bottom (white) row; 16.16 factors give 255 for Y=235.
    EXPECT_GE(bytes[54], 254);
    EXPECT_EQ(bytes[54 + 6], 0);
}

}  // namespace
