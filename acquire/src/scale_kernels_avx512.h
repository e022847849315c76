// The AVX-512 rows of the depth-scaling kernels, chosen at run time: the AVX2 rows in wider
// vectors, the single-precision rows of float sources with their error bound, and the byte table
// lookup by permutes. Private to scale_kernels.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "scale_kernels_avx2.h"
#include "scale_kernels_scalar.h"

namespace orv3d::core {

namespace {

#if defined(VZ_HAVE_AVX2_KERNELS)
// The AVX2 rows again in eight-lane double and sixteen-lane single vectors, for processors with
// AVX-512: every lane takes the steps of its AVX2 twin, so the results are the same bits.
#define VZ_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,fma")))

// Sixteen samples of an integer source of at most 32 bits, widened exactly to 32-bit lanes
// (unsigned 32-bit samples keep their bits).
template <class S>
VZ_AVX512 inline __m512i WidenSixteen(const char* p) {
    if constexpr (sizeof(S) == 4) {
        return _mm512_loadu_si512(p);
    } else if constexpr (sizeof(S) == 2) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return std::is_signed_v<S> ? _mm512_cvtepi16_epi32(w) : _mm512_cvtepu16_epi32(w);
    } else {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return std::is_signed_v<S> ? _mm512_cvtepi8_epi32(b) : _mm512_cvtepu8_epi32(b);
    }
}

template <class S>
VZ_AVX512 inline void LoadSixteen(const char* s, __m512d v[2]) {
    if constexpr (std::is_same_v<S, double>) {
        v[0] = _mm512_loadu_pd(s);
        v[1] = _mm512_loadu_pd(s + 64);
    } else if constexpr (std::is_same_v<S, float>) {
        v[0] = _mm512_cvtps_pd(_mm256_loadu_ps(reinterpret_cast<const float*>(s)));
        v[1] = _mm512_cvtps_pd(_mm256_loadu_ps(reinterpret_cast<const float*>(s) + 8));
    } else {
        const __m512i i = WidenSixteen<S>(s);
        const __m256i low = _mm512_castsi512_si256(i), high = _mm512_extracti64x4_epi64(i, 1);
        if constexpr (std::is_same_v<S, uint32_t>) {
            v[0] = _mm512_cvtepu32_pd(low);
            v[1] = _mm512_cvtepu32_pd(high);
        } else {
            v[0] = _mm512_cvtepi32_pd(low);
            v[1] = _mm512_cvtepi32_pd(high);
        }
    }
}

struct VectorMapping512 {
    __m512d out_min, out_max, in_min, in_max, factor;
    VZ_AVX512 explicit VectorMapping512(const Mapping& m)
        : out_min(_mm512_set1_pd(m.out_min)), out_max(_mm512_set1_pd(m.out_max)),
          in_min(_mm512_set1_pd(m.in_min)), in_max(_mm512_set1_pd(m.in_max)),
          factor(_mm512_set1_pd(m.factor)) {}

    // VectorMapping::apply, lane for lane (min and max keep their operand order).
    template <bool kClampLow, bool kClampHigh>
    VZ_AVX512 __m512d apply(__m512d v) const {
        __m512d c = v;
        if constexpr (kClampHigh)
            c = _mm512_min_pd(in_max, c);
        if constexpr (kClampLow)
            c = _mm512_max_pd(in_min, c);
        __m512d r = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(c, in_min), factor), out_min);
        if constexpr (!kClampHigh)
            r = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(v, in_max, _CMP_GT_OQ), r, out_max);
        if constexpr (!kClampLow)
            r = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(v, in_min, _CMP_LT_OQ), r, out_min);
        return r;
    }
};

// Sixteen 32-bit results inside D's range stored as D; kWithinType lanes may also hold NaN's
// truncation (0x80000000), which stores as 0.
template <class D, bool kWithinType>
VZ_AVX512 inline void StoreSixteenLanes(char* d, __m512i t) {
    if constexpr (kWithinType)
        t = _mm512_max_epi32(t, _mm512_setzero_si512());
    if constexpr (sizeof(D) == 4)
        _mm512_storeu_si512(d, t);
    else if constexpr (sizeof(D) == 2)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm512_cvtepi32_epi16(t));
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm512_cvtepi32_epi8(t));
}

template <class D, bool kWithinType>
VZ_AVX512 inline void StoreSixteen(char* d, const __m512d r[2]) {
    if constexpr (std::is_same_v<D, double>) {
        _mm512_storeu_pd(d, r[0]);
        _mm512_storeu_pd(d + 64, r[1]);
    } else if constexpr (std::is_same_v<D, float>) {
        _mm256_storeu_ps(reinterpret_cast<float*>(d), _mm512_cvtpd_ps(r[0]));
        _mm256_storeu_ps(reinterpret_cast<float*>(d) + 8, _mm512_cvtpd_ps(r[1]));
    } else {
        __m256i t[2];
        for (int k = 0; k < 2; ++k) {
            __m512d x = r[k];
            if constexpr (!kWithinType) {
                // As TruncateFour: NaN to 0 for signed types (maxpd gives lo for unsigned ones),
                // then clamped into the type's range.
                const __m512d lo =
                    _mm512_set1_pd(static_cast<double>(std::numeric_limits<D>::min()));
                const __m512d hi =
                    _mm512_set1_pd(static_cast<double>(std::numeric_limits<D>::max()));
                if constexpr (std::is_signed_v<D>)
                    x = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(x, x, _CMP_ORD_Q), x);
                x = _mm512_min_pd(_mm512_max_pd(x, lo), hi);
            }
            t[k] = _mm512_cvttpd_epi32(x);
        }
        StoreSixteenLanes<D, kWithinType>(
            d, _mm512_inserti64x4(_mm512_castsi256_si512(t[0]), t[1], 1));
    }
}

// Rows that clamp both ends (the usual ranges) only; VectorKernel gives the rare others to the
// AVX2 rows, which keeps the number of wide instantiations, and the file's build time, down.
struct Avx512Rows {
    template <class S, class D, bool kClampLow, bool kClampHigh, bool kWithinType>
    VZ_AVX512 static void run(const Mapping& m, const char* s, char* d, int width) {
        static_assert(kClampLow && kClampHigh);
        const VectorMapping512 vm(m);
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            __m512d v[2];
            LoadSixteen<S>(s + x * sizeof(S), v);
            v[0] = vm.apply<kClampLow, kClampHigh>(v[0]);
            v[1] = vm.apply<kClampLow, kClampHigh>(v[1]);
            StoreSixteen<D, kWithinType>(d + x * sizeof(D), v);
        }
        for (; x < width; ++x)
            Store<D>(d + x * sizeof(D),
                     m.apply<D>(static_cast<double>(Load<S>(s + x * sizeof(S)))));
    }
};

// Avx2IntegerRows in the wider vectors.
struct Avx512IntegerRows {
    template <class S, class D, bool kClampLow, bool kClampHigh, bool kWithinType>
    VZ_AVX512 static void run(const Mapping& m, const char* s, char* d, int width) {
        static_assert(kClampLow && kClampHigh);
        const __m512i lo = _mm512_set1_epi32(static_cast<int32_t>(m.in_min));
        const __m512i hi = _mm512_set1_epi32(static_cast<int32_t>(m.in_max));
        const __m512d factor = _mm512_set1_pd(m.factor);
        const __m512d out_min = _mm512_set1_pd(m.out_min);
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            __m512i i = WidenSixteen<S>(s + x * sizeof(S));
            i = _mm512_sub_epi32(_mm512_min_epi32(_mm512_max_epi32(i, lo), hi), lo);
            __m512d r[2] = {_mm512_cvtepi32_pd(_mm512_castsi512_si256(i)),
                            _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(i, 1))};
            for (__m512d& v : r)
                v = _mm512_add_pd(_mm512_mul_pd(v, factor), out_min);
            StoreSixteen<D, kWithinType>(d + x * sizeof(D), r);
        }
        for (; x < width; ++x)
            Store<D>(d + x * sizeof(D),
                     m.apply<D>(static_cast<double>(Load<S>(s + x * sizeof(S)))));
    }
};

// SingleRows::row in sixteen lanes; without the clamp where rows.within proved it idle.
template <class S, class D, bool kClamp>
VZ_AVX512 void SingleRow512Of(const SingleRows<D>& rows, const char* s, char* d, int width) {
    const __m512i lo_end = _mm512_set1_epi32(rows.in_min), hi_end = _mm512_set1_epi32(rows.in_max);
    const __m512 h = _mm512_set1_ps(rows.hi), l = _mm512_set1_ps(rows.lo);
    const __m512 o = _mm512_set1_ps(rows.offset);
    const __m512 top = _mm512_set1_ps(static_cast<float>(std::numeric_limits<D>::max()));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m512i i = WidenSixteen<S>(s + x * sizeof(S));
        i = _mm512_sub_epi32(_mm512_min_epi32(_mm512_max_epi32(i, lo_end), hi_end), lo_end);
        const __m512 f = _mm512_cvtepi32_ps(i);
        __m512 r = _mm512_fmadd_ps(f, h, _mm512_fmadd_ps(f, l, o));
        char* out = d + x * sizeof(D);
        if constexpr (std::is_same_v<D, float>) {
            _mm512_storeu_ps(out, r);
        } else {
            if constexpr (kClamp)
                r = _mm512_min_ps(_mm512_max_ps(r, _mm512_setzero_ps()), top);
            StoreSixteenLanes<D, false>(out, _mm512_cvttps_epi32(r));
        }
    }
    for (; x < width; ++x)
        Store<D>(d + x * sizeof(D), rows.apply(static_cast<int32_t>(Load<S>(s + x * sizeof(S)))));
}

template <class S, class D>
void SingleRow512(const SingleRows<D>& rows, const char* s, char* d, int width) {
    if (rows.within)
        SingleRow512Of<S, D, false>(rows, s, d, width);
    else
        SingleRow512Of<S, D, true>(rows, s, d, width);
}

// Float samples to integers of at most 16 bits in single precision, with every result the
// double-precision rule's, bit for bit. Each sample's linear value r = v * F + C is computed as
// fma(v, Fh, fma(v, Fl, Ch)) with the factor split into two floats (Fh + Fl) and the offset
// C = out_min - in_min * F rounded to a float (Ch). A lane whose r lies within the error bound
// of an integer that matters (or is not a number) is recomputed by the rule; every other lane
// truncates to the same integer as the rule's double value does.
//
// The error bound, for a lane whose r lies within the destination's range plus one (elsewhere
// the result saturates either way), so that |v * F| <= M = |C| + H + 2 with H the largest
// magnitude of the destination; u = 2^-24, ud = 2^-53:
// - the split leaves |F - Fh - Fl| <= u^2 |F|: at most u^2 M;
// - Ch is within u |C| of C (computed in double, itself within ud (|in_min F| + |C|) of the
//   exact offset);
// - the inner fma rounds |v Fl + Ch| <= u M (1 + u) + |C| (1 + u) by u of it;
// - the outer fma rounds by u |r|, the one term that grows with the result (kept per lane);
// - the rule's own double steps (v - in_min, times F, plus out_min) stray by at most
//   3 ud (M + |in_min F| + |out_min|) from the exact value.
// So |r - rule| <= u |r| + E0 with E0 the sum of the other terms; both are taken 2^-10 larger.
struct FloatRows {
    float hi, lo, offset;     // Fh, Fl, Ch
    float in_low, in_high;    // the floats nearest inside [in_min, in_max], clamp mode
    float per_value, at_zero; // the bound: per_value * |r| + at_zero
    float grid_offset, rest;  // the offset on a grid of 2^-6, and what it leaves
    bool refine;              // near-integer lanes are settled by the exact residual
    bool clamp;               // clamp samples into the input range first
};

// Whether single precision serves the mapping for destination D, and how.
template <class D>
bool PrepareFloatRows(const Mapping& m, FloatRows& rows) {
    constexpr double lo_d = std::numeric_limits<D>::min(), hi_d = std::numeric_limits<D>::max();
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!(m.in_min < m.in_max) || !finite(m.in_min) || !finite(m.in_max) || !finite(m.out_min) ||
        !finite(m.out_max) || !finite(m.factor) || m.factor == 0)
        return false;
    const double offset = m.out_min - m.in_min * m.factor;
    const double magnitude = std::max(-lo_d, hi_d);
    if (!(std::fabs(offset) <= 1048576.0) || std::fabs(m.factor) > 1e30 ||
        std::fabs(m.factor) < 1e-30)
        return false;
    const double u = std::ldexp(1.0, -24), ud = std::ldexp(1.0, -53);
    const double big_m = std::fabs(offset) + magnitude + 2;
    const double inner = u * (u * big_m * (1 + u) + std::fabs(offset) * (1 + u));
    const double e0 = u * u * big_m + u * std::fabs(offset) +
                      ud * (std::fabs(m.in_min * m.factor) + std::fabs(offset)) * 2 + inner +
                      3 * ud * (big_m + std::fabs(m.in_min * m.factor) + std::fabs(m.out_min));
    const double slack = 1 + std::ldexp(1.0, -10);
    rows.per_value = static_cast<float>(u * slack * (1 + u));
    rows.at_zero = std::nextafter(static_cast<float>(e0 * slack), 1.0f);
    // Bounds of a quarter or more leave little to gain.
    if (rows.at_zero + rows.per_value * (magnitude + 2) > 0.25f)
        return false;
    // The exact residual needs an offset on the 2^-6 grid whose difference to any integer the
    // destination reaches is a float: 2^15 and below.
    rows.refine = std::fabs(offset) <= 32768.0;
    rows.grid_offset = static_cast<float>(std::ldexp(std::round(std::ldexp(offset, 6)), -6));
    rows.rest = static_cast<float>(offset - static_cast<double>(rows.grid_offset));
    rows.hi = static_cast<float>(m.factor);
    rows.lo = static_cast<float>(m.factor - static_cast<double>(rows.hi));
    rows.offset = static_cast<float>(offset);
    // The smallest float not below in_min and the largest not above in_max.
    float in_low = static_cast<float>(m.in_min), in_high = static_cast<float>(m.in_max);
    if (static_cast<double>(in_low) < m.in_min)
        in_low = std::nextafter(in_low, std::numeric_limits<float>::infinity());
    if (static_cast<double>(in_high) > m.in_max)
        in_high = std::nextafter(in_high, -std::numeric_limits<float>::infinity());
    rows.in_low = in_low;
    rows.in_high = in_high;
    // Without the clamp, a sample outside the input range takes its linear value, which lands
    // beyond the destination's range on the side the rule's end value saturates to (or within
    // the bound of its edge, where the lane is recomputed).
    const double bound = rows.at_zero + rows.per_value * (magnitude + 1);
    const bool low_saturates =
        Convert<D>(m.out_min) == std::numeric_limits<D>::min() && m.out_min + bound < lo_d + 1;
    const bool high_saturates = m.out_max >= hi_d;
    rows.clamp = !(m.factor > 0 && low_saturates && high_saturates);
    if (rows.clamp) {
        // Clamped samples take the value of the range's end floats, which must store as the
        // rule's end values do.
        if (!(in_low <= in_high) || !std::isfinite(in_low) || !std::isfinite(in_high))
            return false;
        const auto linear = [&](float v) {
            return (static_cast<double>(v) - m.in_min) * m.factor + m.out_min;
        };
        if (!SameResult<D>(linear(in_low), m.out_min) || !SameResult<D>(linear(in_high), m.out_max))
            return false;
    }
    return true;
}

// Sixteen samples: the integers they truncate to (inside the destination's range, or saturating
// past it as the rule does) and the lanes that need the rule instead.
template <class D, bool kClamp>
struct FloatLanes {
    __m512i values;
    __mmask16 redo;
};

template <class D, bool kClamp>
VZ_AVX512 inline FloatLanes<D, kClamp> FloatSixteen(const FloatRows& rows, const float* in) {
    const __m512 magnitude_mask = _mm512_castsi512_ps(_mm512_set1_epi32(0x7FFFFFFF));
    const __m512 half = _mm512_set1_ps(0.5f);
    __m512 v = _mm512_loadu_ps(in);
    if constexpr (kClamp) // NaN stays NaN
        v = _mm512_min_ps(_mm512_set1_ps(rows.in_high),
                          _mm512_max_ps(_mm512_set1_ps(rows.in_low), v));
    const __m512 r =
        _mm512_fmadd_ps(v, _mm512_set1_ps(rows.hi),
                        _mm512_fmadd_ps(v, _mm512_set1_ps(rows.lo), _mm512_set1_ps(rows.offset)));
    FloatLanes<D, kClamp> out;
    if constexpr (std::is_signed_v<D>) {
        // Within a half of zero every result is 0: no test there. NaN fails every compare, so
        // it is recomputed, as are values past 2^23 (all integers) and so past 2^31.
        const __m512 size = _mm512_and_ps(r, magnitude_mask);
        const __m512 distance = _mm512_and_ps(
            _mm512_sub_ps(r, _mm512_roundscale_ps(r, _MM_FROUND_TO_NEAREST_INT)), magnitude_mask);
        const __m512 bound =
            _mm512_fmadd_ps(size, _mm512_set1_ps(rows.per_value), _mm512_set1_ps(rows.at_zero));
        out.redo = _mm512_mask_cmp_ps_mask(_mm512_cmp_ps_mask(distance, bound, _CMP_NGT_UQ), size,
                                           half, _CMP_NLT_UQ);
        out.values = _mm512_cvttps_epi32(r);
    } else {
        // Below a half every result is 0, and a half is never near an integer. NaN stays NaN
        // (maxps gives its second operand), fails the compare and is recomputed: a NaN sample,
        // and an infinite one whose two products cancel.
        const __m512 z = _mm512_max_ps(half, r);
        const __m512 distance = _mm512_and_ps(
            _mm512_sub_ps(z, _mm512_roundscale_ps(z, _MM_FROUND_TO_NEAREST_INT)), magnitude_mask);
        const __m512 bound =
            _mm512_fmadd_ps(z, _mm512_set1_ps(rows.per_value), _mm512_set1_ps(rows.at_zero));
        out.redo = _mm512_cmp_ps_mask(distance, bound, _CMP_NGT_UQ);
        out.values = _mm512_cvttps_epi32(z);
    }
    return out;
}

// Sixteen lanes of which some lie near an integer, settled by the exact residual. With k the
// integer nearest to r, e = (v Fh + (Cg - k)) + (v Fl + Cr) is L - k (L the linear value) to
// within 2^-23: Cg - k is exact (both on the 2^-6 grid, below 2^17), the first fma's result is
// below 1 in magnitude and rounds by 2^-25 at most, the second is below 2^-7 and the sum rounds
// by 2^-25; the split of the factor adds 2^-31 and the rule's double steps less. So the rule
// truncates to k or next to it by the sign of e, except where |e| is within 2^-22: those lanes
// (and NaN, and k past 2^16) stay in `ambiguous` for the rule itself.
template <class D, bool kClamp>
VZ_AVX512 inline __m512i RefineSixteen(const FloatRows& rows, const float* in,
                                       __mmask16& ambiguous) {
    __m512 v = _mm512_loadu_ps(in);
    if constexpr (kClamp)
        v = _mm512_min_ps(_mm512_set1_ps(rows.in_high),
                          _mm512_max_ps(_mm512_set1_ps(rows.in_low), v));
    const __m512 h = _mm512_set1_ps(rows.hi), l = _mm512_set1_ps(rows.lo);
    const __m512 r = _mm512_fmadd_ps(v, h, _mm512_fmadd_ps(v, l, _mm512_set1_ps(rows.offset)));
    const __m512 k = _mm512_roundscale_ps(r, _MM_FROUND_TO_NEAREST_INT);
    const __m512 g = _mm512_fmadd_ps(v, h, _mm512_sub_ps(_mm512_set1_ps(rows.grid_offset), k));
    const __m512 e = _mm512_add_ps(g, _mm512_fmadd_ps(v, l, _mm512_set1_ps(rows.rest)));
    const __m512 magnitude_mask = _mm512_castsi512_ps(_mm512_set1_epi32(0x7FFFFFFF));
    // Past 2^16 the residual is not exact (nor needed often: such values saturate, or are NaN
    // and infinite samples), so the rule decides there too.
    ambiguous =
        _mm512_cmp_ps_mask(_mm512_and_ps(e, magnitude_mask), _mm512_set1_ps(0x1.0p-22f),
                           _CMP_NGT_UQ) |
        _mm512_cmp_ps_mask(_mm512_and_ps(k, magnitude_mask), _mm512_set1_ps(65538.0f), _CMP_NLE_UQ);
    const __m512i ki = _mm512_cvttps_epi32(k);
    const __m512i one = _mm512_set1_epi32(1);
    const __mmask16 below = _mm512_cmp_ps_mask(e, _mm512_setzero_ps(), _CMP_LT_OQ);
    if constexpr (std::is_signed_v<D>) {
        // Toward zero: a positive k loses one when L is below it, a negative one gains one
        // when L is above it.
        const __mmask16 positive = _mm512_cmpgt_epi32_mask(ki, _mm512_setzero_si512());
        const __mmask16 negative = _mm512_cmplt_epi32_mask(ki, _mm512_setzero_si512());
        const __mmask16 above = _mm512_cmp_ps_mask(e, _mm512_setzero_ps(), _CMP_GT_OQ);
        const __m512i t = _mm512_mask_sub_epi32(ki, positive & below, ki, one);
        return _mm512_mask_add_epi32(t, negative & above, t, one);
    } else {
        return _mm512_max_epi32(_mm512_mask_sub_epi32(ki, below, ki, one), _mm512_setzero_si512());
    }
}

// 32 integer results (a: samples 0-15, b: 16-31) stored as D, saturated to its range.
template <class D>
VZ_AVX512 inline void StoreThirtyTwo(char* out, __m512i a, __m512i b) {
    // Unsigned saturation only for 16-bit results: bytes come from signed words, which keep
    // every value above 255 positive.
    const __m512i words =
        std::is_same_v<D, uint16_t> ? _mm512_packus_epi32(a, b) : _mm512_packs_epi32(a, b);
    if constexpr (sizeof(D) == 2) {
        _mm512_storeu_si512(
            out, _mm512_permutexvar_epi64(_mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0), words));
    } else {
        const __m256i lower = _mm512_castsi512_si256(words),
                      upper = _mm512_extracti64x4_epi64(words, 1);
        const __m256i bytes = std::is_signed_v<D> ? _mm256_packs_epi16(lower, upper)
                                                  : _mm256_packus_epi16(lower, upper);
        // Groups of four samples, as the two packs within 128-bit lanes left them
        // (a0-3, b0-3, a8-11, b8-11, a4-7, b4-7, a12-15, b12-15), back in sample order.
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out),
            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7)));
    }
}

template <class D, bool kClamp>
VZ_AVX512 void FloatRow512Of(const FloatRows& rows, const Mapping& m, const char* s, char* d,
                             int width) {
    const auto* in = reinterpret_cast<const float*>(s);
    // Lanes the rule decides: rare, so one at a time.
    const auto redo = [&](int x, unsigned bits) {
        for (; bits != 0; bits &= bits - 1) {
            const int k = x + __builtin_ctz(bits);
            Store<D>(d + k * sizeof(D), m.apply<D>(static_cast<double>(in[k])));
        }
    };
    // 32 samples at a time, packed with saturation; the truncation's 0x80000000 (NaN, or past
    // 2^31) only in lanes that are recomputed.
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        FloatLanes<D, kClamp> a = FloatSixteen<D, kClamp>(rows, in + x);
        FloatLanes<D, kClamp> b = FloatSixteen<D, kClamp>(rows, in + x + 16);
        if ((a.redo | b.redo) != 0 && rows.refine) [[unlikely]] {
            if (a.redo != 0)
                a.values = RefineSixteen<D, kClamp>(rows, in + x, a.redo);
            if (b.redo != 0)
                b.values = RefineSixteen<D, kClamp>(rows, in + x + 16, b.redo);
        }
        StoreThirtyTwo<D>(d + x * sizeof(D), a.values, b.values);
        if (const unsigned bits = a.redo | (unsigned{b.redo} << 16); bits != 0) [[unlikely]]
            redo(x, bits);
    }
    for (; x < width; ++x)
        Store<D>(d + x * sizeof(D), m.apply<D>(static_cast<double>(Load<float>(s + x * 4))));
}

template <class D>
void FloatRow512(const FloatRows& rows, const Mapping& m, const char* s, char* d, int width) {
    if (rows.clamp)
        FloatRow512Of<D, true>(rows, m, s, d, width);
    else
        FloatRow512Of<D, false>(rows, m, s, d, width);
}

// Float samples to unsigned integers of at most 16 bits for the full-range mappings: rising, and
// storing 0 below the input range and the type's maximum above it, as the linear value
// saturates there too. Each sample's r = fma(v, Fh, fma(v, Fl, Cf)) comes within
// ulp(r) / 2 + E of L - Ci, with L the rule's linear value, Fh + Fl the factor (Fh toward
// zero, so that Fl has its sign and an infinite sample stays infinite) and Ci + Cf the offset
// (Ci <= 0 an integer, added back to the truncated value). E, the sum of every other error
// (the inner rounding, Cf's rounding, the split, the rule's own double steps), is kept below
// half an ulp of every r whose truncation decides a result. Then an r that is not an integer
// lies closer to L - Ci than to any integer (the nearest is at least one ulp away), so both
// truncate alike: only vectors with an integral r (one sample in a few hundred) are settled
// again, afterwards, by the residual of L against the nearest integer k,
// e = (v Fh - k) + fma(v, Fl, Cf), which is exact to 2^-22; a lane within that of k, and a
// lane past 2^20, not a number or infinite, goes to the rule itself.
struct UnsignedFloatRows {
    float hi, lo, part; // Fh, Fl, Cf
    int32_t whole;      // Ci
};

template <class D>
bool PrepareUnsignedFloatRows(const Mapping& m, UnsignedFloatRows& rows) {
    static_assert(std::is_unsigned_v<D> && sizeof(D) <= 2);
    constexpr double top = std::numeric_limits<D>::max();
    const double f = m.factor;
    if (!(m.in_min < m.in_max) || !std::isfinite(m.in_min) || !std::isfinite(m.in_max) ||
        !std::isfinite(f) || !(f > 0) || !(m.out_min < 1) || !(m.out_max >= top))
        return false;
    const double offset = m.out_min - m.in_min * f;
    if (!(offset <= 0.5) || !(offset >= -4194304.0))
        return false;
    const double whole = std::round(offset);
    const double part = offset - whole; // exact, at most 1/2
    float hi = static_cast<float>(f);
    if (static_cast<double>(hi) > f)
        hi = std::nextafter(hi, 0.0f);
    const double rest = f - static_cast<double>(hi); // exact
    float lo = static_cast<float>(rest);
    if (lo == 0)
        lo = static_cast<float>(f * 0x1p-40); // still positive: inf * Fl stays inf
    if (!std::isfinite(hi) || !(hi >= std::numeric_limits<float>::min()) ||
        !(lo >= std::numeric_limits<float>::min()))
        return false;
    float part_f = static_cast<float>(part);
    if (part_f == 0)
        part_f = -0x1p-30f; // so that a zero sample, common in depth maps, is not integral
    // The lanes whose result is not saturated either way have |v f| below `magnitude`.
    const double magnitude = top + 2 + std::fabs(offset);
    const double v_max = magnitude / f;
    const double q_max = std::fabs(static_cast<double>(part_f)) + static_cast<double>(lo) * v_max;
    const double inner = std::nextafter(static_cast<float>(q_max), 1e30f) * 0x1p-24;
    const double offset_error = std::fabs(static_cast<double>(part_f) - part);
    const double split = v_max * std::fabs(rest - static_cast<double>(lo));
    const double rule = 0x1p-50 * (magnitude + 2 * std::fabs(m.in_min * f) +
                                   2 * std::fabs(m.out_min) + 2 * std::fabs(offset));
    const double error = (inner + offset_error + split + rule) * (1 + 0x1p-10);
    // The least r that decides a result is the one of L = 1 (below it, 0 either way): half the
    // ulp of the float just below 1 - Ci bounds what E may be.
    const float first = static_cast<float>(1 - whole);
    const double half_ulp = (static_cast<double>(first) - std::nextafter(first, 0.0f)) / 2;
    if (!(error < half_ulp))
        return false;
    rows.hi = hi;
    rows.lo = lo;
    rows.part = part_f;
    rows.whole = static_cast<int32_t>(whole);
    return true;
}

// UnsignedFloatRows as vectors.
struct UnsignedFloatLanes {
    __m512 hi, lo, part;
    __m512i whole;
    VZ_AVX512 explicit UnsignedFloatLanes(const UnsignedFloatRows& rows)
        : hi(_mm512_set1_ps(rows.hi)), lo(_mm512_set1_ps(rows.lo)), part(_mm512_set1_ps(rows.part)),
          whole(_mm512_set1_epi32(rows.whole)) {}

    // fma(v, Fh, fma(v, Fl, Cf)) of the sixteen samples at `in`.
    VZ_AVX512 __m512 linear(const float* in) const {
        const __m512 v = _mm512_loadu_ps(in);
        return _mm512_fmadd_ps(v, hi, _mm512_fmadd_ps(v, lo, part));
    }

    // The truncated results with Ci added. Unsigned truncation: NaN, and r at or below -1,
    // give 0xFFFFFFFF, which with Ci <= 0 added is negative and stores as 0, the rule's value.
    template <bool kWhole>
    VZ_AVX512 __m512i truncated(__m512 r) const {
        const __m512i t = _mm512_cvttps_epu32(r);
        return kWhole ? _mm512_add_epi32(t, whole) : t;
    }

    // The sixteen samples at `in` again, `integral` the lanes whose r is an integer n: their
    // result is n or n - 1 by the sign of the residual e = (v Fh - n) + fma(v, Fl, Cf), exact
    // to 2^-24 while |n| < 2^20. Returns the lanes left to the rule: e within 2^-21 of 0, n past
    // 2^20 or infinite.
    template <class D, bool kWhole>
    [[gnu::always_inline]] VZ_AVX512 __mmask16 settle(const float* in, __mmask16 integral,
                                                      char* out) const {
        const __m512 v = _mm512_loadu_ps(in);
        const __m512 q = _mm512_fmadd_ps(v, lo, part);
        const __m512 r = _mm512_fmadd_ps(v, hi, q);
        const __m512 e = _mm512_add_ps(_mm512_fmsub_ps(v, hi, r), q);
        const __m512 magnitude_mask = _mm512_castsi512_ps(_mm512_set1_epi32(0x7FFFFFFF));
        const __mmask16 rule = _mm512_mask_cmp_ps_mask(integral, _mm512_and_ps(e, magnitude_mask),
                                                       _mm512_set1_ps(0x1.0p-21f), _CMP_NGT_UQ) |
                               _mm512_mask_cmp_ps_mask(integral, _mm512_and_ps(r, magnitude_mask),
                                                       _mm512_set1_ps(0x1.0p20f), _CMP_NLT_UQ);
        const __mmask16 below =
            _mm512_mask_cmp_ps_mask(integral, e, _mm512_setzero_ps(), _CMP_LT_OQ);
        const __m512i t = truncated<kWhole>(r);
        const __m512i floor = _mm512_max_epi32(
            _mm512_mask_sub_epi32(t, below, t, _mm512_set1_epi32(1)), _mm512_setzero_si512());
        if constexpr (sizeof(D) == 2)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtusepi32_epi16(floor));
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtusepi32_epi8(floor));
        return rule;
    }
};

template <class D, bool kWhole>
VZ_AVX512 void UnsignedFloatRow512Of(const UnsignedFloatRows& rows, const Mapping& m, const char* s,
                                     char* d, int width) {
    const auto* in = reinterpret_cast<const float*>(s);
    const UnsignedFloatLanes lanes(rows);
    // Each vector's integral lanes, stored in order (no branch: which vectors have one follows
    // the data), and settled after each chunk of 128 vectors, while the chunk's samples are
    // still in the first-level cache.
    constexpr int kVectors = 128;
    alignas(64) __mmask16 integral[kVectors];
    int x = 0;
    while (x + 32 <= width) {
        const int vectors = std::min(kVectors, (width - x) / 32 * 2);
        for (int i = 0; i < vectors; i += 2) {
            const float* p = in + x + 16 * i;
            const __m512 a = lanes.linear(p), b = lanes.linear(p + 16);
            integral[i] = _mm512_fpclass_ps_mask(_mm512_reduce_ps(a, 0), 0x06);
            integral[i + 1] = _mm512_fpclass_ps_mask(_mm512_reduce_ps(b, 0), 0x06);
            StoreThirtyTwo<D>(d + (x + 16 * i) * sizeof(D), lanes.truncated<kWhole>(a),
                              lanes.truncated<kWhole>(b));
        }
        for (int first = 0; first < vectors; first += 32) {
            // One bit for each of the next 32 vectors that has an integral lane.
            const __m512i words = _mm512_load_si512(integral + first);
            uint32_t marked = _cvtmask32_u32(_mm512_test_epi16_mask(words, words));
            if (vectors - first < 32)
                marked &= (uint32_t{1} << (vectors - first)) - 1;
            for (; marked != 0; marked &= marked - 1) {
                const int i = first + __builtin_ctz(marked);
                const int at = x + 16 * i;
                const __mmask16 rule =
                    lanes.settle<D, kWhole>(in + at, integral[i], d + at * sizeof(D));
                for (unsigned left = rule; left != 0; left &= left - 1)
                    [[unlikely]] {
                        const int j = at + __builtin_ctz(left);
                        Store<D>(d + j * sizeof(D), m.apply<D>(static_cast<double>(in[j])));
                    }
            }
        }
        x += 16 * vectors;
    }
    for (; x < width; ++x)
        Store<D>(d + x * sizeof(D), m.apply<D>(static_cast<double>(in[x])));
}

// UnsignedFloatRow512Of for processors with AVX2 but not AVX-512, sixteen samples at a time.
// Without an unsigned truncation, r is first brought where the signed one stores the rule's
// value. With Ci = 0 it is lowered to at most the type's maximum plus 1/2, which truncates to the
// maximum as every larger r (and an infinite sample) does, and is no integer; a negative r or NaN
// truncates to a negative value or 0x80000000, which the saturating pack stores as 0, as the
// rule does. With Ci < 0 it is raised instead to at least 1/2 - Ci (NaN to that too), a value
// that truncates to Ci's opposite, which with Ci added stores 0, as every r below it does. The few
// samples whose r is then integral go to the rule. The loop is bound by memory more than by its
// arithmetic, so the samples a few pages ahead are fetched while these are computed.
template <class D, bool kWhole>
__attribute__((target("avx2,fma"))) void UnsignedFloatRowAvx2Of(const UnsignedFloatRows& rows,
                                                                const Mapping& m, const char* s,
                                                                char* d, int width) {
    constexpr int kFetchAhead = 2048; // samples
    const auto* in = reinterpret_cast<const float*>(s);
    const __m256 hi = _mm256_set1_ps(rows.hi), lo = _mm256_set1_ps(rows.lo);
    const __m256 part = _mm256_set1_ps(rows.part);
    const __m256 edge = kWhole ? _mm256_set1_ps(0.5f - static_cast<float>(rows.whole))
                               : _mm256_set1_ps(std::numeric_limits<D>::max() + 0.5f);
    const __m256i whole = _mm256_set1_epi32(rows.whole);
    // Integral lanes come every few vectors, at random: a branch on each vector would be
    // mispredicted at that rate. So each chunk of 64 vectors notes its vectors' integral lanes
    // and which vectors have one, and those lanes go to the rule after the chunk, while its
    // samples are still in the first-level cache.
    constexpr int kChunk = 64; // vectors
    uint16_t integral_lanes[kChunk];
    int x = 0;
    while (x + 16 <= width) {
        const int first = x;
        const int vectors = std::min(kChunk, (width - x) / 16);
        uint64_t marked = 0;
        for (int i = 0; i < vectors; ++i, x += 16) {
            // A prefetch never faults, so the address may lie past the row.
            _mm_prefetch(reinterpret_cast<const char*>(in + x + kFetchAhead), _MM_HINT_T0);
            unsigned integral = 0;
            __m256i t[2];
            for (int k = 0; k < 2; ++k) {
                const __m256 v = _mm256_loadu_ps(in + x + 8 * k);
                const __m256 r = _mm256_fmadd_ps(v, hi, _mm256_fmadd_ps(v, lo, part));
                // minps and maxps give their second operand for NaN.
                const __m256 z = kWhole ? _mm256_max_ps(r, edge) : _mm256_min_ps(edge, r);
                const __m256 whole_z = _mm256_round_ps(z, _MM_FROUND_TO_NEAREST_INT);
                integral |=
                    static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(whole_z, z, _CMP_EQ_OQ)))
                    << (8 * k);
                t[k] = _mm256_cvttps_epi32(z);
                if constexpr (kWhole)
                    t[k] = _mm256_add_epi32(t[k], whole);
            }
            char* out = d + x * sizeof(D);
            if constexpr (sizeof(D) == 2) {
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(out),
                    _mm256_permute4x64_epi64(_mm256_packus_epi32(t[0], t[1]), 0xD8));
            } else {
                // Bytes from signed words, which keep every value above 255 positive.
                const __m256i words =
                    _mm256_permute4x64_epi64(_mm256_packs_epi32(t[0], t[1]), 0xD8);
                const __m256i bytes = _mm256_packus_epi16(words, words);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0xD8)));
            }
            integral_lanes[i] = static_cast<uint16_t>(integral);
            marked |= uint64_t{integral != 0} << i;
        }
        for (; marked != 0; marked &= marked - 1) {
            const int i = __builtin_ctzll(marked);
            for (unsigned left = integral_lanes[i]; left != 0; left &= left - 1) {
                const int j = first + 16 * i + __builtin_ctz(left);
                Store<D>(d + j * sizeof(D), m.apply<D>(static_cast<double>(in[j])));
            }
        }
    }
    for (; x < width; ++x)
        Store<D>(d + x * sizeof(D), m.apply<D>(static_cast<double>(in[x])));
}

template <class D>
void UnsignedFloatRowAvx2(const UnsignedFloatRows& rows, const Mapping& m, const char* s, char* d,
                          int width) {
    if (rows.whole != 0)
        UnsignedFloatRowAvx2Of<D, true>(rows, m, s, d, width);
    else
        UnsignedFloatRowAvx2Of<D, false>(rows, m, s, d, width);
}

template <class D>
void UnsignedFloatRow512(const UnsignedFloatRows& rows, const Mapping& m, const char* s, char* d,
                         int width) {
    if (rows.whole != 0)
        UnsignedFloatRow512Of<D, true>(rows, m, s, d, width);
    else
        UnsignedFloatRow512Of<D, false>(rows, m, s, d, width);
}

// A packed row of bytes through a 256-entry table of bytes: two 128-entry permutes, chosen
// between by the top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
LookUpBytesVbmi(const uint8_t* lut, const char* s, char* d, int width) {
    const __m512i t0 = _mm512_loadu_si512(lut), t1 = _mm512_loadu_si512(lut + 64);
    const __m512i t2 = _mm512_loadu_si512(lut + 128), t3 = _mm512_loadu_si512(lut + 192);
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m512i v = _mm512_loadu_si512(s + x);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(d + x, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    for (; x < width; ++x)
        d[x] = static_cast<char>(lut[static_cast<uint8_t>(s[x])]);
}

bool HasVbmi() {
    static const bool vbmi = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512vbmi") != 0;
    }();
    return vbmi;
}
#undef VZ_AVX512
#endif

} // namespace

} // namespace orv3d::core
