// The tool's mono and colour image decoders: the shared band decoder with four bands fixed.
#include "kr7evaluator/demodulator.h"

#include "vzKroval/kroval_lines.h"

namespace kr7 {

// Hands a coded image to the shared band decoder with the band count fixed at four and returns
// that decoder's result as it is.
int32_t DeModulateImageFourThreads(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height,
                                   int32_t trailerCopyBytes, int32_t dstStride, int32_t srcStride) {
    return kroval::DeModulateImageBands(kroval::LineKind::Mono, dst, src, width, height,
                                        trailerCopyBytes, dstStride, srcStride, 4);
}

// Differs from the mono call in the line kind alone; a colour line starts with two predictor
// values instead of one, so the kind must match the encoder used.
int32_t DeModulateImageColorFourThreads(uint8_t* dst, const uint8_t* src, int32_t width,
                                        int32_t height, int32_t trailerCopyBytes, int32_t dstStride,
                                        int32_t srcStride) {
    return kroval::DeModulateImageBands(kroval::LineKind::Color, dst, src, width, height,
                                        trailerCopyBytes, dstStride, srcStride, 4);
}

} // namespace kr7
