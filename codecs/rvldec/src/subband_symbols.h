#pragma once
// The symbols of one subband in scan order, decoded a stretch at a time from its word queue.
#include <cstddef>
#include <cstdint>

#include "bit_reader.h"

namespace Velzora::RVL {

class SubbandSymbols {
public:
    void start(const std::uint32_t* words, std::size_t count);

    // The next n symbols: their values into `values` (int16, or int32 at bit depth 14), their
    // accounted bits into `costs` unless it is null, and the indexes (0 to n - 1) of the symbols
    // whose bookkeeping step passed a word boundary into `events`, which has room for n. Returns
    // how many events there were. `g` names the subband in failure texts. Throws RvlError.
    std::size_t decode(std::size_t n, bool depth14, void* values, std::uint8_t* costs,
                       std::uint32_t* events, int g);

    // The adaptive state, for the decoding loops.
    struct State {
        ArrayBitReader reader;
        std::int32_t sum = 0; // A
        std::uint32_t runPos = 0;
        std::uint32_t runEnd = 0;
        int count = 1;     // N
        int log2Count = 0; // L
    };

private:
    State state_;
};

} // namespace Velzora::RVL
