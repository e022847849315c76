// RGB8 to Mono8 behind rgb8_to_mono8 of platform/gige/pixels.h, with selectable kernels so tests
// can hold each one against the double-precision sum the conversion is defined by. Thread-safe
// as that function is.
#pragma once

#include <cstdint>

namespace platform::gige::pixels::grey {

// scalar: integer arithmetic only; ssse3 and avx2: the same integer form, 8 or 16 pixels a step.
enum class Kernel { scalar, ssse3, avx2 };

// The fastest kernel this processor runs.
Kernel best_kernel();

// trunc(g * 0.587 + r * 0.299 + b * 0.114), the sum in double: what every kernel gives.
uint8_t grey_of_sum(uint8_t r, uint8_t g, uint8_t b);

// Grey of `pixels` whole RGB triples. `dst` may be `src` or lie below it.
void rgb8_to_mono8(Kernel kernel, const uint8_t* src, uint8_t* dst, uint32_t pixels);

} // namespace platform::gige::pixels::grey
