#include "vzKroval/kroval_lines.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kroval {

namespace {

// For every code byte the two 16-bit steps it stands for: low half the step of the low nibble,
// high half the step of the high nibble. Mono lines use one table for both nibbles, two-channel
// lines one table per channel (index t0 * 4 + t1). One lookup then serves two pixels.
using PairTable = std::array<uint32_t, 256>;

uint32_t step_pair(int t_low, int t_high, unsigned code) {
    const auto lo = static_cast<uint16_t>(kStepTable.entry[t_low][code & 15]);
    const auto hi = static_cast<uint16_t>(kStepTable.entry[t_high][code >> 4]);
    return lo | (static_cast<uint32_t>(hi) << 16);
}

struct PairTables {
    PairTable mono[4];
    PairTable color[16];
    PairTables() {
        for (int t0 = 0; t0 < 4; ++t0) {
            for (unsigned c = 0; c < 256; ++c) {
                mono[t0][c] = step_pair(t0, t0, c);
                for (int t1 = 0; t1 < 4; ++t1) {
                    color[t0 * 4 + t1][c] = step_pair(t0, t1, c);
                }
            }
        }
    }
};

const PairTables& pair_tables() {
    static const PairTables tables;
    return tables;
}

#if defined(__SSE2__)

// The predictor is a running sum of 16-bit steps; sums wrap exactly like the pixel-by-pixel
// additions, so a lane-wise prefix sum gives the same predictors. packus clamps the signed
// predictor to 0..255 as the output wants.

// Predictor vector: every lane holds the predictor (mono) or the pair (p0, p1) repeated (colour).
using Predictor = __m128i;

Predictor make_predictor(int16_t p0, int16_t p1) {
    return _mm_set1_epi32(static_cast<int32_t>(
        static_cast<uint16_t>(p0) | (static_cast<uint32_t>(static_cast<uint16_t>(p1)) << 16)));
}

__m128i load_pairs(const PairTable& pairs, const uint8_t* codes) {
    return _mm_set_epi32(
        static_cast<int32_t>(pairs[codes[3]]), static_cast<int32_t>(pairs[codes[2]]),
        static_cast<int32_t>(pairs[codes[1]]), static_cast<int32_t>(pairs[codes[0]]));
}

// 16 mono pixels from 8 code bytes, one table.
void decode16_mono(uint8_t* out, const uint8_t* codes, const PairTable& pairs, Predictor& p) {
    __m128i a = load_pairs(pairs, codes);
    __m128i b = load_pairs(pairs, codes + 4);
    a = _mm_add_epi16(a, _mm_slli_si128(a, 2));
    b = _mm_add_epi16(b, _mm_slli_si128(b, 2));
    a = _mm_add_epi16(a, _mm_slli_si128(a, 4));
    b = _mm_add_epi16(b, _mm_slli_si128(b, 4));
    a = _mm_add_epi16(a, _mm_slli_si128(a, 8));
    b = _mm_add_epi16(b, _mm_slli_si128(b, 8));
    a = _mm_add_epi16(a, p);
    const __m128i hi_a = _mm_shufflehi_epi16(a, 0xFF);
    b = _mm_add_epi16(b, _mm_unpackhi_epi64(hi_a, hi_a));
    const __m128i hi_b = _mm_shufflehi_epi16(b, 0xFF);
    p = _mm_unpackhi_epi64(hi_b, hi_b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
}

// 32 two-channel pixels from 16 code bytes; lanes alternate channel 0 and channel 1.
void decode32_color(uint8_t* out, const uint8_t* codes, const PairTable& pairs, Predictor& p) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
        v[k] = load_pairs(pairs, codes + 4 * k);
        v[k] = _mm_add_epi16(v[k], _mm_slli_si128(v[k], 4));
        v[k] = _mm_add_epi16(v[k], _mm_slli_si128(v[k], 8));
    }
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm_add_epi16(v[k], p);
        p = _mm_shuffle_epi32(v[k], 0xFF);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v[0], v[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(v[2], v[3]));
}

#else

struct Predictor {
    int16_t p0;
    int16_t p1;
};

Predictor make_predictor(int16_t p0, int16_t p1) {
    return {p0, p1};
}

uint8_t clamp_pixel(int16_t p) {
    return static_cast<uint8_t>(p < 0 ? 0 : (p > 255 ? 255 : p));
}

void decode_pairs(uint8_t* out, const uint8_t* codes, int bytes, const PairTable& pairs,
                  int16_t& p0, int16_t& p1) {
    for (int k = 0; k < bytes; ++k) {
        const uint32_t steps = pairs[codes[k]];
        p0 = static_cast<int16_t>(p0 + static_cast<int16_t>(steps & 0xFFFF));
        out[2 * k] = clamp_pixel(p0);
        p1 = static_cast<int16_t>(p1 + static_cast<int16_t>(steps >> 16));
        out[2 * k + 1] = clamp_pixel(p1);
    }
}

void decode16_mono(uint8_t* out, const uint8_t* codes, const PairTable& pairs, Predictor& p) {
    // Both nibbles move the one predictor: p1 trails p0 by one step.
    for (int k = 0; k < 8; ++k) {
        const uint32_t steps = pairs[codes[k]];
        p.p0 = static_cast<int16_t>(p.p0 + static_cast<int16_t>(steps & 0xFFFF));
        out[2 * k] = clamp_pixel(p.p0);
        p.p0 = static_cast<int16_t>(p.p0 + static_cast<int16_t>(steps >> 16));
        out[2 * k + 1] = clamp_pixel(p.p0);
    }
}

void decode32_color(uint8_t* out, const uint8_t* codes, const PairTable& pairs, Predictor& p) {
    decode_pairs(out, codes, 16, pairs, p.p0, p.p1);
}

#endif

int32_t decode_line(LineKind kind, uint8_t* dst, const uint8_t* line, int32_t width) {
    return kind == LineKind::Mono ? DeModulateLine(dst, line, width)
                                  : DeModulateLineColor(dst, line, width);
}

int32_t decode_band(LineKind kind, const BandJob& job) {
    const int32_t count = std::max<int32_t>(job.bandCount, 1);
    const int32_t per_band = job.height / count;
    const int32_t first = job.band * per_band;
    int32_t end = job.band + 1 == count ? job.height : first + per_band;
    // Only a line of at least four bytes can carry the trailer mark.
    if (job.band + 1 == count && end > 0 && job.srcStride >= 4) {
        const uint8_t* last = job.src + static_cast<ptrdiff_t>(end - 1) * job.srcStride;
        if (IsTrailerLine(last)) {
            CopyTrailerLine(job.dst + static_cast<ptrdiff_t>(end - 1) * job.dstStride, last,
                            job.trailerCopyBytes, job.dstStride);
            --end;
        }
    }
    for (int32_t r = first; r < end; ++r) {
        if (decode_line(kind, job.dst + static_cast<ptrdiff_t>(r) * job.dstStride,
                        job.src + static_cast<ptrdiff_t>(r) * job.srcStride, job.width) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int32_t DeModulateLine(uint8_t* dst, const uint8_t* line, int32_t width) {
    const int32_t n = line[0];
    if (width != 32 * n) {
        return -1;
    }
    if (n == 0) {
        return 0;
    }
    const PairTables& tables = pair_tables();
    Predictor p = make_predictor(line[1], line[1]);
    const uint8_t* s = line + 2;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int units = width - g >= 64 ? 4 : 2;
        for (int u = 0; u < units; ++u) {
            decode16_mono(dst + g + 16 * u, s, tables.mono[(selector >> (2 * u)) & 3], p);
            s += 8;
        }
    }
    return 0;
}

int32_t DeModulateLineColor(uint8_t* dst, const uint8_t* line, int32_t width) {
    const int32_t n = line[0];
    if (width != 32 * n) {
        return -1;
    }
    if (n == 0) {
        return 0;
    }
    const PairTables& tables = pair_tables();
    Predictor p = make_predictor(line[1], line[2]);
    const uint8_t* s = line + 3;
    for (int32_t g = 0; g < width; g += 64) {
        const unsigned selector = *s++;
        const int halves = width - g >= 64 ? 2 : 1;
        for (int h = 0; h < halves; ++h) {
            const unsigned t0 = (selector >> (4 * h)) & 3;
            const unsigned t1 = (selector >> (4 * h + 2)) & 3;
            decode32_color(dst + g + 32 * h, s, tables.color[t0 * 4 + t1], p);
            s += 16;
        }
    }
    return 0;
}

int32_t ModulatedLineBytes(int32_t width, LineKind kind) {
    const double groups = std::ceil(static_cast<float>(width) / 64.0f);
    const double header = kind == LineKind::Mono ? 2.0 : 3.0;
    auto bytes = static_cast<int32_t>(groups + header + static_cast<double>(width / 2));
    if (bytes % 2 != 0) {
        ++bytes;
    }
    return bytes;
}

bool IsTrailerLine(const uint8_t* line) {
    const uint32_t mark = static_cast<uint32_t>(line[0]) | (static_cast<uint32_t>(line[1]) << 8) |
                          (static_cast<uint32_t>(line[2]) << 16) |
                          (static_cast<uint32_t>(line[3]) << 24);
    return mark == kTrailerMark;
}

void CopyTrailerLine(uint8_t* dstRow, const uint8_t* line, int32_t trailerCopyBytes,
                     int32_t dstStride) {
    if (dstStride <= 0) {
        return;
    }
    std::memset(dstRow, 0, static_cast<size_t>(dstStride));
    const int32_t copy = std::clamp(trailerCopyBytes, 0, dstStride);
    std::memcpy(dstRow, line, static_cast<size_t>(copy));
}

int32_t DeModulateBand(const BandJob& job) {
    return decode_band(LineKind::Mono, job);
}

int32_t DeModulateBandColor(const BandJob& job) {
    return decode_band(LineKind::Color, job);
}

int32_t DeModulateImageBands(LineKind kind, uint8_t* dst, const uint8_t* src, int32_t width,
                             int32_t height, int32_t trailerCopyBytes, int32_t dstStride,
                             int32_t srcStride, int32_t workers) {
    if (height <= 0) {
        return 0;
    }
    workers = std::clamp(workers, 0, 4);
    if (workers == 0) {
        // One band on the calling thread: the trailer row is written first, then the rows up to
        // the first failing one.
        const BandJob job{dst, src, width, height, trailerCopyBytes, dstStride, srcStride, 0, 1};
        return decode_band(kind, job);
    }

    std::array<BandJob, 4> jobs{};
    std::array<int32_t, 4> results{};
    std::array<std::optional<boost::thread>, 4> threads;
    for (int32_t b = 0; b < workers; ++b) {
        jobs[b] = BandJob{dst,
                          src,
                          width,
                          height,
                          trailerCopyBytes,
                          dstStride,
                          srcStride,
                          static_cast<uint8_t>(b),
                          static_cast<uint8_t>(workers)};
        try {
            threads[b].emplace(
                [&jobs, &results, kind, b] { results[b] = decode_band(kind, jobs[b]); });
        } catch (const boost::thread_resource_error&) {
            // No thread to be had: this band is decoded here, the others still run in parallel.
            results[b] = decode_band(kind, jobs[b]);
        }
    }
    int32_t result = 0;
    for (int32_t b = 0; b < workers; ++b) {
        if (threads[b]) {
            threads[b]->join();
        }
        if (results[b] != 0) {
            result = -1;
        }
    }
    return result;
}

} // namespace kroval
