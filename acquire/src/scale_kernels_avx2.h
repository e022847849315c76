// The AVX2 rows of the depth-scaling kernels, chosen at run time: four-lane double rows, exact
// integer rows, single-precision rows proven to store the same bits, the byte table lookup, and
// the FMA check. Private to scale_kernels.cpp.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "scale_kernels_scalar.h"
#include "scale_kernels_sse2.h"

namespace orv3d::core {

namespace {

#if defined(__SSE2__) && defined(__x86_64__)
// The same steps as the SSE2 rows in four-lane vectors, built for processors with AVX2 and
// chosen at run time. Narrow integer sources are widened exactly to 32-bit lanes first, so they
// too can be computed instead of looked up where that is faster.
#define VZ_AVX2 __attribute__((target("avx2")))

template <class S>
constexpr bool kAvx2Source = kVectorSource<S> || (std::is_integral_v<S> && sizeof(S) <= 2);

template <class S>
VZ_AVX2 inline void LoadEightAvx2(const char* s, __m256d v[2]) {
    if constexpr (std::is_same_v<S, double>) {
        v[0] = _mm256_loadu_pd(reinterpret_cast<const double*>(s));
        v[1] = _mm256_loadu_pd(reinterpret_cast<const double*>(s) + 4);
    } else if constexpr (std::is_same_v<S, float>) {
        const __m256 f = _mm256_loadu_ps(reinterpret_cast<const float*>(s));
        v[0] = _mm256_cvtps_pd(_mm256_castps256_ps128(f));
        v[1] = _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1));
    } else {
        __m256i i;
        if constexpr (sizeof(S) == 4) {
            i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        } else if constexpr (sizeof(S) == 2) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            i = std::is_signed_v<S> ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
        } else {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
            i = std::is_signed_v<S> ? _mm256_cvtepi8_epi32(b) : _mm256_cvtepu8_epi32(b);
        }
        if constexpr (std::is_same_v<S, uint32_t>) {
            const __m256d bias = _mm256_set1_pd(2147483648.0);
            i = _mm256_xor_si256(i, _mm256_set1_epi32(INT32_MIN));
            v[0] = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(i)), bias);
            v[1] = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(i, 1)), bias);
        } else {
            v[0] = _mm256_cvtepi32_pd(_mm256_castsi256_si128(i));
            v[1] = _mm256_cvtepi32_pd(_mm256_extracti128_si256(i, 1));
        }
    }
}

struct VectorMappingAvx2 {
    __m256d out_min, out_max, in_min, in_max, factor;
    VZ_AVX2 explicit VectorMappingAvx2(const Mapping& m)
        : out_min(_mm256_set1_pd(m.out_min)), out_max(_mm256_set1_pd(m.out_max)),
          in_min(_mm256_set1_pd(m.in_min)), in_max(_mm256_set1_pd(m.in_max)),
          factor(_mm256_set1_pd(m.factor)) {}

    // VectorMapping::apply, lane for lane.
    template <bool kClampLow, bool kClampHigh>
    VZ_AVX2 __m256d apply(__m256d v) const {
        __m256d c = v;
        if constexpr (kClampHigh)
            c = _mm256_min_pd(in_max, c);
        if constexpr (kClampLow)
            c = _mm256_max_pd(in_min, c);
        __m256d r = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(c, in_min), factor), out_min);
        if constexpr (!kClampHigh)
            r = _mm256_blendv_pd(r, out_max, _mm256_cmp_pd(v, in_max, _CMP_GT_OQ));
        if constexpr (!kClampLow)
            r = _mm256_blendv_pd(r, out_min, _mm256_cmp_pd(v, in_min, _CMP_LT_OQ));
        return r;
    }
};

// TruncateFour of four lanes.
template <class D, bool kWithinType>
VZ_AVX2 inline __m128i TruncateFourAvx2(__m256d r) {
    if constexpr (!kWithinType) {
        const __m256d lo = _mm256_set1_pd(static_cast<double>(std::numeric_limits<D>::min()));
        const __m256d hi = _mm256_set1_pd(static_cast<double>(std::numeric_limits<D>::max()));
        if constexpr (std::is_signed_v<D>)
            r = _mm256_andnot_pd(_mm256_cmp_pd(r, r, _CMP_UNORD_Q), r);
        r = _mm256_min_pd(_mm256_max_pd(r, lo), hi);
    }
    return _mm256_cvttpd_epi32(r);
}

template <class D, bool kWithinType>
VZ_AVX2 inline void StoreEightAvx2(char* d, const __m256d r[2]) {
    if constexpr (std::is_same_v<D, double>) {
        _mm256_storeu_pd(reinterpret_cast<double*>(d), r[0]);
        _mm256_storeu_pd(reinterpret_cast<double*>(d) + 4, r[1]);
    } else if constexpr (std::is_same_v<D, float>) {
        _mm256_storeu_ps(reinterpret_cast<float*>(d),
                         _mm256_set_m128(_mm256_cvtpd_ps(r[1]), _mm256_cvtpd_ps(r[0])));
    } else if constexpr (std::is_same_v<D, uint16_t>) {
        // Lanes inside 0 .. 65535, or NaN's 0x80000000 where only NaN can leave the range:
        // the unsigned saturating pack keeps the first and turns the second into 0.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm_packus_epi32(TruncateFourAvx2<D, kWithinType>(r[0]),
                                          TruncateFourAvx2<D, kWithinType>(r[1])));
    } else {
        StorePacked<D>(d, TruncateFourAvx2<D, kWithinType>(r[0]),
                       TruncateFourAvx2<D, kWithinType>(r[1]));
    }
}

struct Avx2Rows {
    template <class S, class D, bool kClampLow, bool kClampHigh, bool kWithinType>
    VZ_AVX2 static void run(const Mapping& m, const char* s, char* d, int width) {
        const VectorMappingAvx2 vm(m);
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            __m256d v[2];
            LoadEightAvx2<S>(s + x * sizeof(S), v);
            v[0] = vm.apply<kClampLow, kClampHigh>(v[0]);
            v[1] = vm.apply<kClampLow, kClampHigh>(v[1]);
            StoreEightAvx2<D, kWithinType>(d + x * sizeof(D), v);
        }
        for (; x < width; ++x)
            Store<D>(d + x * sizeof(D),
                     m.apply<D>(static_cast<double>(Load<S>(s + x * sizeof(S)))));
    }
};

// Narrow integer sources whose range ends are integers: the clamp and the subtraction of in_min
// are exact in 32-bit integers (every value involved is an integer of at most 2^31 in
// magnitude, and so is every difference of two of them in double), so they move there and only
// the product and the sum stay in double. Rows that do not clamp both ends take Avx2Rows.
struct Avx2IntegerRows {
    // Whether the ranges allow it.
    static bool fits(const Mapping& m) {
        const auto small_integer = [](double v) {
            return v == std::floor(v) && v >= -1073741824.0 && v <= 1073741824.0;
        };
        return small_integer(m.in_min) && small_integer(m.in_max) && m.in_min < m.in_max;
    }

    template <class S, class D, bool kClampLow, bool kClampHigh, bool kWithinType>
    VZ_AVX2 static void run(const Mapping& m, const char* s, char* d, int width) {
        if constexpr (!(kClampLow && kClampHigh)) {
            Avx2Rows::run<S, D, kClampLow, kClampHigh, kWithinType>(m, s, d, width);
        } else {
            const __m256i lo = _mm256_set1_epi32(static_cast<int32_t>(m.in_min));
            const __m256i hi = _mm256_set1_epi32(static_cast<int32_t>(m.in_max));
            const __m256d factor = _mm256_set1_pd(m.factor);
            const __m256d out_min = _mm256_set1_pd(m.out_min);
            int x = 0;
            for (; x + 8 <= width; x += 8) {
                const char* p = s + x * sizeof(S);
                __m256i i;
                if constexpr (sizeof(S) == 2) {
                    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    i = std::is_signed_v<S> ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
                } else {
                    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
                    i = std::is_signed_v<S> ? _mm256_cvtepi8_epi32(b) : _mm256_cvtepu8_epi32(b);
                }
                i = _mm256_sub_epi32(_mm256_min_epi32(_mm256_max_epi32(i, lo), hi), lo);
                __m256d r[2] = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(i)),
                                _mm256_cvtepi32_pd(_mm256_extracti128_si256(i, 1))};
                for (__m256d& v : r)
                    v = _mm256_add_pd(_mm256_mul_pd(v, factor), out_min);
                StoreEightAvx2<D, kWithinType>(d + x * sizeof(D), r);
            }
            for (; x < width; ++x)
                Store<D>(d + x * sizeof(D),
                         m.apply<D>(static_cast<double>(Load<S>(s + x * sizeof(S)))));
        }
    }
};

// Narrow integer sources in single precision, where that is proven to store the same bits:
// d = clamp(v) - in_min as in Avx2IntegerRows, then d * hi + (d * lo + out_min) in two fused
// steps, hi + lo being the factor split into two floats; integer results are then clamped into
// the destination's range and truncated. Whether a mapping qualifies is decided once per thread
// and mapping by running that very arithmetic on every value the source type can hold and
// comparing what it stores with the double-precision kernel.
template <class D>
struct SingleRows {
    static_assert(std::is_same_v<D, float> || std::is_same_v<D, uint8_t> ||
                  std::is_same_v<D, uint16_t>);
    float hi, lo, offset;
    int32_t in_min, in_max;
    // Set by proven(): every sample's sum already lies in [0, max] of an integer D, so the
    // clamp to the type's range changes nothing and the wider rows leave it out.
    bool within = false;

    explicit SingleRows(const Mapping& m)
        : hi(static_cast<float>(m.factor)),
          lo(static_cast<float>(m.factor - static_cast<double>(static_cast<float>(m.factor)))),
          offset(static_cast<float>(m.out_min)), in_min(static_cast<int32_t>(m.in_min)),
          in_max(static_cast<int32_t>(m.in_max)) {}

    // The sum of one sample before the clamp to D's range.
    float sum(int32_t v) const {
        const int32_t d = std::min(std::max(v, in_min), in_max) - in_min;
        const float f = static_cast<float>(d);
        return std::fma(f, hi, std::fma(f, lo, offset));
    }

    // One sample, step for step as in row().
    D apply(int32_t v) const {
        float r = sum(v);
        if constexpr (std::is_same_v<D, float>) {
            return r;
        } else {
            constexpr float top = std::numeric_limits<D>::max();
            r = r > 0.0f ? r : 0.0f; // maxps: NaN gives 0
            r = r < top ? r : top;
            return static_cast<D>(static_cast<int32_t>(r));
        }
    }

    template <class S>
    static const SingleRows* proven(const Mapping& m) {
        struct Cache {
            bool filled = false;
            Mapping mapping{};
            bool exact = false;
            SingleRows rows{Mapping{0, 0, 0, 1, 0}};
        };
        thread_local Cache cache;
        if (!cache.filled || std::memcmp(&cache.mapping, &m, sizeof m) != 0) {
            cache.rows = SingleRows(m);
            cache.exact = Avx2IntegerRows::fits(m);
            bool within = std::is_integral_v<D>;
            for (int64_t v = std::numeric_limits<S>::min();
                 cache.exact && v <= std::numeric_limits<S>::max(); ++v) {
                const D want = m.apply<D>(static_cast<double>(v));
                const D got = cache.rows.apply(static_cast<int32_t>(v));
                cache.exact = std::memcmp(&want, &got, sizeof want) == 0;
                const float r = cache.rows.sum(static_cast<int32_t>(v));
                within =
                    within && r >= 0.0f && r <= static_cast<float>(std::numeric_limits<D>::max());
            }
            cache.rows.within = cache.exact && within;
            cache.mapping = m;
            cache.filled = true;
        }
        return cache.exact ? &cache.rows : nullptr;
    }

    // Sixteen 16-bit samples at a time where both range ends are values of S: the clamp and the
    // subtraction of in_min stay in 16-bit lanes (the difference, at most 65535, read unsigned),
    // and the clamp of the sums is left out where `within` proved it idle.
    // Sixteen 16-bit samples as sums: the clamp and the subtraction of in_min in 16-bit lanes
    // (the difference, at most 65535, read unsigned), then the clamp of the sums unless `within`
    // proved it idle.
    template <class S, bool kClamp>
    __attribute__((target("avx2,fma"))) inline void sums16(const char* p, __m256 r[2]) const {
        const __m256i lo_end = _mm256_set1_epi16(static_cast<int16_t>(in_min));
        const __m256i hi_end = _mm256_set1_epi16(static_cast<int16_t>(in_max));
        const __m256 h = _mm256_set1_ps(hi), l = _mm256_set1_ps(lo), o = _mm256_set1_ps(offset);
        __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if constexpr (std::is_signed_v<S>)
            w = _mm256_min_epi16(_mm256_max_epi16(w, lo_end), hi_end);
        else
            w = _mm256_min_epu16(_mm256_max_epu16(w, lo_end), hi_end);
        w = _mm256_sub_epi16(w, lo_end);
        for (int k = 0; k < 2; ++k) {
            const __m128i half =
                k == 0 ? _mm256_castsi256_si128(w) : _mm256_extracti128_si256(w, 1);
            const __m256 f = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(half));
            r[k] = _mm256_fmadd_ps(f, h, _mm256_fmadd_ps(f, l, o));
            if constexpr (kClamp) {
                const __m256 top =
                    _mm256_set1_ps(static_cast<float>(std::numeric_limits<D>::max()));
                r[k] = _mm256_min_ps(_mm256_max_ps(r[k], _mm256_setzero_ps()), top);
            }
        }
    }

    // Rows of 16-bit samples whose range ends are both values of S, sixteen samples at a time
    // (32 for bytes, stored as one vector).
    template <class S, bool kClamp>
    __attribute__((target("avx2,fma"))) void row16(const char* s, char* d, int width) const {
        static_assert(sizeof(S) == 2 && std::is_integral_v<D>);
        int x = 0;
        if constexpr (sizeof(D) == 1) {
            for (; x + 32 <= width; x += 32) {
                __m256 r[4];
                sums16<S, kClamp>(s + x * sizeof(S), r);
                sums16<S, kClamp>(s + (x + 16) * sizeof(S), r + 2);
                // Words as samples 0-3 8-11 | 4-7 12-15 and 16-19 24-27 | 20-23 28-31, each in
                // [0, 255]; the bytes' groups of four put back in sample order.
                const __m256i first =
                    _mm256_packs_epi32(_mm256_cvttps_epi32(r[0]), _mm256_cvttps_epi32(r[1]));
                const __m256i second =
                    _mm256_packs_epi32(_mm256_cvttps_epi32(r[2]), _mm256_cvttps_epi32(r[3]));
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(d + x),
                    _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second),
                                                _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
            }
        } else {
            for (; x + 16 <= width; x += 16) {
                __m256 r[2];
                sums16<S, kClamp>(s + x * sizeof(S), r);
                const __m256i words =
                    _mm256_packus_epi32(_mm256_cvttps_epi32(r[0]), _mm256_cvttps_epi32(r[1]));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * sizeof(D)),
                                    _mm256_permute4x64_epi64(words, 0xD8));
            }
        }
        for (; x < width; ++x)
            Store<D>(d + x * sizeof(D), apply(static_cast<int32_t>(Load<S>(s + x * sizeof(S)))));
    }

    template <class S>
    __attribute__((target("avx2,fma"))) void row(const char* s, char* d, int width) const {
        // (Float results measured slower in the sixteen-sample rows: their stores bound them.)
        if constexpr (sizeof(S) == 2 && std::is_integral_v<D>) {
            if (in_min >= std::numeric_limits<S>::min() && in_max <= std::numeric_limits<S>::max())
                return within ? row16<S, false>(s, d, width) : row16<S, true>(s, d, width);
        }
        const __m256i lo_end = _mm256_set1_epi32(in_min), hi_end = _mm256_set1_epi32(in_max);
        const __m256 h = _mm256_set1_ps(hi), l = _mm256_set1_ps(lo), o = _mm256_set1_ps(offset);
        const __m256 top = _mm256_set1_ps(static_cast<float>(std::numeric_limits<D>::max()));
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            const char* p = s + x * sizeof(S);
            __m256i i;
            if constexpr (sizeof(S) == 2) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                i = std::is_signed_v<S> ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
            } else {
                const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
                i = std::is_signed_v<S> ? _mm256_cvtepi8_epi32(b) : _mm256_cvtepu8_epi32(b);
            }
            i = _mm256_sub_epi32(_mm256_min_epi32(_mm256_max_epi32(i, lo_end), hi_end), lo_end);
            const __m256 f = _mm256_cvtepi32_ps(i);
            __m256 r = _mm256_fmadd_ps(f, h, _mm256_fmadd_ps(f, l, o));
            char* out = d + x * sizeof(D);
            if constexpr (std::is_same_v<D, float>) {
                _mm256_storeu_ps(reinterpret_cast<float*>(out), r);
            } else {
                r = _mm256_min_ps(_mm256_max_ps(r, _mm256_setzero_ps()), top);
                const __m256i t = _mm256_cvttps_epi32(r);
                const __m128i words =
                    _mm_packus_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
                if constexpr (sizeof(D) == 2)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
                else
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                                     _mm_packus_epi16(words, words));
            }
        }
        for (; x < width; ++x)
            Store<D>(d + x * sizeof(D), apply(static_cast<int32_t>(Load<S>(s + x * sizeof(S)))));
    }
};

// A packed row of bytes through a 256-entry table of bytes: sixteen 16-entry shuffles by the
// low four bits, then a tree of blends by the high four bits.
VZ_AVX2 void LookUpBytesAvx2(const uint8_t* lut, const char* s, char* d, int width) {
    __m256i part[16];
    for (int k = 0; k < 16; ++k)
        part[k] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lut + 16 * k)));
    const __m256i low_bits = _mm256_set1_epi8(0x0F);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i index = _mm256_and_si256(v, low_bits);
        __m256i level[16];
        for (int k = 0; k < 16; ++k)
            level[k] = _mm256_shuffle_epi8(part[k], index);
        // Bit 4 + b of each byte moved to bit 7, where the blend looks.
        for (int b = 0, n = 16; b < 4; ++b, n /= 2) {
            const __m256i select = _mm256_slli_epi16(v, 3 - b);
            for (int k = 0; k < n / 2; ++k)
                level[k] = _mm256_blendv_epi8(level[2 * k], level[2 * k + 1], select);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), level[0]);
    }
    for (; x < width; ++x)
        d[x] = static_cast<char>(lut[static_cast<uint8_t>(s[x])]);
}
#undef VZ_AVX2
#define VZ_HAVE_AVX2_KERNELS 1
#endif

#if defined(VZ_HAVE_AVX2_KERNELS)
bool HasFma() {
    static const bool fma = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return fma;
}
#endif

} // namespace

} // namespace orv3d::core
