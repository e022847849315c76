#pragma once
// One cell row of a subband's coefficients from its symbols: dequantised with each cell's QP and
// predicted from the row above and the cells to the left.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "entropy_model.h"

namespace Velzora::RVL {

// A predictor family by prediction type: kNoPrediction, 0, 1 (types 1 to 3) or 4 (types 4 to 6);
// predictFrom() computes the same for every type of a family.
inline int predictorFamily(int type) {
    return type == kNoPrediction ? kNoPrediction : type == 0 ? 0 : type <= 3 ? 1 : 4;
}

// A row's cells in turn: the neighbours of the prediction are carried along the row in registers
// rather than read back from the cell just stored.
template <int kFamily, bool kQuantised, class Sym>
struct CellWalk {
    const Sym* symbols;
    const int* qp; // of each cell's step
    int offset;    // the subband's QP offset
    int mode;      // prediction mode
    const std::int16_t* up;
    std::int16_t* out;
    int sy;
    int left = 0;
    int left2 = 0;

    [[gnu::always_inline]] std::int32_t coefficient(int sx) const {
        std::int32_t c = symbols[sx];
        if constexpr (kQuantised) {
            const int Q = qp[sx] - offset;
            c = dequant(c, Q < 0 ? 0 : Q);
        }
        return c;
    }
    // Cell sx of a row below the first, sx above 0: the median edge predictor of prediction modes
    // 1 to 7 or, with kAverage, the third of mode 0.
    template <bool kAverage>
    [[gnu::always_inline]] void inner(int sx) {
        const std::int32_t c = coefficient(sx);
        const int upper = up[sx];
        const int upleft = up[sx - 1];
        int p;
        if constexpr (kAverage) {
            p = static_cast<int>((static_cast<std::int64_t>(upper + upleft + left + 1) * 43690) >>
                                 17);
        } else {
            const int lo = upper < left ? upper : left;
            const int hi = upper < left ? left : upper;
            const int r = upleft <= lo ? hi : upper + left - upleft;
            p = upleft >= hi ? lo : r;
        }
        const auto value = static_cast<std::int16_t>(static_cast<std::uint32_t>(c) +
                                                     static_cast<std::uint32_t>(p));
        out[sx] = value;
        left2 = left;
        left = value;
    }
    [[gnu::always_inline]] void cell(int sx) {
        std::int32_t c = coefficient(sx);
        if constexpr (kFamily != kNoPrediction) {
            const int upleft = sx > 0 ? up[sx - 1] : 0;
            const int p = predictFrom(kFamily, mode, left, left2, up[sx], upleft, sx, sy);
            c = static_cast<std::int16_t>(static_cast<std::uint32_t>(c) +
                                          static_cast<std::uint32_t>(p));
        }
        const auto value = static_cast<std::int16_t>(c);
        out[sx] = value;
        left2 = left;
        left = value;
    }
    // Cells [sx, sx + n) whose prediction is 0.
    [[gnu::always_inline]] void unpredicted(int sx, int n) {
        if constexpr (!kQuantised && sizeof(Sym) == sizeof(std::int16_t)) {
            std::memcpy(out + sx, symbols + sx, sizeof(std::int16_t) * static_cast<std::size_t>(n));
        } else {
            for (int k = sx; k < sx + n; ++k) {
                out[k] = static_cast<std::int16_t>(coefficient(k));
            }
        }
        left2 = n > 1 ? out[sx + n - 2] : left;
        left = out[sx + n - 1];
    }
};

inline constexpr int kCellChunk = 16;

inline bool zeroSymbols(const std::int16_t* s) {
    std::uint64_t w[kCellChunk / 4];
    std::memcpy(w, s, sizeof w);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
}
inline bool zeroSymbols(const std::int32_t* s) {
    std::uint64_t w[kCellChunk / 2];
    std::memcpy(w, s, sizeof w);
    std::uint64_t any = 0;
    for (const std::uint64_t v : w) {
        any |= v;
    }
    return any == 0;
}

// Whether up[k] and up[k - 1] differ by 16 or more for some k in [0, kCellChunk).
inline bool edgeAbove(const std::int16_t* up) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi16(15);
    __m128i edges = zero;
    for (int k = 0; k < kCellChunk; k += 8) {
        // Saturated, a difference keeps a size of 16 or more.
        const __m128i d =
            _mm_subs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(up + k)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + k - 1)));
        const __m128i size = _mm_max_epi16(d, _mm_subs_epi16(zero, d));
        edges = _mm_or_si128(edges, _mm_cmpgt_epi16(size, limit));
    }
    return _mm_movemask_epi8(edges) != 0;
#else
    bool edge = false;
    for (int k = 0; k < kCellChunk; ++k) {
        edge |= std::abs(up[k] - up[k - 1]) >= 16;
    }
    return edge;
#endif
}

// Cell row sy of n cells. `up` is the row above (zeros above the first row). After the first
// chunk of a row, chunks of cells go at once where the predictor is known to give 0 or one value:
// types 4 to 6 give 0 without an edge above (up and upleft 16 or more apart); types 1 to 3 on
// zero symbols give left throughout if left and left2 are within 3, else 0 throughout.
template <int kFamily, bool kQuantised, class Sym>
void reconstructRow(const Sym* symbols, const int* qp, int offset, int mode, const std::int16_t* up,
                    std::int16_t* out, int n, int sy) {
    CellWalk<kFamily, kQuantised, Sym> w{symbols, qp, offset, mode, up, out, sy};
    if constexpr (kFamily == 4) {
        if (sy == 0) {
            // Types 4 to 6 predict 0 in the top row.
            w.unpredicted(0, n);
            return;
        }
    }
    int sx = 0;
    if constexpr (kFamily == 1 || kFamily == 4) {
        // The cells where the predictor has rules of their own go one by one: the first (types 4
        // to 6) or the first two (types 1 to 3).
        for (const int head = std::min(kFamily == 4 ? 1 : 2, n); sx < head; ++sx) {
            w.cell(sx);
        }
        for (; sx + kCellChunk <= n; sx += kCellChunk) {
            if (kFamily == 4 && !edgeAbove(up + sx)) {
                w.unpredicted(sx, kCellChunk);
                continue;
            }
            if (kFamily == 1 && zeroSymbols(symbols + sx)) {
                const int value = static_cast<unsigned>(w.left - w.left2 + 3) <= 6u ? w.left : 0;
                std::fill_n(out + sx, kCellChunk, static_cast<std::int16_t>(value));
                w.left = value;
                w.left2 = value;
                continue;
            }
            for (int k = sx; k < sx + kCellChunk; ++k) {
                w.cell(k);
            }
        }
        if constexpr (kFamily == 4) {
            // The last cells as a chunk over the one before, where no edge above means 0 for all
            // of its cells, those done already as well.
            if (sx < n && n > kCellChunk && !edgeAbove(up + n - kCellChunk)) {
                w.unpredicted(n - kCellChunk, kCellChunk);
                sx = n;
            }
        }
    }
    for (; sx < n; ++sx) {
        w.cell(sx);
    }
}

// Rows of up to three median-predicted subbands side by side: one's cell runs while another's
// waits on its left neighbour. Rows past `count` repeat the first.
template <bool kQuantised, class Sym>
void reconstructMedianRows(const CellWalk<0, kQuantised, Sym> (&walks)[3], int count, int n) {
    CellWalk<0, kQuantised, Sym> a = walks[0];
    CellWalk<0, kQuantised, Sym> b = walks[count > 1 ? 1 : 0];
    CellWalk<0, kQuantised, Sym> c = walks[count > 2 ? 2 : 0];
    const auto cells = [&](auto step, int from) {
        if (count == 1) {
            for (int sx = from; sx < n; ++sx) {
                step(a, sx);
            }
        } else if (count == 2) {
            for (int sx = from; sx < n; ++sx) {
                step(a, sx);
                step(b, sx);
            }
        } else {
            for (int sx = from; sx < n; ++sx) {
                step(a, sx);
                step(b, sx);
                step(c, sx);
            }
        }
    };
    const auto any = [](auto& w, int sx) { w.cell(sx); };
    const int mode = a.mode;
    if (a.sy == 0 || mode >= 8 || n < 2) {
        cells(any, 0);
        return;
    }
    // Below the first row, after the first cell, the predictor is the mode's alone.
    a.cell(0);
    b.cell(0);
    c.cell(0);
    if (mode == 0) {
        cells([](auto& w, int sx) { w.template inner<true>(sx); }, 1);
    } else {
        cells([](auto& w, int sx) { w.template inner<false>(sx); }, 1);
    }
}

} // namespace Velzora::RVL
