// Debayering kernels behind the debayer functions of platform/gige/pixels.h, selectable so tests
// can hold each one against the plain reference. Thread-safe as those functions are.
#pragma once

#include <cstdint>

namespace platform::gige::pixels::debayer {

enum class Method { bilinear, nearest };

// scalar: no vector code; sse2: SSE2 throughout; ssse3: SSE2 with SSSE3 interleaving.
enum class Kernel { scalar, sse2, ssse3 };

// The fastest kernel this processor runs.
Kernel best_kernel();

// The debayer_...8 and debayer_...10 functions with a chosen kernel.
uint32_t run8(Kernel kernel, Method method, const uint8_t* src, uint8_t* dst, uint32_t width,
              uint32_t height, uint32_t bayerType);
uint32_t run10(Kernel kernel, Method method, const uint16_t* src, void* dst, uint32_t width,
               uint32_t height, uint32_t bayerType, uint32_t outType);

} // namespace platform::gige::pixels::debayer
