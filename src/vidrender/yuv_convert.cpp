#include "vidrender/yuv_convert.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vidrender {
namespace {

constexpr int kMaxWidth = 16384;

Rgb24Tables BuildRgb24() {
    Rgb24Tables t{};
    for (int i = 0; i < 256; ++i) {
        t.y[i] = 9535 * (i - 16);
        t.bFromU[i] = 16531 * (i - 128);
        t.gFromU[i] = 3203 * (i - 128);
        t.gFromV[i] = 6660 * (i - 128);
        t.rFromV[i] = 13074 * (i - 128);
    }
    return t;
}

// Built while the library loads, so no drawing call pays for it.
const Rgb24Tables g_rgb24 = BuildRgb24();

inline uint8_t Clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Chroma terms of one row pair, spread to one entry per pixel column, so the pixel
// loops below run without table look-ups and vectorise.
struct RowTerms {
    alignas(64) int32_t b[kMaxWidth];
    alignas(64) int32_t g[kMaxWidth];
    alignas(64) int32_t r[kMaxWidth];
};

template <int Bpp>
__attribute__((always_inline)) inline void PairKernel(uint8_t* __restrict out0, uint8_t* __restrict out1,
                                                      const uint8_t* __restrict y0,
                                                      const uint8_t* __restrict y1,
                                                      const uint8_t* __restrict u,
                                                      const uint8_t* __restrict v, int pairs,
                                                      RowTerms& t) {
    for (int c = 0; c < pairs; ++c) {
        const int du = u[c] - 128;
        const int dv = v[c] - 128;
        const int b = 16531 * du;
        const int g = 3203 * du + 6660 * dv;
        const int r = 13074 * dv;
        t.b[2 * c] = b;
        t.b[2 * c + 1] = b;
        t.g[2 * c] = g;
        t.g[2 * c + 1] = g;
        t.r[2 * c] = r;
        t.r[2 * c + 1] = r;
    }
    const int width = pairs * 2;
    for (int row = 0; row < 2; ++row) {
        const uint8_t* __restrict ys = row == 0 ? y0 : y1;
        uint8_t* __restrict o = row == 0 ? out0 : out1;
        for (int x = 0; x < width; ++x) {
            const int yy = 9535 * (ys[x] - 16);
            const int b = std::clamp((yy + t.b[x]) >> 13, 0, 255);
            const int g = std::clamp((yy - t.g[x]) >> 13, 0, 255);
            const int r = std::clamp((yy + t.r[x]) >> 13, 0, 255);
            if constexpr (Bpp == 4 && std::endian::native == std::endian::little) {
                // one 32-bit store per pixel (bytes blue, green, red, 0xFF in memory order)
                const uint32_t px = static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 |
                                    static_cast<uint32_t>(r) << 16 | 0xFF000000u;
                std::memcpy(o + x * Bpp, &px, 4);
            } else {
                o[x * Bpp + 0] = static_cast<uint8_t>(b);
                o[x * Bpp + 1] = static_cast<uint8_t>(g);
                o[x * Bpp + 2] = static_cast<uint8_t>(r);
                if constexpr (Bpp == 4) o[x * Bpp + 3] = 0xFF;
            }
        }
    }
}

__attribute__((target_clones("avx2", "default"))) void Pair3(uint8_t* out0, uint8_t* out1,
                                                             const uint8_t* y0, const uint8_t* y1,
                                                             const uint8_t* u, const uint8_t* v,
                                                             int pairs, RowTerms& t) {
    PairKernel<3>(out0, out1, y0, y1, u, v, pairs, t);
}

__attribute__((target_clones("avx2", "default"))) void Pair4(uint8_t* out0, uint8_t* out1,
                                                             const uint8_t* y0, const uint8_t* y1,
                                                             const uint8_t* u, const uint8_t* v,
                                                             int pairs, RowTerms& t) {
    PairKernel<4>(out0, out1, y0, y1, u, v, pairs, t);
}


// AVX2 kernel: 16 pixels of a row per step in 32-bit lanes, exactly the table
// arithmetic (products, arithmetic shift by 13, clamp); a scalar tail finishes the row.
template <int Bpp>
__attribute__((target("avx2"))) void PairAvx2(uint8_t* out0, uint8_t* out1, const uint8_t* y0,
                                              const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                              int pairs) {
    const int width = pairs * 2;
    // 24-bit output writes 16 bytes per 4 pixels (4 spare), so it stops one step early.
    const int vecEnd = Bpp == 4 ? width / 16 * 16 : (width >= 20 ? (width - 4) / 16 * 16 : 0);
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x < vecEnd; x += 16) {
        const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
        const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
        // each chroma sample twice, as 16-bit differences from 128
        const __m256i bias = _mm256_set1_epi16(128);
        const __m256i du = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8)), bias);
        const __m256i dv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8)), bias);
        const __m256i zero = _mm256_setzero_si256();
        // 6660 * dv, shared by both rows (pairs (dv, 0) times (6660, 0))
        const __m256i cgv = _mm256_set1_epi32(6660);
        const __m256i gvLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(dv, zero), cgv);
        const __m256i gvHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(dv, zero), cgv);
        // (y, chroma) pairs times (9535, factor): exact 32-bit sums of the products
        const __m256i cb = _mm256_set1_epi32((16531 << 16) | 9535);
        const __m256i cr = _mm256_set1_epi32((13074 << 16) | 9535);
        const __m256i cg = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(-3203) << 16) | 9535u));
        const __m256i max = _mm256_set1_epi16(255);
        const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
        for (int row = 0; row < 2; ++row) {
            const uint8_t* ys = (row == 0 ? y0 : y1) + x;
            uint8_t* o = (row == 0 ? out0 : out1) + x * Bpp;
            const __m256i y = _mm256_sub_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ys))), _mm256_set1_epi16(16));
            const __m256i yuLo = _mm256_unpacklo_epi16(y, du), yuHi = _mm256_unpackhi_epi16(y, du);
            const __m256i yvLo = _mm256_unpacklo_epi16(y, dv), yvHi = _mm256_unpackhi_epi16(y, dv);
            __m256i b = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(yuLo, cb), 13),
                                           _mm256_srai_epi32(_mm256_madd_epi16(yuHi, cb), 13));
            __m256i r = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(yvLo, cr), 13),
                                           _mm256_srai_epi32(_mm256_madd_epi16(yvHi, cr), 13));
            __m256i g = _mm256_packs_epi32(
                _mm256_srai_epi32(_mm256_sub_epi32(_mm256_madd_epi16(yuLo, cg), gvLo), 13),
                _mm256_srai_epi32(_mm256_sub_epi32(_mm256_madd_epi16(yuHi, cg), gvHi), 13));
            b = _mm256_min_epi16(_mm256_max_epi16(b, zero), max);
            g = _mm256_min_epi16(_mm256_max_epi16(g, zero), max);
            r = _mm256_min_epi16(_mm256_max_epi16(r, zero), max);
            const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
            const __m256i ra = _mm256_or_si256(r, alpha);
            const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
            const __m256i p0 = _mm256_permute2x128_si256(lo, hi, 0x20);
            const __m256i p1 = _mm256_permute2x128_si256(lo, hi, 0x31);
            if constexpr (Bpp == 4) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), p0);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), p1);
            } else {
                const __m128i q[4] = {_mm256_castsi256_si128(p0), _mm256_extracti128_si256(p0, 1),
                                      _mm256_castsi256_si128(p1), _mm256_extracti128_si256(p1, 1)};
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12 * k), _mm_shuffle_epi8(q[k], drop));
            }
        }
    }
    for (; x < width; ++x) {
        const int du = u[x / 2] - 128, dv = v[x / 2] - 128;
        for (int row = 0; row < 2; ++row) {
            const int yy = 9535 * ((row == 0 ? y0 : y1)[x] - 16);
            uint8_t* o = (row == 0 ? out0 : out1) + x * Bpp;
            o[0] = Clamp8((yy + 16531 * du) >> 13);
            o[1] = Clamp8((yy - 3203 * du - 6660 * dv) >> 13);
            o[2] = Clamp8((yy + 13074 * dv) >> 13);
            if constexpr (Bpp == 4) o[3] = 0xFF;
        }
    }
}

// AVX2 kernels of the 24-bit and 32-bit forms: 32 pixels of both rows of a pair per
// step, in 16-bit lanes.
//
// A pixel's channel is floor((9535 * Y + C) / 8192) with C the chroma term of its
// block (the -16 and -128 offsets folded into C), exactly the table arithmetic. Both
// halves are split at 8192: 9535 * Y = 8192 * qy + ry and C = 8192 * qc + rc, so
// the channel is qy + qc + (ry + rc >= 8192), and the comparison is ry > tc with
// tc = 8191 - rc. qy, ry come from one 16-bit multiply pair per pixel and are shared
// by the three channels; qc, tc come once per block and are shared by the two rows.
// The unsigned saturation of the byte packing is the clamp to 0..255.
//
// Each 16-bit lane holds one pixel pair (even pixel in the low byte), so the chroma
// terms line up with the lanes without widening. For 32-bit pixels the Y row is loaded
// with its 4-pixel groups in the order 0 2 4 6 1 3 5 7, which makes the in-lane
// unpacking to 4-byte pixels end in pixel order.
struct ChromaTerms {
    __m256i qb, tb, qg, tg, qr, tr;
};

// One chroma term of 16 blocks (32-bit sums of the (U, V) pairs times the factors,
// plus the offset), split at 8192 into the quotient and 8191 - remainder.
__attribute__((target("avx2"), always_inline)) inline void SplitTerm(__m256i uvLo, __m256i uvHi,
                                                                     __m256i factors, int offset,
                                                                     __m256i& q, __m256i& t) {
    const __m256i k = _mm256_set1_epi32(offset);
    const __m256i frac = _mm256_set1_epi32(8191);
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(uvLo, factors), k);
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(uvHi, factors), k);
    q = _mm256_packs_epi32(_mm256_srai_epi32(lo, 13), _mm256_srai_epi32(hi, 13));
    t = _mm256_packs_epi32(_mm256_andnot_si256(lo, frac), _mm256_andnot_si256(hi, frac));
}

// One channel of 16 lanes: qy + qc, plus one where ry > tc.
__attribute__((target("avx2"), always_inline)) inline __m256i Channel(__m256i qy, __m256i ry,
                                                                      __m256i qc, __m256i tc) {
    return _mm256_sub_epi16(_mm256_add_epi16(qy, qc), _mm256_cmpgt_epi16(ry, tc));
}

// The terms of 16 blocks from their U and V samples widened to 16 bits, in the lane
// order of the pixel pairs they serve.
__attribute__((target("avx2"), always_inline)) inline ChromaTerms BlockTerms(__m256i u16, __m256i v16) {
    const __m256i uvLo = _mm256_unpacklo_epi16(u16, v16);
    const __m256i uvHi = _mm256_unpackhi_epi16(u16, v16);
    // (U, V) pairs times (U factor, V factor); offsets -128 * factors - 16 * 9535
    ChromaTerms c;
    SplitTerm(uvLo, uvHi, _mm256_set1_epi32(16531), -128 * 16531 - 16 * 9535, c.qb, c.tb);
    SplitTerm(uvLo, uvHi,
              _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(-6660) << 16) |
                                                 static_cast<uint16_t>(-3203))),
              128 * (3203 + 6660) - 16 * 9535, c.qg, c.tg);
    SplitTerm(uvLo, uvHi, _mm256_set1_epi32(13074 << 16), -128 * 13074 - 16 * 9535, c.qr, c.tr);
    return c;
}

// 16 blocks in pixel order (for the 24-bit rows).
__attribute__((target("avx2"), always_inline)) inline ChromaTerms BlockTermsInOrder(const uint8_t* u,
                                                                                    const uint8_t* v) {
    return BlockTerms(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))),
                      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))));
}

// 16 blocks in the order of the reordered Y row of the 32-bit rows.
__attribute__((target("avx2"), always_inline)) inline ChromaTerms BlockTermsReordered(const uint8_t* u,
                                                                                      const uint8_t* v) {
    const __m256i order = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1,  //
                                           2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
    return BlockTerms(
        _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))),
                            order),
        _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))),
                            order));
}

struct Planes {
    __m256i b, g, r;
};

// 32 pixels (16 pairs, one per 16-bit lane) to clamped blue, green and red bytes; each
// 128-bit lane of a plane holds its 16 pixels in the order of the lane's pairs.
__attribute__((target("avx2"), always_inline)) inline Planes Convert32(__m256i yw, const ChromaTerms& c) {
    const __m256i byteMask = _mm256_set1_epi16(0xFF << 3);
    const __m256i factor = _mm256_set1_epi16(9535);
    // 8 * Y of the even and the odd pixel of each pair
    const __m256i ye = _mm256_and_si256(_mm256_slli_epi16(yw, 3), byteMask);
    const __m256i yo = _mm256_and_si256(_mm256_srli_epi16(yw, 5), byteMask);
    const __m256i qe = _mm256_mulhi_epu16(ye, factor);
    const __m256i qo = _mm256_mulhi_epu16(yo, factor);
    const __m256i re = _mm256_srli_epi16(_mm256_mullo_epi16(ye, factor), 3);
    const __m256i ro = _mm256_srli_epi16(_mm256_mullo_epi16(yo, factor), 3);
    const __m256i be = Channel(qe, re, c.qb, c.tb), bo = Channel(qo, ro, c.qb, c.tb);
    const __m256i ge = Channel(qe, re, c.qg, c.tg), go = Channel(qo, ro, c.qg, c.tg);
    const __m256i rde = Channel(qe, re, c.qr, c.tr), rdo = Channel(qo, ro, c.qr, c.tr);
    // clamp to bytes and put the planes back in pixel order (per 128-bit lane)
    const __m256i brE = _mm256_packus_epi16(be, rde), brO = _mm256_packus_epi16(bo, rdo);
    const __m256i b = _mm256_unpacklo_epi8(brE, brO), r = _mm256_unpackhi_epi8(brE, brO);
    const __m256i g = _mm256_shuffle_epi8(
        _mm256_packus_epi16(ge, go), _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                                      0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
    return Planes{b, g, r};
}

__attribute__((target("avx2"), always_inline)) inline void BgrxRow32(uint8_t* o, const uint8_t* ys,
                                                                     const ChromaTerms& c) {
    const __m256i yw = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys)), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const auto [b, g, r] = Convert32(yw, c);
    const __m256i alpha = _mm256_set1_epi8(-1);
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i raLo = _mm256_unpacklo_epi8(r, alpha), raHi = _mm256_unpackhi_epi8(r, alpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_unpacklo_epi16(bgLo, raLo));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_unpackhi_epi16(bgLo, raLo));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64), _mm256_unpacklo_epi16(bgHi, raHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 96), _mm256_unpackhi_epi16(bgHi, raHi));
}

// One row pair into 32-bit pixels. A row that is not a multiple of 32 pixels ends with
// one more step over its last 32 pixels (it rewrites a few pixels with the same
// values); rows narrower than 32 pixels go through the 16-pixel kernel.
__attribute__((target("avx2"))) void PairBgrxAvx2(uint8_t* out0, uint8_t* out1, const uint8_t* y0,
                                                  const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                                  int pairs) {
    const int width = pairs * 2;
    if (width < 32) {
        PairAvx2<4>(out0, out1, y0, y1, u, v, pairs);
        return;
    }
    for (int x = 0;; x += 32) {
        if (x > width - 32) x = width - 32;
        const ChromaTerms c = BlockTermsReordered(u + x / 2, v + x / 2);
        BgrxRow32(out0 + 4 * static_cast<ptrdiff_t>(x), y0 + x, c);
        BgrxRow32(out1 + 4 * static_cast<ptrdiff_t>(x), y1 + x, c);
        if (x + 32 >= width) break;
    }
}

// 24-bit row of 32 pixels (Y in pixel order): each 128-bit lane's 16 pixels become 48
// bytes gathered from the three planes, then the lanes are put in order.
__attribute__((target("avx2"), always_inline)) inline void Bgr24Row32(uint8_t* o, const uint8_t* ys,
                                                                      const ChromaTerms& c) {
    const auto [b, g, r] = Convert32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys)), c);
    // byte n of 16-byte part k of a lane's output is channel (16k + n) % 3 of pixel
    // (16k + n) / 3; -1 gives 0 for the other channels
    static constexpr int8_t kPick[3][3][16] = {
        {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
         {-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
         {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1}},
        {{-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
         {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
         {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1}},
        {{-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1},
         {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1},
         {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}},
    };
    __m256i part[3];
    for (int k = 0; k < 3; ++k) {
        __m256i pick[3];
        for (int ch = 0; ch < 3; ++ch)
            pick[ch] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPick[k][ch])));
        part[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, pick[0]), _mm256_shuffle_epi8(g, pick[1])),
                                  _mm256_shuffle_epi8(r, pick[2]));
    }
    // part k holds part k of both lanes: output is lane 0's parts 0 1 2, then lane 1's
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permute2x128_si256(part[0], part[1], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_blend_epi32(part[2], part[0], 0xF0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64), _mm256_permute2x128_si256(part[1], part[2], 0x31));
}

// One row pair into 24-bit pixels, as PairBgrxAvx2.
__attribute__((target("avx2"))) void PairBgr24Avx2(uint8_t* out0, uint8_t* out1, const uint8_t* y0,
                                                   const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                                   int pairs) {
    const int width = pairs * 2;
    if (width < 32) {
        PairAvx2<3>(out0, out1, y0, y1, u, v, pairs);
        return;
    }
    for (int x = 0;; x += 32) {
        if (x > width - 32) x = width - 32;
        const ChromaTerms c = BlockTermsInOrder(u + x / 2, v + x / 2);
        Bgr24Row32(out0 + 3 * static_cast<ptrdiff_t>(x), y0 + x, c);
        Bgr24Row32(out1 + 3 * static_cast<ptrdiff_t>(x), y1 + x, c);
        if (x + 32 >= width) break;
    }
}

// Rows whose pixels carry their own chroma samples (the gathered rows of a scaled
// picture), into 32-bit pixels: the per-pixel table arithmetic, portable form.
__attribute__((target_clones("avx2", "default"))) void Row444(uint8_t* __restrict o,
                                                              const uint8_t* __restrict ys,
                                                              const uint8_t* __restrict us,
                                                              const uint8_t* __restrict vs, int width) {
    for (int x = 0; x < width; ++x) {
        const int yy = 9535 * (ys[x] - 16);
        const int du = us[x] - 128, dv = vs[x] - 128;
        const int b = std::clamp((yy + 16531 * du) >> 13, 0, 255);
        const int g = std::clamp((yy - 3203 * du - 6660 * dv) >> 13, 0, 255);
        const int r = std::clamp((yy + 13074 * dv) >> 13, 0, 255);
        const uint32_t px = static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 |
                            static_cast<uint32_t>(r) << 16 | 0xFF000000u;
        std::memcpy(o + 4 * static_cast<ptrdiff_t>(x), &px, 4);
    }
}

// 16 pixels with their own samples (Y - 16, U - 128, V - 128 as 16-bit lanes in pixel
// order) into 32-bit pixels at `p`: the table arithmetic in 32-bit lanes as PairAvx2.
__attribute__((target("avx2"), always_inline)) inline void Store444(uint8_t* p, __m256i y, __m256i du, __m256i dv) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cgv = _mm256_set1_epi32(6660);
    const __m256i cb = _mm256_set1_epi32((16531 << 16) | 9535);
    const __m256i cr = _mm256_set1_epi32((13074 << 16) | 9535);
    const __m256i cg = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(-3203) << 16) | 9535u));
    const __m256i max = _mm256_set1_epi16(255);
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i gvLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(dv, zero), cgv);
    const __m256i gvHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(dv, zero), cgv);
    const __m256i yuLo = _mm256_unpacklo_epi16(y, du), yuHi = _mm256_unpackhi_epi16(y, du);
    const __m256i yvLo = _mm256_unpacklo_epi16(y, dv), yvHi = _mm256_unpackhi_epi16(y, dv);
    __m256i b = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(yuLo, cb), 13),
                                   _mm256_srai_epi32(_mm256_madd_epi16(yuHi, cb), 13));
    __m256i r = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(yvLo, cr), 13),
                                   _mm256_srai_epi32(_mm256_madd_epi16(yvHi, cr), 13));
    __m256i g = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_sub_epi32(_mm256_madd_epi16(yuLo, cg), gvLo), 13),
                                   _mm256_srai_epi32(_mm256_sub_epi32(_mm256_madd_epi16(yuHi, cg), gvHi), 13));
    b = _mm256_min_epi16(_mm256_max_epi16(b, zero), max);
    g = _mm256_min_epi16(_mm256_max_epi16(g, zero), max);
    r = _mm256_min_epi16(_mm256_max_epi16(r, zero), max);
    const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    const __m256i ra = _mm256_or_si256(r, alpha);
    const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// 16 bytes as 16-bit lanes less `bias`.
__attribute__((target("avx2"), always_inline)) inline __m256i Widen16(const uint8_t* p, short bias) {
    return _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                            _mm256_set1_epi16(bias));
}

// The same with AVX2 over gathered rows; a row that is not a multiple of 16 pixels
// ends with one step over its last 16 pixels.
__attribute__((target("avx2"))) void Row444Avx2(uint8_t* o, const uint8_t* ys, const uint8_t* us,
                                                const uint8_t* vs, int width) {
    if (width < 16) {
        Row444(o, ys, us, vs, width);
        return;
    }
    for (int x = 0;; x += 16) {
        if (x > width - 16) x = width - 16;
        Store444(o + 4 * static_cast<ptrdiff_t>(x), Widen16(ys + x, 16), Widen16(us + x, 128), Widen16(vs + x, 128));
        if (x + 16 >= width) break;
    }
}

// The samples of one output row of a scaled picture, gathered.
struct GatherRows {
    alignas(64) uint8_t y[kMaxWidth];
    alignas(64) uint8_t u[kMaxWidth];
    alignas(64) uint8_t v[kMaxWidth];
};

const bool g_hasAvx2 = __builtin_cpu_supports("avx2");
std::atomic<bool> g_avx2{g_hasAvx2};

RowTerms& ThreadTerms() {
    thread_local std::unique_ptr<RowTerms> terms;
    if (!terms) terms = std::make_unique<RowTerms>();
    return *terms;
}

GatherRows& ThreadGather() {
    thread_local std::unique_ptr<GatherRows> rows;
    if (!rows) rows = std::make_unique<GatherRows>();
    return *rows;
}

// A pixel row wider than the per-thread terms is cut to the widest supported frame.
int Pairs(int width) { return std::min(width, kMaxWidth) / 2; }

// The 5-6-5 tables: chroma terms by d + 128 and packing tables valid from -256 to 511.
struct Rgb565Tables {
    int32_t yPass[256];
    int32_t rFromV[256];
    int32_t gFromV[256];
    int32_t gFromU[256];
    int32_t bFromU[256];
    uint16_t red[768];
    uint16_t green[768];
    uint16_t blue[768];
};

Rgb565Tables BuildRgb565() {
    Rgb565Tables t{};
    for (int d = -128; d < 128; ++d) {
        t.yPass[d + 128] = d + 128;
        t.rFromV[d + 128] = static_cast<int32_t>(1.4013377926421404 * d);
        t.gFromV[d + 128] = static_cast<int32_t>(-0.7136038186157518 * d);
        t.gFromU[d + 128] = static_cast<int32_t>(-0.34441087613293053 * d);
        t.bFromU[d + 128] = static_cast<int32_t>(1.7734138972809665 * d);
    }
    for (int i = -256; i < 512; ++i) {
        const int value = std::clamp(i, 0, 255);
        t.red[i + 256] = static_cast<uint16_t>((value >> 3) << 11);
        t.green[i + 256] = static_cast<uint16_t>((value >> 2) << 5);
        t.blue[i + 256] = static_cast<uint16_t>(value >> 3);
    }
    return t;
}

const Rgb565Tables g_rgb565 = BuildRgb565();

// The 16.16 tables of YUV2RGB, built by the first object (once per process).
struct Yuv2RgbTables {
    int32_t y[256];
    int32_t rFromV[256];
    int32_t bFromU[256];
    int32_t gFromU[256];
    int32_t gFromV[256];
    uint8_t clamp[1024];  // index + 384
};

Yuv2RgbTables g_yuv2rgb;
std::once_flag g_yuv2rgbOnce;

void BuildYuv2Rgb() {
    for (int i = 0; i < 256; ++i) {
        g_yuv2rgb.y[i] = 76309 * (i - 16);
        g_yuv2rgb.rFromV[i] = 104597 * (i - 128);
        g_yuv2rgb.bFromU[i] = 132201 * (i - 128);
        g_yuv2rgb.gFromU[i] = 25675 * (i - 128);
        g_yuv2rgb.gFromV[i] = 53279 * (i - 128);
    }
    for (int i = -384; i < 640; ++i) g_yuv2rgb.clamp[i + 384] = Clamp8(i);
}

void PutLe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
    PutLe16(b, v & 0xFFFF);
    PutLe16(b, v >> 16);
}

}  // namespace

const Rgb24Tables& Rgb24Table() { return g_rgb24; }

bool UseAvx2(bool enabled) {
    g_avx2.store(enabled && g_hasAvx2, std::memory_order_relaxed);
    return g_hasAvx2;
}

Bgr ConvertPixel(uint8_t y, uint8_t u, uint8_t v) {
    const int yy = g_rgb24.y[y];
    return Bgr{Clamp8((yy + g_rgb24.bFromU[u]) >> 13),
               Clamp8((yy - g_rgb24.gFromU[u] - g_rgb24.gFromV[v]) >> 13),
               Clamp8((yy + g_rgb24.rFromV[v]) >> 13)};
}

void Yv12ToRgb24(uint8_t* out, int outStride, const uint8_t* y, const uint8_t* u,
                 const uint8_t* v, int yStride, int uvStride, int width, int height) {
    if (!out || !y || !u || !v || width <= 0 || height == 0) return;
    ptrdiff_t ys = yStride;
    ptrdiff_t cs = uvStride;
    if (height < 0) {
        height = -height;
        y += (height - 1) * ys;
        u += (height / 2 - 1) * cs;
        v += (height / 2 - 1) * cs;
        if (height / 2 == 0) return;
        ys = -ys;
        cs = -cs;
    }
    const ptrdiff_t os = static_cast<ptrdiff_t>(outStride) * 3;
    const int pairs = Pairs(width);
    RowTerms& terms = ThreadTerms();
    for (int p = 0; p < height / 2; ++p) {
        if (g_avx2.load(std::memory_order_relaxed)) {
            PairBgr24Avx2(out, out + os, y, y + ys, u, v, pairs);
        } else {
            Pair3(out, out + os, y, y + ys, u, v, pairs, terms);
        }
        out += 2 * os;
        y += 2 * ys;
        u += cs;
        v += cs;
    }
}

void Yv12ToBgrxRows(uint8_t* out, ptrdiff_t outStride, const uint8_t* y, const uint8_t* u,
                    const uint8_t* v, int yStride, int uvStride, int width, int rowBegin,
                    int rowEnd) {
    if (!out || !y || !u || !v || width <= 0) return;
    const int pairs = Pairs(width);
    RowTerms& terms = ThreadTerms();
    for (int row = rowBegin & ~1; row + 1 < rowEnd; row += 2) {
        const ptrdiff_t c = static_cast<ptrdiff_t>(row / 2) * uvStride;
        uint8_t* o0 = out + row * outStride;
        uint8_t* o1 = out + (row + 1) * outStride;
        const uint8_t* y0 = y + static_cast<ptrdiff_t>(row) * yStride;
        const uint8_t* y1 = y + static_cast<ptrdiff_t>(row + 1) * yStride;
        if (g_avx2.load(std::memory_order_relaxed)) {
            PairBgrxAvx2(o0, o1, y0, y1, u + c, v + c, pairs);
        } else {
            Pair4(o0, o1, y0, y1, u + c, v + c, pairs, terms);
        }
    }
}

void Yv12ToBgrx(uint8_t* out, ptrdiff_t outStride, const uint8_t* y, const uint8_t* u,
                const uint8_t* v, int yStride, int uvStride, int width, int height) {
    Yv12ToBgrxRows(out, outStride, y, u, v, yStride, uvStride, width, 0, height);
}

void ScaleMap(SampleMap& map, int frameWidth, int frameHeight, int left, int top, int right, int bottom,
              int width, int height, bool mirrorX, bool mirrorY) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    auto axis = [](std::vector<int>& luma, std::vector<int>& chroma, int frame, int begin, int end, int n,
                   bool mirror) {
        begin = std::clamp(begin, 0, frame - 1);
        end = std::clamp(end, begin + 1, frame);
        const int span = end - begin, lastChroma = std::max(frame / 2 - 1, 0);
        luma.resize(static_cast<size_t>(n));
        chroma.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const int off = static_cast<int>(static_cast<int64_t>(i) * span / n);
            const int l = mirror ? end - 1 - off : begin + off;
            luma[static_cast<size_t>(i)] = l;
            chroma[static_cast<size_t>(i)] = std::min(l / 2, lastChroma);
        }
    };
    axis(map.lumaX, map.chromaX, frameWidth, left, right, width, mirrorX);
    axis(map.lumaY, map.chromaY, frameHeight, top, bottom, height, mirrorY);
}

void Yv12ToBgrxMapped(uint8_t* out, ptrdiff_t outStride, const uint8_t* y, const uint8_t* u,
                      const uint8_t* v, int yStride, int uvStride, const SampleMap& map) {
    const int width = std::min(map.width(), kMaxWidth), height = map.height();
    if (!out || !y || !u || !v || width <= 0 || height <= 0 || map.chromaX.size() < map.lumaX.size() ||
        map.chromaY.size() < map.lumaY.size())
        return;
    GatherRows& g = ThreadGather();
    const bool avx2 = g_avx2.load(std::memory_order_relaxed);
    const int* lx = map.lumaX.data();
    const int* cx = map.chromaX.data();
    for (int row = 0; row < height; ++row) {
        uint8_t* o = out + row * outStride;
        const int ly = map.lumaY[static_cast<size_t>(row)], cy = map.chromaY[static_cast<size_t>(row)];
        if (row > 0 && ly == map.lumaY[static_cast<size_t>(row) - 1] && cy == map.chromaY[static_cast<size_t>(row) - 1]) {
            std::memcpy(o, o - outStride, static_cast<size_t>(width) * 4);
            continue;
        }
        const uint8_t* ys = y + static_cast<ptrdiff_t>(ly) * yStride;
        const uint8_t* us = u + static_cast<ptrdiff_t>(cy) * uvStride;
        const uint8_t* vs = v + static_cast<ptrdiff_t>(cy) * uvStride;
        for (int x = 0; x < width; ++x) {
            g.y[x] = ys[lx[x]];
            g.u[x] = us[cx[x]];
            g.v[x] = vs[cx[x]];
        }
        if (avx2) {
            Row444Avx2(o, g.y, g.u, g.v, width);
        } else {
            Row444(o, g.y, g.u, g.v, width);
        }
    }
}

void Yv12ToRgb565(const uint8_t* y, const uint8_t* v, const uint8_t* u, uint16_t* out,
                  int width, int height) {
    if (!y || !v || !u || !out || width <= 0 || height <= 0) return;
    const Rgb565Tables& t = g_rgb565;
    const int cw = width / 2;
    for (int row = 0; row + 1 < height; row += 2) {
        for (int col = 0; col + 1 < width; col += 2) {
            const int ci = (row / 2) * cw + col / 2;
            const int rv = t.rFromV[v[ci]];
            const int guv = t.gFromU[u[ci]] + t.gFromV[v[ci]];
            const int bu = t.bFromU[u[ci]];
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const size_t i = static_cast<size_t>(row + dy) * width + col + dx;
                    const int yy = t.yPass[y[i]];
                    out[i] = static_cast<uint16_t>(t.red[yy + rv + 256] | t.green[yy + guv + 256] |
                                                   t.blue[yy + bu + 256]);
                }
            }
        }
    }
}

YUV2RGB::YUV2RGB() { std::call_once(g_yuv2rgbOnce, BuildYuv2Rgb); }

void YUV2RGB::Convert(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                      uint8_t* out) const {
    if (!y || !u || !v || !out || width <= 0 || height <= 0) return;
    const Yuv2RgbTables& t = g_yuv2rgb;
    const int cw = width / 2;
    auto clamp = [&](int value) { return t.clamp[std::clamp(value >> 16, -384, 639) + 384]; };
    for (int row = 0; row + 1 < height; row += 2) {
        for (int col = 0; col + 1 < width; col += 2) {
            const int ci = (row / 2) * cw + col / 2;
            const int rv = t.rFromV[v[ci]];
            const int guv = t.gFromU[u[ci]] + t.gFromV[v[ci]];
            const int bu = t.bFromU[u[ci]];
            for (int dy = 0; dy < 2; ++dy) {
                uint8_t* o = out + static_cast<size_t>(height - 1 - (row + dy)) * width * 3;
                for (int dx = 0; dx < 2; ++dx) {
                    const int yy = t.y[y[static_cast<size_t>(row + dy) * width + col + dx]];
                    uint8_t* p = o + (col + dx) * 3;
                    p[0] = clamp(yy + bu);
                    p[1] = clamp(yy - guv);
                    p[2] = clamp(yy + rv);
                }
            }
        }
    }
}

int YUV2RGB::SaveBitmap(const std::string& path, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, int width, int height) const {
    if (path.empty()) return 8194;
    if (!y || !u || !v || width <= 0 || height <= 0) return 1;
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
    std::vector<uint8_t> frame(luma + 2 * (luma / 4 + 1));
    std::memcpy(frame.data(), y, luma);
    std::memcpy(frame.data() + luma, u, chroma);
    std::memcpy(frame.data() + luma + luma / 4, v, chroma);
    return SaveBitmap(path, frame.data(), width, height);
}

int YUV2RGB::SaveBitmap(const std::string& path, const uint8_t* frame, int width,
                        int height) const {
    if (path.empty()) return 8194;
    if (!frame || width <= 0 || height <= 0) return 1;
    const size_t luma = static_cast<size_t>(width) * height;
    const uint32_t imageSize = static_cast<uint32_t>(luma * 3);
    std::vector<uint8_t> file;
    file.reserve(54 + imageSize);
    file.push_back('B');
    file.push_back('M');
    PutLe32(file, 54 + imageSize);
    PutLe32(file, 0);
    PutLe32(file, 54);
    PutLe32(file, 40);
    PutLe32(file, static_cast<uint32_t>(width));
    PutLe32(file, static_cast<uint32_t>(height));
    PutLe16(file, 1);
    PutLe16(file, 24);
    PutLe32(file, 0);
    PutLe32(file, imageSize);
    for (int i = 0; i < 4; ++i) PutLe32(file, 0);
    file.resize(54 + imageSize);
    Convert(frame, frame + luma, frame + luma + luma / 4, width, height, file.data() + 54);

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) f = std::fopen(path.c_str(), "wb");  // one more attempt
    if (!f) return 1;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}

}  // namespace vidrender
