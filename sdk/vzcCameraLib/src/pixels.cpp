// Pixel unpacking, packing, bit-depth reduction, colour to grey and debayering.
#include "vzcCameraLib/vzcCameraLib.h"

#include <cstring>
#include <vector>

namespace {

// Converts camera pixel buffers on the CPU: packed 10 and 12-bit samples to 16-bit words and back,
// deeper samples to shallower ones, colour to grey, and Bayer mosaics to RGB. The exported
// functions are thin: most pick a shift, a bit count or a pair of format codes and hand the work
// to a shared template. Debayering runs in two stages, first filling three full-size colour planes
// and then interleaving them into the output. No state is kept between calls, and the caller owns
// the buffers. Null buffers give kWrongParameters, and success is 0.
constexpr uint32_t kWrongParameters = 0x803B0000u;

// Shared loop of the depth reductions; fn maps one sample and the cast to Out drops the bits that
// do not fit. A count of 0 with valid pointers succeeds and writes nothing.
template <typename In, typename Out, typename Fn>
uint32_t per_pixel(const In* src, Out* dst, uint32_t count, Fn fn) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    // Plain loop over independent pixels: the compiler turns it into vector code.
    for (uint32_t i = 0; i < count; ++i)
        dst[i] = static_cast<Out>(fn(src[i]));
    return 0;
}

} // namespace

// Bits 16 to 23 of a pixel type hold its bits per pixel. 0x02180014 has 0x18 = 24 there and gives
// 3.0. The result is a float because packed types need fractions: 12 bits are 1.5 bytes.
float vzGetPixelSizeBytes(uint32_t pixelType) {
    return static_cast<float>((pixelType >> 16) & 0xFFu) / 8.0f;
}

uint32_t vzUnpackMono10Packed(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t,
                              uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    // Works in whole groups of three bytes and two samples, so an odd count is rounded up: count 3
    // reads 6 bytes and writes 4 samples, and both buffers must have room for that.
    for (uint32_t g = 0; g < (count + 1) / 2; ++g, src += 3) {
        // The outer bytes hold the upper eight bits of each sample, the middle byte the lower two
        // of both, at bits 0 and 4. FF 21 80 gives 1021 and 514.
        dst[2 * g] = static_cast<uint16_t>(src[0] << 2 | (src[1] & 3));
        dst[2 * g + 1] = static_cast<uint16_t>(src[2] << 2 | ((src[1] >> 4) & 3));
    }
    return 0;
}

uint32_t vzUnpackMono10p(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    // Four samples share five bytes, and a started group is handled whole: count 5 reads 10 bytes
    // and writes 8 samples.
    for (uint32_t g = 0; g < (count + 3) / 4; ++g, src += 5) {
        // The samples form one continuous bit stream, lowest bits first, so each one starts two
        // bits further into its byte than the one before. 01 08 30 00 01 gives 1, 2, 3, 4.
        dst[4 * g] = static_cast<uint16_t>((src[1] & 3) << 8 | src[0]);
        dst[4 * g + 1] = static_cast<uint16_t>((src[2] & 15) << 6 | (src[1] >> 2));
        dst[4 * g + 2] = static_cast<uint16_t>((src[3] & 63) << 4 | (src[2] >> 4));
        dst[4 * g + 3] = static_cast<uint16_t>(src[4] << 2 | (src[3] >> 6));
    }
    return 0;
}

uint32_t vzUnpackMono12Packed(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t,
                              uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    for (uint32_t g = 0; g < (count + 1) / 2; ++g, src += 3) {
        // As in the 10-bit packed layout, the middle byte carries the low bits of both samples,
        // here four each: AB 21 CD gives 0xAB1 and 0xCD2.
        dst[2 * g] = static_cast<uint16_t>(src[0] << 4 | (src[1] & 15));
        dst[2 * g + 1] = static_cast<uint16_t>(src[2] << 4 | (src[1] >> 4));
    }
    return 0;
}

uint32_t vzUnpackMono12p(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    for (uint32_t g = 0; g < (count + 1) / 2; ++g, src += 3) {
        // Here the first sample has its low eight bits in the first byte, unlike the Packed
        // layout, which puts the high ones there: BC 3A 12 gives 0xABC and 0x123.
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
    // low_bits is the part of a sample beyond its upper eight bits: 2 for 10-bit samples (mask 3),
    // 4 for 12-bit ones (mask 15).
    const unsigned mask = (1u << low_bits) - 1;
    for (uint32_t p = 0; p < (count + 1) / 2; ++p, dst += 3) {
        const unsigned a = src[2 * p];
        // The bound is tested before the read, so an odd count never reads past src.
        const unsigned b = 2 * p + 1 < count ? src[2 * p + 1] : 0;
        dst[0] = static_cast<uint8_t>(a >> low_bits);
        // The second sample's low bits start at bit 4 for either depth, where the Packed unpackers
        // look for them. With low_bits 2, 1021 and 514 become FF 21 80.
        dst[1] = static_cast<uint8_t>((a & mask) | ((b & mask) << 4));
        dst[2] = static_cast<uint8_t>(b >> low_bits);
    }
    return 0;
}
} // namespace

uint32_t vzPackMono10Unpacked(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return pack_pairs(src, dst, count, 2);
}
// Byte samples keep their value and are not scaled up to 10 bits: 255 is packed as 255, not as
// 1023.
uint32_t vzPackMono10Unpacked2(const uint8_t* src, uint8_t* dst, uint32_t count) {
    return pack_pairs(src, dst, count, 2);
}
uint32_t vzPackMono12Unpacked(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return pack_pairs(src, dst, count, 4);
}

// Truncates instead of rounding, and the mask makes values beyond 10 bits wrap: 1023 gives 255,
// but 1024 gives 0.
uint32_t vzMono10ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return per_pixel(src, dst, count, [](uint16_t v) { return (v >> 2) & 0xFF; });
}
uint32_t vzMono12ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return per_pixel(src, dst, count, [](uint16_t v) { return (v >> 4) & 0xFF; });
}
uint32_t vzMono16ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return per_pixel(src, dst, count, [](uint16_t v) { return (v >> 8) & 0xFF; });
}
// Without a mask, bits above the twelfth survive the shift: 4095 gives 1023, while 65535 would
// give 16383.
uint32_t vzMono12ToMono10(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return per_pixel(src, dst, count, [](uint16_t v) { return v >> 2; });
}
uint32_t vzMono16ToMono10(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return per_pixel(src, dst, count, [](uint16_t v) { return v >> 6; });
}
uint32_t vzMono16ToMono12(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return per_pixel(src, dst, count, [](uint16_t v) { return v >> 4; });
}

namespace {
// Grey of R, G, B triples; a last, partial triple counts its missing samples as 0.
template <typename T>
uint32_t to_grey(const T* src, T* dst, uint32_t count) {
    if (src == nullptr || dst == nullptr)
        return kWrongParameters;
    // count is in samples, not pixels: count 6 makes 2 grey values, and count 4 also makes 2.
    for (uint32_t i = 0; i < (count + 2) / 3; ++i) {
        const double r = src[3 * i];
        const double g = 3 * i + 1 < count ? src[3 * i + 1] : 0;
        const double b = 3 * i + 2 < count ? src[3 * i + 2] : 0;
        // The weights add up to 1, so the result stays in T's range, and the cast cuts the
        // fraction: R 200, G 100, B 50 gives 124.2, stored as 124.
        dst[i] = static_cast<T>(g * 0.587 + r * 0.299 + b * 0.114);
    }
    return 0;
}
} // namespace

uint32_t vzRGB8ToMono8(const uint8_t* src, uint8_t* dst, uint32_t count) {
    return to_grey(src, dst, count);
}
uint32_t vzRGB16ToMono16(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return to_grey(src, dst, count);
}

namespace {

// Green is split by the colour it shares a row with, since that decides whether red lies beside it
// or above and below it.
enum class Site { R, B, GinR, GinB };

// Colour of pixel (x, y): RG patterns start R G / G B, GB patterns G B / R G.
Site site(bool rg, uint32_t x, uint32_t y) {
    const bool ex = (x & 1) == 0, ey = (y & 1) == 0;
    if (rg)
        return ey ? (ex ? Site::R : Site::GinR) : (ex ? Site::GinB : Site::B);
    return ey ? (ex ? Site::GinB : Site::B) : (ex ? Site::R : Site::GinR);
}

// The vectors start at zero, and nearest() relies on it: a cell cut off by an odd width or height
// may lack a red or blue sample, and that colour then stays 0.
struct Planes {
    std::vector<uint32_t> r, g, b;
    explicit Planes(std::size_t n) : r(n), g(n), b(n) {}
};

// Needs w and h of at least 2, which debayer() checks, because an edge pixel takes its missing
// neighbour's place from the opposite side.
template <typename T>
void bilinear(const T* s, uint32_t w, uint32_t h, bool rg, Planes& p) {
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const bool left = x == 0, right = x == w - 1, top = y == 0, bottom = y == h - 1;
            const uint32_t hn = left ? s[i + 1] : right ? s[i - 1] : (s[i - 1] + s[i + 1]) >> 1;
            const uint32_t vn = top ? s[i + w] : bottom ? s[i - w] : (s[i - w] + s[i + w]) >> 1;
            const uint32_t one_h = left ? s[i + 1] : s[i - 1];
            const uint32_t one_v = top ? s[i + w] : s[i - w];
            const bool row_edge = top || bottom, col_edge = left || right;
            uint32_t c, d;
            if (row_edge && col_edge) {
                // Here and in the branches below, c averages the direct neighbours that exist and
                // d the diagonal ones. At a red or blue pixel these are green and the opposite
                // colour.
                c = (one_h + one_v) >> 1;
                d = s[(top ? i + w : i - w) + (left ? 1 : -1)];
            } else if (row_edge) {
                c = (s[i - 1] + s[i + 1] + one_v) / 3;
                const std::size_t r = top ? i + w : i - w;
                d = (s[r - 1] + s[r + 1]) >> 1;
            } else if (col_edge) {
                c = (one_h + s[i - w] + s[i + w]) / 3;
                // The unsigned -1 wraps, so adding it to an index steps one column back.
                const std::size_t col = left ? 1 : static_cast<std::size_t>(-1);
                d = (s[i - w + col] + s[i + w + col]) >> 1;
            } else {
                // An average of two averages, each rounded down: neighbours 1, 2 across and 2, 3
                // down give 1 and 2, then 1, although the plain mean is 2.
                c = (vn + hn) >> 1;
                d = (s[i - w - 1] + s[i - w + 1] + s[i + w - 1] + s[i + w + 1]) / 4;
            }
            switch (site(rg, x, y)) {
            case Site::R:
                p.r[i] = s[i], p.g[i] = c, p.b[i] = d;
                break;
            case Site::B:
                p.r[i] = d, p.g[i] = c, p.b[i] = s[i];
                break;
            case Site::GinR:
                // In a red row the side neighbours are red and the vertical ones blue; in a blue
                // row it is the reverse. c and d are not used at green pixels.
                p.r[i] = hn, p.g[i] = s[i], p.b[i] = vn;
                break;
            case Site::GinB:
                p.r[i] = vn, p.g[i] = s[i], p.b[i] = hn;
                break;
            }
        }
    }
}

// Works in 2x2 cells: a red or blue sample is copied to its whole cell, while each green sample
// stays at its own pixel.
template <typename T>
void nearest(const T* s, uint32_t w, uint32_t h, bool rg, Planes& p) {
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const Site k = site(rg, x, y);
            if (k == Site::GinR || k == Site::GinB) {
                p.g[i] = s[i];
                continue;
            }
            // The green beside it in its cell row, else the one below or above it.
            const uint32_t px = x ^ 1u, py = y ^ 1u;
            // The xor picks the other column or row of the cell. With w 3 and x 2 the partner
            // column 3 does not exist, so the row partner is used; a lone corner pixel gets 0.
            p.g[i] = px < w ? s[i - x + px] : py < h ? s[static_cast<std::size_t>(py) * w + x] : 0;
            auto& plane = k == Site::R ? p.r : p.b;
            const uint32_t cx = x & ~1u, cy = y & ~1u;
            for (uint32_t yy = cy; yy < cy + 2 && yy < h; ++yy)
                for (uint32_t xx = cx; xx < cx + 2 && xx < w; ++xx)
                    plane[static_cast<std::size_t>(yy) * w + xx] = s[i];
        }
    }
}

// A shift of 2 turns 10-bit planes into 8-bit output (1023 gives 255); 0 keeps the values. dst
// needs three elements per pixel.
template <typename Out>
void interleave(const Planes& p, Out* dst, unsigned shift) {
    for (std::size_t i = 0; i < p.r.size(); ++i) {
        dst[3 * i] = static_cast<Out>(p.r[i] >> shift);
        dst[3 * i + 1] = static_cast<Out>(p.g[i] >> shift);
        dst[3 * i + 2] = static_cast<Out>(p.b[i] >> shift);
    }
}

constexpr uint32_t kRG8 = 0x01080009, kGB8 = 0x0108000A, kRG10 = 0x0110000D, kGB10 = 0x0110000E;
constexpr uint32_t kRGB8 = 0x02180014, kRGB10 = 0x02300018;

template <typename T, typename Method>
uint32_t debayer(const T* src, void* dst, uint32_t w, uint32_t h, uint32_t type, uint32_t rg_code,
                 uint32_t gb_code, Method method, uint32_t out_type, uint32_t unknown_out_result) {
    // The 2x2 minimum guarantees bilinear() a neighbour in both directions at every pixel.
    if (src == nullptr || dst == nullptr || (type != rg_code && type != gb_code) || w < 2 || h < 2)
        return kWrongParameters;
    Planes planes(static_cast<std::size_t>(w) * h);
    method(src, w, h, type == rg_code, planes);
    // 8-bit sources have one output format, so out_type and unknown_out_result play no part for
    // them.
    if constexpr (sizeof(T) == 1) {
        interleave(planes, static_cast<uint8_t*>(dst), 0);
    } else {
        // An out_type matching neither format leaves dst untouched and returns the value the
        // caller chose.
        if (out_type == kRGB8)
            interleave(planes, static_cast<uint8_t*>(dst), 2);
        else if (out_type == kRGB10)
            interleave(planes, static_cast<uint16_t*>(dst), 0);
        else
            return unknown_out_result;
    }
    return 0;
}

} // namespace

uint32_t vzDebayerBilinear8(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                            uint32_t bayerType) {
    return debayer(src, dst, width, height, bayerType, kRG8, kGB8, bilinear<uint8_t>, kRGB8, 0);
}
uint32_t vzDebayerNearestNeighbor8(const uint8_t* src, uint8_t* dst, uint32_t width,
                                   uint32_t height, uint32_t bayerType) {
    return debayer(src, dst, width, height, bayerType, kRG8, kGB8, nearest<uint8_t>, kRGB8, 0);
}
uint32_t vzDebayerBilinear10(const uint16_t* src, void* dst, uint32_t width, uint32_t height,
                             uint32_t bayerType, uint32_t outType) {
    return debayer(src, dst, width, height, bayerType, kRG10, kGB10, bilinear<uint16_t>, outType,
                   0);
}
uint32_t vzDebayerNearestNeighbor10(const uint16_t* src, void* dst, uint32_t width, uint32_t height,
                                    uint32_t bayerType, uint32_t outType) {
    return debayer(src, dst, width, height, bayerType, kRG10, kGB10, nearest<uint16_t>, outType,
                   kWrongParameters);
}

uint32_t vzGetPixelUnpackMono10(const uint8_t* data, uint32_t y, uint32_t, uint32_t size,
                                uint32_t x, uint32_t width, uint16_t* out) {
    if (data == nullptr || out == nullptr)
        return kWrongParameters;
    // Widened before multiplying, since y * width can exceed 32 bits: 70000 * 70000 is 4.9
    // billion.
    const uint64_t i = static_cast<uint64_t>(y) * width + x;
    if (i + 1 >= size) // the pixel's two bytes must both lie inside the buffer
        return kWrongParameters;
    *out = (i % 2 == 0) ? static_cast<uint16_t>(data[i] << 2 | (data[i + 1] & 3))
                        : static_cast<uint16_t>(data[i + 1] << 2 | ((data[i] >> 4) & 3));
    return 0;
}

uint32_t vzSetPixelPackMono10(uint8_t* data, uint32_t y, uint32_t, uint32_t size, uint32_t x,
                              uint32_t width, uint16_t a, uint16_t b) {
    if (data == nullptr)
        return kWrongParameters;
    const uint64_t j = 3 * (static_cast<uint64_t>(y) * width + x);
    // All three bytes must fit: with size 6, j = 3 is accepted and j = 6 refused.
    if (j + 3 > size)
        return kWrongParameters;
    const uint16_t pair[2] = {a, b};
    return vzPackMono10Unpacked(pair, data + j, 2);
}
