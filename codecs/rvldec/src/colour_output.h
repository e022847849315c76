#pragma once
// The inverse colour transforms and the three output layouts (plain, half-rate chroma, Bayer).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_memory.h"
#include "main_header.h"

namespace Velzora::RVL {

// Inverse colour transform of colour mode `mode` on components 0 to 2, in place. Throws RvlError
// for the modes that are not supported.
void colourTransform(image_memory& planes, int mode, int bitDepth, int kernel);

// One pixel of the transform: (c0, c1, c2) in, (r0, r1, r2) out, already limited to 0 to M.
void colourTransformPixel(int mode, int bitDepth, int kernel, int c0, int c1, int c2, int& r0,
                          int& r1, int& r2);

// Number of 16-bit samples in the output buffer: C x W x H.
std::size_t outputSampleCount(const RvlMainHeader& header);

// Writes the output samples, big-endian, into `out` (outputSampleCount samples; the half-rate
// chroma and Bayer layouts write fewer, the caller zero-fills the rest). Throws RvlError for
// Bayer settings the planes cannot serve.
void writeOutput(const RvlMainHeader& header, const image_memory& planes, bool interleaved,
                 std::uint8_t* out);

} // namespace Velzora::RVL
