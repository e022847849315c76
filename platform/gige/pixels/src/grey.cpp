// Grey of RGB8 pixels in exact integer arithmetic.
//
// The grey value is defined as the truncated double sum g * 0.587 + r * 0.299 + b * 0.114. With
// N = 299 r + 587 g + 114 b the exact value is N / 1000, and the double sum is off from it by
// less than 1e-12. So where N is not a multiple of 1000 (the exact value is at least 0.001 from
// an integer) the result is N / 1000 in integer division; only where the exact value is an
// integer can the double sum fall just below it, and those pixels take the double sum itself.
// The vector kernels stay in 16-bit lanes: with T = 43 r + 75 g + 114 b (below 2^16),
// N = T + 256 r + 512 g, so N / 8 = T / 8 + 32 r + 64 g fits 15 bits, N / 1000 = (N / 8) / 125
// is a high multiply and a shift, and N mod 2^16 tells whether N is q * 1000 (they differ by
// less than 1000 otherwise). The weights 43, 75, 114, 32 and 64 fit the signed bytes of
// pmaddubsw.
#include "platform/gige/pixels/grey.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VZC_GREY_X86 1
#endif

namespace platform::gige::pixels::grey {

uint8_t grey_of_sum(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>(g * 0.587 + r * 0.299 + b * 0.114);
}

namespace {

inline uint8_t grey_integer(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t n = 299u * r + 587u * g + 114u * b;
    const uint32_t q = n / 1000u;
    return q * 1000u == n ? grey_of_sum(r, g, b) : static_cast<uint8_t>(q);
}

void scalar_rows(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i)
        dst[i] = grey_integer(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
}

#ifdef VZC_GREY_X86
// Byte shuffles of two loads, at byte 0 and byte 8 of eight pixels (24 bytes): the (r, g) pairs
// and the (b, 0) pairs of the pixels, each from the first load and from the second.
#define VZC_GREY_MASKS(set, widen)                                                                 \
    const auto rg_a = widen(set(-1, -1, -1, -1, -1, 15, 13, 12, 10, 9, 7, 6, 4, 3, 1, 0));         \
    const auto rg_b = widen(set(14, 13, 11, 10, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));   \
    const auto b0_a = widen(set(-1, -1, -1, -1, -1, -1, -1, 14, -1, 11, -1, 8, -1, 5, -1, 2));     \
    const auto b0_b = widen(set(-1, 15, -1, 12, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1))

// Stores `count` results; the pixels whose N is a multiple of 1000 (bit 2k of `mask` for pixel
// k) take the double sum. The source is read before anything is stored, since `dst` may be it.
inline void store_results(const uint8_t* src, uint8_t* dst, const uint8_t* results, int count,
                          unsigned mask) {
    uint8_t out[16];
    for (int k = 0; k < count; ++k)
        out[k] = (mask >> (2 * k)) & 1u ? grey_of_sum(src[3 * k], src[3 * k + 1], src[3 * k + 2])
                                        : results[k];
    for (int k = 0; k < count; ++k)
        dst[k] = out[k];
}

__attribute__((target("ssse3"))) void ssse3_rows(const uint8_t* src, uint8_t* dst,
                                                 uint32_t pixels) {
    VZC_GREY_MASKS(_mm_set_epi8, );
    const __m128i w_low = _mm_set1_epi16(75 << 8 | 43);
    const __m128i w_b = _mm_set1_epi16(114);
    const __m128i w_high = _mm_set1_epi16(64 << 8 | 32);
    const __m128i div = _mm_set1_epi16(static_cast<short>(33555));
    const __m128i thousand = _mm_set1_epi16(1000);
    uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const uint8_t* s = src + 3 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        const __m128i rg = _mm_or_si128(_mm_shuffle_epi8(a, rg_a), _mm_shuffle_epi8(b, rg_b));
        const __m128i b0 = _mm_or_si128(_mm_shuffle_epi8(a, b0_a), _mm_shuffle_epi8(b, b0_b));
        const __m128i t = _mm_add_epi16(_mm_maddubs_epi16(rg, w_low), _mm_maddubs_epi16(b0, w_b));
        const __m128i high = _mm_maddubs_epi16(rg, w_high);
        const __m128i eighth = _mm_add_epi16(_mm_srli_epi16(t, 3), high);
        const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(eighth, div), 6);
        const __m128i low = _mm_add_epi16(t, _mm_slli_epi16(high, 3));
        const __m128i exact = _mm_cmpeq_epi16(_mm_mullo_epi16(q, thousand), low);
        const __m128i bytes = _mm_packus_epi16(q, q);
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(exact))) {
            uint8_t results[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(results), bytes);
            store_results(s, dst + i, results, 8, mask);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), bytes);
        }
    }
    scalar_rows(src + 3 * i, dst + i, pixels - i);
}

__attribute__((target("avx2"))) void avx2_rows(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    VZC_GREY_MASKS(_mm_set_epi8, _mm256_broadcastsi128_si256);
    // The same step as ssse3_rows, with pixels 0-7 in the low lane and 8-15 in the high lane.
    const __m256i w_low = _mm256_set1_epi16(75 << 8 | 43);
    const __m256i w_b = _mm256_set1_epi16(114);
    const __m256i w_high = _mm256_set1_epi16(64 << 8 | 32);
    const __m256i div = _mm256_set1_epi16(static_cast<short>(33555));
    const __m256i thousand = _mm256_set1_epi16(1000);
    uint32_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8_t* s = src + 3 * i;
        const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 24),
                                              reinterpret_cast<const __m128i*>(s));
        const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 32),
                                              reinterpret_cast<const __m128i*>(s + 8));
        const __m256i rg =
            _mm256_or_si256(_mm256_shuffle_epi8(a, rg_a), _mm256_shuffle_epi8(b, rg_b));
        const __m256i b0 =
            _mm256_or_si256(_mm256_shuffle_epi8(a, b0_a), _mm256_shuffle_epi8(b, b0_b));
        const __m256i t =
            _mm256_add_epi16(_mm256_maddubs_epi16(rg, w_low), _mm256_maddubs_epi16(b0, w_b));
        const __m256i high = _mm256_maddubs_epi16(rg, w_high);
        const __m256i eighth = _mm256_add_epi16(_mm256_srli_epi16(t, 3), high);
        const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(eighth, div), 6);
        const __m256i low = _mm256_add_epi16(t, _mm256_slli_epi16(high, 3));
        const __m256i exact = _mm256_cmpeq_epi16(_mm256_mullo_epi16(q, thousand), low);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0x08);
        const __m128i bytes = _mm256_castsi256_si128(packed);
        if (const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(exact))) {
            uint8_t results[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(results), bytes);
            store_results(s, dst + i, results, 16, mask);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), bytes);
        }
    }
    scalar_rows(src + 3 * i, dst + i, pixels - i);
}
#undef VZC_GREY_MASKS
#endif

} // namespace

Kernel best_kernel() {
#ifdef VZC_GREY_X86
    static const Kernel best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2")    ? Kernel::avx2
               : __builtin_cpu_supports("ssse3") ? Kernel::ssse3
                                                 : Kernel::scalar;
    }();
    return best;
#else
    return Kernel::scalar;
#endif
}

void rgb8_to_mono8(Kernel kernel, const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    switch (kernel) {
#ifdef VZC_GREY_X86
    case Kernel::avx2:
        return avx2_rows(src, dst, pixels);
    case Kernel::ssse3:
        return ssse3_rows(src, dst, pixels);
#endif
    default:
        return scalar_rows(src, dst, pixels);
    }
}

} // namespace platform::gige::pixels::grey
