#pragma once
// Tessoval camera buffers for tests: an 8-bit image whose three column thirds are coded as the
// three components of one RVL image, in the width x height / 4 bytes a camera sends.
#include <cstdint>
#include <vector>

namespace rvltest {

struct TessovalBuffer {
    std::vector<std::uint8_t> image;  // the original pixels
    std::vector<std::uint8_t> buffer; // what the camera sends: width x height / 4 bytes
    bool fits = false;                // the stream fits that quarter
};

// The RVL image has three components of rvlWidth x rvlHeight; rows and columns past the image
// repeat its edge. `high` is or-ed into every sample (for bit depths above 8).
TessovalBuffer makeTessovalBuffer(int width, int height, int rvlWidth, int rvlHeight,
                                  int bitDepth = 8, int high = 0);

} // namespace rvltest
