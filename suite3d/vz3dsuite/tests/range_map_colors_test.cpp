// The 2D map view's pictures of a map: the colour scale's ends and middle, points without data,
// a zero value range, the grey scale and rows shorter than the map.
#include "vz3dsuite/range_map_colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "../src/plane_access.h"
#include "orv3d/client/range_map.h"

namespace {

using vz3dsuite::Rgb;

orv3d::RangeMap MakeMap(const std::vector<std::vector<float>>& rows) {
    orv3d::RangeMap map(static_cast<int32_t>(rows.at(0).size()), static_cast<int32_t>(rows.size()));
    for (const auto& row : rows) {
        auto p = map.get_new_profile();
        for (size_t i = 0; i < row.size(); ++i)
            p.values()[i] = row[i];
    }
    return map;
}

Rgb PixelAt(const orv3d::Frame& frame, int x, int y) {
    const vz3dsuite::PlaneAccess r(frame, 0), g(frame, 1), b(frame, 2);
    return {r.byte(x, y), g.byte(x, y), b.byte(x, y)};
}

constexpr Rgb kLowest{0, 59, 255};
constexpr Rgb kHighest{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};

TEST(RangeMapColor, ScaleEndsNoDataAndZeroRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float v, lo, hi;
        Rgb expected;
    } cases[] = {
        {10.0f, 10.0f, 20.0f, kLowest}, {20.0f, 10.0f, 20.0f, kHighest},
        {5.0f, 10.0f, 20.0f, kLowest},  {99.0f, 10.0f, 20.0f, kHighest}, // clamped
        {0.0f, -5.0f, 5.0f, kBlack},    {nan, 10.0f, 20.0f, kBlack},
        {inf, 10.0f, 20.0f, kBlack},    {-inf, 10.0f, 20.0f, kBlack},
        {7.0f, 7.0f, 7.0f, kLowest}, // equal values: the lowest level
        {-3.0f, -3.0f, -1.0f, kLowest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vz3dsuite::RangeMapColor(c.v, {c.lo, c.hi}), c.expected) << c.v;
    // The middle of the range is in the green-to-yellow sectors: red and green up, no blue.
    const Rgb middle = vz3dsuite::RangeMapColor(15.0f, {10.0f, 20.0f});
    EXPECT_EQ(middle.green, 255);
    EXPECT_EQ(middle.blue, 0);
    // Hue falls steadily from blue to red: blue never rises as the value does.
    int last_blue = 256;
    for (float v = 10.0f; v <= 20.0f; v += 0.25f) {
        const Rgb c = vz3dsuite::RangeMapColor(v, {10.0f, 20.0f});
        EXPECT_LE(c.blue, last_blue) << v;
        last_blue = c.blue;
    }
    // A range wider than a float holds does not wrap.
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(vz3dsuite::RangeMapColor(big, {-big, big}), kHighest);
}

TEST(ValueRange, SkipsPointsWithoutData) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto range =
        vz3dsuite::GetRangeMapValueRange(MakeMap({{0.0f, 4.0f, nan}, {-2.0f, 0.0f, 9.0f}}));
    EXPECT_EQ(range.lo, -2.0f);
    EXPECT_EQ(range.hi, 9.0f);
    const auto none = vz3dsuite::GetRangeMapValueRange(MakeMap({{0.0f, 0.0f}}));
    EXPECT_EQ(none.lo, std::numeric_limits<float>::max());
    EXPECT_EQ(none.hi, std::numeric_limits<float>::lowest());
}

TEST(ColorizeRangeMap, PicturesOfMaps) {
    const auto all_zero = vz3dsuite::ColorizeRangeMap(MakeMap({{0, 0, 0}, {0, 0, 0}}));
    ASSERT_EQ(all_zero.get_width(), 3);
    ASSERT_EQ(all_zero.get_height(), 2);
    EXPECT_EQ(all_zero.get_dimension(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(all_zero, x, y), kBlack);

    const auto equal = vz3dsuite::ColorizeRangeMap(MakeMap({{5, 0, 5}}));
    EXPECT_EQ(PixelAt(equal, 0, 0), kLowest);
    EXPECT_EQ(PixelAt(equal, 1, 0), kBlack);
    EXPECT_EQ(PixelAt(equal, 2, 0), kLowest);

    const auto ramp = vz3dsuite::ColorizeRangeMap(MakeMap({{1, 2, 3}, {0, 4, 5}}));
    EXPECT_EQ(PixelAt(ramp, 0, 0), kLowest);
    EXPECT_EQ(PixelAt(ramp, 2, 1), kHighest);
    EXPECT_EQ(PixelAt(ramp, 0, 1), kBlack);
}

// The picture is painted many points at a time; every point must still have the colour of its
// value, in the vector part of a row and in its tail.
TEST(ColorizeRangeMap, EveryPointHasTheColourOfItsValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> rows(9, std::vector<float>(53));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            rows[r][c] = -40.0f + 0.37f * static_cast<float>(r * 53 + c);
    rows[1][3] = 0;
    rows[2][17] = nan;
    rows[3][40] = inf;
    rows[4][52] = -inf;
    rows[5][0] = 0;
    const orv3d::RangeMap map = MakeMap(rows);
    const vz3dsuite::ValueRange range = vz3dsuite::GetRangeMapValueRange(map);
    const orv3d::Frame picture = vz3dsuite::ColorizeRangeMap(map);
    int levels = 0;
    Rgb last{};
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const Rgb expected = vz3dsuite::RangeMapColor(rows[r][c], range);
            const Rgb got = PixelAt(picture, static_cast<int>(c), static_cast<int>(r));
            ASSERT_EQ(got, expected) << r << ", " << c;
            levels += expected == last ? 0 : 1;
            last = expected;
        }
    EXPECT_GT(levels, 200) << "the map spans the scale";
}

TEST(GrayRangeMap, WholeFiniteRangeOntoBytes) {
    const auto grey = vz3dsuite::ConvertRangeMap(MakeMap({{0.0f, 5.0f, 10.0f}}), 1);
    EXPECT_EQ(grey.get_dimension(), 1);
    const vz3dsuite::PlaneAccess p(grey, 0);
    EXPECT_EQ(p.byte(0, 0), 0);
    EXPECT_EQ(p.byte(2, 0), 255);
    EXPECT_NEAR(p.byte(1, 0), 127, 1);
    // Any mode but 1 is colour.
    EXPECT_EQ(vz3dsuite::ConvertRangeMap(MakeMap({{1.0f}}), 0).get_dimension(), 3);
    EXPECT_EQ(vz3dsuite::ConvertRangeMap(MakeMap({{1.0f}}), 7).get_dimension(), 3);
}

} // namespace
