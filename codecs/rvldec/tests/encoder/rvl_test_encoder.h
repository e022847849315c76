#pragma once
// A test-only RVL encoder. It runs the decoder's own model (code parameter, prediction, QP
// pipeline and buffer model) step by step, so every stream it makes decodes exactly, and it
// writes the packets of every codestream version.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rvltest {

struct EncoderSettings {
    int version = 7;
    int componentFormat = 1; // 1, 2, 3 or 4
    int colourMode = 0;
    int predictionMode = 0;
    int kernel = 1;
    int bitDepth = 8;
    int lineFactor = 4;
    int drain = 0;                          // 0: rate control off
    std::uint32_t bufferField = 0xFFFFFFFF; // B below version 5, the exponent from 5 on
    std::int32_t initialFill = 0;
    std::vector<std::int8_t> qpTable{0};
    // QP offset records, one per component (only the first is written below version 4).
    std::vector<std::array<std::uint8_t, 16>> qpOffsets;
    int bayerMode = 0;
    int bayerPhase = 0;
    int lutFlag = 0;
    int width = 0; // the header's width field
    int height = 0;
    bool trailingPad = true; // four zero bytes after the last packet
};

// One plane of the coded width x height samples, row by row.
using Plane = std::vector<int>;

struct EncodedStream {
    std::vector<std::uint8_t> bytes;
    std::size_t headerBytes = 0;
    // What the decoder's dequantised coefficient planes hold after entropy decoding.
    std::vector<std::vector<std::int16_t>> coefficients;
    std::vector<std::uint8_t> longestChunks; // the packets the rate control counts, in order
    std::size_t packets = 0;
    int width = 0; // coded width
    int height = 0;
    int components = 0;
};

int componentsOf(int componentFormat);
int codedWidth(const EncoderSettings& s);

std::vector<std::uint8_t> encodeMainHeader(const EncoderSettings& s);

// Encodes the component planes (already in the coded colour space). Throws what the decoder's
// model throws (for example for a QP above 63).
EncodedStream encodeRvl(const EncoderSettings& s, const std::vector<Plane>& planes);

// Forward wavelet of one plane (int16 storage, as the decoder keeps it).
void forwardWavelet(std::vector<std::int16_t>& plane, int width, int height, int kernel);

// Forward colour transform of the invertible colour modes 4, 5 and 10.
void forwardColour(int mode, int bitDepth, int r, int g, int b, int& c0, int& c1, int& c2);

// The bytes the decoder gives for the stream: the decoder's later stages (inverse wavelet, clamp,
// colour transform, output) run on the coefficients the encoder expects to arrive.
std::vector<std::uint8_t> expectedOutput(const EncodedStream& e, bool interleaved);

// 16-bit big-endian samples of an output buffer.
std::vector<int> samplesOf(const std::uint8_t* bytes, std::size_t count);

} // namespace rvltest
