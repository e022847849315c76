// Streams of the test encoder, decoded through the class interface.
#include <gtest/gtest.h>

#include <string>

#include "rvl_test_encoder.h"
#include "rvldec/SimpleRvlDecoder.h"
#include "test_images.h"

using namespace rvltest;
using Velzora::RVL::mem_data;
using Velzora::RVL::SimpleRvlDecoder;

namespace {

struct Decoded {
    // Decoding gives 0 or 1, so -1 marks a result that was never set.
    int result = -1;
    std::vector<std::uint8_t> bytes;
};

// Decodes through the public class and copies the output, so the decoder's buffer can be released
// here and the tests need not free anything. The bytes come by value because mem_data takes a
// writable pointer.
Decoded decodeBytes(std::vector<std::uint8_t> bytes, bool interleaved = false) {
    SimpleRvlDecoder decoder;
    decoder.setInterleaved(interleaved);
    mem_data in(bytes.data(), bytes.size(), 0);
    mem_data* out = nullptr;
    Decoded d;
    d.result = decoder.decode(&in, &out);
    // On failure `bytes` stays empty, so callers must check the result before they read samples.
    if (d.result == 0 && out != nullptr) {
        d.bytes.assign(out->data, out->data + out->length);
        SimpleRvlDecoder::deleteBuffer(&out);
    }
    return d;
}

std::string describe(const EncoderSettings& s) {
    return "v" + std::to_string(s.version) + " format " + std::to_string(s.componentFormat) +
           " kernel " + std::to_string(s.kernel) + " colour " + std::to_string(s.colourMode) +
           " prediction " + std::to_string(s.predictionMode) + " depth " +
           std::to_string(s.bitDepth) + " drain " + std::to_string(s.drain);
}

// Lossless: the decoded samples are the encoded planes.
void expectLossless(const EncoderSettings& s, const std::vector<Plane>& planes) {
    // Adds the settings to any failure message below, since the tests call this helper from nested
    // loops.
    SCOPED_TRACE(describe(s));
    const EncodedStream e = encodeRvl(s, planes);
    const Decoded d = decodeBytes(e.bytes);
    ASSERT_EQ(d.result, 0);
    // The default output order is one whole plane after the other, the order concat() gives.
    const std::vector<int> want = concat(planes);
    EXPECT_EQ(samplesOf(d.bytes.data(), want.size()), want);
}

// Sets the settings most tests vary and leaves the others at the encoder's defaults.
EncoderSettings base(int version, int format, int kernel, int width, int height) {
    EncoderSettings s;
    s.version = version;
    s.componentFormat = format;
    s.kernel = kernel;
    s.width = width;
    s.height = height;
    return s;
}

} // namespace

TEST(RvlRoundTrip, EveryVersionKernelAndComponentCountIsLossless) {
    for (int version = 0; version <= 7; ++version) {
        for (int format : {1, 2}) {
            for (int kernel = 0; kernel <= 6; ++kernel) {
                // The size suits all seven kernels; kernel 6, for one, rejects some widths that
                // are multiples of 4.
                EncoderSettings s = base(version, format, kernel, 32, 16);
                expectLossless(s, testPlanes(componentsOf(format), 32, 16, 8, version + kernel));
            }
        }
    }
}

TEST(RvlRoundTrip, EveryPredictionModeAndBitDepthIsLossless) {
    for (int p = 0; p <= 7; ++p) {
        for (int depth : {8, 10, 12, 14}) {
            for (int kernel : {0, 3, 4, 6}) {
                // 20 rows are five rows of cells, an odd number, with enough cells inside the
                // image for the prediction to be used.
                EncoderSettings s = base(7, 1, kernel, 48, 20);
                s.predictionMode = p;
                s.bitDepth = depth;
                expectLossless(s, testPlanes(1, 48, 20, depth, p * 7 + depth));
            }
        }
    }
    // Below version 3 the prediction mode has a byte of its own.
    EncoderSettings s = base(2, 2, 5, 32, 16);
    s.predictionMode = 1;
    expectLossless(s, testPlanes(3, 32, 16, 8, 3));
}

TEST(RvlRoundTrip, InvertibleColourModesGiveBackTheRgbImage) {
    for (int mode : {4, 5, 10}) {
        for (int depth : {8, 12}) {
            for (int kernel : {2, 3}) {
                EncoderSettings s = base(7, 2, kernel, 32, 16);
                s.colourMode = mode;
                s.bitDepth = depth;
                const std::vector<Plane> rgb = testPlanes(3, 32, 16, depth, mode);
                // The copy only gives `coded` its size; forwardColour() overwrites every sample.
                std::vector<Plane> coded = rgb;
                for (std::size_t i = 0; i < rgb[0].size(); ++i) {
                    forwardColour(mode, depth, rgb[0][i], rgb[1][i], rgb[2][i], coded[0][i],
                                  coded[1][i], coded[2][i]);
                }
                SCOPED_TRACE(describe(s));
                const EncodedStream e = encodeRvl(s, coded);
                const Decoded d = decodeBytes(e.bytes);
                ASSERT_EQ(d.result, 0);
                // The encoder received the transformed planes, so the result is compared with
                // `rgb`. expectLossless() would compare it with `coded` and fail.
                EXPECT_EQ(samplesOf(d.bytes.data(), 3 * rgb[0].size()), concat(rgb));
            }
        }
    }
}

TEST(RvlRoundTrip, HalfRateChromaWithHaarKernelsIsLossless) {
    const int W = 32;
    const int H = 16;
    for (int kernel : {0, 1, 2}) {
        EncoderSettings s = base(7, 3, kernel, W, H);
        std::vector<Plane> planes = testPlanes(3, W, H, 8, kernel);
        for (int c = 1; c < 3; ++c) { // chroma holds W/2 columns; the right half is not coded
            for (int y = 0; y < H; ++y) {
                for (int x = W / 2; x < W; ++x) {
                    // The planes keep the full width, so half-rate chroma fills only columns 0 to
                    // 15 of 32.
                    planes[c][y * W + x] = 0;
                }
            }
        }
        SCOPED_TRACE(describe(s));
        const EncodedStream e = encodeRvl(s, planes);
        const Decoded d = decodeBytes(e.bytes);
        ASSERT_EQ(d.result, 0);
        std::vector<int> want;
        for (int y = 0; y < H; ++y) {
            // Two pixels share one pair of chroma samples and give four outputs. For x = 2 these
            // are chroma 1 at column 1, luma at 2, chroma 2 at column 1 and luma at 3.
            for (int x = 0; x < W; x += 2) {
                want.push_back(planes[1][y * W + x / 2]);
                want.push_back(planes[0][y * W + x]);
                want.push_back(planes[2][y * W + x / 2]);
                want.push_back(planes[0][y * W + x + 1]);
            }
        }
        EXPECT_EQ(samplesOf(d.bytes.data(), want.size()), want);
    }
}

TEST(RvlRoundTrip, HalfRateChromaWithAnOddCellCountFollowsTheToggle) {
    // 20 columns: five cell columns, so the chroma toggle changes phase from row to row.
    EncoderSettings s = base(7, 3, 4, 20, 12);
    const EncodedStream e = encodeRvl(s, testPlanes(3, 20, 12, 8, 9));
    const Decoded d = decodeBytes(e.bytes);
    ASSERT_EQ(d.result, 0);
    // The reference is the output the encoder's own model predicts from the stream, not the input
    // planes.
    EXPECT_EQ(d.bytes, expectedOutput(e, false));
}

TEST(RvlRoundTrip, RateControlStreamsDecodeExactly) {
    struct Case {
        int version;
        int format;
        int kernel;
        int drain;
        std::uint32_t buffer;
        std::int32_t fill;
        int lineFactor;
        bool manyPackets; // a half-full, slowly drained buffer keeps the QP low
    };
    // The field is the size itself below version 5 and an exponent from there on: 14 means 16384
    // bits, and the last two cases both get 1 << 30, written in the two ways. Their fill of 1 <<
    // 29 is exactly half, where adjust() leaves the table QP unchanged.
    const Case cases[] = {
        {4, 1, 3, 200, 20000, 10000, 4, false},   {5, 1, 1, 150, 14, 9000, 8, false},
        {6, 2, 5, 400, 60000, 30000, 4, false},   {7, 2, 0, 300, 50000, 45000, -2, false},
        {7, 1, 6, 100, 8000, 7000, 2, false},     {3, 2, 4, 500, 100000, 90000, 4, false},
        {4, 2, 3, 1, 1u << 30, 1 << 29, 4, true}, {7, 2, 1, 1, 30, 1 << 29, 4, true},
    };
    for (const Case& c : cases) {
        EncoderSettings s = base(c.version, c.format, c.kernel, 64, 48);
        s.drain = c.drain;
        s.bufferField = c.buffer;
        s.initialFill = c.fill;
        s.lineFactor = c.lineFactor;
        s.qpTable = {4, 12, 20, 8, 0, 16};
        SCOPED_TRACE(describe(s));
        const std::vector<Plane> planes = testPlanes(componentsOf(c.format), 64, 48, 8, c.version);
        const EncodedStream e = encodeRvl(s, planes);
        // Without this check a stream with too few packets would pass and leave the packet
        // overhead untested.
        if (c.manyPackets) {
            EXPECT_GT(e.longestChunks.size(), 2u) << "packets counted by the rate control";
        }
        const Decoded d = decodeBytes(e.bytes);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.bytes, expectedOutput(e, false));
        // Guards the test itself: if the first plane came back unchanged, the QPs would have had
        // no effect and the exact match above would say little.
        EXPECT_NE(samplesOf(d.bytes.data(), planes[0].size()), planes[0]) << "coded lossy";
    }
}

TEST(RvlRoundTrip, QpOffsetsOfSixtyThreeKeepRateControlledStreamsLossless) {
    EncoderSettings s = base(7, 2, 3, 32, 32);
    s.drain = 50;
    s.bufferField = 4000;
    s.initialFill = 4000;
    s.qpTable = {30};
    // adjust() never returns more than 63, so offsets of 63 in all 16 places of the three records
    // cancel the quantisation whatever the buffer fill.
    std::array<std::uint8_t, 16> all63{};
    all63.fill(63);
    s.qpOffsets = {all63, all63, all63};
    expectLossless(s, testPlanes(3, 32, 32, 8, 4));
}

TEST(RvlRoundTrip, QpTableWithoutRateControlQuantisesPerLine) {
    EncoderSettings s = base(1, 1, 5, 32, 32);
    // The last entry, 80, exceeds the limit of 63, which belongs to adjust(); without drain the
    // table values are used as they are.
    s.qpTable = {0, 8, 16, 24, 40, 80};
    // Eight cell columns make 8 * 4 / 4 = 8 steps for each table entry.
    s.lineFactor = 4;
    const EncodedStream e = encodeRvl(s, testPlanes(1, 32, 32, 10, 2));
    const Decoded d = decodeBytes(e.bytes);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.bytes, expectedOutput(e, false));
}

TEST(RvlRoundTrip, FourComponentsAndBayerMosaicsDecodeAsTheModelSays) {
    struct Case {
        int format;
        int bayer;
        int phase;
        int colour;
        int width;
    };
    // Width 46 goes with Bayer mode 5, where the coded width is a third of the width rounded up to
    // a multiple of 12: 48 / 3 = 16. Colour mode 6 appears with four components here; with format
    // 2 the decoder refuses it.
    const Case cases[] = {{4, 0, 0, 0, 16}, {4, 1, 0, 0, 16}, {2, 2, 0, 0, 16}, {2, 2, 1, 0, 16},
                          {4, 3, 0, 0, 16}, {4, 4, 0, 0, 16}, {2, 5, 0, 0, 46}, {4, 1, 2, 6, 16},
                          {4, 1, 3, 7, 16}, {4, 3, 1, 8, 16}};
    for (const Case& c : cases) {
        EncoderSettings s = base(7, c.format, 1, c.width, 16);
        s.bayerMode = c.bayer;
        s.bayerPhase = c.phase;
        s.colourMode = c.colour;
        SCOPED_TRACE("Bayer mode " + std::to_string(c.bayer) + " colour " +
                     std::to_string(c.colour));
        // The planes must have the coded width, which differs from s.width in Bayer mode 5.
        const EncodedStream e =
            encodeRvl(s, testPlanes(componentsOf(c.format), codedWidth(s), 16, 8, 5));
        // The same stream is decoded in both output orders, because the order is a setting of the
        // decoder and not part of the stream.
        for (bool interleaved : {false, true}) {
            const Decoded d = decodeBytes(e.bytes, interleaved);
            ASSERT_EQ(d.result, 0);
            EXPECT_EQ(d.bytes, expectedOutput(e, interleaved));
        }
    }
}

TEST(RvlRoundTrip, InterleavedOutputPutsThePixelComponentsTogether) {
    EncoderSettings s = base(7, 2, 1, 16, 8);
    const std::vector<Plane> planes = testPlanes(3, 16, 8, 8, 6);
    const EncodedStream e = encodeRvl(s, planes);
    const Decoded d = decodeBytes(e.bytes, true);
    ASSERT_EQ(d.result, 0);
    // Six samples cover two pixels, enough to tell this order from whole planes, which would start
    // with six samples of plane 0.
    const std::vector<int> got = samplesOf(d.bytes.data(), 6);
    EXPECT_EQ(got, (std::vector<int>{planes[0][0], planes[1][0], planes[2][0], planes[0][1],
                                     planes[1][1], planes[2][1]}));
}
