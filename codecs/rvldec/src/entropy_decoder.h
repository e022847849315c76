#pragma once
// Entropy decoding of the coefficients, a band of cell rows at a time, in step with the rate
// control: each subband's cells dequantised and predicted, row by row.
#include <cstdint>
#include <memory>
#include <vector>

#include "codestream_parser.h"
#include "main_header.h"
#include "rate_control.h"

namespace Velzora::RVL {

class EntropyDecoder {
public:
    // Subbands laid out in storing scheme 1 (kernels 0 to 5) or 2 (kernel 6); bands of at most
    // `bandRows` cell rows. The header, the queues and the rate control must outlive this
    // object. With a `component` (0 to C - 1), only that component's subbands, and without
    // drain only: their QPs follow from the steps, and the rate control is left to the caller,
    // with the word boundaries kept here (boundaries()).
    EntropyDecoder(const RvlMainHeader& header, const QZTRvlDemultiplexer& demux, RateControl& rate,
                   int bandRows, int component = -1);
    ~EntropyDecoder();

    int subbandWidth() const;
    int subbandHeight() const;

    // Decodes cell rows [r0, r1), the band after the one before (r1 - r0 at most bandRows), on
    // `threads` threads. Throws RvlError.
    void decodeRows(int r0, int r1, int threads);
    // Cell row r of subband g (16 c + b), one of the last band's: subbandWidth() cells.
    const std::int16_t* row(int g, int r) const;
    // A component's decoder: the steps in which subband g's reader passed a word boundary, in
    // order, of every band so far.
    const std::vector<std::uint32_t>& boundaries(int g) const;

private:
    class Bands;
    std::unique_ptr<Bands> bands_;
};

} // namespace Velzora::RVL
