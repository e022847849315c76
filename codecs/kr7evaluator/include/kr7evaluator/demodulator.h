#pragma once
// The evaluation tool's own image decoders: always four bands on four worker threads,
// whatever worker count the decoder library is set to.

#include <cstdint>

namespace kr7 {

int32_t DeModulateImageFourThreads(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height,
                                   int32_t trailerCopyBytes, int32_t dstStride, int32_t srcStride);
int32_t DeModulateImageColorFourThreads(uint8_t* dst, const uint8_t* src, int32_t width,
                                        int32_t height, int32_t trailerCopyBytes, int32_t dstStride,
                                        int32_t srcStride);

} // namespace kr7
