#pragma once
// Lifting steps and sample output on whole rows of 16-bit values, in the widest vectors the
// processor has.
#include <cstdint>

namespace Velzora::RVL {

// Rows handed to these operations have kRowSlack writable values after their n, which the
// vector forms may compute garbage into; every value before n is exact. A row holds each value v
// as v + 32768 (v with its sign bit flipped): the lifting terms are then averages of unsigned
// lanes.
inline constexpr int kRowSlack = 16;

// The value a row holds as `stored`, and what it holds for the value v.
inline int rowValue(std::int16_t stored) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(stored) ^ 0x8000u);
}
inline std::int16_t rowStored(int v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v) ^ 0x8000u);
}

struct RowOps {
    // row[k] holds values[k], for k in [0, n).
    void (*load)(std::int16_t* row, const std::int16_t* values, int n);
    // x[k] -= (a[k] + b[k] + 2) >> 2, the 5/3 update of a low, for k in [0, n).
    void (*updateLows)(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int n);
    // x[k] += (a[k] + b[k] + 1) >> 1, the 5/3 predict of a high.
    void (*predictHighs)(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int n);
    // The Haar pairs (lo[k], hi[k]): lo -= (hi + 1) >> 1, then hi += lo.
    void (*haar)(std::int16_t* lo, std::int16_t* hi, int n);
    // Samples s[0][k], s[1][k], s[2][k], s[3][k] for k in [0, n) one after the other (4n values),
    // each limited to [lo, hi], as int16 (`bigEndian` false) or as big-endian bytes. Writes
    // exactly 4n samples; reads the rows' slack.
    void (*interleave4)(const std::int16_t* const s[4], int n, int lo, int hi, void* out,
                        bool bigEndian);
    // s[k] for k in [0, n) limited to [lo, hi], as interleave4 writes them; exactly n samples,
    // reading the row's slack.
    void (*limit)(const std::int16_t* s, int n, int lo, int hi, void* out, bool bigEndian);
};

// The operations for this processor: sixteen lanes with AVX2, else eight (SSE2), else one.
const RowOps& rowOps();
// The forms of 1, 8 or 16 lanes, or null where the processor has no such vectors.
const RowOps* rowOpsOfLanes(int lanes);

} // namespace Velzora::RVL
