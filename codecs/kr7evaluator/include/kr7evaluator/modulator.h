#pragma once
// The Kroval encoder: codes 8-bit pixels into coded lines the way the cameras do on board.

#include <cstdint>

namespace kr7 {

// Codes height mono rows; row r is read from src + r * width and written to dst + r * dstStride.
// dstStride is at least the modulated line length of the width. Returns 0.
int32_t ModulateImage(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                      int32_t dstStride);

// Codes one two-channel line (even and odd pixels as separate channels) into a destination of
// the two-channel modulated line length. Returns 0.
int32_t ModulateLineColor(const uint8_t* srcLine, uint8_t* dstLine, int32_t width);

} // namespace kr7
