#pragma once
// The focus figures of an 8-bit image: the largest value of its Laplacian (aperture 5, 16-bit
// signed, borders replicated), the sum of absolute differences of each pixel and the one below
// it, and the mean minus the standard deviation, truncated.
//
// Any thread (pure functions).
#include <cstdint>
#include <vector>

namespace orv3d {
class Frame;
}

namespace vz3dsuite {

struct SharpnessFigures {
    int16_t laplace = 0;
    // Stored saturated: a large bright image's sum leaves the int32 range.
    int32_t vertDif = 0;
    int16_t stdDev = 0;
};

// `pixels` holds width x height bytes, rows `width` apart.
SharpnessFigures ComputeSharpnessFigures(const uint8_t* pixels, int32_t width, int32_t height);
// The first plane of an 8-bit frame, copied row by row first.
SharpnessFigures ComputeSharpnessFigures(const orv3d::Frame& frame);
// The vertical-difference sum in 64 bits.
int64_t VerticalDifferenceSum(const uint8_t* pixels, int32_t width, int32_t height);

} // namespace vz3dsuite
