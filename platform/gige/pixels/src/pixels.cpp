// Pixel unpacking, packing, bit-depth reduction, colour to grey and the debayering entry points.
#include "platform/gige/pixels.h"

#include "platform/gige/pixels/debayer.h"
#include "platform/gige/pixels/grey.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gige::pixels {

namespace {

// Converts camera pixel buffers between packed, 16-bit, 8-bit, RGB and grey layouts, and hands
// Bayer images on to the debayer code. The buffer functions here take a sample count, not a byte
// or pixel count, and return 0 or this code; a null pointer is refused even when the count is 0.
// Depth reductions share two shift templates that take a vector path only for disjoint buffers and
// finish sample by sample. Unpacking writes whole groups, so its destination must have room for
// the count rounded up to a full group.
constexpr uint32_t kWrongParameters = wrong_parameters;

// Treats both buffers as half-open byte ranges, compared as integers because `<` on pointers into
// unrelated arrays has no defined order. Ranges that only touch do not overlap: 16 bytes at 0 and
// a buffer at 16 give 16 < 16, which is false.
bool overlap(const void* a, std::size_t a_bytes, const void* b, std::size_t b_bytes) {
    const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + b_bytes && pb < pa + a_bytes;
}

// dst = (src >> Shift) & 0xFF, 16 pixels at a time when the buffers do not overlap.
template <unsigned Shift>
uint32_t shift_to_8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    uint32_t i = 0;
#ifdef __SSE2__
    // Sizes go to overlap in bytes, hence the doubled source count. A block reads 16 samples
    // before it stores anything, so on shared memory it could give other results than the loop
    // below.
    if (count >= 16 && !overlap(src, count * 2u, dst, count)) {
        // _mm_packus_epi16 saturates instead of cutting, so the mask has to come first. With Shift
        // 2 the sample 0x0500 becomes 0x140; masked it packs to 0x40, unmasked it would pack to
        // 0xFF.
        const __m128i low8 = _mm_set1_epi16(0xFF);
        for (; i + 16 <= count; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(a, Shift), low8),
                                              _mm_and_si128(_mm_srli_epi16(b, Shift), low8)));
        }
    }
#endif
    // Continues where the blocks stopped, or from 0 for short or overlapping buffers.
    for (; i < count; ++i)
        dst[i] = static_cast<uint8_t>((src[i] >> Shift) & 0xFF);
    return 0;
}

// dst = src >> Shift, 16 pixels at a time when the buffers do not overlap.
template <unsigned Shift>
uint32_t shift_to_16(const uint16_t* src, uint16_t* dst, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    uint32_t i = 0;
#ifdef __SSE2__
    // Converting a buffer in place counts as overlap, so it goes through the sample loop below.
    if (count >= 16 && !overlap(src, count * 2u, dst, count * 2u)) {
        for (; i + 16 <= count; i += 16) {
            const auto* in = reinterpret_cast<const __m128i*>(src + i);
            auto* out = reinterpret_cast<__m128i*>(dst + i);
            // The shift is logical and fills with zeros, matching the unsigned shift of the sample
            // loop. `in + 1` and `out + 1` step by one 16-byte vector, which is 8 samples.
            _mm_storeu_si128(out, _mm_srli_epi16(_mm_loadu_si128(in), Shift));
            _mm_storeu_si128(out + 1, _mm_srli_epi16(_mm_loadu_si128(in + 1), Shift));
        }
    }
#endif
    for (; i < count; ++i)
        dst[i] = static_cast<uint16_t>(src[i] >> Shift);
    return 0;
}

} // namespace

// Bits 16 to 23 of the type code hold the bits per pixel. 0x02180014 has 0x18 = 24 there and gives
// 3.0; the result is a float because a 12-bit pixel takes 1.5 bytes.
float pixel_size_bytes(uint32_t pixelType) {
    return static_cast<float>((pixelType >> 16) & 0xFFu) / 8.0f;
}

uint32_t unpack_mono10_packed(const uint8_t* src, uint16_t* dst, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    // An odd count still reads and writes a full group: 3 samples take 6 source bytes and store 4
    // values.
    for (uint32_t g = 0; g < (count + 1) / 2; ++g, src += 3) {
        // The outer bytes carry the high eight bits of the two samples, the middle byte their low
        // bits, at bits 0-1 and 4-5. FF 21 80 gives 1021 and 514. This store precedes the second
        // sample's reads, so dst must not share memory with the source group.
        dst[2 * g] = static_cast<uint16_t>(src[0] << 2 | (src[1] & 3));
        dst[2 * g + 1] = static_cast<uint16_t>(src[2] << 2 | ((src[1] >> 4) & 3));
    }
    return 0;
}

uint32_t unpack_mono10p(const uint8_t* src, uint16_t* dst, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    // Four samples fill five bytes, so even a count of 1 reads 5 bytes and stores 4 values.
    for (uint32_t g = 0; g < (count + 3) / 4; ++g, src += 5) {
        dst[4 * g] = static_cast<uint16_t>((src[1] & 3) << 8 | src[0]);
        // The samples form one bit stream, lowest bits first, so each following sample starts two
        // bits further into its byte. This one has its low six bits at the top of src[1] and its
        // high four at the bottom of src[2].
        dst[4 * g + 1] = static_cast<uint16_t>((src[2] & 15) << 6 | (src[1] >> 2));
        dst[4 * g + 2] = static_cast<uint16_t>((src[3] & 63) << 4 | (src[2] >> 4));
        dst[4 * g + 3] = static_cast<uint16_t>(src[4] << 2 | (src[3] >> 6));
    }
    return 0;
}

uint32_t unpack_mono12_packed(const uint8_t* src, uint16_t* dst, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    for (uint32_t g = 0; g < (count + 1) / 2; ++g, src += 3) {
        // AB 21 CD unpacks to 0xAB1 and 0xCD2: the middle byte holds the low nibble of both
        // samples.
        dst[2 * g] = static_cast<uint16_t>(src[0] << 4 | (src[1] & 15));
        dst[2 * g + 1] = static_cast<uint16_t>(src[2] << 4 | (src[1] >> 4));
    }
    return 0;
}

uint32_t unpack_mono12p(const uint8_t* src, uint16_t* dst, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    for (uint32_t g = 0; g < (count + 1) / 2; ++g, src += 3) {
        // Unlike the packed form above, the first sample has its low eight bits in src[0] and its
        // high nibble in src[1], so AB 21 CD gives 0x1AB here. The second sample is built the same
        // way in both.
        dst[2 * g] = static_cast<uint16_t>((src[1] & 15) << 8 | src[0]);
        dst[2 * g + 1] = static_cast<uint16_t>(src[2] << 4 | (src[1] >> 4));
    }
    return 0;
}

namespace {
// Two samples into three bytes; an odd count packs its last sample with a zero partner.
template <typename In>
uint32_t pack_pairs(const In* src, uint8_t* dst, uint32_t count, unsigned low_bits) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    // `low_bits` is the sample depth minus 8: the outer bytes take the upper eight bits and the
    // middle byte the rest. With 2, the samples 0x3A5 and 0x102 become E9 21 40, which
    // unpack_mono10_packed reads back.
    const unsigned mask = (1u << low_bits) - 1;
    for (uint32_t p = 0; p < (count + 1) / 2; ++p, dst += 3) {
        const unsigned a = src[2 * p];
        // Both samples are read before the three bytes are stored, so 16-bit input can be packed
        // over its own buffer. Byte input grows from two bytes to three and needs a separate
        // destination.
        const unsigned b = 2 * p + 1 < count ? src[2 * p + 1] : 0;
        dst[0] = static_cast<uint8_t>(a >> low_bits);
        dst[1] = static_cast<uint8_t>((a & mask) | ((b & mask) << 4));
        dst[2] = static_cast<uint8_t>(b >> low_bits);
    }
    return 0;
}
} // namespace

uint32_t pack_mono10(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return pack_pairs(src, dst, count, 2);
}
uint32_t pack_mono10_bytes(const uint8_t* src, uint8_t* dst, uint32_t count) {
    // Bytes are taken as 10-bit values without scaling, so 255 is stored as 255 and not as 1020.
    return pack_pairs(src, dst, count, 2);
}
uint32_t pack_mono12(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return pack_pairs(src, dst, count, 4);
}

// The shift is the difference of the two depths, so 1023 becomes 255. Bits above the source depth
// are masked away.
uint32_t mono10_to_mono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return shift_to_8<2>(src, dst, count);
}
uint32_t mono12_to_mono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return shift_to_8<4>(src, dst, count);
}
uint32_t mono16_to_mono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return shift_to_8<8>(src, dst, count);
}
// Nothing is masked here, so a sample above 12 bits stays above 10 bits in the result.
uint32_t mono12_to_mono10(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return shift_to_16<2>(src, dst, count);
}
uint32_t mono16_to_mono10(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return shift_to_16<6>(src, dst, count);
}
uint32_t mono16_to_mono12(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return shift_to_16<4>(src, dst, count);
}

namespace {

// The terms are added in the same order as in grey_of_sum. Double rounding depends on that order,
// and the cast truncates, so reordering could change a grey value by one.
double weighted(const void*, uint16_t r, uint16_t g, uint16_t b) {
    return g * 0.587 + r * 0.299 + b * 0.114;
}

// Grey of R, G, B triples; a last, partial triple counts its missing samples as 0.
template <typename T, typename Weights>
uint32_t to_grey(const T* src, T* dst, uint32_t count, const Weights& weights) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    // `count` is in samples, so dst receives count / 3 values, rounded up.
    const uint32_t whole = count / 3;
    for (uint32_t i = 0; i < whole; ++i)
        dst[i] = static_cast<T>(weighted(weights, src[3 * i], src[3 * i + 1], src[3 * i + 2]));
    if (const uint32_t rest = count % 3; rest != 0)
        dst[whole] = static_cast<T>(
            weighted(weights, src[3 * whole], rest > 1 ? src[3 * whole + 1] : T{0}, T{0}));
    return 0;
}

} // namespace

uint32_t rgb8_to_mono8(const uint8_t* src, uint8_t* dst, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    using grey::best_kernel;
    using grey::grey_of_sum;
    const uint32_t whole = count / 3;
    // The kernels walk forward, so a destination that starts above the source but overlaps it
    // goes one pixel at a time.
    const bool forward = dst <= src || !overlap(src, count, dst, whole + 1);
    // On such an overlap a store can change source samples of later pixels, and they must see the
    // change. A kernel that loads 8 or 16 pixels at once would miss it.
    for (uint32_t i = 0; !forward && i < whole; ++i)
        dst[i] = grey_of_sum(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
    if (forward)
        grey::rgb8_to_mono8(best_kernel(), src, dst, whole);
    // One or two samples are left, so blue is always missing here.
    if (const uint32_t rest = count % 3; rest != 0)
        dst[whole] = grey_of_sum(src[3 * whole], rest > 1 ? src[3 * whole + 1] : 0, 0);
    return 0;
}
uint32_t rgb16_to_mono16(const uint16_t* src, uint16_t* dst, uint32_t count) {
    // The weights add up to 1, so the grey of 16-bit samples stays within 16 bits.
    return to_grey(src, dst, count, nullptr);
}

uint32_t debayer_bilinear8(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                           uint32_t bayerType) {
    using namespace debayer;
    return run8(best_kernel(), Method::bilinear, src, dst, width, height, bayerType);
}
uint32_t debayer_nearest8(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          uint32_t bayerType) {
    using namespace debayer;
    return run8(best_kernel(), Method::nearest, src, dst, width, height, bayerType);
}
// The output is untyped because its sample width follows outType, bytes for RGB8 and 16-bit values
// for RGB10.
uint32_t debayer_bilinear10(const uint16_t* src, void* dst, uint32_t width, uint32_t height,
                            uint32_t bayerType, uint32_t outType) {
    using namespace debayer;
    return run10(best_kernel(), Method::bilinear, src, dst, width, height, bayerType, outType);
}
uint32_t debayer_nearest10(const uint16_t* src, void* dst, uint32_t width, uint32_t height,
                           uint32_t bayerType, uint32_t outType) {
    using namespace debayer;
    return run10(best_kernel(), Method::nearest, src, dst, width, height, bayerType, outType);
}

uint32_t get_pixel_unpack_mono10(const uint8_t* data, uint32_t y, uint32_t size, uint32_t x,
                                 uint32_t width, uint16_t* out) {
    if (data == nullptr || out == nullptr)
        return kWrongParameters;
    const uint64_t i = static_cast<uint64_t>(y) * width + x;
    if (i + 1 >= size) // the pixel's two bytes must both lie inside the buffer
        return kWrongParameters;
    *out = (i % 2 == 0) ? static_cast<uint16_t>(data[i] << 2 | (data[i + 1] & 3))
                        : static_cast<uint16_t>(data[i + 1] << 2 | ((data[i] >> 4) & 3));
    return 0;
}

uint32_t set_pixel_pack_mono10(uint8_t* data, uint32_t y, uint32_t size, uint32_t x, uint32_t width,
                               uint16_t a, uint16_t b) {
    if (data == nullptr)
        return kWrongParameters;
    // A position here stands for one three-byte group holding two samples. The operand is widened
    // first so that y * width is not cut to 32 bits.
    const uint64_t j = 3 * (static_cast<uint64_t>(y) * width + x);
    // The whole group must lie inside `size` bytes, or nothing is written.
    if (j + 3 > size)
        return kWrongParameters;
    const uint16_t pair[2] = {a, b};
    return pack_mono10(pair, data + j, 2);
}

} // namespace platform::gige::pixels
