// The kernels' passes as lifting steps between subband rows, run as soon as the rows they read
// are there, and the clamped sample rows written as each cell row is done.
#include "cell_wavelet.h"

#include "image_memory.h"
#include "rvl_error.h"

namespace Velzora::RVL {

CellWavelet::CellWavelet(int kernel, int cellColumns, int cellRows, int lo, int hi,
                         SampleRows target, const RowOps& ops)
    : ops_(ops), n_(cellColumns), rows_(cellRows), lo_(lo), hi_(hi), target_(target) {
    if (kernel < 0 || kernel > 6) {
        fail("internal error: default reached (w_kernel switch)");
    }
    scheme2_ = kernel == 6;
    haar_ = kernel <= 2;
    const int variant = kernel % 3; // 0: full split, 1: dyadic, 2: level 2 on the low lattice
    if (kernel == 0) {
        // Both horizontal passes before the vertical ones.
        passes_[0] = {true, 2, true, false};
        passes_[1] = {true, 1, false, false};
        passes_[2] = {false, 2, true, false};
        passes_[3] = {false, 1, false, false};
        passCount_ = 4;
    } else if (kernel != 6) {
        const bool both = variant == 0;
        const bool even = variant == 1;
        passes_[0] = {true, 2, both, even};
        passes_[1] = {false, 2, both, even};
        passes_[2] = {true, 1, false, false};
        passes_[3] = {false, 1, false, false};
        passCount_ = 4;
    }
    for (int b = 0; b < 16; ++b) {
        subbandAt_[cellRowOffset(b)][cellColumnOffset(b)] = b;
    }
    // Each subband row has a vector of room before it (the neighbour left of its first cell is
    // read, then mirrored) and the vector steps' slack after it. Zeroed once, so that the values
    // the vectors compute in the room are defined.
    const int vectors = (n_ + kRowSlack - 1) / kRowSlack;
    stride_ = kRowSlack * (vectors + 2);
    ring_ = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(4 * 16) * stride_);
}

std::int16_t* CellWavelet::row(int b, int r) const {
    return ring_.get() + static_cast<std::size_t>((r & 3) * 16 + b) * stride_ + kRowSlack;
}

void CellWavelet::push(const std::int16_t* const rows[16]) {
    const int r = next_++;
    for (int b = 0; b < 16; ++b) {
        ops_.load(row(b, r), rows[b], n_);
    }
    feed(0, r);
}

void CellWavelet::finish() {
    for (int k = 0; k < passCount_; ++k) {
        const Pass& p = passes_[k];
        if (!p.horizontal && !haar_) {
            predictHighs(p, rows_ - 1);
            feed(k + 1, rows_ - 1);
        }
    }
}

// Row r has been through passes [0, pass). A vertical 5/3 pass updates r's lows at once, but
// predicts r's highs only with the next row's lows: it hands on the row before.
void CellWavelet::feed(int pass, int r) {
    if (pass == passCount_) {
        emit(r);
        return;
    }
    const Pass& p = passes_[pass];
    if (p.horizontal) {
        horizontal(p, r);
        feed(pass + 1, r);
    } else if (haar_) {
        verticalHaar(p, r);
        feed(pass + 1, r);
    } else {
        updateLows(p, r);
        if (r > 0) {
            predictHighs(p, r - 1);
            feed(pass + 1, r - 1);
        }
    }
}

void CellWavelet::lift(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int shift,
                       bool highs) const {
    const int edge = shift < 0 ? 0 : n_ - 1;
    const std::int16_t saved = x[edge];
    (highs ? ops_.predictHighs : ops_.updateLows)(x, a, b + shift, n_);
    if (shift != 0) {
        const int v = rowValue(a[edge]);
        const int term = highs ? (v + v + 1) >> 1 : -((v + v + 2) >> 2);
        x[edge] = rowStored(rowValue(saved) + term);
    }
}

// Along the rows: lows and highs of a lattice are two subbands of the same dy; their neighbours
// across the cell's edge are the cells before and after.
void CellWavelet::horizontal(const Pass& p, int r) const {
    for (int dy = 0; dy < 4; dy += p.evenLines ? 2 : 1) {
        std::int16_t* s[4] = {at(0, dy, r), at(1, dy, r), at(2, dy, r), at(3, dy, r)};
        if (p.level == 2) {
            for (int lattice = 0; lattice < (p.bothLattices ? 2 : 1); ++lattice) {
                std::int16_t* lows = s[lattice];
                std::int16_t* highs = s[lattice + 2];
                if (haar_) {
                    ops_.haar(lows, highs, n_);
                } else {
                    lift(lows, highs, highs, -1, false);
                    lift(highs, lows, lows, 1, true);
                }
            }
        } else if (haar_) {
            ops_.haar(s[0], s[1], n_);
            ops_.haar(s[2], s[3], n_);
        } else {
            // x = 4k: neighbours 4k - 1 (dx 3 of the cell before) and 4k + 1; x = 4k + 2: 4k + 1
            // and 4k + 3; the highs likewise, 4k + 3 reaching 4k + 4 of the next cell.
            lift(s[0], s[1], s[3], -1, false);
            lift(s[2], s[1], s[3], 0, false);
            lift(s[1], s[0], s[2], 0, true);
            lift(s[3], s[2], s[0], 1, true);
        }
    }
}

void CellWavelet::verticalHaar(const Pass& p, int r) const {
    for (int dx = 0; dx < 4; dx += p.evenLines ? 2 : 1) {
        std::int16_t* t[4] = {at(dx, 0, r), at(dx, 1, r), at(dx, 2, r), at(dx, 3, r)};
        if (p.level == 2) {
            ops_.haar(t[0], t[2], n_);
            if (p.bothLattices) {
                ops_.haar(t[1], t[3], n_);
            }
        } else {
            ops_.haar(t[0], t[1], n_);
            ops_.haar(t[2], t[3], n_);
        }
    }
}

// Down the columns: the neighbours of a low in cell row r lie in r and r - 1 (mirrored at the
// top), those of a high in r and r + 1 (mirrored at the bottom).
void CellWavelet::updateLows(const Pass& p, int r) const {
    for (int dx = 0; dx < 4; dx += p.evenLines ? 2 : 1) {
        if (p.level == 2) {
            for (int lattice = 0; lattice < (p.bothLattices ? 2 : 1); ++lattice) {
                const std::int16_t* high = at(dx, lattice + 2, r);
                const std::int16_t* above = r > 0 ? at(dx, lattice + 2, r - 1) : high;
                ops_.updateLows(at(dx, lattice, r), above, high, n_);
            }
        } else {
            const std::int16_t* s1 = at(dx, 1, r);
            const std::int16_t* s3 = at(dx, 3, r);
            ops_.updateLows(at(dx, 0, r), r > 0 ? at(dx, 3, r - 1) : s1, s1, n_);
            ops_.updateLows(at(dx, 2, r), s1, s3, n_);
        }
    }
}

void CellWavelet::predictHighs(const Pass& p, int r) const {
    const bool last = r + 1 == rows_;
    for (int dx = 0; dx < 4; dx += p.evenLines ? 2 : 1) {
        if (p.level == 2) {
            for (int lattice = 0; lattice < (p.bothLattices ? 2 : 1); ++lattice) {
                const std::int16_t* low = at(dx, lattice, r);
                const std::int16_t* below = last ? low : at(dx, lattice, r + 1);
                ops_.predictHighs(at(dx, lattice + 2, r), low, below, n_);
            }
        } else {
            const std::int16_t* s2 = at(dx, 2, r);
            ops_.predictHighs(at(dx, 1, r), at(dx, 0, r), s2, n_);
            ops_.predictHighs(at(dx, 3, r), s2, last ? s2 : at(dx, 0, r + 1), n_);
        }
    }
}

void CellWavelet::emit(int r) const {
    const bool bigEndian = target_.bigEndian != nullptr;
    auto out = [&](int y) -> void* {
        const std::size_t first = static_cast<std::size_t>(y) * target_.width;
        return bigEndian ? static_cast<void*>(target_.bigEndian + 2 * first)
                         : static_cast<void*>(target_.samples + first);
    };
    if (scheme2_) {
        auto* o = static_cast<std::uint8_t*>(out(r));
        const std::size_t bytes = bigEndian ? 2 : sizeof(std::int16_t);
        for (int b = 0; b < 16; ++b) {
            ops_.limit(row(b, r), n_, lo_, hi_, o + bytes * static_cast<std::size_t>(b) * n_,
                       bigEndian);
        }
        return;
    }
    for (int dy = 0; dy < 4; ++dy) {
        const std::int16_t* const s[4] = {at(0, dy, r), at(1, dy, r), at(2, dy, r), at(3, dy, r)};
        ops_.interleave4(s, n_, lo_, hi_, out(4 * r + dy), bigEndian);
    }
}

} // namespace Velzora::RVL
