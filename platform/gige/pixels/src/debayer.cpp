// Bilinear and nearest-neighbour debayering straight into the interleaved output.
//
// Each Bayer row is one of two kinds: an "R row" (R at even x, G at odd x) or a "B row" (G at
// even x, B at odd x); BayerRG starts with an R row, BayerGB with a B row. The inner loops run
// over one row kind at a time in pixel pairs, so no pixel decides its colour site; the first and
// last rows and columns, which use other neighbour rules, go through a separate per-pixel path.
// The interior runs 16 (or 8) pixels at a time with SSE2 integer code that gives the same
// truncating integer means as the scalar code; where the processor has SSSE3 (checked at run
// time), byte shuffles interleave the three colours instead of SSE2 unpacking.
#include "platform/gige/pixels/debayer.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define VZC_DEBAYER_SSE2 1
#endif

namespace {

using platform::gige::pixels::debayer::Kernel;
using platform::gige::pixels::debayer::Method;

constexpr uint32_t kWrongParameters = 0x803B0000u;
constexpr uint32_t kRG8 = 0x01080009, kGB8 = 0x0108000A, kRG10 = 0x0110000D, kGB10 = 0x0110000E;
constexpr uint32_t kRGB8 = 0x02180014, kRGB10 = 0x02300018;

// Writes one output pixel; 10-bit samples become bytes by dropping their two low bits.
template <typename T, typename Out>
inline void put(Out* d, std::size_t i, uint32_t r, uint32_t g, uint32_t b) {
    constexpr unsigned shift = sizeof(T) > sizeof(Out) ? 2 : 0;
    d[3 * i] = static_cast<Out>(r >> shift);
    d[3 * i + 1] = static_cast<Out>(g >> shift);
    d[3 * i + 2] = static_cast<Out>(b >> shift);
}

// ---- bilinear -------------------------------------------------------------------------------

// Any pixel, with the border rules for the first and last rows and columns.
template <typename T, typename Out>
void bilinear_pixel(const T* s, Out* dst, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
                    bool r_row) {
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    const bool left = x == 0, right = x == w - 1, top = y == 0, bottom = y == h - 1;
    const uint32_t hn = left ? s[i + 1] : right ? s[i - 1] : (s[i - 1] + s[i + 1]) >> 1;
    const uint32_t vn = top ? s[i + w] : bottom ? s[i - w] : (s[i - w] + s[i + w]) >> 1;
    const uint32_t one_h = left ? s[i + 1] : s[i - 1];
    const uint32_t one_v = top ? s[i + w] : s[i - w];
    const bool row_edge = top || bottom, col_edge = left || right;
    uint32_t c, d;
    if (row_edge && col_edge) {
        c = (one_h + one_v) >> 1;
        d = s[(top ? i + w : i - w) + (left ? 1 : -1)];
    } else if (row_edge) {
        c = (s[i - 1] + s[i + 1] + one_v) / 3;
        const std::size_t r = top ? i + w : i - w;
        d = (s[r - 1] + s[r + 1]) >> 1;
    } else if (col_edge) {
        c = (one_h + s[i - w] + s[i + w]) / 3;
        const std::size_t col = left ? 1 : static_cast<std::size_t>(-1);
        d = (s[i - w + col] + s[i + w + col]) >> 1;
    } else {
        c = (vn + hn) >> 1;
        d = (s[i - w - 1] + s[i - w + 1] + s[i + w - 1] + s[i + w + 1]) / 4;
    }
    const uint32_t own = s[i];
    if (r_row) {
        if ((x & 1) == 0)
            put<T>(dst, i, own, c, d); // R
        else
            put<T>(dst, i, hn, own, vn); // G in an R row
    } else {
        if ((x & 1) == 0)
            put<T>(dst, i, vn, own, hn); // G in a B row
        else
            put<T>(dst, i, d, c, own); // B
    }
}

#ifdef VZC_DEBAYER_SSE2

// Lane operations on 16 bytes or 8 uint16 samples. The means are built from the rounding-up
// average instruction minus the lost half, so they never overflow a lane.
struct Lanes8 {
    static __m128i avg(__m128i a, __m128i b) { return _mm_avg_epu8(a, b); }
    static __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
    static __m128i one() { return _mm_set1_epi8(1); }
    // Lanes 1, 3, 5, ...: the even-x pixels of a run that starts at an odd x.
    static __m128i odd_lanes() { return _mm_set1_epi16(static_cast<short>(0xFF00)); }
    static __m128i load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
};
struct Lanes16 {
    static __m128i avg(__m128i a, __m128i b) { return _mm_avg_epu16(a, b); }
    static __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
    static __m128i one() { return _mm_set1_epi16(1); }
    static __m128i odd_lanes() { return _mm_set1_epi32(static_cast<int>(0xFFFF0000u)); }
    static __m128i load(const uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
};
template <typename T>
using LanesOf = std::conditional_t<sizeof(T) == 1, Lanes8, Lanes16>;

// (a + b) >> 1
template <typename L>
inline __m128i mean2(__m128i a, __m128i b) {
    return L::sub(L::avg(a, b), _mm_and_si128(_mm_xor_si128(a, b), L::one()));
}

// (p + q + r + t) / 4 from the halves P = (p + q) >> 1 and Q = (r + t) >> 1: it is (P + Q) >> 1,
// rounded up instead when both halves dropped a 1.
template <typename L>
inline __m128i mean4(__m128i p, __m128i q, __m128i r, __m128i t) {
    const __m128i one = L::one();
    const __m128i pq_odd = _mm_and_si128(_mm_xor_si128(p, q), one);
    const __m128i rt_odd = _mm_and_si128(_mm_xor_si128(r, t), one);
    const __m128i hp = L::sub(L::avg(p, q), pq_odd), hq = L::sub(L::avg(r, t), rt_odd);
    const __m128i round_down =
        _mm_andnot_si128(_mm_and_si128(pq_odd, rt_odd), _mm_and_si128(_mm_xor_si128(hp, hq), one));
    return L::sub(L::avg(hp, hq), round_down);
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

struct Rgb {
    __m128i r, g, b;
};

// Four pixels of 32 bits (three samples and a zero byte) packed into the low 12 bytes; the two
// 64-bit halves may each hold one 6-byte pixel instead, which the last step alone packs.
inline __m128i join_halves(__m128i t) {
    return _mm_or_si128(_mm_move_epi64(t), _mm_slli_si128(_mm_srli_si128(t, 8), 6));
}
inline __m128i squeeze_rgb0(__m128i p) {
    const __m128i first = _mm_and_si128(p, _mm_set1_epi64x(0x0000000000FFFFFFll));
    const __m128i second =
        _mm_and_si128(_mm_srli_epi64(p, 8), _mm_set1_epi64x(0x0000FFFFFF000000ll));
    return join_halves(_mm_or_si128(first, second));
}
// Four 12-byte runs into 48 consecutive bytes.
inline void store_runs(void* out, __m128i q0, __m128i q1, __m128i q2, __m128i q3) {
    auto* d = static_cast<__m128i*>(out);
    _mm_storeu_si128(d, _mm_or_si128(q0, _mm_slli_si128(q1, 12)));
    _mm_storeu_si128(d + 1, _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)));
    _mm_storeu_si128(d + 2, _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)));
}

// 16 pixels of byte samples as R G B triples.
inline void store_rgb8_unpack(uint8_t* d, const Rgb& c) {
    const __m128i z = _mm_setzero_si128();
    const __m128i rg0 = _mm_unpacklo_epi8(c.r, c.g), rg1 = _mm_unpackhi_epi8(c.r, c.g);
    const __m128i b0 = _mm_unpacklo_epi8(c.b, z), b1 = _mm_unpackhi_epi8(c.b, z);
    store_runs(d, squeeze_rgb0(_mm_unpacklo_epi16(rg0, b0)),
               squeeze_rgb0(_mm_unpackhi_epi16(rg0, b0)), squeeze_rgb0(_mm_unpacklo_epi16(rg1, b1)),
               squeeze_rgb0(_mm_unpackhi_epi16(rg1, b1)));
}

// 8 pixels of uint16 samples as R G B triples.
inline void store_rgb16_unpack(uint16_t* d, const Rgb& c) {
    const __m128i z = _mm_setzero_si128();
    const __m128i rg0 = _mm_unpacklo_epi16(c.r, c.g), rg1 = _mm_unpackhi_epi16(c.r, c.g);
    const __m128i b0 = _mm_unpacklo_epi16(c.b, z), b1 = _mm_unpackhi_epi16(c.b, z);
    store_runs(d, join_halves(_mm_unpacklo_epi32(rg0, b0)),
               join_halves(_mm_unpackhi_epi32(rg0, b0)), join_halves(_mm_unpacklo_epi32(rg1, b1)),
               join_halves(_mm_unpackhi_epi32(rg1, b1)));
}

// Output interleaving policies: none (scalar code only), SSE2 unpacking, SSSE3 shuffles.
struct Sse2Store {
    static constexpr bool vector = true;
    static void rgb8(uint8_t* d, const Rgb& c) { store_rgb8_unpack(d, c); }
    static void rgb16(uint16_t* d, const Rgb& c) { store_rgb16_unpack(d, c); }
};

// Per output vector and colour, the source byte for each output byte (-128: none).
struct ShuffleMasks {
    alignas(16) int8_t m[3][3][16];
};
constexpr ShuffleMasks make_masks(int sample_bytes) {
    ShuffleMasks s{};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 16; ++j) {
                const int sample = (16 * k + j) / sample_bytes, part = (16 * k + j) % sample_bytes;
                s.m[k][c][j] = sample % 3 == c
                                   ? static_cast<int8_t>((sample / 3) * sample_bytes + part)
                                   : static_cast<int8_t>(-128);
            }
    return s;
}
constexpr ShuffleMasks kMasks8 = make_masks(1), kMasks16 = make_masks(2);

__attribute__((target("ssse3"))) inline void store_shuffled(void* out, const Rgb& c,
                                                            const ShuffleMasks& m) {
    auto* d = static_cast<__m128i*>(out);
    for (int k = 0; k < 3; ++k) {
        const auto* mask = reinterpret_cast<const __m128i*>(m.m[k]);
        const __m128i r = _mm_shuffle_epi8(c.r, _mm_load_si128(mask));
        const __m128i g = _mm_shuffle_epi8(c.g, _mm_load_si128(mask + 1));
        const __m128i b = _mm_shuffle_epi8(c.b, _mm_load_si128(mask + 2));
        _mm_storeu_si128(d + k, _mm_or_si128(_mm_or_si128(r, g), b));
    }
}

struct Ssse3Store {
    static constexpr bool vector = true;
    __attribute__((target("ssse3"))) static void rgb8(uint8_t* d, const Rgb& c) {
        store_shuffled(d, c, kMasks8);
    }
    __attribute__((target("ssse3"))) static void rgb16(uint16_t* d, const Rgb& c) {
        store_shuffled(d, c, kMasks16);
    }
};

// Two runs of 8 uint16 samples as 16 bytes, each the sample >> 2 kept to its low 8 bits.
inline __m128i to_bytes(__m128i lo, __m128i hi) {
    const __m128i low8 = _mm_set1_epi16(0xFF);
    return _mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(lo, 2), low8),
                            _mm_and_si128(_mm_srli_epi16(hi, 2), low8));
}

// Pixels whose output one vector step writes.
template <typename T, typename Out>
constexpr uint32_t step_pixels = sizeof(T) == 1 || sizeof(Out) == 1 ? 16 : 8;

// Interior pixels x .. x + L::count - 1 of a row (x odd) from the rows above (a), at (m) and
// below (b).
template <typename T, bool RRow>
inline Rgb bilinear_lanes(const T* a, const T* m, const T* b, uint32_t x) {
    using L = LanesOf<T>;
    const __m128i own = L::load(m + x);
    const __m128i hn = mean2<L>(L::load(m + x - 1), L::load(m + x + 1));
    const __m128i vn = mean2<L>(L::load(a + x), L::load(b + x));
    const __m128i c = mean2<L>(hn, vn);
    const __m128i d =
        mean4<L>(L::load(a + x - 1), L::load(a + x + 1), L::load(b + x - 1), L::load(b + x + 1));
    const __m128i even = L::odd_lanes();
    if constexpr (RRow) // R at even x, G at odd x
        return {select(even, own, hn), select(even, c, own), select(even, d, vn)};
    else // G at even x, B at odd x
        return {select(even, vn, d), select(even, own, c), select(even, hn, own)};
}

template <typename V, typename T, typename Out, bool RRow>
__attribute__((always_inline)) inline void bilinear_step(const T* a, const T* m, const T* b,
                                                         uint32_t x, Out* row_out) {
    if constexpr (sizeof(T) == 1) {
        V::rgb8(row_out + 3 * static_cast<std::size_t>(x), bilinear_lanes<T, RRow>(a, m, b, x));
    } else if constexpr (sizeof(Out) == 2) {
        V::rgb16(row_out + 3 * static_cast<std::size_t>(x), bilinear_lanes<T, RRow>(a, m, b, x));
    } else {
        const Rgb lo = bilinear_lanes<T, RRow>(a, m, b, x);
        const Rgb hi = bilinear_lanes<T, RRow>(a, m, b, x + 8);
        V::rgb8(row_out + 3 * static_cast<std::size_t>(x),
                {to_bytes(lo.r, hi.r), to_bytes(lo.g, hi.g), to_bytes(lo.b, hi.b)});
    }
}

#endif // VZC_DEBAYER_SSE2

struct ScalarOnly {
    static constexpr bool vector = false;
};

// Interior pixels 1 .. w - 2 of row y (0 < y < h - 1).
template <typename V, typename T, typename Out, bool RRow>
void bilinear_inner_row(const T* s, Out* dst, uint32_t w, uint32_t y) {
    const T* a = s + static_cast<std::size_t>(y - 1) * w;
    const T* m = a + w;
    const T* b = m + w;
    Out* o = dst + static_cast<std::size_t>(y) * w * 3;
    uint32_t x = 1;
#ifdef VZC_DEBAYER_SSE2
    if constexpr (V::vector) {
        // A step reads up to x + step; x stays odd.
        constexpr uint32_t step = step_pixels<T, Out>;
        for (; x + step <= w - 1; x += step)
            bilinear_step<V, T, Out, RRow>(a, m, b, x, o);
    }
#endif
    const auto at = [&](uint32_t px, bool even) {
        const uint32_t own = m[px];
        const uint32_t hn = (m[px - 1] + m[px + 1]) >> 1;
        const uint32_t vn = (a[px] + b[px]) >> 1;
        if (RRow == even) {
            const uint32_t c = (hn + vn) >> 1;
            const uint32_t d = (a[px - 1] + a[px + 1] + b[px - 1] + b[px + 1]) / 4;
            if (RRow)
                put<T>(o, px, own, c, d);
            else
                put<T>(o, px, d, c, own);
        } else if (RRow) {
            put<T>(o, px, hn, own, vn);
        } else {
            put<T>(o, px, vn, own, hn);
        }
    };
    for (; x + 2 < w; x += 2) { // x odd, x + 1 even, both inside
        at(x, false);
        at(x + 1, true);
    }
    if (x < w - 1)
        at(x, false);
}

template <typename V, typename T, typename Out>
void bilinear(const T* s, Out* dst, uint32_t w, uint32_t h, bool rg) {
    for (uint32_t y = 0; y < h; ++y) {
        const bool r_row = ((y & 1) == 0) == rg;
        if (y == 0 || y == h - 1) {
            for (uint32_t x = 0; x < w; ++x)
                bilinear_pixel(s, dst, w, h, x, y, r_row);
            continue;
        }
        bilinear_pixel(s, dst, w, h, 0, y, r_row);
        if (r_row)
            bilinear_inner_row<V, T, Out, true>(s, dst, w, y);
        else
            bilinear_inner_row<V, T, Out, false>(s, dst, w, y);
        bilinear_pixel(s, dst, w, h, w - 1, y, r_row);
    }
}

// ---- nearest neighbour ----------------------------------------------------------------------
//
// 2x2 cells start at even x and y. A whole cell gives all four pixels its R and its B sample,
// and each of its rows the G sample of that row. A cell cut by the right or bottom border takes
// 0 for a colour whose site lies outside, and an R or B site without a G beside it takes the G
// below or above it (or 0).

template <typename T, typename Out>
void nearest_pixel(const T* s, Out* dst, uint32_t w, uint32_t h, uint32_t x, uint32_t y, bool rg) {
    const auto at = [&](uint32_t px, uint32_t py) -> uint32_t {
        return px < w && py < h ? s[static_cast<std::size_t>(py) * w + px] : 0;
    };
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    const uint32_t cx = x & ~1u, cy = y & ~1u;
    // R sits at the cell's top-left (RG) or bottom-left (GB), B diagonally opposite.
    const uint32_t r = rg ? at(cx, cy) : at(cx, cy + 1);
    const uint32_t b = rg ? at(cx + 1, cy + 1) : at(cx + 1, cy);
    const bool green = ((x ^ y) & 1) == (rg ? 1u : 0u);
    uint32_t g;
    if (green)
        g = s[i];
    else if ((x ^ 1u) < w)
        g = s[i - x + (x ^ 1u)];
    else
        g = at(x, y ^ 1u);
    put<T>(dst, i, r, g, b);
}

#ifdef VZC_DEBAYER_SSE2

// Each cell's left (even) or right (odd) sample of a row, doubled to fill both its pixels.
inline __m128i doubled_even(Lanes8, __m128i v) {
    const __m128i e = _mm_and_si128(v, _mm_set1_epi16(0xFF));
    return _mm_or_si128(e, _mm_slli_epi16(e, 8));
}
inline __m128i doubled_odd(Lanes8, __m128i v) {
    const __m128i o = _mm_srli_epi16(v, 8);
    return _mm_or_si128(o, _mm_slli_epi16(o, 8));
}
inline __m128i doubled_even(Lanes16, __m128i v) {
    const __m128i e = _mm_and_si128(v, _mm_set1_epi32(0xFFFF));
    return _mm_or_si128(e, _mm_slli_epi32(e, 16));
}
inline __m128i doubled_odd(Lanes16, __m128i v) {
    const __m128i o = _mm_srli_epi32(v, 16);
    return _mm_or_si128(o, _mm_slli_epi32(o, 16));
}

// Both rows' outputs for the cells at x .. x + L::count - 1 (x even).
template <typename T, bool RG>
inline void nearest_lanes(const T* top, const T* bottom, uint32_t x, Rgb& upper, Rgb& lower) {
    using L = LanesOf<T>;
    const __m128i t = L::load(top + x), b = L::load(bottom + x);
    if constexpr (RG) { // R G / G B
        upper.r = lower.r = doubled_even(L{}, t);
        upper.b = lower.b = doubled_odd(L{}, b);
        upper.g = doubled_odd(L{}, t);
        lower.g = doubled_even(L{}, b);
    } else { // G B / R G
        upper.r = lower.r = doubled_even(L{}, b);
        upper.b = lower.b = doubled_odd(L{}, t);
        upper.g = doubled_even(L{}, t);
        lower.g = doubled_odd(L{}, b);
    }
}

template <typename V, typename T, typename Out, bool RG>
__attribute__((always_inline)) inline void nearest_step(const T* top, const T* bottom, uint32_t x,
                                                        Out* o_top, Out* o_bottom) {
    const std::size_t at = 3 * static_cast<std::size_t>(x);
    Rgb u, l;
    nearest_lanes<T, RG>(top, bottom, x, u, l);
    if constexpr (sizeof(T) == 1) {
        V::rgb8(o_top + at, u);
        V::rgb8(o_bottom + at, l);
    } else if constexpr (sizeof(Out) == 2) {
        V::rgb16(o_top + at, u);
        V::rgb16(o_bottom + at, l);
    } else {
        Rgb u2, l2;
        nearest_lanes<T, RG>(top, bottom, x + 8, u2, l2);
        V::rgb8(o_top + at, {to_bytes(u.r, u2.r), to_bytes(u.g, u2.g), to_bytes(u.b, u2.b)});
        V::rgb8(o_bottom + at, {to_bytes(l.r, l2.r), to_bytes(l.g, l2.g), to_bytes(l.b, l2.b)});
    }
}

#endif // VZC_DEBAYER_SSE2

// The whole cells of the row pair y, y + 1.
template <typename V, typename T, typename Out, bool RG>
void nearest_row_pair(const T* s, Out* dst, uint32_t w, uint32_t y) {
    const T* top = s + static_cast<std::size_t>(y) * w;
    const T* bottom = top + w;
    Out* o_top = dst + static_cast<std::size_t>(y) * w * 3;
    Out* o_bottom = o_top + static_cast<std::size_t>(w) * 3;
    uint32_t x = 0;
#ifdef VZC_DEBAYER_SSE2
    if constexpr (V::vector) {
        constexpr uint32_t step = step_pixels<T, Out>;
        for (; x + step <= w; x += step)
            nearest_step<V, T, Out, RG>(top, bottom, x, o_top, o_bottom);
    }
#endif
    for (; x + 1 < w; x += 2) {
        const uint32_t r = RG ? top[x] : bottom[x];
        const uint32_t b = RG ? bottom[x + 1] : top[x + 1];
        const uint32_t g_top = RG ? top[x + 1] : top[x];
        const uint32_t g_bottom = RG ? bottom[x] : bottom[x + 1];
        put<T>(o_top, x, r, g_top, b);
        put<T>(o_top, x + 1, r, g_top, b);
        put<T>(o_bottom, x, r, g_bottom, b);
        put<T>(o_bottom, x + 1, r, g_bottom, b);
    }
}

template <typename V, typename T, typename Out>
void nearest(const T* s, Out* dst, uint32_t w, uint32_t h, bool rg) {
    uint32_t y = 0;
    for (; y + 1 < h; y += 2) {
        if (rg)
            nearest_row_pair<V, T, Out, true>(s, dst, w, y);
        else
            nearest_row_pair<V, T, Out, false>(s, dst, w, y);
        if (w & 1) {
            nearest_pixel(s, dst, w, h, w - 1, y, rg);
            nearest_pixel(s, dst, w, h, w - 1, y + 1, rg);
        }
    }
    if (y < h)
        for (uint32_t x = 0; x < w; ++x)
            nearest_pixel(s, dst, w, h, x, y, rg);
}

// ---- entry --------------------------------------------------------------------------------

template <typename V, typename T, typename Out>
void run(Method method, const T* src, Out* dst, uint32_t w, uint32_t h, bool rg) {
    if (method == Method::bilinear)
        bilinear<V>(src, dst, w, h, rg);
    else
        nearest<V>(src, dst, w, h, rg);
}

#ifdef VZC_DEBAYER_SSE2
// Compiled for SSSE3 with every call inlined, so the shuffling stores inline into the loops.
template <typename T, typename Out>
__attribute__((target("ssse3"), flatten)) void run_ssse3(Method method, const T* src, Out* dst,
                                                         uint32_t w, uint32_t h, bool rg) {
    run<Ssse3Store>(method, src, dst, w, h, rg);
}
#endif

template <typename T, typename Out>
void run(Kernel kernel, Method method, const T* src, Out* dst, uint32_t w, uint32_t h, bool rg) {
#ifdef VZC_DEBAYER_SSE2
    if (kernel == Kernel::ssse3)
        return run_ssse3(method, src, dst, w, h, rg);
    if (kernel == Kernel::sse2)
        return run<Sse2Store>(method, src, dst, w, h, rg);
#else
    (void)kernel;
#endif
    run<ScalarOnly>(method, src, dst, w, h, rg);
}

template <typename T>
uint32_t debayer_image(Kernel kernel, Method method, const T* src, void* dst, uint32_t w,
                       uint32_t h, uint32_t type, uint32_t rg_code, uint32_t gb_code,
                       uint32_t out_type, uint32_t unknown_out_result) {
    if (src == nullptr || dst == nullptr || (type != rg_code && type != gb_code) || w < 2 || h < 2)
        return kWrongParameters;
    const bool out_bytes = sizeof(T) == 1 || out_type == kRGB8;
    if (!out_bytes && out_type != kRGB10)
        return unknown_out_result;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // The output is written while the source is still being read: a caller whose buffers
    // overlap gets the result of a private copy of the source.
    const auto in_begin = reinterpret_cast<uintptr_t>(src);
    const auto out_begin = reinterpret_cast<uintptr_t>(dst);
    const std::size_t out_size = n * 3 * (out_bytes ? 1 : 2);
    std::vector<T> copy;
    if (in_begin < out_begin + out_size && out_begin < in_begin + n * sizeof(T)) {
        copy.assign(src, src + n);
        src = copy.data();
    }
    const bool rg = type == rg_code;
    if constexpr (sizeof(T) == 1)
        run(kernel, method, src, static_cast<uint8_t*>(dst), w, h, rg);
    else if (out_bytes)
        run(kernel, method, src, static_cast<uint8_t*>(dst), w, h, rg);
    else
        run(kernel, method, src, static_cast<uint16_t*>(dst), w, h, rg);
    return 0;
}

} // namespace

namespace platform::gige::pixels::debayer {

Kernel best_kernel() {
#ifdef VZC_DEBAYER_SSE2
    static const Kernel best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") ? Kernel::ssse3 : Kernel::sse2;
    }();
    return best;
#else
    return Kernel::scalar;
#endif
}

uint32_t run8(Kernel kernel, Method method, const uint8_t* src, uint8_t* dst, uint32_t width,
              uint32_t height, uint32_t bayerType) {
    return debayer_image(kernel, method, src, dst, width, height, bayerType, kRG8, kGB8, kRGB8, 0);
}

uint32_t run10(Kernel kernel, Method method, const uint16_t* src, void* dst, uint32_t width,
               uint32_t height, uint32_t bayerType, uint32_t outType) {
    // An unknown output type writes nothing, and says so for both methods.
    return debayer_image(kernel, method, src, dst, width, height, bayerType, kRG10, kGB10, outType,
                         kWrongParameters);
}

} // namespace platform::gige::pixels::debayer
