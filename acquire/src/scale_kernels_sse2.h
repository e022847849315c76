// The SSE2 rows of the depth-scaling kernels: eight samples at a time in two-lane double
// vectors, and the plane loop every vector width runs its rows in. Private to scale_kernels.cpp.
#pragma once

#include <climits>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
// GCC 12 takes the undefined pass-through operands of the AVX-512 intrinsics for uninitialised
// values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "pixel_kernels.h"
#include "scale_kernels_scalar.h"

namespace orv3d::core {

namespace {

#if defined(__SSE2__)
// The floating-point and 32-bit sources, eight samples at a time in two-lane double vectors.
// Every step is the scalar operation of Mapping::apply and Convert in the same order (IEEE
// double arithmetic, compares and selects; truncating conversion of values already clamped into
// the destination's range), so the results are bit-identical.
template <class S>
constexpr bool kVectorSource = std::is_same_v<S, float> || std::is_same_v<S, double> ||
                               std::is_same_v<S, int32_t> || std::is_same_v<S, uint32_t>;

template <class D>
constexpr bool
    kVectorDestination = std::is_same_v<D, float> || std::is_same_v<D, double> ||
                         (std::is_integral_v<D> && sizeof(D) < 4) || std::is_same_v<D, int32_t>;

// Samples x .. x + 7 of a packed row as four vectors of two doubles.
template <class S>
void LoadEight(const char* s, __m128d v[4]) {
    if constexpr (std::is_same_v<S, double>) {
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_pd(reinterpret_cast<const double*>(s) + 2 * k);
    } else if constexpr (std::is_same_v<S, float>) {
        for (int k = 0; k < 2; ++k) {
            const __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(s) + 4 * k);
            v[2 * k] = _mm_cvtps_pd(f);
            v[2 * k + 1] = _mm_cvtps_pd(_mm_movehl_ps(f, f));
        }
    } else {
        for (int k = 0; k < 2; ++k) {
            __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s) + k);
            __m128d bias = _mm_setzero_pd();
            if constexpr (std::is_same_v<S, uint32_t>) {
                // u - 2^31 as a signed integer, widened exactly, plus 2^31 (exact in double).
                i = _mm_xor_si128(i, _mm_set1_epi32(INT32_MIN));
                bias = _mm_set1_pd(2147483648.0);
            }
            v[2 * k] = _mm_add_pd(_mm_cvtepi32_pd(i), bias);
            v[2 * k + 1] = _mm_add_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(i, i)), bias);
        }
    }
}

struct VectorMapping {
    __m128d out_min, out_max, in_min, in_max, factor;
    explicit VectorMapping(const Mapping& m)
        : out_min(_mm_set1_pd(m.out_min)), out_max(_mm_set1_pd(m.out_max)),
          in_min(_mm_set1_pd(m.in_min)), in_max(_mm_set1_pd(m.in_max)),
          factor(_mm_set1_pd(m.factor)) {}

    // Mapping::apply without Convert. An end whose linear value converts to the same result
    // as the end's own result (kClampLow, kClampHigh) clamps the sample into the range instead
    // of selecting that result afterwards: fewer steps, same stored value. The operand order of
    // min and max keeps a NaN sample NaN and a sample equal to an end (or a zero of the other
    // sign) unchanged, as the scalar compares do.
    template <bool kClampLow, bool kClampHigh>
    __m128d apply(__m128d v) const {
        __m128d c = v;
        if constexpr (kClampHigh)
            c = _mm_min_pd(in_max, c);
        if constexpr (kClampLow)
            c = _mm_max_pd(in_min, c);
        __m128d r = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(c, in_min), factor), out_min);
        if constexpr (!kClampHigh) {
            const __m128d above = _mm_cmpgt_pd(v, in_max);
            r = _mm_or_pd(_mm_and_pd(above, out_max), _mm_andnot_pd(above, r));
        }
        if constexpr (!kClampLow) {
            const __m128d below = _mm_cmplt_pd(v, in_min);
            r = _mm_or_pd(_mm_and_pd(below, out_min), _mm_andnot_pd(below, r));
        }
        return r;
    }
};

// Whether two results are stored as the same bits of D.
template <class D>
bool SameResult(double a, double b) {
    const D x = Convert<D>(a), y = Convert<D>(b);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Convert<D> for an integer D of at most 32 bits: NaN to 0, clamped into the type's range,
// truncated toward zero; four results as 32-bit lanes.
// kWithinType: every result is known to be NaN or inside [0, max] of an unsigned D of at most
// 16 bits, so only NaN needs care: its truncation (0x80000000) packs to 0, as Convert stores it.
template <class D, bool kWithinType>
__m128i TruncateFour(__m128d a, __m128d b) {
    if constexpr (kWithinType)
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
    const __m128d lo = _mm_set1_pd(static_cast<double>(std::numeric_limits<D>::min()));
    const __m128d hi = _mm_set1_pd(static_cast<double>(std::numeric_limits<D>::max()));
    const auto clamp = [&](__m128d r) {
        // maxpd gives its second operand for NaN: lo, which is the 0 a NaN stores as when the
        // type is unsigned; signed types clear NaN lanes first.
        if constexpr (std::is_signed_v<D>)
            r = _mm_andnot_pd(_mm_cmpunord_pd(r, r), r);
        return _mm_min_pd(_mm_max_pd(r, lo), hi);
    };
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(clamp(a)), _mm_cvttpd_epi32(clamp(b)));
}

// Eight 32-bit results (a: samples 0-3, b: 4-7), each already inside D's range, stored as D.
template <class D>
inline void StorePacked(char* d, __m128i a, __m128i b) {
    auto* out = reinterpret_cast<__m128i*>(d);
    if constexpr (sizeof(D) == 4) {
        _mm_storeu_si128(out, a);
        _mm_storeu_si128(out + 1, b);
    } else {
        if constexpr (std::is_same_v<D, uint16_t>) {
            // 0 .. 65535 as the signed 16-bit patterns, so that the saturating pack keeps
            // every bit.
            a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
            b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        }
        const __m128i words = _mm_packs_epi32(a, b); // exact: every lane fits 16 bits
        if constexpr (sizeof(D) == 2) {
            _mm_storeu_si128(out, words);
        } else {
            const __m128i bytes = std::is_signed_v<D> ? _mm_packs_epi16(words, words)
                                                      : _mm_packus_epi16(words, words);
            _mm_storel_epi64(out, bytes);
        }
    }
}

template <class D, bool kWithinType>
void StoreEight(char* d, const __m128d r[4]) {
    if constexpr (std::is_same_v<D, double>) {
        for (int k = 0; k < 4; ++k)
            _mm_storeu_pd(reinterpret_cast<double*>(d) + 2 * k, r[k]);
    } else if constexpr (std::is_same_v<D, float>) {
        for (int k = 0; k < 2; ++k) {
            const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(r[2 * k]), _mm_cvtpd_ps(r[2 * k + 1]));
            _mm_storeu_ps(reinterpret_cast<float*>(d) + 4 * k, f);
        }
    } else {
        StorePacked<D>(d, TruncateFour<D, kWithinType>(r[0], r[1]),
                       TruncateFour<D, kWithinType>(r[2], r[3]));
    }
}

template <class S, class D, bool kClampLow, bool kClampHigh, bool kWithinType>
void VectorRow(const Mapping& m, const VectorMapping& vm, const char* s, char* d, int width) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128d v[4];
        LoadEight<S>(s + x * sizeof(S), v);
        for (auto& lane : v)
            lane = vm.apply<kClampLow, kClampHigh>(lane);
        StoreEight<D, kWithinType>(d + x * sizeof(D), v);
    }
    for (; x < width; ++x)
        Store<D>(d + x * sizeof(D), m.apply<D>(static_cast<double>(Load<S>(s + x * sizeof(S)))));
}

struct Sse2Rows {
    template <class S, class D, bool kClampLow, bool kClampHigh, bool kWithinType>
    static void run(const Mapping& m, const char* s, char* d, int width) {
        VectorRow<S, D, kClampLow, kClampHigh, kWithinType>(m, VectorMapping(m), s, d, width);
    }
};

// The packed rows of a plane through the row function of `Rows` that the range allows; rows that
// clamp only one end or none (rare ranges) through `PartialRows`.
template <class S, class D, class Rows, class PartialRows = Rows>
void VectorKernel(const Mapping& m, const PlaneView& src, const PlaneView& dst) {
    // Clamping needs a proper range, where at most one end applies to a sample.
    const bool proper = m.in_min < m.in_max;
    const auto linear = [&](double v) { return (v - m.in_min) * m.factor + m.out_min; };
    const double at_min = linear(m.in_min), at_max = linear(m.in_max);
    const bool low = proper && SameResult<D>(at_min, m.out_min);
    const bool high = proper && SameResult<D>(at_max, m.out_max);
    // With both ends clamped, every step from the clamped sample on is monotonic, so each
    // result of a non-NaN sample lies between the results at the two ends.
    bool within = false;
    if constexpr (std::is_integral_v<D> && std::is_unsigned_v<D> && sizeof(D) <= 2) {
        const double top = std::numeric_limits<D>::max();
        within = low && high && at_min >= 0 && at_min <= top && at_max >= 0 && at_max <= top;
    }
    using Row = void (*)(const Mapping&, const char*, char*, int);
    const Row row = within ? &Rows::template run<S, D, true, true, true>
                    : low  ? (high ? &Rows::template run<S, D, true, true, false>
                                   : &PartialRows::template run<S, D, true, false, false>)
                           : (high ? &PartialRows::template run<S, D, false, true, false>
                                   : &PartialRows::template run<S, D, false, false, false>);
    ForEachRow<S, D>(src, dst, [&](const char* s, char* d, bool packed) {
        if (packed) {
            row(m, s, d, src.width);
        } else {
            for (int x = 0; x < src.width; ++x)
                Store<D>(d + dst.vpa[x].column,
                         m.apply<D>(static_cast<double>(Load<S>(s + src.vpa[x].column))));
        }
    });
}
#endif

} // namespace

} // namespace orv3d::core
