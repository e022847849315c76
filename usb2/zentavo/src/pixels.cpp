// The picture conversions, with AVX2 and AVX-512 paths where the machine has them: colour
// widening and narrowing, 16-to-8-bit shifts, bottom-up turns, mirroring, and differences.
#include "pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
// AVX2 loops for the hot conversions, chosen at run time; the plain loops below stay the rule and
// the fallback.
#define VZ_AVX2 __attribute__((target("avx2")))
#define VZ_HAVE_AVX2 1
#endif

namespace {

#if defined(VZ_HAVE_AVX2)
bool haveAvx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

// Byte permutes and byte-masked stores: the colour spread without reading the target.
bool haveAvx512Bytes() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    }();
    return yes;
}

// Eight pixels a step: two 12-byte halves, one per lane, spread to 16 bytes; the fourth byte of
// each target pixel keeps what it held.
VZ_AVX2 size_t rgb24ToRgb32Avx2(const uint8_t* src, uint8_t* dst, size_t n) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i keep = _mm256_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    // The upper half reads 16 bytes from pixel i + 4: stay 10 pixels short of the end.
    for (; i + 10 <= n; i += 8) {
        const __m256i in = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i + 12)), 1);
        __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * i);
        const __m256i old = _mm256_and_si256(_mm256_loadu_si256(out), keep);
        _mm256_storeu_si256(out, _mm256_or_si256(old, _mm256_shuffle_epi8(in, spread)));
    }
    return i;
}

// Sixteen pixels a step; the store leaves every fourth byte alone.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t
rgb24ToRgb32Avx512(const uint8_t* src, uint8_t* dst, size_t n) {
    alignas(64) uint8_t from[64];
    for (int p = 0; p < 16; ++p)
        for (int c = 0; c < 4; ++c)
            from[4 * p + c] = uint8_t(c < 3 ? 3 * p + c : 0);
    const __m512i spread = _mm512_load_si512(from);
    size_t i = 0;
    // Each step reads 64 bytes from pixel i: stay 22 pixels short of the end.
    const __mmask64 colours = 0x7777777777777777ull;
    for (; i + 22 <= n; i += 16)
        _mm512_mask_storeu_epi8(
            dst + 4 * i, colours,
            _mm512_maskz_permutexvar_epi8(colours, spread, _mm512_loadu_si512(src + 3 * i)));
    return i;
}

VZ_AVX2 size_t shift16To8Avx2(const uint16_t* src, uint8_t* dst, size_t n, int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i low = _mm256_set1_epi16(0xFF);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 16));
        // Masked first, so that the pack truncates as the cast does instead of saturating.
        const __m256i p = _mm256_packus_epi16(_mm256_and_si256(_mm256_srl_epi16(a, count), low),
                                              _mm256_and_si256(_mm256_srl_epi16(b, count), low));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permute4x64_epi64(p, 0xD8));
    }
    return i;
}

VZ_AVX2 inline __m256i reverseLanes(__m256i v) {
    const __m256i rev = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15,
                                         14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_shuffle_epi8(v, rev);
}

VZ_AVX2 int mirrorRowAvx2(const uint8_t* row, uint8_t* out, int w) {
    int x = 0;
    for (; x + 32 <= w; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + (w - x - 32)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permute4x64_epi64(reverseLanes(v), 0x4E));
    }
    return x;
}

// Transposes two 16 x 16 blocks side by side (one per lane) of 32 columns and 16 rows at s, and
// stores column c of the block as a 16-byte run: at dst + (x + c) * h + y for a plain transpose,
// reversed at dst + (w - 1 - x - c) * h + (h - 16 - y) for the turn. Four rounds of the same
// interleave rotate the eight index bits of a 16 x 16 block by four, which swaps row and column.
VZ_AVX2 void turnBlockAvx2(const uint8_t* src, uint8_t* dst, int w, int h, int x, int y,
                           bool reversed) {
    __m256i a[16], b[16];
    for (int k = 0; k < 16; ++k)
        a[k] = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(src + (size_t(y) + k) * size_t(w) + x));
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 8; ++k) {
            b[2 * k] = _mm256_unpacklo_epi8(a[k], a[k + 8]);
            b[2 * k + 1] = _mm256_unpackhi_epi8(a[k], a[k + 8]);
        }
        std::memcpy(a, b, sizeof a);
    }
    for (int c = 0; c < 16; ++c) {
        __m256i v = reversed ? reverseLanes(a[c]) : a[c];
        const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
        uint8_t *first, *second;
        if (reversed) {
            first = dst + size_t(w - 1 - x - c) * h + (h - 16 - y);
            second = first - size_t(16) * h;
        } else {
            first = dst + size_t(x + c) * h + y;
            second = first + size_t(16) * h;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second), hi);
    }
}

VZ_AVX2 uint64_t absDiffSumAvx2(const uint8_t* a, const uint8_t* b, int n, int& done) {
    __m256i acc = _mm256_setzero_si256();
    int c = 0;
    for (; c + 32 <= n; c += 32) {
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + c));
        const __m256i d = _mm256_or_si256(_mm256_subs_epu8(u, v), _mm256_subs_epu8(v, u));
        acc = _mm256_add_epi64(acc, _mm256_sad_epu8(d, _mm256_setzero_si256()));
    }
    done = c;
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
#endif

// The quarter turns in plain loops over a region, in tiles, so that reads and writes both stay in
// the cache: column x of the source becomes row x of the target (a transpose), or row w - 1 - x
// read from the right (the turn).
constexpr int kTile = 64;

void turnRegion(const uint8_t* src, uint8_t* dst, int w, int h, int xa, int xb, int ya, int yb,
                bool reversed) {
    for (int y0 = ya; y0 < yb; y0 += kTile)
        for (int x0 = xa; x0 < xb; x0 += kTile) {
            const int y1 = std::min(y0 + kTile, yb), x1 = std::min(x0 + kTile, xb);
            for (int x = x0; x < x1; ++x) {
                if (reversed) {
                    uint8_t* out = dst + size_t(w - 1 - x) * h + (h - 1);
                    for (int y = y0; y < y1; ++y)
                        out[-y] = src[size_t(y) * w + x];
                } else {
                    uint8_t* out = dst + size_t(x) * h;
                    for (int y = y0; y < y1; ++y)
                        out[y] = src[size_t(y) * w + x];
                }
            }
        }
}

void turn(const uint8_t* src, uint8_t* dst, int w, int h, bool reversed) {
    int bw = 0, bh = 0; // the part done in blocks
#if defined(VZ_HAVE_AVX2)
    if (haveAvx2()) {
        bw = w / 32 * 32;
        bh = h / 16 * 16;
        for (int y = 0; y < bh; y += 16)
            for (int x = 0; x < bw; x += 32)
                turnBlockAvx2(src, dst, w, h, x, y, reversed);
    }
#endif
    turnRegion(src, dst, w, h, bw, w, 0, h, reversed);
    turnRegion(src, dst, w, h, 0, bw, bh, h, reversed);
}

} // namespace

void rgb24ToRgb32(const uint8_t* src, uint8_t* dst, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    size_t i = 0;
#if defined(VZ_HAVE_AVX2)
    if (haveAvx512Bytes())
        i = rgb24ToRgb32Avx512(src, dst, n);
    else if (haveAvx2())
        i = rgb24ToRgb32Avx2(src, dst, n);
#endif
    for (; i < n; ++i) {
        dst[4 * i] = src[3 * i];
        dst[4 * i + 1] = src[3 * i + 1];
        dst[4 * i + 2] = src[3 * i + 2];
    }
}

void rgb32ToRgb24(const uint8_t* src, uint8_t* dst, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i) {
        dst[3 * i] = src[4 * i];
        dst[3 * i + 1] = src[4 * i + 1];
        dst[3 * i + 2] = src[4 * i + 2];
    }
}

void firstByteOf32(const uint8_t* src, uint8_t* dst, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[4 * i];
}

void shift16To8(const uint16_t* src, uint8_t* dst, int w, int h, int shift) {
    const size_t n = size_t(w) * size_t(h);
    size_t i = 0;
#if defined(VZ_HAVE_AVX2)
    if (haveAvx2())
        i = shift16To8Avx2(src, dst, n, shift);
#endif
    for (; i < n; ++i)
        dst[i] = static_cast<uint8_t>(src[i] >> shift);
}

void toBottomUp0(const uint8_t* src, uint8_t* dst, int w, int h) {
    for (int r = 0; r < h; ++r)
        std::memcpy(dst + size_t(r) * w, src + size_t(h - 1 - r) * w, size_t(w));
}

void toBottomUp90(const uint8_t* src, uint8_t* dst, int w, int h) {
    turn(src, dst, w, h, true);
}

void toBottomUp180(const uint8_t* src, uint8_t* dst, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + size_t(y) * w;
        uint8_t* out = dst + size_t(y) * w;
        int x = 0;
#if defined(VZ_HAVE_AVX2)
        if (haveAvx2())
            x = mirrorRowAvx2(row, out, w);
#endif
        for (; x < w; ++x)
            out[x] = row[w - 1 - x];
    }
}

void toBottomUp270(const uint8_t* src, uint8_t* dst, int w, int h) {
    turn(src, dst, w, h, false);
}

void burnStampBottomUp(const uint8_t* mask, int mw, int mh, uint8_t* frame, int fw, int fh) {
    if (fw < mw || fh < mh)
        return;
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < mw; ++i)
            if (mask[size_t(j) * mw + i] == 255)
                frame[size_t(j + 1) * fw - mw + i] = 255;
}

void burnStamp8(const uint8_t* mask, int mw, int mh, uint8_t* picture, int fw, int fh) {
    if (fw < mw || fh < mh)
        return;
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < mw; ++i)
            if (mask[size_t(j) * mw + i] == 255)
                picture[size_t(fh - mh + j) * fw + fw - mw + i] = 255;
}

void burnStamp32(const uint8_t* mask, int mw, int mh, uint8_t* picture, int fw, int fh) {
    if (fw < mw || fh < mh)
        return;
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < 4 * mw; ++i)
            if (mask[size_t(j) * 4 * mw + i] == 255)
                picture[(size_t(fh - mh + j) * fw + fw - mw) * 4 + i] = 255;
}

void replicatePixels(const uint32_t* src, uint32_t* dst, int w, int h, int z) {
    const size_t W = size_t(w) * z;
    for (int y = 0; y < h; ++y) {
        uint32_t* first = dst + size_t(y) * z * W;
        const uint32_t* row = src + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < z; ++k)
                first[size_t(x) * z + k] = row[x];
        for (int k = 1; k < z; ++k)
            std::memcpy(first + k * W, first, W * sizeof(uint32_t));
    }
}

double roiMeanDifference(const uint8_t* reference, const uint8_t* current, int w, int h, int x,
                         int y, int rw, int rh) {
    if (h < y + rh || w < x + rw || rw * rh <= 0 || x < 0 || y < 0)
        return -1;
    uint64_t sum = 0;
    for (int r = 0; r < rh; ++r) {
        const uint8_t* a = reference + size_t(h - 1 - y - r) * w + x;
        const uint8_t* b = current + size_t(h - 1 - y - r) * w + x;
        int c = 0;
#if defined(VZ_HAVE_AVX2)
        if (haveAvx2())
            sum += absDiffSumAvx2(a, b, rw, c);
#endif
        uint32_t row = 0; // a row of at most 2^24 pixels fits
        for (; c < rw; ++c)
            row += uint32_t(a[c] > b[c] ? a[c] - b[c] : b[c] - a[c]);
        sum += row;
    }
    return double(sum) / (double(rw) * rh);
}

// Below this the pair table costs more to clear and fold than it saves.
constexpr size_t kPairMinimum = size_t(1) << 18;

void countHistogram(const uint8_t* data, int w, int h, uint32_t* counters, int channel) {
    const size_t n = size_t(w) * size_t(h);
    if (channel == 3) {
        size_t i = 0;
        // Large pictures are counted two bytes at a time in a table of pairs, which halves the
        // increments; its rows and columns then add up to the counts of the first and the
        // second byte.
        if (n >= kPairMinimum) {
            static thread_local std::vector<uint32_t> pairs(size_t(1) << 16);
            std::fill(pairs.begin(), pairs.end(), 0u);
            for (; i + 8 <= n; i += 8) {
                uint16_t p[4];
                std::memcpy(p, data + i, 8);
                ++pairs[p[0]];
                ++pairs[p[1]];
                ++pairs[p[2]];
                ++pairs[p[3]];
            }
            for (int a = 0; a < 256; ++a) {
                const uint32_t* row = pairs.data() + size_t(a) * 256;
                uint32_t total = 0;
                for (int b = 0; b < 256; ++b) {
                    total += row[b];
                    counters[b] += row[b];
                }
                counters[a] += total;
            }
        }
        for (; i < n; ++i)
            ++counters[data[i]];
        return;
    }
    const int byte = 2 - channel;
    if (byte < 0 || byte > 2)
        return;
    for (size_t i = 0; i < n; ++i)
        ++counters[data[3 * i + byte]];
}
