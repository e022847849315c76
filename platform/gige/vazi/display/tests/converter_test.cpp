// BGRa8 conversion from every source kind, the Bayer filters against the pixel kernels, and
// the RGB filter's gains, offsets and white balance.
#include "image_fixture.h"
#include "platform/gige/pixels.h"
#include "vazi/buffer_converter.h"

#include <gtest/gtest.h>

#include <random>

using namespace vazi_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds small hand-made images to PvBufferConverter and compares the BGRa8 output byte by byte.
// Expected values are written out by hand, computed by a reference kernel, or worked out again per
// pixel from the mosaic. The Bayer tests separate the 3x3 filter, which has to be selected, from
// the default that gives a whole 2x2 cell one colour. The later tests cover the RGB filter, which
// acts on grey and colour sources alike, and the refusals.
TEST(BufferConverter, EverySourceKindToBGRa8) {
    // Wide samples keep their top 8 bits: Mono10 0x0200 is 512, and 512 >> 2 = 128. A Mono12
    // sample above 12 bits clamps to 255 instead of wrapping, and 0x0010 gives 16 >> 4 = 1. Source
    // alpha is dropped: the 9 in RGBa8 comes out as 255.
    const struct {
        const char* what;
        PvPixelType type;
        Bytes in;
        Bytes out; // two pixels, B G R A each
    } cases[] = {
        {"Mono8", PvPixelMono8, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
        {"Mono10",
         PvPixelMono10,
         {0xFF, 0x03, 0x00, 0x02},
         {255, 255, 255, 255, 128, 128, 128, 255}},
        {"Mono12 out of range",
         PvPixelMono12,
         {0xFF, 0xFF, 0x10, 0x00},
         {255, 255, 255, 255, 1, 1, 1, 255}},
        {"Mono16", PvPixelMono16, {0xCD, 0xAB, 0x00, 0x01}, {0xAB, 0xAB, 0xAB, 255, 1, 1, 1, 255}},
        // 12-bit samples 0xABC and 0x123 in the two packed layouts.
        {"Mono12Packed",
         PvPixelMono12Packed,
         {0xAB, 0x3C, 0x12},
         {0xAB, 0xAB, 0xAB, 255, 0x12, 0x12, 0x12, 255}},
        {"Mono12p",
         PvPixelMono12p,
         {0xBC, 0x3A, 0x12},
         {0xAB, 0xAB, 0xAB, 255, 0x12, 0x12, 0x12, 255}},
        {"RGB8", PvPixelRGB8, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 255, 6, 5, 4, 255}},
        {"BGR8", PvPixelBGR8, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGBa8", PvPixelRGBa8, {1, 2, 3, 9, 4, 5, 6, 9}, {3, 2, 1, 255, 6, 5, 4, 255}},
    };
    // One converter serves all cases, so nothing may carry over from one pixel type to the next.
    PvBufferConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PvBuffer in, out;
        fill(in, 2, 1, c.type, c.in);
        ASSERT_TRUE(converter.Convert(&in, &out).IsOK());
        EXPECT_EQ(out.GetImage()->GetPixelType(), PvPixelBGRa8);
        EXPECT_EQ(bytes_of(out), c.out);
        EXPECT_TRUE(PvBufferConverter::IsConversionSupported(c.type, PvPixelBGRa8));
    }
}

TEST(BufferConverter, Bayer3x3IsVzcCameraLibsBilinearKernel) {
    // Small, and tall enough to be converted in several strips.
    for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{12, 6},
                               {40, 71},
                               {18, 64},
                               {13, 40},
                               {2048, 8}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // A fixed seed gives the same mosaic on each run, so a failing index can be reproduced.
        std::mt19937 random(7);
        Bytes mosaic(w * h);
        for (auto& b : mosaic)
            b = static_cast<std::uint8_t>(random());
        // The other two mosaics, GR8 and BG8, are checked in this file only with the default
        // filter.
        for (PvPixelType type : {PvPixelBayerRG8, PvPixelBayerGB8}) {
            Bytes rgb(w * h * 3);
            ASSERT_EQ(
                platform::gige::pixels::debayer_bilinear8(mosaic.data(), rgb.data(), w, h, type),
                0u);
            // Padded lines must give the same picture.
            Bytes padded;
            for (std::uint32_t y = 0; y < h; ++y) {
                padded.insert(padded.end(), mosaic.begin() + y * w, mosaic.begin() + (y + 1) * w);
                // Two filler bytes end each line. A converter that took the width for the stride
                // would read them as pixels and drift by two more on each line.
                padded.insert(padded.end(), 2, 0xEE);
            }
            PvBuffer in, out;
            fill(in, w, h, type, padded, 2);
            PvBufferConverter converter;
            ASSERT_TRUE(converter.SetBayerFilter(PvBayerFilter3X3).IsOK());
            ASSERT_TRUE(converter.Convert(&in, &out).IsOK());
            const std::uint8_t* o = out.GetImage()->GetDataPointer();
            for (std::uint32_t i = 0; i < w * h; ++i) {
                // The reference is R, G, B and the output B, G, R, A, so red is compared at offset
                // 2 and blue at offset 0.
                ASSERT_EQ(o[4 * i + 2], rgb[3 * i]) << i;
                ASSERT_EQ(o[4 * i + 1], rgb[3 * i + 1]) << i;
                ASSERT_EQ(o[4 * i], rgb[3 * i + 2]) << i;
            }
        }
    }
}

TEST(BufferConverter, BayerSimpleTakesEachCellsColours) {
    // One 2x2 cell per mosaic with red 200, greens 100 and 50, blue 10.
    const struct {
        PvPixelType type;
        Bytes cell;
    } cases[] = {
        {PvPixelBayerRG8, {200, 100, 50, 10}},
        {PvPixelBayerGB8, {100, 10, 200, 50}},
        {PvPixelBayerGR8, {100, 200, 10, 50}},
        {PvPixelBayerBG8, {10, 100, 50, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PvPixelTypeName(c.type).str());
        PvBuffer in, out;
        fill(in, 2, 2, c.type, c.cell);
        // No filter is set, so this tests the default one.
        PvBufferConverter converter;
        ASSERT_TRUE(converter.Convert(&in, &out).IsOK());
        // All four pixels get the same colour: blue 10, green (100 + 50) / 2 = 75, red 200.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bytes(out.GetImage()->GetDataPointer() + 4 * i,
                            out.GetImage()->GetDataPointer() + 4 * i + 4),
                      (Bytes{10, 75, 200, 255}));
    }
}

TEST(BufferConverter, BayerSimpleOnWideAndOddImagesKeepsTheCellRule) {
    // Wide lines take the vector path for most cells, the rest and odd edges the scalar one.
    const struct { std::uint32_t w, h; } sizes[] = {{100, 5}, {67, 3}, {2048, 2}};
    std::mt19937 random(11);
    for (const auto& size : sizes)
        for (PvPixelType type :
             {PvPixelBayerRG8, PvPixelBayerGB8, PvPixelBayerGR8, PvPixelBayerBG8}) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                         PvPixelTypeName(type).str());
            const std::uint32_t w = size.w, h = size.h;
            Bytes mosaic(w * h);
            for (auto& b : mosaic)
                b = static_cast<std::uint8_t>(random());
            PvBuffer in, out;
            fill(in, w, h, type, mosaic);
            PvBufferConverter converter;
            ASSERT_TRUE(converter.Convert(&in, &out).IsOK());
            // Red's place in the cell; blue is across from it, the greens beside.
            const int rx = type == PvPixelBayerRG8 || type == PvPixelBayerGB8 ? 0 : 1;
            // For GB8 this gives rx = 0 and ry = 1, the third byte of a cell, which is where the
            // test above puts its red 200.
            const int ry = type == PvPixelBayerRG8 || type == PvPixelBayerGR8 ? 0 : 1;
            const std::uint8_t* o = out.GetImage()->GetDataPointer();
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    // Rounds down to the cell's even corner, then holds the cell inside the image.
                    // With w = 67, x = 66 would start a cell that needs column 67, so it starts at
                    // 65 instead.
                    const std::uint32_t cx = std::min(x & ~1u, w - 2),
                                        cy = std::min(y & ~1u, h - 2);
                    auto at = [&](int dx, int dy) { return mosaic[(cy + dy) * w + cx + dx]; };
                    // The two greens are added as int, so the sum cannot wrap at 255, and the
                    // shift rounds down: 100 and 101 give 100.
                    const Bytes want = {
                        at(1 - rx, 1 - ry),
                        static_cast<std::uint8_t>((at(1 - rx, ry) + at(rx, 1 - ry)) >> 1),
                        at(rx, ry), 255};
                    ASSERT_EQ(Bytes(o + 4 * (y * w + x), o + 4 * (y * w + x) + 4), want)
                        << x << "," << y;
                }
        }
}

// The gain is applied before the offset, and only the result is clamped. In the first pixel, red
// 200 * 2 = 400 gives 255, green 20 - 50 gives 0 and blue 100 * 0.5 + 300 = 350 gives 255. In the
// second, red is 20 and green 200, both in range.
TEST(BufferConverter, GainsAndOffsetsClampTo8Bits) {
    PvBuffer in, out;
    fill(in, 2, 1, PvPixelRGB8, {200, 20, 100, 10, 250, 0});
    PvBufferConverterRGBFilter filter;
    filter.SetGainR(2.0);
    filter.SetOffsetG(-50);
    filter.SetGainB(0.5);
    filter.SetOffsetB(300);
    PvBufferConverter converter;
    converter.SetRGBFilter(filter);
    ASSERT_TRUE(converter.Convert(&in, &out).IsOK());
    EXPECT_EQ(bytes_of(out), (Bytes{255, 0, 255, 255, 255, 200, 20, 255}));
    PvBuffer grey;
    // Grey goes through the same filter per channel, so it comes out coloured: 100 becomes red
    // 200, green 50 and blue 255.
    fill(grey, 2, 1, PvPixelMono8, {100, 0});
    ASSERT_TRUE(converter.Convert(&grey, &out).IsOK());
    EXPECT_EQ(bytes_of(out), (Bytes{255, 50, 200, 255, 255, 0, 0, 255}));
    filter.Reset();
    EXPECT_EQ(filter.GetGainR(), 1.0);
    EXPECT_EQ(filter.GetOffsetB(), 0);
    // Resetting the converter's filter brings back the plain channel swap, with no gain or offset
    // left over.
    converter.ResetRGBFilter();
    ASSERT_TRUE(converter.Convert(&in, &out).IsOK());
    EXPECT_EQ(bytes_of(out), (Bytes{100, 20, 200, 255, 0, 250, 10, 255}));
}

TEST(BufferConverter, WhiteBalanceEqualsTheChannelMeansOfATintedImage) {
    PvBuffer in, bgra, out;
    fill(in, 2, 1, PvPixelRGB8, {200, 100, 50, 100, 50, 25}); // red-tinted grey
    PvBufferConverter converter;
    // White balance takes a BGRa8 image, and it is measured before any filter is set, so the gains
    // describe the untouched picture.
    ASSERT_TRUE(converter.Convert(&in, &bgra).IsOK());
    PvBufferConverterRGBFilter filter;
    ASSERT_TRUE(filter.WhiteBalance(&bgra).IsOK());
    // The means are red 150, green 75 and blue 37.5. Green is the reference, so red gets 75 / 150
    // = 0.5 and blue 75 / 37.5 = 2.
    EXPECT_DOUBLE_EQ(filter.GetGainR(), 0.5);
    EXPECT_DOUBLE_EQ(filter.GetGainG(), 1.0);
    EXPECT_DOUBLE_EQ(filter.GetGainB(), 2.0);
    converter.SetRGBFilter(filter);
    ASSERT_TRUE(converter.Convert(&in, &out).IsOK());
    EXPECT_EQ(bytes_of(out), (Bytes{100, 100, 100, 255, 50, 50, 50, 255}));
    // The RGB8 source is refused, as the filter accepts only the converted layout.
    EXPECT_EQ(filter.WhiteBalance(&in).GetCode(), PvResult::Code::INVALID_PARAMETER);
}

TEST(BufferConverter, RefusalsAndFlip) {
    PvBufferConverter converter;
    PvBuffer in, out;
    fill(in, 1, 2, PvPixelMono8, {1, 2});
    // The last argument flips the image top to bottom, so the line holding 2 comes first.
    ASSERT_TRUE(converter.Convert(&in, &out, true, true).IsOK());
    EXPECT_EQ(bytes_of(out), (Bytes{2, 2, 2, 255, 1, 1, 1, 255}));

    PvBuffer small;
    small.Alloc(4);
    // Two BGRa8 pixels need 8 bytes and the buffer has 4. With false as the third argument the
    // converter reports this instead of enlarging the output.
    EXPECT_EQ(converter.Convert(&in, &small, false).GetCode(), PvResult::Code::BUFFER_TOO_SMALL);
    // Source and output must be different buffers.
    EXPECT_EQ(converter.Convert(&in, &in).GetCode(), PvResult::Code::INVALID_PARAMETER);

    PvBuffer odd;
    fill(odd, 1, 1, 0x01100099, {0, 0});
    EXPECT_EQ(converter.Convert(&odd, &out).GetCode(), PvResult::Code::NOT_SUPPORTED);

    // Attached memory shorter than the image is refused.
    std::vector<std::uint8_t> memory(4);
    // A 4x4 Mono8 image needs 16 bytes, and only 4 are offered.
    EXPECT_EQ(out.GetImage()->Attach(memory.data(), 4, 4, PvPixelMono8, 0, 0, 4).GetCode(),
              PvResult::Code::BUFFER_TOO_SMALL);
    // The cast makes a value outside the known filters, which must be turned down when it is set,
    // not later in Convert.
    EXPECT_EQ(converter.SetBayerFilter(static_cast<PvBayerFilter>(7)).GetCode(),
              PvResult::Code::INVALID_PARAMETER);
}

} // namespace
