#pragma once
// One decode call: main header, packets, entropy decoding, inverse wavelet, colour transform and
// output, in this order.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "input_cursor.h"
#include "main_header.h"

namespace Velzora::RVL {

// The most samples (components x width x height) one image may have. Planes, the entropy
// decoder's symbol and cell arrays and output take about fifteen bytes per sample, so this
// bounds a decode's memory.
inline constexpr std::size_t kMaxImageSamples = std::size_t{1} << 28;

struct FreeDeleter {
    void operator()(std::uint8_t* p) const;
};
using SampleBuffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

struct DecodedImage {
    SampleBuffer samples; // big-endian 16-bit samples
    std::size_t bytes = 0;
};

class RVLDecoder {
public:
    explicit RVLDecoder(InputCursor& input) : input_(input) {}

    // Reads the main header; the facade keeps it as the last header read.
    const RvlMainHeader& readHeader();
    // Decodes the rest of the codestream after readHeader(). Throws RvlError.
    DecodedImage decodeImage(bool interleaved);

private:
    InputCursor& input_;
    RvlMainHeader header_;
};

} // namespace Velzora::RVL
