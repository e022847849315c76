// Fixed-point conversions of the gain and temperature registers.
#include "models/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Pins the conversions between floats and raw fixed-point numbers, their refusals with -997, and
// the temperature words. Tables of cases cover the limits of each format, and a loop sends raw
// values to float and back and expects them unchanged.
TEST(FixedPoint, FloatToFixedPointAsATable) {
    const struct {
        int integer_bits, fraction_bits;
        float x;
        StatusCode status;
        int32_t raw;
    } cases[] = {
        {4, 12, 1.5f, 0, 0x1800},
        {4, 12, 15.9999f, 0, 0xFFFF},
        {4, 12, 0.1f, 0, 0x0199}, // the fraction is truncated, not rounded (0.1 = 0x0199.99)
        {4, 12, 16.0f, -997, 0},  // the integer part does not fit 4 bits
        {3, 13, 3.99999f, 0, 0x7FFF},
        {3, 13, 8.0f, -997, 0},
        {1, 12, 1.0f, 0, 0x1000},
        {20, 13, 1.0f, -997, 0}, // more than 32 bits
        {4, 12, std::numeric_limits<float>::quiet_NaN(), -997, 0},
        {4, 12, std::numeric_limits<float>::infinity(), -997, 0},
        {32, 0, 3e9f, -997, 0}, // no 32-bit integer holds it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        int32_t raw = 0;
        // The raw result is compared only after a success, so what a refusal leaves in it is not
        // fixed here.
        EXPECT_EQ(Float2fixPoint(c.integer_bits, c.fraction_bits, c.x, &raw), c.status);
        if (c.status == 0) {
            EXPECT_EQ(raw, c.raw);
        }
    }
}

// With 12 fraction bits 0x1800 is 6144 / 4096 = 1.5.
TEST(FixedPoint, FixedPointToFloatAsATable) {
    const struct {
        int integer_bits, fraction_bits;
        int32_t raw;
        float value;
    } cases[] = {
        {4, 12, 0x1800, 1.5f},      {4, 12, 0xFFFF, 15.999756f}, {3, 13, 0x2000, 1.0f},
        {4, 12, -0x800, -0.5f}, // the integer part keeps its sign: -1 + 0.5
        {0, 32, 0x40000000, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        float v = 0;
        EXPECT_EQ(fixPoint2Float(c.integer_bits, c.fraction_bits, c.raw, &v), 0);
        EXPECT_FLOAT_EQ(v, c.value);
    }
    float v = 0;
    // 16 + 17 makes 33 bits, one more than the raw number has.
    EXPECT_EQ(fixPoint2Float(16, 17, 1, &v), -997);
}

TEST(FixedPoint, RoundTripsEveryFineGainStep) {
    // Steps of 7 run from 0 to 65534 and vary the low bits. A float holds each 16-bit value
    // exactly, so the truncation on the way back loses nothing.
    for (int32_t raw = 0; raw <= 0xFFFF; raw += 7) {
        float v = 0;
        int32_t back = 0;
        ASSERT_EQ(fixPoint2Float(4, 12, raw, &v), 0);
        ASSERT_EQ(Float2fixPoint(4, 12, v, &back), 0);
        ASSERT_EQ(back, raw);
    }
}

TEST(FixedPoint, TemperatureWords) {
    // The word is signed with 8 fraction bits: 0x1980 is 6528 / 256 = 25.5, and 0xFF80 is -128 /
    // 256 = -0.5.
    EXPECT_EQ(TempFixPoint2Float(0x1980), 25.5f);
    EXPECT_EQ(TempFixPoint2Float(0xFF80), -0.5f);
    EXPECT_EQ(TempFixPoint2Float(0x1E00), 30.0f);
    EXPECT_EQ(TempFixPoint2Float(0xF6F0), -10.0f + 0.9375f);
    EXPECT_EQ(TempFixPoint2Float(0x71980), 25.5f); // only the low 16 bits count
}

} // namespace
