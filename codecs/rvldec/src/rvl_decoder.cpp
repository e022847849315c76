#include "rvl_decoder.h"

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <cstdio>

#include "codestream_parser.h"
#include "colour_output.h"
#include "entropy_decoder.h"
#include "image_memory.h"
#include "rate_control.h"
#include "rvl_error.h"
#include "wavelet.h"

namespace Velzora::RVL {

void FreeDeleter::operator()(std::uint8_t* p) const {
    std::free(p);
}

const RvlMainHeader& RVLDecoder::readHeader() {
    header_ = ParseRvlMainHeader(input_);
    return header_;
}

DecodedImage RVLDecoder::decodeImage(bool interleaved) {
    const RvlMainHeader& h = header_;
    if (h.lutFlag == 1) {
        fail("Missing LUT!");
    }
    checkMainHeader(h);
    if (outputSampleCount(h) > kMaxImageSamples) {
        fail("Error: Image too large");
    }
    const int scheme = h.kernel == 6 ? 2 : 1;
    using clk = std::chrono::steady_clock; auto T0 = clk::now();
    image_memory coefficients(h.components, h.width, h.height, scheme);

    QZTRvlDemultiplexer demux;
    RateControl rate(h, &demux.longestChunks());
    auto T1 = clk::now();
    demux.parse(h, input_);
    auto T2 = clk::now(); if (std::getenv("RVLT")) std::fprintf(stderr, "packets %zu bytes %zu\n", demux.longestChunks().size(), input_.bytesRead());
    decodeCoefficients(h, demux, rate, coefficients);

    // The wavelet, colour and output planes share one set: each stage works in place and a copy
    // between the storing schemes keeps every sample where it is.
    image_memory& planes = coefficients;
    auto T3 = clk::now();
    inverseWavelet(planes, h.kernel);
    auto T4 = clk::now();
    clampPlanes(planes, h.bitDepth, h.colourMode, h.kernel);
    if (h.componentFormat == 2 && h.colourMode != 0) {
        colourTransform(planes, h.colourMode, h.bitDepth, h.kernel);
    }

    auto T5 = clk::now();
    DecodedImage image;
    image.bytes = 2 * outputSampleCount(h);
    image.samples.reset(static_cast<std::uint8_t*>(std::calloc(image.bytes, 1)));
    if (!image.samples) {
        fail("ERROR: malloc failed");
    }
    auto T6 = clk::now();
    writeOutput(h, planes, interleaved, image.samples.get());
    auto T7 = clk::now();
    if (std::getenv("RVLT")) { auto ms=[](auto a, auto b){return std::chrono::duration<double, std::milli>(b-a).count();}; std::fprintf(stderr, "alloc %.2f parse %.2f coef %.2f wav %.2f clampcol %.2f calloc %.2f out %.2f\n", ms(T0,T1), ms(T1,T2), ms(T2,T3), ms(T3,T4), ms(T4,T5), ms(T5,T6), ms(T6,T7)); }
    return image;
}

} // namespace Velzora::RVL
