// The straightforward pixel-by-pixel debayering and conversions the library's fast paths must
// match byte for byte: full-size planes filled one pixel at a time with every border and Bayer
// phase decided per pixel, then interleaved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

inline constexpr uint32_t kWrongParameters = 0x803B0000u;

// GinR is a green sample on a row that also holds red, so its red neighbours lie left and right
// and its blue ones above and below; GinB is the reverse.
enum class Site { R, B, GinR, GinB };

// Colour of pixel (x, y): RG patterns start R G / G B, GB patterns G B / R G.
inline Site site(bool rg, uint32_t x, uint32_t y) {
    const bool ex = (x & 1) == 0, ey = (y & 1) == 0;
    if (rg)
        return ey ? (ex ? Site::R : Site::GinR) : (ex ? Site::GinB : Site::B);
    return ey ? (ex ? Site::GinB : Site::B) : (ex ? Site::R : Site::GinR);
}

// Samples stay 32 bits wide until interleave narrows them. The planes start at zero, which nearest
// relies on for colours that a cut-off cell lacks.
struct Planes {
    std::vector<uint32_t> r, g, b;
    explicit Planes(std::size_t n) : r(n), g(n), b(n) {}
};

// Needs w and h of at least 2, because the border cases read one pixel inwards; debayer refuses
// smaller images before calling it.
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
            // At red and blue pixels, c becomes the green value and d the opposite colour. In a
            // corner of {100, 50, 60, 200} with w = 2, pixel 0 gets c = (50 + 60) >> 1 = 55 and d
            // = 200.
            if (row_edge && col_edge) {
                c = (one_h + one_v) >> 1;
                d = s[(top ? i + w : i - w) + (left ? 1 : -1)];
            } else if (row_edge) {
                // The three green neighbours weigh the same and are divided once; averaging the
                // horizontal pair first would truncate twice and change the result.
                c = (s[i - 1] + s[i + 1] + one_v) / 3;
                const std::size_t r = top ? i + w : i - w;
                d = (s[r - 1] + s[r + 1]) >> 1;
            } else if (col_edge) {
                c = (one_h + s[i - w] + s[i + w]) / 3;
                // The cast of -1 wraps, and adding it to an unsigned index steps one column left.
                const std::size_t col = left ? 1 : static_cast<std::size_t>(-1);
                d = (s[i - w + col] + s[i + w + col]) >> 1;
            } else {
                // Halving in two steps is part of the definition: left 0, right 1, above 1, below
                // 2 give hn = 0, vn = 1 and c = 0, while a single sum over 4 would give 1.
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
                p.r[i] = hn, p.g[i] = s[i], p.b[i] = vn;
                break;
            case Site::GinB:
                p.r[i] = vn, p.g[i] = s[i], p.b[i] = hn;
                break;
            }
        }
    }
}

template <typename T>
void nearest(const T* s, uint32_t w, uint32_t h, bool rg, Planes& p) {
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const Site k = site(rg, x, y);
            // Red and blue of a green pixel are written when the loop visits the R and B pixels of
            // its cell.
            if (k == Site::GinR || k == Site::GinB) {
                p.g[i] = s[i];
                continue;
            }
            // Flipping the lowest bit gives the partner within the 2x2 cell: 4 becomes 5 and 5
            // becomes 4.
            const uint32_t px = x ^ 1u, py = y ^ 1u;
            // Green comes from the same row first. With an odd width the last column has no
            // partner there and takes the vertical one; the last corner of a 3x3 image has neither
            // and gets 0.
            p.g[i] = px < w ? s[i - x + px] : py < h ? s[static_cast<std::size_t>(py) * w + x] : 0;
            auto& plane = k == Site::R ? p.r : p.b;
            const uint32_t cx = x & ~1u, cy = y & ~1u;
            for (uint32_t yy = cy; yy < cy + 2 && yy < h; ++yy)
                for (uint32_t xx = cx; xx < cx + 2 && xx < w; ++xx)
                    plane[static_cast<std::size_t>(yy) * w + xx] = s[i];
        }
    }
}

template <typename Out>
void interleave(const Planes& p, Out* dst, unsigned shift) {
    for (std::size_t i = 0; i < p.r.size(); ++i) {
        dst[3 * i] = static_cast<Out>(p.r[i] >> shift);
        dst[3 * i + 1] = static_cast<Out>(p.g[i] >> shift);
        dst[3 * i + 2] = static_cast<Out>(p.b[i] >> shift);
    }
}

inline constexpr uint32_t kRG8 = 0x01080009, kGB8 = 0x0108000A, kRG10 = 0x0110000D,
                          kGB10 = 0x0110000E;
inline constexpr uint32_t kRGB8 = 0x02180014, kRGB10 = 0x02300018;

// An unknown output type is noticed only after the planes are computed, but before dst is written.
// For 8-bit input, out_type and unknown_out_result have no effect.
template <typename T, typename Method>
uint32_t debayer(const T* src, void* dst, uint32_t w, uint32_t h, uint32_t type, uint32_t rg_code,
                 uint32_t gb_code, Method method, uint32_t out_type, uint32_t unknown_out_result) {
    if (src == nullptr || dst == nullptr || (type != rg_code && type != gb_code) || w < 2 || h < 2)
        return kWrongParameters;
    Planes planes(static_cast<std::size_t>(w) * h);
    method(src, w, h, type == rg_code, planes);
    if constexpr (sizeof(T) == 1) {
        interleave(planes, static_cast<uint8_t*>(dst), 0);
    } else {
        // The shift by 2 drops the two low bits of a 10-bit sample, so 0x3FF becomes 0xFF; RGB10
        // keeps the value in 16 bits per sample.
        if (out_type == kRGB8)
            interleave(planes, static_cast<uint8_t*>(dst), 2);
        else if (out_type == kRGB10)
            interleave(planes, static_cast<uint16_t*>(dst), 0);
        else
            return unknown_out_result;
    }
    return 0;
}

inline uint32_t bilinear8(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t h, uint32_t type) {
    return debayer(src, dst, w, h, type, kRG8, kGB8, bilinear<uint8_t>, kRGB8, 0);
}
inline uint32_t nearest8(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t h, uint32_t type) {
    return debayer(src, dst, w, h, type, kRG8, kGB8, nearest<uint8_t>, kRGB8, 0);
}
inline uint32_t bilinear10(const uint16_t* src, void* dst, uint32_t w, uint32_t h, uint32_t type,
                           uint32_t out) {
    return debayer(src, dst, w, h, type, kRG10, kGB10, bilinear<uint16_t>, out, kWrongParameters);
}
inline uint32_t nearest10(const uint16_t* src, void* dst, uint32_t w, uint32_t h, uint32_t type,
                          uint32_t out) {
    return debayer(src, dst, w, h, type, kRG10, kGB10, nearest<uint16_t>, out, kWrongParameters);
}

// Grey of R, G, B triples; a last, partial triple counts its missing samples as 0.
template <typename T>
void to_grey(const T* src, T* dst, uint32_t count) {
    // Rounds up to count a partial triple: 5 samples give 2 grey values, 0 samples give none.
    for (uint32_t i = 0; i < (count + 2) / 3; ++i) {
        const double r = src[3 * i];
        const double g = 3 * i + 1 < count ? src[3 * i + 1] : 0;
        const double b = 3 * i + 2 < count ? src[3 * i + 2] : 0;
        // The cast truncates, so 100 red alone gives 29.9 and then 29. Keep the order of the
        // additions: floating-point sums depend on it, and a tiny difference just below a whole
        // number changes the result.
        dst[i] = static_cast<T>(g * 0.587 + r * 0.299 + b * 0.114);
    }
}

} // namespace reference
