// The line decoder implementations: a plain one and vector ones for x86-64 processors. All give
// the same bytes; the fastest one the processor supports is picked once per process.
//
// The predictor is a running sum of 16-bit steps that wraps exactly like the pixel-by-pixel
// additions, so lane-wise prefix sums give the same predictors; saturating packs clamp the signed
// predictor to 0..255 as the output wants.
#include "vzKroval/kroval_lines.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define KROVAL_X86 1
#include <immintrin.h>
#endif

namespace kroval {

namespace {

// For every code byte the two 16-bit steps it stands for: low half the step of the low nibble,
// high half the step of the high nibble. Mono lines use one table for both nibbles, two-channel
// lines one table per channel (index t0 + 4 * t1). One lookup then serves two pixels.
using PairTable = std::array<uint32_t, 256>;

struct PairTables {
    PairTable mono[4];
    PairTable color[16];
    PairTables() {
        for (int t0 = 0; t0 < 4; ++t0) {
            for (unsigned c = 0; c < 256; ++c) {
                mono[t0][c] = step_pair(t0, t0, c);
                for (int t1 = 0; t1 < 4; ++t1) {
                    color[t0 + 4 * t1][c] = step_pair(t0, t1, c);
                }
            }
        }
    }
    static uint32_t step_pair(int t_low, int t_high, unsigned code) {
        const auto lo = static_cast<uint16_t>(kStepTable.entry[t_low][code & 15]);
        const auto hi = static_cast<uint16_t>(kStepTable.entry[t_high][code >> 4]);
        return lo | (static_cast<uint32_t>(hi) << 16);
    }
};

const PairTables& pair_tables() {
    static const PairTables tables;
    return tables;
}

// ---- plain decoder --------------------------------------------------------------------------

uint8_t clamp_pixel(int16_t p) {
    return static_cast<uint8_t>(p < 0 ? 0 : (p > 255 ? 255 : p));
}

int32_t scalar_mono(uint8_t* dst, const uint8_t* line, int32_t width) {
    const PairTables& tables = pair_tables();
    auto p = static_cast<int16_t>(line[1]);
    const uint8_t* s = line + 2;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int units = width - g >= 64 ? 4 : 2;
        for (int u = 0; u < units; ++u) {
            const PairTable& pairs = tables.mono[(selector >> (2 * u)) & 3];
            uint8_t* out = dst + g + 16 * u;
            for (int k = 0; k < 8; ++k) {
                const uint32_t steps = pairs[s[k]];
                p = static_cast<int16_t>(p + static_cast<int16_t>(steps & 0xFFFF));
                out[2 * k] = clamp_pixel(p);
                p = static_cast<int16_t>(p + static_cast<int16_t>(steps >> 16));
                out[2 * k + 1] = clamp_pixel(p);
            }
            s += 8;
        }
    }
    return 0;
}

int32_t scalar_color(uint8_t* dst, const uint8_t* line, int32_t width) {
    const PairTables& tables = pair_tables();
    auto p0 = static_cast<int16_t>(line[1]);
    auto p1 = static_cast<int16_t>(line[2]);
    const uint8_t* s = line + 3;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int halves = width - g >= 64 ? 2 : 1;
        for (int h = 0; h < halves; ++h) {
            const PairTable& pairs = tables.color[(selector >> (4 * h)) & 15];
            uint8_t* out = dst + g + 32 * h;
            for (int k = 0; k < 16; ++k) {
                const uint32_t steps = pairs[s[k]];
                p0 = static_cast<int16_t>(p0 + static_cast<int16_t>(steps & 0xFFFF));
                out[2 * k] = clamp_pixel(p0);
                p1 = static_cast<int16_t>(p1 + static_cast<int16_t>(steps >> 16));
                out[2 * k + 1] = clamp_pixel(p1);
            }
            s += 16;
        }
    }
    return 0;
}

#if defined(KROVAL_X86) && defined(__SSE2__)
#define KROVAL_SSE2 1

// ---- SSE2: 32-bit step pairs gathered from the pair tables -----------------------------------

__m128i load_pairs(const PairTable& pairs, const uint8_t* codes) {
    return _mm_set_epi32(
        static_cast<int32_t>(pairs[codes[3]]), static_cast<int32_t>(pairs[codes[2]]),
        static_cast<int32_t>(pairs[codes[1]]), static_cast<int32_t>(pairs[codes[0]]));
}

// Every 16-bit lane set to lane 7 of v.
__m128i sse2_last_word(__m128i v) {
    const __m128i hi = _mm_shufflehi_epi16(v, 0xFF);
    return _mm_unpackhi_epi64(hi, hi);
}

// Prefix sum over the eight 16-bit lanes.
__m128i sse2_prefix8(__m128i v) {
    v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    return _mm_add_epi16(v, _mm_slli_si128(v, 8));
}

int32_t sse2_mono(uint8_t* dst, const uint8_t* line, int32_t width) {
    const PairTables& tables = pair_tables();
    __m128i p = _mm_set1_epi16(static_cast<int16_t>(line[1]));
    const uint8_t* s = line + 2;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int units = width - g >= 64 ? 4 : 2;
        for (int u = 0; u < units; ++u) {
            const PairTable& pairs = tables.mono[(selector >> (2 * u)) & 3];
            // The block sums are taken from the local prefix sums, so the only dependency from
            // one block to the next is the add to the predictor.
            const __m128i a = sse2_prefix8(load_pairs(pairs, s));
            const __m128i b = sse2_prefix8(load_pairs(pairs, s + 4));
            const __m128i ta = sse2_last_word(a);
            const __m128i out_a = _mm_add_epi16(a, p);
            const __m128i out_b = _mm_add_epi16(b, _mm_add_epi16(p, ta));
            p = _mm_add_epi16(p, _mm_add_epi16(ta, sse2_last_word(b)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + g + 16 * u),
                             _mm_packus_epi16(out_a, out_b));
            s += 8;
        }
    }
    return 0;
}

// Two-channel lanes alternate channel 0 and channel 1: the prefix sums run over 32-bit lanes.
__m128i sse2_prefix4x2(__m128i v) {
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    return _mm_add_epi16(v, _mm_slli_si128(v, 8));
}

int32_t sse2_color(uint8_t* dst, const uint8_t* line, int32_t width) {
    const PairTables& tables = pair_tables();
    __m128i p =
        _mm_set1_epi32(static_cast<int32_t>(line[1] | (static_cast<uint32_t>(line[2]) << 16)));
    const uint8_t* s = line + 3;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int halves = width - g >= 64 ? 2 : 1;
        for (int h = 0; h < halves; ++h) {
            const PairTable& pairs = tables.color[(selector >> (4 * h)) & 15];
            __m128i v[4];
            __m128i total[4];
            for (int k = 0; k < 4; ++k) {
                v[k] = sse2_prefix4x2(load_pairs(pairs, s + 4 * k));
                total[k] = _mm_shuffle_epi32(v[k], 0xFF);
            }
            v[0] = _mm_add_epi16(v[0], p);
            p = _mm_add_epi16(p, total[0]);
            v[1] = _mm_add_epi16(v[1], p);
            p = _mm_add_epi16(p, total[1]);
            v[2] = _mm_add_epi16(v[2], p);
            p = _mm_add_epi16(p, total[2]);
            v[3] = _mm_add_epi16(v[3], p);
            p = _mm_add_epi16(p, total[3]);
            uint8_t* out = dst + g + 32 * h;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v[0], v[1]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(v[2], v[3]));
            s += 16;
        }
    }
    return 0;
}

#endif

#if defined(KROVAL_X86)
#define KROVAL_SHUFFLE 1

// ---- SSSE3 and AVX2: steps looked up by byte shuffles ----------------------------------------
//
// A step fits 16 bits but not 8, so each table is kept as two 16-entry byte tables (low and high
// byte of the step) and a nibble is looked up in both; interleaving the two results gives the
// 16-bit steps. For AVX2 the two 128-bit halves of a register hold the tables of two table
// numbers, index t_a + 4 * t_b (low half t_a): for mono lines the tables of two consecutive
// 16-pixel units, for two-channel lines the tables of channel 0 and channel 1.

struct alignas(32) ByteTables {
    uint8_t lo[4][16];
    uint8_t hi[4][16];
    uint8_t pair_lo[16][32];
    uint8_t pair_hi[16][32];
};

constexpr ByteTables make_byte_tables() {
    ByteTables t{};
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 16; ++c) {
            const auto step = static_cast<uint16_t>(kStepTable.entry[k][c]);
            t.lo[k][c] = static_cast<uint8_t>(step & 0xFF);
            t.hi[k][c] = static_cast<uint8_t>(step >> 8);
        }
    }
    for (int pair = 0; pair < 16; ++pair) {
        for (int c = 0; c < 16; ++c) {
            t.pair_lo[pair][c] = t.lo[pair & 3][c];
            t.pair_lo[pair][16 + c] = t.lo[pair >> 2][c];
            t.pair_hi[pair][c] = t.hi[pair & 3][c];
            t.pair_hi[pair][16 + c] = t.hi[pair >> 2][c];
        }
    }
    return t;
}

constexpr ByteTables kByteTables = make_byte_tables();

#define KROVAL_SSSE3_FN __attribute__((target("ssse3")))
#define KROVAL_AVX2_FN __attribute__((target("avx2")))

KROVAL_SSSE3_FN inline __m128i ssse3_load16(const uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// Prefix sum over the eight 16-bit lanes, in blocks of doubling size: pairs by a shift, then the
// last sum of each lower block added to the block above it.
KROVAL_SSSE3_FN inline __m128i ssse3_prefix8(__m128i v) {
    v = _mm_add_epi16(v, _mm_slli_epi32(v, 16));
    v = _mm_add_epi16(v, _mm_shuffle_epi8(v, _mm_setr_epi8(-128, -128, -128, -128, 2, 3, 2, 3, -128,
                                                           -128, -128, -128, 10, 11, 10, 11)));
    return _mm_add_epi16(v, _mm_shuffle_epi8(v, _mm_setr_epi8(-128, -128, -128, -128, -128, -128,
                                                              -128, -128, 6, 7, 6, 7, 6, 7, 6, 7)));
}

// Every 16-bit lane set to lane 7 of v.
KROVAL_SSSE3_FN inline __m128i ssse3_last_word(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_set1_epi16(0x0F0E));
}

// Steps of 16 nibbles (one per byte) in table t: pixels 0-7 in a, 8-15 in b.
KROVAL_SSSE3_FN inline void ssse3_steps(__m128i nibbles, int t, __m128i& a, __m128i& b) {
    const __m128i lo = _mm_shuffle_epi8(ssse3_load16(kByteTables.lo[t]), nibbles);
    const __m128i hi = _mm_shuffle_epi8(ssse3_load16(kByteTables.hi[t]), nibbles);
    a = _mm_unpacklo_epi8(lo, hi);
    b = _mm_unpackhi_epi8(lo, hi);
}

// 16 pixels in a, b (prefix sums of their steps) after predictor p; p moves on past them.
KROVAL_SSSE3_FN inline __m128i ssse3_pixels16(__m128i a, __m128i b, __m128i& p) {
    a = ssse3_prefix8(a);
    b = ssse3_prefix8(b);
    const __m128i ta = ssse3_last_word(a);
    const __m128i out_a = _mm_add_epi16(a, p);
    const __m128i out_b = _mm_add_epi16(b, _mm_add_epi16(p, ta));
    p = _mm_add_epi16(p, _mm_add_epi16(ta, ssse3_last_word(b)));
    return _mm_packus_epi16(out_a, out_b);
}

// Mono lines: a code byte moves the predictor by the sum of its two steps, so the prefix sum runs
// over the eight code bytes of a 16-pixel unit; the odd pixel of byte k is that sum, the even one
// the same less the odd pixel's step.
KROVAL_SSSE3_FN int32_t ssse3_mono(uint8_t* dst, const uint8_t* line, int32_t width) {
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    const __m128i interleave = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    __m128i p = _mm_set1_epi16(static_cast<int16_t>(line[1]));
    const uint8_t* s = line + 2;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int units = width - g >= 64 ? 4 : 2;
        for (int u = 0; u < units; ++u) {
            // Low nibbles (even pixels) in bytes 0-7, high nibbles (odd pixels) in bytes 8-15.
            const __m128i codes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
            const __m128i nibbles =
                _mm_and_si128(_mm_unpacklo_epi64(codes, _mm_srli_epi16(codes, 4)), low_nibbles);
            __m128i even;
            __m128i odd;
            ssse3_steps(nibbles, static_cast<int>((selector >> (2 * u)) & 3), even, odd);
            const __m128i sums = ssse3_prefix8(_mm_add_epi16(even, odd));
            const __m128i odd_pixels = _mm_add_epi16(sums, p);
            const __m128i even_pixels = _mm_sub_epi16(odd_pixels, odd);
            p = _mm_add_epi16(p, ssse3_last_word(sums));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(dst + g + 16 * u),
                _mm_shuffle_epi8(_mm_packus_epi16(even_pixels, odd_pixels), interleave));
            s += 8;
        }
    }
    return 0;
}

KROVAL_SSSE3_FN int32_t ssse3_color(uint8_t* dst, const uint8_t* line, int32_t width) {
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    __m128i p0 = _mm_set1_epi16(static_cast<int16_t>(line[1]));
    __m128i p1 = _mm_set1_epi16(static_cast<int16_t>(line[2]));
    const uint8_t* s = line + 3;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int halves = width - g >= 64 ? 2 : 1;
        for (int h = 0; h < halves; ++h) {
            const unsigned pair = (selector >> (4 * h)) & 15;
            // Channel 0 codes are the low nibbles, channel 1 codes the high ones.
            const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            __m128i a0;
            __m128i b0;
            __m128i a1;
            __m128i b1;
            ssse3_steps(_mm_and_si128(codes, low_nibbles), static_cast<int>(pair & 3), a0, b0);
            ssse3_steps(_mm_and_si128(_mm_srli_epi16(codes, 4), low_nibbles),
                        static_cast<int>(pair >> 2), a1, b1);
            const __m128i c0 = ssse3_pixels16(a0, b0, p0);
            const __m128i c1 = ssse3_pixels16(a1, b1, p1);
            uint8_t* out = dst + g + 32 * h;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(c0, c1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(c0, c1));
            s += 16;
        }
    }
    return 0;
}

KROVAL_AVX2_FN inline __m256i avx2_load32(const uint8_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// Prefix sum over the eight 16-bit lanes of each 128-bit half, as ssse3_prefix8.
KROVAL_AVX2_FN inline __m256i avx2_prefix8(__m256i v) {
    const __m256i pairs = _mm256_setr_epi8(-128, -128, -128, -128, 2, 3, 2, 3, -128, -128, -128,
                                           -128, 10, 11, 10, 11, -128, -128, -128, -128, 2, 3, 2, 3,
                                           -128, -128, -128, -128, 10, 11, 10, 11);
    const __m256i quads =
        _mm256_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, 6, 7, 6, 7, 6, 7, 6, 7,
                         -128, -128, -128, -128, -128, -128, -128, -128, 6, 7, 6, 7, 6, 7, 6, 7);
    v = _mm256_add_epi16(v, _mm256_slli_epi32(v, 16));
    v = _mm256_add_epi16(v, _mm256_shuffle_epi8(v, pairs));
    return _mm256_add_epi16(v, _mm256_shuffle_epi8(v, quads));
}

// Every 16-bit lane of each half set to lane 7 of that half.
KROVAL_AVX2_FN inline __m256i avx2_last_word(__m256i v) {
    return _mm256_shuffle_epi8(v, _mm256_set1_epi16(0x0F0E));
}

// Steps of 32 nibbles (one per byte, 16 per half) in the table pair: words 0-7 of each half in
// a, words 8-15 of each half in b; both as prefix sums per half.
KROVAL_AVX2_FN inline void avx2_steps(__m256i nibbles, unsigned pair, __m256i& a, __m256i& b) {
    const __m256i lo = _mm256_shuffle_epi8(avx2_load32(kByteTables.pair_lo[pair]), nibbles);
    const __m256i hi = _mm256_shuffle_epi8(avx2_load32(kByteTables.pair_hi[pair]), nibbles);
    a = avx2_prefix8(_mm256_unpacklo_epi8(lo, hi));
    b = avx2_prefix8(_mm256_unpackhi_epi8(lo, hi));
}

// Mono lines as in ssse3_mono, one 16-pixel unit in each 128-bit half.
KROVAL_AVX2_FN int32_t avx2_mono(uint8_t* dst, const uint8_t* line, int32_t width) {
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    const __m256i interleave =
        _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3,
                         11, 4, 12, 5, 13, 6, 14, 7, 15);
    __m256i p = _mm256_set1_epi16(static_cast<int16_t>(line[1]));
    const uint8_t* s = line + 2;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int units = width - g >= 64 ? 2 : 1;
        for (int u = 0; u < units; ++u) {
            // Code bytes 0-7 twice in the low half, 8-15 twice in the high half; then the low
            // nibbles in the lower eight bytes of each half, the high nibbles in the upper ones.
            const __m256i codes = _mm256_permute4x64_epi64(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))), 0x50);
            const __m256i nibbles = _mm256_and_si256(
                _mm256_blend_epi32(codes, _mm256_srli_epi16(codes, 4), 0xCC), low_nibbles);
            const unsigned pair = (selector >> (4 * u)) & 15;
            const __m256i lo = _mm256_shuffle_epi8(avx2_load32(kByteTables.pair_lo[pair]), nibbles);
            const __m256i hi = _mm256_shuffle_epi8(avx2_load32(kByteTables.pair_hi[pair]), nibbles);
            const __m256i even = _mm256_unpacklo_epi8(lo, hi);
            const __m256i odd = _mm256_unpackhi_epi8(lo, hi);
            const __m256i sums = avx2_prefix8(_mm256_add_epi16(even, odd));
            const __m256i totals = avx2_last_word(sums); // pixels 0-15 | 16-31
            // The high half follows the low half's 16 pixels.
            const __m256i base =
                _mm256_add_epi16(p, _mm256_permute2x128_si256(totals, totals, 0x08));
            const __m256i odd_pixels = _mm256_add_epi16(sums, base);
            const __m256i even_pixels = _mm256_sub_epi16(odd_pixels, odd);
            p = _mm256_add_epi16(
                p, _mm256_add_epi16(totals, _mm256_permute2x128_si256(totals, totals, 0x01)));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(dst + g + 32 * u),
                _mm256_shuffle_epi8(_mm256_packus_epi16(even_pixels, odd_pixels), interleave));
            s += 16;
        }
    }
    return 0;
}

KROVAL_AVX2_FN int32_t avx2_color(uint8_t* dst, const uint8_t* line, int32_t width) {
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    // Byte k of each 128-bit half: channel 0's pixel k, then channel 1's pixel k.
    const __m256i interleave =
        _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3,
                         11, 4, 12, 5, 13, 6, 14, 7, 15);
    // Channel 0's predictor in the low half, channel 1's in the high half.
    __m256i p = _mm256_setr_m128i(_mm_set1_epi16(static_cast<int16_t>(line[1])),
                                  _mm_set1_epi16(static_cast<int16_t>(line[2])));
    const uint8_t* s = line + 3;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int halves = width - g >= 64 ? 2 : 1;
        for (int h = 0; h < halves; ++h) {
            // The 16 code bytes in both halves: low nibbles (channel 0) in the low half, high
            // nibbles (channel 1) in the high half.
            const __m256i codes =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
            const __m256i nibbles = _mm256_and_si256(
                _mm256_blend_epi32(codes, _mm256_srli_epi16(codes, 4), 0xF0), low_nibbles);
            __m256i a; // channel pixels 0-7
            __m256i b; // channel pixels 8-15
            avx2_steps(nibbles, (selector >> (4 * h)) & 15, a, b);
            const __m256i ta = avx2_last_word(a);
            const __m256i out_a = _mm256_add_epi16(a, p);
            const __m256i out_b = _mm256_add_epi16(b, _mm256_add_epi16(p, ta));
            p = _mm256_add_epi16(p, _mm256_add_epi16(ta, avx2_last_word(b)));
            // Channel 0's 16 pixels in the low half, channel 1's in the high half; regroup to
            // 8 + 8 per half and interleave.
            const __m256i packed =
                _mm256_permute4x64_epi64(_mm256_packus_epi16(out_a, out_b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + g + 32 * h),
                                _mm256_shuffle_epi8(packed, interleave));
            s += 16;
        }
    }
    return 0;
}

#endif

using LineFn = int32_t (*)(uint8_t*, const uint8_t*, int32_t);

struct PathFns {
    LineFn mono;
    LineFn color;
};

PathFns path_fns(DecoderPath path) {
    switch (path) {
#if defined(KROVAL_SSE2)
    case DecoderPath::Sse2:
        return {sse2_mono, sse2_color};
#endif
#if defined(KROVAL_SHUFFLE)
    case DecoderPath::Ssse3:
        return {ssse3_mono, ssse3_color};
    case DecoderPath::Avx2:
        return {avx2_mono, avx2_color};
#endif
    default:
        return {scalar_mono, scalar_color};
    }
}

// Processors that run 256-bit operations as two 128-bit halves and cross-half shuffles slowly;
// the 128-bit shuffle decoder is faster on them.
bool splits_256_bit_operations() {
#if defined(KROVAL_SHUFFLE)
    return __builtin_cpu_is("znver1") || __builtin_cpu_is("bdver4");
#else
    return false;
#endif
}

DecoderPath best_path() {
    for (DecoderPath path : {DecoderPath::Avx2, DecoderPath::Ssse3, DecoderPath::Sse2}) {
        if (path == DecoderPath::Avx2 && splits_256_bit_operations()) {
            continue;
        }
        if (DecoderPathSupported(path)) {
            return path;
        }
    }
    return DecoderPath::Scalar;
}

const PathFns& active_fns() {
    static const PathFns fns = path_fns(ActiveDecoderPath());
    return fns;
}

// Checks the block count; the line decoders run only on matching lines of at least one block.
bool width_matches(const uint8_t* line, int32_t width) {
    return width == 32 * static_cast<int32_t>(line[0]);
}

} // namespace

bool DecoderPathSupported(DecoderPath path) {
    switch (path) {
    case DecoderPath::Scalar:
        return true;
#if defined(KROVAL_SSE2)
    case DecoderPath::Sse2:
        return true;
#endif
#if defined(KROVAL_SHUFFLE)
    case DecoderPath::Ssse3:
        return __builtin_cpu_supports("ssse3");
    case DecoderPath::Avx2:
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

DecoderPath ActiveDecoderPath() {
    static const DecoderPath path = best_path();
    return path;
}

int32_t DeModulateLineOn(DecoderPath path, LineKind kind, uint8_t* dst, const uint8_t* line,
                         int32_t width) {
    if (!DecoderPathSupported(path) || !width_matches(line, width)) {
        return -1;
    }
    if (width == 0) {
        return 0;
    }
    const PathFns fns = path_fns(path);
    return kind == LineKind::Mono ? fns.mono(dst, line, width) : fns.color(dst, line, width);
}

int32_t DeModulateLine(uint8_t* dst, const uint8_t* line, int32_t width) {
    if (!width_matches(line, width)) {
        return -1;
    }
    return width == 0 ? 0 : active_fns().mono(dst, line, width);
}

int32_t DeModulateLineColor(uint8_t* dst, const uint8_t* line, int32_t width) {
    if (!width_matches(line, width)) {
        return -1;
    }
    return width == 0 ? 0 : active_fns().color(dst, line, width);
}

} // namespace kroval
