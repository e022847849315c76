#pragma once
// The adaptive Golomb-Rice model of the coefficient coding: code constants, the code parameter,
// dequantisation, prediction types and predictors, and the cell scan order.
#include <cstdint>

namespace Velzora::RVL {

struct CodeConstants {
    unsigned prefixLimit; // leading zeros that make an escape
    unsigned escapeBits;  // bits of an escaped value at the bottom of the 32-bit code
    unsigned markerBits;  // a run code starts with markerBits - 1 zeros and a 1
    unsigned runBits;     // bits of the run length at the bottom of the run code
};

inline CodeConstants codeConstants(int bitDepth) {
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
unsigned kparam(std::int32_t A, int N, int L);

// Dequantisation of symbol v with QP Q (Q >= 0).
std::int32_t dequant(std::int32_t v, int Q);

// Prediction type of subband b, or kNoPrediction.
inline constexpr int kNoPrediction = -1;
int predictionType(int kernel, int predictionMode, int b);

// Predictor of one coefficient from the prediction buffer of its subband and component
// (`buf` holds that subband's values, `stride` values per cell row). Throws RvlError for a
// prediction mode of 8 or more where the median predictor is needed.
int predict(int type, int predictionMode, const std::int16_t* buf, int stride, int sx, int sy);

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
