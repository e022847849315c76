#include "rvl_decoder.h"

#include <cstdlib>
#include <cstring>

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
    // Every sample is written by the entropy decoder, except the right halves of half-rate
    // chroma planes.
    image_memory coefficients(h.components, h.width, h.height, scheme, h.halfRateChroma);

    QZTRvlDemultiplexer demux;
    RateControl rate(h, &demux.longestChunks());
    demux.parse(h, input_);
    decodeCoefficients(h, demux, rate, coefficients);

    // The wavelet, colour and output planes share one set: each stage works in place and a copy
    // between the storing schemes keeps every sample where it is.
    image_memory& planes = coefficients;
    inverseWavelet(planes, h.kernel);
    clampPlanes(planes, h.bitDepth, h.colourMode, h.kernel);
    if (h.componentFormat == 2 && h.colourMode != 0) {
        colourTransform(planes, h.colourMode, h.bitDepth, h.kernel);
    }

    DecodedImage image;
    image.bytes = 2 * outputSampleCount(h);
    image.samples.reset(static_cast<std::uint8_t*>(std::calloc(image.bytes, 1)));
    if (!image.samples) {
        fail("ERROR: malloc failed");
    }
    writeOutput(h, planes, interleaved, image.samples.get());
    return image;
}

} // namespace Velzora::RVL
