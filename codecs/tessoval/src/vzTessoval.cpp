// The Tessoval decode: the buffer run through the RVL decoder, then the low byte of each sample
// of the three components placed into the thirds of every row (in vectors where available).
#include "tessoval/vzTessoval.h"

#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "rvldec/SimpleRvlDecoder.h"

using Velzora::RVL::mem_data;
using Velzora::RVL::SimpleRvlDecoder;

namespace {

#if defined(__x86_64__)
// lowBytes for 32 samples at a time: the packs work within 128-bit halves, which the permute puts
// back in order.
__attribute__((target("avx2"))) std::size_t lowBytesAvx2(const std::uint8_t* samples,
                                                         std::uint8_t* out, std::size_t count) {
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 2 * i));
        const __m256i b =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 2 * i + 32));
        const __m256i packed =
            _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}

bool hasAvx2() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
#endif

// The low bytes of `count` big-endian 16-bit samples.
void lowBytes(const std::uint8_t* samples, std::uint8_t* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (hasAvx2()) {
        i = lowBytesAvx2(samples, out, count);
    }
#endif
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * i + 16));
        // Each sample's second byte sits in the high half of a little-endian 16-bit lane.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
#endif
    for (; i < count; ++i) {
        out[i] = samples[2 * i + 1];
    }
}

} // namespace

std::int32_t vzTessoval_GetVersion() {
    return 250;
}

std::int32_t vzTessoval_DecodeImage(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width,
                                    std::int32_t height) {
    return vzTessoval_DecodeImageUnmatchedBufferWidth(dst, src, width, height, width, width);
}

std::int32_t vzTessoval_DecodeImageUnmatchedBufferWidth(std::uint8_t* dst, const std::uint8_t* src,
                                                        std::int32_t width, std::int32_t height,
                                                        std::int32_t, std::int32_t) {
    if (dst == nullptr || src == nullptr || width <= 0 || height <= 0) {
        return -1;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    if (pixels > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    const std::size_t n = static_cast<std::size_t>(pixels);

    SimpleRvlDecoder decoder;
    decoder.setInterleaved(false);
    // The decoder only reads through the buffer.
    mem_data in(const_cast<std::uint8_t*>(src), n / 4, 0);
    mem_data* out = nullptr;
    if (decoder.decode(&in, &out) != 0) {
        return -1;
    }
    if (out == nullptr) {
        return -2;
    }
    if (out->length / 2 < n) {
        // An RVL image of another size: too few samples for this destination.
        SimpleRvlDecoder::deleteBuffer(&out);
        return -1;
    }
    // The low bytes of the first n samples, the thirds of each row taken from the three
    // components, in one pass.
    const std::uint8_t* samples = out->data;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t third = w / 3;
    for (std::size_t r = 0; r < static_cast<std::size_t>(height); ++r) {
        const std::size_t o = r * w;
        for (std::size_t k = 0; k < 3; ++k) {
            lowBytes(samples + 2 * (k * (n / 3) + o / 3), dst + o + k * third, third);
        }
    }
    SimpleRvlDecoder::deleteBuffer(&out);
    return 0;
}
