// The range filter on a few pixels (stretch, histogram, automatic levels, project keys) and the
// tap geometries.
#include "image_fixture.h"
#include "vazi/range_filter.h"
#include "vazi/tap_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace vazi_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes one image through the filter disabled and then enabled. The levels applied in the second
// pass come from the histogram the first pass left behind, so the order of the calls matters.
TEST(RangeFilter, StretchesFourPixelsBetweenDarkAndLight) {
    PvRangeFilter filter;
    PvBuffer in;
    fill(in, 4, 1, PvPixelMono8, {10, 20, 30, 40});
    // Even while disabled, Process has to count the pixels, because the histogram and
    // AutoConfigure below rely on this pass.
    EXPECT_EQ(filter.Process(&in), &in); // disabled: the image itself
    std::uint32_t bins[256], max = 0;
    ASSERT_TRUE(filter.GetHistogram(bins, 256, max).IsOK());
    // max is the largest count in a single bin, not the brightest value: four different pixels
    // give 1.
    EXPECT_EQ(max, 1u);
    EXPECT_EQ(bins[10] + bins[20] + bins[30] + bins[40], 4u);
    ASSERT_TRUE(filter.AutoConfigure().IsOK());
    EXPECT_EQ(filter.GetDark(), 10);
    EXPECT_EQ(filter.GetLight(), 40);
    filter.SetEnabled(true);
    const PvBuffer* out = filter.Process(&in);
    ASSERT_NE(out, &in);
    // With dark 10 and light 40, 20 becomes (20 - 10) * 255 / 30 = 85 and 30 becomes 170; the ends
    // land on 0 and 255.
    EXPECT_EQ(bytes_of(*out), (Bytes{0, 85, 170, 255}));
    EXPECT_EQ(bytes_of(in), (Bytes{10, 20, 30, 40})); // the received image stays
}

TEST(RangeFilter, WholeImagesCountAndMapEveryByte) {
    // Widths around the four-byte steps, RGB8 (three samples a pixel) too.
    for (const auto& [w, type] :
         {std::pair{7u, PvPixelMono8}, std::pair{8u, PvPixelMono8}, std::pair{5u, PvPixelRGB8}}) {
        const std::uint32_t h = 3, bytes = w * h * (type == PvPixelRGB8 ? 3 : 1);
        Bytes data(bytes);
        for (std::uint32_t i = 0; i < bytes; ++i)
            data[i] = static_cast<std::uint8_t>(i * 37 % 7 * 40); // repeated values, 0..240
        PvBuffer in;
        fill(in, w, h, type, data);
        PvRangeFilter filter;
        filter.SetEnabled(true);
        ASSERT_TRUE(filter.SetLight(200).IsOK());
        ASSERT_TRUE(filter.SetDark(40).IsOK());
        const PvBuffer* out = filter.Process(&in);
        ASSERT_NE(out, &in);
        std::uint32_t bins[256], max = 0, expected[256] = {};
        ASSERT_TRUE(filter.GetHistogram(bins, 256, max).IsOK());
        Bytes mapped;
        // Works out histogram and output independently of the filter. Adding 80, half the range of
        // 160, rounds to nearest: 80 gives (40 * 255 + 80) / 160 = 64, where plain division would
        // give 63.
        for (const std::uint8_t v : data) {
            ++expected[v];
            mapped.push_back(v <= 40 ? 0 : v >= 200 ? 255 : ((v - 40) * 255 + 80) / 160);
        }
        // Comparing all 256 bins also catches counts that land on values the image lacks.
        EXPECT_TRUE(std::equal(bins, bins + 256, expected)) << w;
        EXPECT_EQ(bytes_of(*out), mapped) << w;
    }
}

TEST(RangeFilter, ColourKeepsAlphaAndOtherFormatsPassThrough) {
    PvRangeFilter filter;
    filter.SetEnabled(true);
    ASSERT_TRUE(filter.SetLight(100).IsOK());
    PvBuffer bgra;
    fill(bgra, 1, 1, PvPixelBGRa8, {50, 100, 200, 7});
    // Dark is still 0, so 50 becomes 127.5, rounded up to 128; 200 lies above light and clamps to
    // 255. The fourth byte, alpha, stays 7.
    EXPECT_EQ(bytes_of(*filter.Process(&bgra)), (Bytes{128, 255, 255, 7}));
    PvBuffer mono16;
    fill(mono16, 1, 1, PvPixelMono16, {1, 2});
    EXPECT_EQ(filter.Process(&mono16), &mono16);
    // max starts at 9 so that the 0 expected below must have been written by GetHistogram.
    std::uint32_t bins[256], max = 9;
    filter.GetHistogram(bins, 256, max);
    // The Mono16 image passed through uncounted, and the counts of the BGRa8 image before it are
    // gone too, which leaves AutoConfigure nothing to work from.
    EXPECT_EQ(max, 0u);
    EXPECT_EQ(filter.AutoConfigure().GetCode(), PvResult::Code::STATE_ERROR);
    EXPECT_EQ(filter.GetHistogram(bins, 16, max).GetCode(), PvResult::Code::BUFFER_TOO_SMALL);
}

TEST(RangeFilter, LevelsStayOrderedAndRoundTripThroughAProject) {
    PvRangeFilter filter;
    ASSERT_TRUE(filter.SetLight(40).IsOK());
    // Equal levels are refused as well as reversed ones: the stretch divides by light - dark.
    EXPECT_EQ(filter.SetDark(40).GetCode(), PvResult::Code::INVALID_PARAMETER);
    ASSERT_TRUE(filter.SetDark(12).IsOK());
    filter.SetEnabled(true);
    PvConfigurationWriter writer;
    ASSERT_TRUE(filter.Save(writer).IsOK());
    PvString text;
    ASSERT_TRUE(writer.SaveToString(text).IsOK());
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(text).IsOK());
    // A new filter starts disabled, so the enabled state checked below can only come from the
    // stored text.
    PvRangeFilter loaded;
    ASSERT_TRUE(loaded.Load(reader).IsOK());
    EXPECT_TRUE(loaded.IsEnabled());
    EXPECT_EQ(loaded.GetDark(), 12);
    EXPECT_EQ(loaded.GetLight(), 40);

    // Dark 200 above light 100 must be refused on loading too, and the filter keeps the dark level
    // it had.
    PvConfigurationWriter bad;
    bad.Store(PvString("200"), "rangefilterdark");
    bad.Store(PvString("100"), "rangefilterlight");
    bad.SaveToString(text);
    PvConfigurationReader bad_reader;
    bad_reader.LoadFromString(text);
    EXPECT_EQ(loaded.Load(bad_reader).GetCode(), PvResult::Code::INVALID_DATA);
    EXPECT_EQ(loaded.GetDark(), 12);
}

TEST(TapFilter, GeometriesPutPixelsBackInImageOrder) {
    ASSERT_EQ(PvTapFilter::GetSupportedGeometryCount(), 5u);
    EXPECT_EQ(PvTapFilter::GetSupportedGeometryName(3), "Geometry_2XE_1Y");
    EXPECT_EQ(PvTapFilter::GetSupportedGeometryValue(9), -1);
    // Two lines of four pixels as the taps sent them.
    const Bytes sent = {1, 2, 3, 4, 5, 6, 7, 8};
    // In 2X_1Y the second tap starts at the middle of the line, so 1, 2, 3, 4 go to columns 0, 2,
    // 1, 3. In 2XE_1Y it runs inwards from the right end: columns 0, 3, 1, 2.
    const struct {
        std::int32_t geometry;
        Bytes image;
    } cases[] = {
        {PvTapGeometry1X_1Y, {1, 2, 3, 4, 5, 6, 7, 8}},
        {PvTapGeometry1X2_1Y, {1, 2, 3, 4, 5, 6, 7, 8}},
        {PvTapGeometry2X_1Y, {1, 3, 2, 4, 5, 7, 6, 8}},
        {PvTapGeometry2XE_1Y, {1, 3, 4, 2, 5, 7, 8, 6}},
        {PvTapGeometry1X_2YE, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        // The geometry's value serves as the list index here, so values and list order have to
        // stay in step.
        SCOPED_TRACE(PvTapFilter::GetSupportedGeometryName(c.geometry).str());
        PvTapFilter taps;
        ASSERT_TRUE(taps.SetGeometry(c.geometry).IsOK());
        PvBuffer in, out;
        fill(in, 4, 2, PvPixelMono8, sent);
        ASSERT_TRUE(taps.Execute(&in, &out).IsOK());
        EXPECT_EQ(bytes_of(out), c.image);
    }
    // Bottom lines come upwards: line 1 of four is the image's last.
    PvTapFilter taps;
    // Two lines look the same in this geometry with or without reordering, hence four: they go to
    // rows 0, 3, 1, 2.
    taps.SetGeometry(PvTapGeometry1X_2YE);
    PvBuffer in, out;
    fill(in, 1, 4, PvPixelMono8, {1, 2, 3, 4});
    ASSERT_TRUE(taps.Execute(&in, &out).IsOK());
    EXPECT_EQ(bytes_of(out), (Bytes{1, 3, 4, 2}));
    // Mono12Packed puts two pixels into three bytes with the middle one shared, so pixels cannot
    // be moved as whole bytes.
    PvBuffer packed;
    fill(packed, 2, 1, PvPixelMono12Packed, {1, 2, 3});
    EXPECT_EQ(taps.Execute(&packed, &out).GetCode(), PvResult::Code::NOT_SUPPORTED);
    // 5 equals the number of geometries, one past the last list index.
    EXPECT_EQ(taps.SetGeometry(5).GetCode(), PvResult::Code::INVALID_PARAMETER);
}

} // namespace
