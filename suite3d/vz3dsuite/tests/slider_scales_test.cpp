// The four sliders' scales: positions, values and texts, and the ranges that would divide by a
// zero step or take powers of negative numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "vz3dsuite/slider_scales.h"

namespace {

using vz3dsuite::SliderScale;

TEST(SliderScales, PositionsAndValues) {
    const struct {
        SliderScale scale;
        float min, max;
        double value;
        int position;       // where the value puts the slider
        int back;           // a position moved to
        double valueAtBack; // and its value
    } cases[] = {
        {SliderScale::Int, 0, 1000, 123, 12, 12, 120},
        {SliderScale::Int, 0, 1000, 1000, 100, 37, 370},
        {SliderScale::Int, 0, 50, 25, 50, 1, 1}, // 0.5 and the half
        {SliderScale::Int, 0, 50, 25, 50, 2, 1},
        {SliderScale::Int, 0, 50, 25, 50, 3, 2},
        {SliderScale::Curvix, 0, 100, 50, 14, 14, 49},
        {SliderScale::Curvix, 0, 100, 100, 100, 50, 78},
        {SliderScale::Curvix, 0, 100, 0, 0, 0, 0},
        {SliderScale::Value, 0, 2000, 1234.5, 61, 61, 1220},
        // In single precision the top lands just under the last position.
        {SliderScale::Log, 0, 100, 100, 99, 100, 100},
        {SliderScale::Log, 0, 100, 0, 0, 1, std::pow(1.0f / std::pow(100.0f, 0.65f), 2.857143f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.scale) << " " << c.value << " " << c.back);
        const auto range = vz3dsuite::MakeSliderRange(c.min, c.max);
        EXPECT_EQ(vz3dsuite::SliderPosition(c.scale, range, c.value), c.position);
        EXPECT_NEAR(vz3dsuite::SliderValue(c.scale, range, c.back), c.valueAtBack, 1e-4);
    }
    // The slider's extent: the log scale starts one position above min / step.
    const auto percent = vz3dsuite::MakeSliderRange(0, 100);
    EXPECT_EQ(vz3dsuite::LowestPosition(SliderScale::Log, percent), 1);
    EXPECT_EQ(vz3dsuite::LowestPosition(SliderScale::Value, percent), 0);
    EXPECT_EQ(vz3dsuite::HighestPosition(vz3dsuite::MakeSliderRange(0, 1000)), 100);
    EXPECT_EQ(vz3dsuite::LowestPosition(SliderScale::Int, vz3dsuite::MakeSliderRange(200, 1200)),
              20);
}

TEST(SliderScales, DegenerateRangesStayFinite) {
    for (const SliderScale scale :
         {SliderScale::Int, SliderScale::Curvix, SliderScale::Log, SliderScale::Value}) {
        SCOPED_TRACE(static_cast<int>(scale));
        const auto flat = vz3dsuite::MakeSliderRange(7, 7); // step 0
        EXPECT_EQ(vz3dsuite::SliderPosition(scale, flat, 7), 0);
        EXPECT_EQ(vz3dsuite::SliderPosition(scale, flat, 100), 0);
        EXPECT_EQ(vz3dsuite::LowestPosition(scale, flat), 0);
        EXPECT_EQ(vz3dsuite::HighestPosition(flat), 0);
        EXPECT_TRUE(std::isfinite(vz3dsuite::SliderValue(scale, flat, 5)));
        // A value below min stays at the low end instead of a power of a negative number.
        const auto range = vz3dsuite::MakeSliderRange(10, 110);
        const int below = vz3dsuite::SliderPosition(scale, range, -50);
        EXPECT_LE(below, vz3dsuite::SliderPosition(scale, range, 10));
        EXPECT_TRUE(std::isfinite(vz3dsuite::SliderValue(scale, range, below)));
    }
}

TEST(SliderScales, Texts) {
    const struct {
        SliderScale scale;
        double value;
        const char* moved;
        const char* set;
    } cases[] = {
        {SliderScale::Value, 1234.5, "1234.50", "1234.500"},
        {SliderScale::Value, 12345.6, "12345.6", "12345.600"},
        {SliderScale::Value, 0.25, "0.250", "0.250"},
        {SliderScale::Log, 999.9, "999.900", "999.900"},
        {SliderScale::Int, 49, "49", "49"},
        {SliderScale::Curvix, -3, "-3", "-3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vz3dsuite::SliderMoveText(c.scale, c.value), c.moved) << c.value;
        EXPECT_EQ(vz3dsuite::SliderSetText(c.scale, c.value), c.set) << c.value;
    }
}

} // namespace
