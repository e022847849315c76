// Colour transforms and the output layouts.
#include <gtest/gtest.h>

#include <string>

#include "colour_output.h"
#include "image_memory.h"
#include "platform/debuglog.h"
#include "rvl_error.h"
#include "rvl_test_encoder.h"

using namespace Velzora::RVL;

namespace {

std::array<int, 3> pixel(int mode, int depth, int kernel, int c0, int c1, int c2) {
    std::array<int, 3> r{};
    colourTransformPixel(mode, depth, kernel, c0, c1, c2, r[0], r[1], r[2]);
    return r;
}

// Fills the header by hand instead of parsing one. Fields not assigned here keep RvlMainHeader's
// defaults, so the Bayer, colour mode and mode 5 width settings are up to the test.
RvlMainHeader header(int format, int width, int height) {
    RvlMainHeader h;
    h.componentFormat = static_cast<std::uint8_t>(format);
    h.components = format == 1 ? 1 : (format == 4 ? 4 : 3);
    h.halfRateChroma = format == 3;
    h.width = width;
    h.headerWidth = static_cast<std::uint16_t>(width);
    h.height = static_cast<std::uint16_t>(height);
    h.bitDepth = 8;
    return h;
}

// A sample takes two bytes in the output, hence the factor of 2. The buffer starts at zero, so
// samples that writeOutput leaves alone read back as 0, which the half-rate test relies on.
std::vector<int> output(const RvlMainHeader& h, const image_memory& planes, bool interleaved) {
    std::vector<std::uint8_t> out(2 * outputSampleCount(h), 0);
    writeOutput(h, planes, interleaved, out.data());
    return rvltest::samplesOf(out.data(), outputSampleCount(h));
}

} // namespace

TEST(RvlColour, WorkedPixels) {
    // In mode 4 the two differences are stored with M = 255 added, so 255, 255 means no difference
    // and the pixel is grey at 100.
    EXPECT_EQ(pixel(4, 8, 0, 100, 255, 255), (std::array<int, 3>{100, 100, 100}));
    EXPECT_EQ(pixel(2, 8, 0, 128, 128, 128), (std::array<int, 3>{128, 128, 128}));
    EXPECT_EQ(pixel(1, 8, 0, 16, 128, 128), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(pixel(1, 8, 0, 235, 128, 128), (std::array<int, 3>{255, 255, 255}));
    // Mode 3 shifts by 4 at 8 bits with a Haar kernel, by 2 with a 5/3 kernel.
    EXPECT_EQ(pixel(3, 8, 0, 128 << 4, 128 << 4, 128 << 4), (std::array<int, 3>{128, 128, 128}));
    EXPECT_EQ(pixel(3, 8, 3, 100 << 2, 128 << 2, 128 << 2), (std::array<int, 3>{100, 100, 100}));
    EXPECT_EQ(pixel(9, 8, 0, 100, 127, 127), (std::array<int, 3>{100, 101, 100}));
    EXPECT_EQ(pixel(11, 8, 0, 50, 128, 128), (std::array<int, 3>{51, 51, 50}));
    EXPECT_EQ(pixel(2, 8, 0, 255, 255, 255)[0], 255); // limited to M
    // Modes 6 and 7 are rejected for a single pixel here, yet BayerCellTransforms selects them
    // through the header for four-plane output.
    for (int mode : {6, 7, 8, 12, 13, 14, 15}) {
        EXPECT_THROW(pixel(mode, 8, 0, 1, 2, 3), RvlError) << mode;
    }
}

TEST(RvlColour, InvertibleModesRoundTripEveryValue) {
    for (int mode : {4, 5, 10}) {
        for (int depth : {8, 10, 14}) {
            // With M added, the differences of modes 4 and 10 range over 0 to 2M; at 14 bits that
            // is 32766, which still fits a 16-bit plane sample. In mode 4 at 8 bits, (0, 255, 0)
            // becomes (127, 0, 0), the lowest end for both differences.
            const int M = (1 << depth) - 1;
            for (int r : {0, 1, M / 3, M - 1, M}) {
                for (int g : {0, 7, M / 2, M}) {
                    for (int b : {0, 2, M / 5, M}) {
                        int c0, c1, c2;
                        rvltest::forwardColour(mode, depth, r, g, b, c0, c1, c2);
                        EXPECT_EQ(pixel(mode, depth, 0, c0, c1, c2), (std::array<int, 3>{r, g, b}))
                            << mode << " " << depth;
                    }
                }
            }
        }
    }
}

TEST(RvlColour, TransformNamesGoToTheDiagnostics) {
    std::string log;
    // The sink holds a reference to the local log, so it has to be replaced before this test
    // returns.
    platform::set_debug_sink([&](std::string_view t) { log += t; });
    image_memory planes(3, 4, 4, 0);
    colourTransform(planes, 10, 8, 0);
    colourTransform(planes, 5, 8, 0);
    platform::set_debug_sink({});
    // Two transforms ran, but only mode 10 adds text; mode 5 must stay silent.
    EXPECT_EQ(log, " -> YCoCg-R lossless transformation \n");
}

TEST(RvlOutput, BigEndianPlainInterleavedAndHalfRateLayouts) {
    RvlMainHeader h = header(2, 4, 4);
    image_memory planes(3, 4, 4, 0);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 16; ++i) {
            // The hundreds give the plane and the rest the raster position, so a misplaced sample
            // shows where it came from.
            planes.plane(c)[i] = static_cast<std::int16_t>(100 * c + i);
        }
    }
    planes.at(0, 0, 0) = 0x0123;
    std::vector<std::uint8_t> raw(2 * 48);
    writeOutput(h, planes, false, raw.data());
    EXPECT_EQ(raw[0], 0x01);
    EXPECT_EQ(raw[1], 0x23);
    const std::vector<int> planar = output(h, planes, false);
    EXPECT_EQ(planar[1], 1);
    EXPECT_EQ(planar[16], 100);
    const std::vector<int> inter = output(h, planes, true);
    EXPECT_EQ(std::vector<int>(inter.begin(), inter.begin() + 6),
              (std::vector<int>{0x0123, 100, 200, 1, 101, 201}));

    h = header(3, 4, 4);
    const std::vector<int> half = output(h, planes, true); // the flag has no effect
    // Two pixels share one chroma pair, written as plane 1, luma, plane 2, luma. Luma 2 and 3 go
    // with chroma index 1, so half-rate chroma is packed at the left of its row.
    EXPECT_EQ(std::vector<int>(half.begin(), half.begin() + 8),
              (std::vector<int>{100, 0x0123, 200, 1, 101, 2, 201, 3}));
    EXPECT_EQ(half[32], 0); // 2 x W x H samples of a buffer of 3 x W x H
}

TEST(RvlOutput, BayerMosaics) {
    RvlMainHeader h = header(4, 4, 4);
    image_memory planes(4, 4, 4, 0);
    planes.at(0, 0, 0) = 11; // a
    planes.at(1, 0, 0) = 22; // b
    planes.at(2, 0, 0) = 33; // c
    planes.at(3, 0, 0) = 44; // d
    h.bayerMode = 1;
    std::vector<int> m = output(h, planes, false);
    // Four 4 x 4 planes make an 8 x 8 mosaic, so index 8 starts the second row and the top left
    // cell reads a d over c b.
    EXPECT_EQ(m[0], 11);
    EXPECT_EQ(m[1], 44);
    EXPECT_EQ(m[8], 33);
    EXPECT_EQ(m[9], 22);

    // Modes 3 and 4: constant lows with zero highs give a constant mosaic.
    for (int mode : {3, 4}) {
        h.bayerMode = static_cast<std::uint8_t>(mode);
        image_memory flat(4, 4, 4, 0);
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 16; ++i) {
                // Taking away the mid level 128 leaves a low of 10 and highs of 0, so 42 is
                // expected at all 64 positions.
                flat.plane(c)[i] = static_cast<std::int16_t>(c == 0 ? 10 + 128 : 128);
            }
        }
        m = output(h, flat, false);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(m[i], 10 + 32) << mode << " " << i; // no = 6: +32 after the inverse
        }
    }

    // Mode 2: green from component 0 in columns, red and blue from the half-width planes.
    RvlMainHeader h2 = header(2, 4, 2);
    h2.bayerMode = 2;
    image_memory three(3, 4, 2, 0);
    for (int x = 0; x < 4; ++x) {
        three.at(0, x, 0) = static_cast<std::int16_t>(50 + x);
    }
    three.at(1, 0, 0) = 7;
    three.at(2, 0, 0) = 9;
    m = output(h2, three, false);
    // Rows are 4 samples wide. Phase 0 puts green 51 in the upper row and 50 in the lower one;
    // phase 1 swaps the rows of the two greens, and 7 and 9 move to the free places.
    EXPECT_EQ((std::vector<int>{m[0], m[1], m[4], m[5]}), (std::vector<int>{7, 51, 50, 9}));
    h2.bayerPhase = 1;
    m = output(h2, three, false);
    EXPECT_EQ((std::vector<int>{m[0], m[1], m[4], m[5]}), (std::vector<int>{50, 7, 9, 51}));

    // Mode 5: three planes side by side over the header width.
    RvlMainHeader h5 = header(2, 4, 4);
    h5.bayerMode = 5;
    h5.headerWidth = 10;
    h5.width5 = 12;
    for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < 4; ++x) {
            three.at(c, x, 0) = static_cast<std::int16_t>(10 * c + x);
        }
    }
    image_memory p5(3, 4, 4, 0);
    for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < 4; ++x) {
            p5.at(c, x, 1) = static_cast<std::int16_t>(10 * c + x);
        }
    }
    m = output(h5, p5, false);
    // Rows are 10 samples long, so row 1 starts at index 10. The three planes hold 12 samples for
    // it, and the last two, 22 and 23, are cut off.
    EXPECT_EQ(std::vector<int>(m.begin() + 10, m.begin() + 20),
              (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21}));
}

TEST(RvlOutput, BayerCellTransforms) {
    RvlMainHeader h = header(4, 2, 2);
    h.bayerMode = 1;
    image_memory planes(4, 2, 2, 0);
    // Kind 2 (colour mode 7), phase 0: e0 = (1, 0), e1 = (0, 1); no = 6.
    h.colourMode = 7;
    planes.at(3, 0, 0) = 40; // at (1, 0): e0
    planes.at(2, 0, 0) = 30; // at (0, 1): e1
    std::vector<int> m = output(h, planes, false);
    EXPECT_EQ(m[4], 30 + 40 - 64);
    planes.at(2, 0, 0) = 100;
    m = output(h, planes, false);
    EXPECT_EQ(m[4], 63); // limited to 2^6 - 1

    // Kind 1 (colour mode 6): a grey cell stays grey.
    h.colourMode = 6;
    for (int c = 0; c < 4; ++c) {
        planes.at(c, 0, 0) = 128;
    }
    m = output(h, planes, false);
    EXPECT_EQ((std::vector<int>{m[0], m[1], m[4], m[5]}), (std::vector<int>{128, 128, 128, 128}));
}
