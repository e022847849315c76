// The main header read field by field (a truncated header fails at once), its padding, and the
// checks of the values the decoder depends on.
#include "main_header.h"

#include "rvl_error.h"

namespace Velzora::RVL {
namespace {

// Stops the parse through fail() before a read can pass the end of the input; the cursor has not
// moved for the field being checked.
void need(const InputCursor& in, std::size_t n) {
    if (!in.has(n)) {
        fail("Error: Truncated main header");
    }
}

std::uint8_t readU8(InputCursor& in) {
    need(in, 1);
    return in.u8();
}

std::uint16_t readU16(InputCursor& in) {
    need(in, 2);
    return in.u16le();
}

std::uint32_t readU32(InputCursor& in) {
    need(in, 4);
    return in.u32le();
}

// Padding is measured from `start`, the header's first byte, not from the start of the input. The
// outer remainder makes it zero when already aligned: with a multiple of 16, 90 bytes used give 6
// more, 96 give none.
void padTo(InputCursor& in, std::size_t start, std::size_t multiple) {
    std::size_t used = in.bytesRead() - start;
    std::size_t pad = (multiple - used % multiple) % multiple;
    need(in, pad);
    in.skip(pad);
}

} // namespace

RvlMainHeader ParseRvlMainHeader(InputCursor& in) {
    RvlMainHeader h;
    const std::size_t start = in.bytesRead();

    std::uint16_t first = readU16(in);
    std::uint16_t second = readU16(in);
    // Both words are consumed before the test. When they don't match they are already the line
    // factor and drain, and the version stays 0; when they do, the version and a fresh pair
    // follow.
    if (first == 0x5652 && second == 0xFFFF) {
        h.version = readU16(in);
        first = readU16(in);
        second = readU16(in);
    }
    h.lineFactor = static_cast<std::int16_t>(first);
    h.drain = static_cast<std::int16_t>(second);
    const unsigned v = h.version;

    h.headerWidth = readU16(in);
    h.height = readU16(in);
    h.modeByte = readU8(in);
    h.componentFormat = readU8(in);
    h.lutFlag = readU8(in);
    h.bitDepth = readU8(in);
    if (v >= 3) {
        // One byte carries both modes here: 0x21 gives colour mode 1 and prediction mode 2.
        h.colourMode = h.modeByte & 0x0F;
        h.predictionMode = static_cast<std::uint8_t>(h.modeByte >> 4);
    } else {
        h.colourMode = h.modeByte;
    }
    switch (h.componentFormat) {
    case 1:
        h.components = 1;
        break;
    case 2:
        h.components = 3;
        break;
    case 3:
        h.components = 3;
        h.halfRateChroma = true;
        break;
    case 4:
        h.components = 4;
        break;
    default:
        fail("Error: Undefined component format");
    }

    h.bufferField = readU32(in);
    // The mask keeps the shift below 32, where it is defined: an exponent of 20 gives 1048576
    // bits, and 33 acts as 1.
    h.bufferSize = v < 5 ? h.bufferField : (std::uint32_t{1} << (h.bufferField & 31));
    h.initialFill = static_cast<std::int32_t>(readU32(in));
    h.kernel = readU8(in);
    h.qpTableLength = readU16(in);
    // Must come before the loop below, which writes into an array of fixed size.
    if (h.qpTableLength > kMaxQpTableLength) {
        fail("Error: QP table too long");
    }
    need(in, h.qpTableLength);
    for (std::size_t i = 0; i < h.qpTableLength; ++i) {
        h.qpTable[i] = static_cast<std::int8_t>(in.u8());
    }
    if (v >= 4) {
        h.bayerMode = readU8(in);
        h.bayerPhase = readU8(in);
    }
    const int records = v >= 4 ? h.components : 1;
    for (int r = 0; r < records; ++r) {
        need(in, 16);
        for (auto& byte : h.qpOffsets[r]) {
            byte = in.u8();
        }
    }
    // Only one record was read, so it is copied to all four slots, whatever the component count.
    if (v < 4) {
        for (int c = 1; c < 4; ++c) {
            h.qpOffsets[c] = h.qpOffsets[0];
        }
    }
    if (v < 3) {
        h.predictionMode = readU8(in);
    } else {
        need(in, 2);
        in.skip(2);
    }
    if (v >= 2 && v <= 6) {
        padTo(in, start, 16);
    }
    // These 16 bytes come after the padding, so the header still ends on a multiple of 16.
    if (v == 5) {
        need(in, 16);
        in.skip(16);
    }
    if (v >= 7) {
        padTo(in, start, 4);
    }
    h.headerBytes = in.bytesRead() - start;

    h.width = h.headerWidth;
    if (h.bayerMode == 5) {
        // Rounding up to 12 makes the third a multiple of 4, as checkMainHeader requires: 100
        // becomes 108, and the width 36.
        h.width5 = (h.headerWidth + 11) / 12 * 12;
        h.width = h.width5 / 3;
    }
    return h;
}

// Tests the derived width, so in Bayer mode 5 the width field itself need not be a multiple of 4.
void checkMainHeader(const RvlMainHeader& h) {
    if (h.width % 4 != 0 || h.width == 0) {
        fail("Error: Width must be a mulitple of 4 and != 0");
    }
    if (h.height % 4 != 0 || h.height == 0) {
        fail("Error: Height must be a multiple of 4 and != 0");
    }
    if (h.componentFormat < 1 || h.componentFormat > 4) {
        fail("Error: Undefined component format");
    }
    if (h.bitDepth != 8 && h.bitDepth != 10 && h.bitDepth != 12 && h.bitDepth != 14) {
        fail("ERROR: bitdepth not supported!");
    }
}

} // namespace Velzora::RVL
