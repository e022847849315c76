#pragma once
// The adaptive Golomb-Rice model of the coefficient coding: code constants, the code parameter,
// dequantisation, prediction types and predictors, and the cell scan order.
#include <cstdint>
#include <cstdlib>

#include "rvl_error.h"

namespace Velzora::RVL {

struct CodeConstants {
    unsigned prefixLimit; // leading zeros that make an escape
    unsigned escapeBits;  // bits of an escaped value at the bottom of the 32-bit code
    unsigned markerBits;  // a run code starts with markerBits - 1 zeros and a 1
    unsigned runBits;     // bits of the run length at the bottom of the run code
};

constexpr CodeConstants codeConstants(int bitDepth) {
    if (bitDepth == 14) {
        return {14, 18, 14, 18};
    }
    return {15, 16, 16, 16};
}

inline int floorLog2(std::uint32_t v) {
    return v == 0 ? 0 : 31 - __builtin_clz(v);
}

// The Golomb-Rice parameter from the running magnitude sum A and the count N (L = log2 N).
// Throws RvlError when it exceeds 16.
inline unsigned kparam(std::int32_t A, int N, int L) {
    // A sum of 0 or below counts as 0; A | 1 has the same floor log2 as A for A >= 1 and 0 for 0.
    const auto a = static_cast<std::uint32_t>(A > 0 ? A : 0);
    const int log2A = 31 - __builtin_clz(a | 1u);
    int k0 = log2A - L;
    k0 = k0 < 0 ? 0 : k0;
    // Without a branch: which way the compare goes follows the data. N < 2^(L + 1), so N << k0
    // stays below 2^(log2A + 1) and fits 32 bits.
    const int k = k0 + static_cast<int>((static_cast<std::uint32_t>(N) << k0) < a);
    if (k > 16) {
        fail("K overflow - fixme (encoder)!");
    }
    return static_cast<unsigned>(k);
}

// Dequantisation of symbol v with QP Q (Q >= 0). Inline: it runs once per coefficient.
inline std::int32_t dequant(std::int32_t v, int Q) {
    if (Q == 0 || v == 0) {
        return v;
    }
    static constexpr std::int64_t kScale[4] = {262144, 311749, 370735, 440882};
    const std::int64_t magnitude = v < 0 ? -static_cast<std::int64_t>(v) : v;
    std::int64_t t = (2 * magnitude + 1) * kScale[Q % 4];
    const int shift = 18 - Q / 4;
    t = (shift < 0 || shift >= 64) ? 0 : (t >> shift);
    const auto r = static_cast<std::uint32_t>((t + 1) >> 1);
    return static_cast<std::int32_t>(v > 0 ? r : 0u - r);
}

// Prediction type of subband b, or kNoPrediction.
inline constexpr int kNoPrediction = -1;
int predictionType(int kernel, int predictionMode, int b);

// Predictor of one coefficient (cell sx, sy) from the neighbours of its subband and component:
// left (sx - 1, sy), left2 (sx - 2, sy), up (sx, sy - 1) and upleft (sx - 1, sy - 1), each read
// only where it exists. Throws RvlError for a prediction mode of 8 or more where the median
// predictor is needed. Always inlined, so that a loop with a constant type keeps only that
// type's steps.
[[gnu::always_inline]] inline int predictFrom(int type, int p, int left, int left2, int up,
                                              int upleft, int sx, int sy) {
    if (type == 0) {
        if (sx == 0 && sy == 0) {
            return 0;
        }
        if (sy == 0) {
            return left;
        }
        if (sx == 0) {
            return up;
        }
        if (p == 0) {
            return static_cast<int>((static_cast<std::int64_t>(up + upleft + left + 1) * 43690) >>
                                    17);
        }
        if (p >= 8) {
            fail("Wrong prediction mode");
        }
        // Selects rather than branches: which case applies follows the data.
        const int lo = up < left ? up : left;
        const int hi = up < left ? left : up;
        const int gradient = up + left - upleft;
        const int r = upleft <= lo ? hi : gradient;
        return upleft >= hi ? lo : r;
    }
    if (type >= 1 && type <= 3) {
        if (sx < 2) {
            return 0;
        }
        // left2 - 3 <= left <= left2 + 3 in one unsigned compare.
        return static_cast<unsigned>(left - left2 + 3) <= 6u ? left : 0;
    }
    // Types 4 to 6.
    if (sy == 0) {
        return 0;
    }
    if (sx == 0) {
        return up;
    }
    const bool flat = std::abs(left - upleft) <= 3;
    const bool edge = std::abs(up - upleft) >= 16;
    return (flat & edge) ? up : 0;
}

// predictFrom with the neighbours read from the prediction buffer of the subband and component
// (`buf` holds that subband's values, `stride` values per cell row).
[[gnu::always_inline]] inline int predict(int type, int p, const std::int16_t* buf, int stride,
                                          int sx, int sy) {
    auto at = [&](int x, int y) {
        return static_cast<int>(buf[static_cast<long>(y) * stride + x]);
    };
    const int left = sx > 0 ? at(sx - 1, sy) : 0;
    const int left2 = sx > 1 ? at(sx - 2, sy) : 0;
    const int up = sy > 0 ? at(sx, sy - 1) : 0;
    const int upleft = sx > 0 && sy > 0 ? at(sx - 1, sy - 1) : 0;
    return predictFrom(type, p, left, left2, up, upleft, sx, sy);
}

// The cell of component c decoded in the cell column step (sx, sy), for images with or without
// half-rate chroma. False when the component is not decoded in this step.
inline bool stepCell(bool halfRate, int c, long stepIndex, int sx, int& cx) {
    if (halfRate && c > 0) {
        if (stepIndex % 2 != 0) {
            return false;
        }
        cx = sx / 2;
        return true;
    }
    cx = sx;
    return true;
}

// The count N after a cell column step in which its component was decoded.
inline int nextCount(int N) {
    return N == 4 ? 3 : N + 1;
}

} // namespace Velzora::RVL
