#pragma once
// The codestream's main header and the decoding parameters derived from it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "input_cursor.h"

namespace Velzora::RVL {

// The largest QP table the decoder keeps.
inline constexpr std::size_t kMaxQpTableLength = 2163;

struct RvlMainHeader {
    std::uint16_t version = 0;
    std::int16_t lineFactor = 0;
    std::int16_t drain = 0;
    std::uint16_t headerWidth = 0; // W0, the width field
    std::uint16_t height = 0;
    std::uint8_t modeByte = 0;
    std::uint8_t colourMode = 0;
    std::uint8_t predictionMode = 0;
    std::uint8_t componentFormat = 0;
    std::uint8_t lutFlag = 0;
    std::uint8_t bitDepth = 0;
    std::uint32_t bufferField = 0; // the stored value: B, or the exponent from version 5 on
    std::uint32_t bufferSize = 0;  // B in bits
    std::int32_t initialFill = 0;
    std::uint8_t kernel = 0;
    std::uint16_t qpTableLength = 0;
    std::array<std::int8_t, kMaxQpTableLength> qpTable{};
    std::uint8_t bayerMode = 0;
    std::uint8_t bayerPhase = 0;
    // One record per component (the first is used for all below version 4).
    std::array<std::array<std::uint8_t, 16>, 4> qpOffsets{};
    std::size_t headerBytes = 0; // bytes the header took, padding included

    // Derived values.
    int components = 0;          // C
    bool halfRateChroma = false; // component format 3
    int width = 0;               // coded width W
    int width5 = 0;              // W5: W0 rounded up to a multiple of 12 (Bayer mode 5)
    bool rateControlOn() const { return drain != 0; }
};

// Reads the main header at the cursor and moves the cursor past it (padding included).
// Throws RvlError when the input ends inside the header or a field cannot be decoded.
RvlMainHeader ParseRvlMainHeader(InputCursor& in);

// The checks before any plane is created: sizes, component format and bit depth.
void checkMainHeader(const RvlMainHeader& h);

// The QP table entry of line `index`; lines past the table's end read as 0.
inline std::int8_t qpTableEntry(const RvlMainHeader& h, std::size_t index) {
    return index < h.qpTableLength ? h.qpTable[index] : 0;
}

} // namespace Velzora::RVL
