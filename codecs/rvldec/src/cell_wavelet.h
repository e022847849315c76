#pragma once
// The inverse wavelet of one component cell row by cell row, on its 16 subbands kept apart, with
// the clamp and the samples' output.
#include <cstdint>
#include <memory>

#include "lifting_rows.h"

namespace Velzora::RVL {

// Where a component's sample rows go: int16 samples, or big-endian bytes, `width` samples a row.
struct SampleRows {
    std::int16_t* samples = nullptr;
    std::uint8_t* bigEndian = nullptr;
    int width = 0;
};

// Kernels 0 to 5 work on storing scheme 1: a cell row is four sample rows, and sample (4k + dx,
// 4r + dy) is cell k of subband b at (dx, dy) (cellColumnOffset, cellRowOffset). Every lattice
// of the kernels keeps to these places, so each lifting step is one between whole subband rows,
// a neighbour across a cell being the next or the previous cell. Passes that reach into the next
// cell row wait for it: a sample row leaves at most two cell rows after it came in. Kernel 6
// (storing scheme 2) has no passes: a cell row is one sample row, the 16 subbands side by side.
class CellWavelet {
public:
    // `cellColumns` and `cellRows` are the subbands' width and height. Samples leave limited to
    // [lo, hi].
    CellWavelet(int kernel, int cellColumns, int cellRows, int lo, int hi, SampleRows target,
                const RowOps& ops = rowOps());

    // The next cell row (0, 1, ... in turn): rows[b] holds subband b's cells of it.
    void push(const std::int16_t* const rows[16]);
    // After the last cell row: the rows still waiting go out.
    void finish();

private:
    struct Pass {
        bool horizontal;
        int level;         // 1 or 2
        bool bothLattices; // level 2: the odd lattice as well as the even one
        bool evenLines;    // only the even rows (horizontal) or columns (vertical)
    };

    std::int16_t* row(int b, int r) const;
    std::int16_t* at(int dx, int dy, int r) const { return row(subbandAt_[dy][dx], r); }
    void feed(int pass, int r);
    void horizontal(const Pass& p, int r) const;
    void verticalHaar(const Pass& p, int r) const;
    void updateLows(const Pass& p, int r) const;
    void predictHighs(const Pass& p, int r) const;
    // x[k] -= or += the term of a[k] and b[k + shift], where b[-1] and b[n] (the neighbours
    // outside the row) mirror to a[k].
    void lift(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int shift,
              bool highs) const;
    void emit(int r) const;

    const RowOps& ops_;
    bool haar_ = false;
    bool scheme2_ = false;
    Pass passes_[4] = {};
    int passCount_ = 0;
    int n_;      // cells per subband row
    int rows_;   // cell rows
    int stride_; // values between subband rows of the ring
    int lo_;
    int hi_;
    SampleRows target_;
    int next_ = 0; // the next cell row pushed
    int subbandAt_[4][4] = {};
    std::unique_ptr<std::int16_t[]> ring_;
};

} // namespace Velzora::RVL
