#pragma once
// Entropy decoding of every coefficient into the dequantised coefficient planes, in step with
// the rate control.
#include "codestream_parser.h"
#include "image_memory.h"
#include "main_header.h"
#include "rate_control.h"

namespace Velzora::RVL {

// Decodes all coefficients of the image from the demultiplexed subband words into `coefficients`
// (storing scheme 1 for kernels other than 6, scheme 2 for kernel 6), stepping `rate` after
// every cell column step. Throws RvlError.
void decodeCoefficients(const RvlMainHeader& header, QZTRvlDemultiplexer& demux, RateControl& rate,
                        image_memory& coefficients);

} // namespace Velzora::RVL
