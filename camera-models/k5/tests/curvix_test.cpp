// Curvix on Tesk-K5-g9 (exposure clock 60 MHz, 600,000 exposure cycles at power-up): the values
// and times with their mutual limits, the times following the exposure, the presets and the user
// preset in camera memory, and the interlock with interleave.
#include "k5_test.h"

#include <gtest/gtest.h>

namespace {

using namespace k5_testing;

class CurvixTest : public K5Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
        // User_defined makes the four parameters active.
        ASSERT_EQ(set_mode("Curvix.Mode", 4), 6);
    }
};

TEST_F(CurvixTest, ValueTwoNeverExceedsValueOne) {
    ASSERT_EQ(set_int("Curvix.Value1", 150), 0);
    ASSERT_EQ(set_int("Curvix.Value2", 120), 0);
    EXPECT_EQ(set_int("Curvix.Value1", 100), 6); // value 2 follows down
    EXPECT_EQ(reg(0x77, 1), 100u);
    EXPECT_EQ(reg(0x75, 1), 100u);
    ASSERT_EQ(set_int("Curvix.Value1", 150), 0);
    int32_t applied = 0;
    EXPECT_EQ(set_int("Curvix.Value2", 180, &applied), 6);
    EXPECT_EQ(applied, 150);
    EXPECT_EQ(reg(0x75, 1), 150u);
    EXPECT_EQ(set_int("Curvix.Value2", 150), 0);
    EXPECT_EQ(get_int("Curvix.Value2"), 150);
}

TEST_F(CurvixTest, TimeOneNeverComesAfterTimeTwo) {
    ASSERT_EQ(set_int("Curvix.Time2", 600), 0);
    ASSERT_EQ(set_int("Curvix.Time1", 300), 0);
    EXPECT_EQ(set_int("Curvix.Time2", 200), 6); // time 1 follows down
    EXPECT_EQ(get_int("Curvix.Time1"), 200);
    EXPECT_EQ(reg(0x38, 3), 480000u);
    EXPECT_EQ(reg(0x3B, 3), 480000u);
    ASSERT_EQ(set_int("Curvix.Time2", 600), 0);
    int32_t applied = 0;
    EXPECT_EQ(set_int("Curvix.Time1", 700, &applied), 6);
    EXPECT_EQ(applied, 600);
    EXPECT_EQ(set_int("Curvix.Time1", 600), 0);
}

TEST_F(CurvixTest, TimesKeepTheirShareOfTheExposure) {
    ASSERT_EQ(set_int("Curvix.Time2", 900), 0);
    ASSERT_EQ(set_int("Curvix.Time1", 250), 0);
    EXPECT_EQ(reg(0x38, 3), 450000u);
    EXPECT_EQ(get_int("Curvix.Time1"), 250);
    ASSERT_EQ(set_float("ExposureTime", 5.0f), 6); // 300,000 cycles
    EXPECT_EQ(reg(0x38, 3), 225000u);
    EXPECT_EQ(get_int("Curvix.Time1"), 250);
    EXPECT_EQ(get_int("Curvix.Time2"), 900);
}

TEST_F(CurvixTest, PresetsAndTheUserPresetInCameraMemory) {
    ASSERT_EQ(set_int("Curvix.Value1", 150), 0);
    ASSERT_EQ(set_int("Curvix.Value2", 120), 0);
    ASSERT_EQ(set_int("Curvix.Time2", 600), 0);
    ASSERT_EQ(set_int("Curvix.Time1", 300), 0);
    // Normal_compression: the user values go to memory first, then the preset at 0x810 applies
    // (value 1 96, value 2 144 limited to 96, time 1 700, time 2 950).
    EXPECT_EQ(set_mode("Curvix.Mode", 2), 6);
    EXPECT_EQ(reg(0x824, 2), 150u);
    EXPECT_EQ(reg(0x826, 2), 120u);
    EXPECT_EQ(reg(0x82A, 2), 300u);
    EXPECT_EQ(reg(0x82C, 2), 600u);
    EXPECT_EQ(reg(0x77, 1), 96u);
    EXPECT_EQ(reg(0x75, 1), 96u);
    EXPECT_EQ(get_int("Curvix.Time1"), 700);
    EXPECT_EQ(get_int("Curvix.Time2"), 950);
    EXPECT_EQ(reg(0x0F, 1) & 3u, 3u); // Curvix3 response
    EXPECT_EQ(reg(0x805, 1) & 7u, 2u);
    EXPECT_TRUE(inactive("Curvix.Value1")); // parameters only in User_defined
    EXPECT_EQ(set_mode("Curvix.Mode", 4), 6);
    EXPECT_EQ(get_int("Curvix.Value1"), 150);
    EXPECT_EQ(get_int("Curvix.Value2"), 120);
    EXPECT_EQ(get_int("Curvix.Time1"), 300);
    EXPECT_EQ(get_int("Curvix.Time2"), 600);
    EXPECT_FALSE(inactive("Curvix.Value1"));
}

TEST_F(CurvixTest, OffIsTheLinearResponse) {
    ASSERT_EQ(set_int("Curvix.Value1", 150), 0);
    ASSERT_EQ(set_int("Curvix.Time2", 600), 0);
    EXPECT_EQ(set_mode("Curvix.Mode", 0), 6);
    EXPECT_EQ(reg(0x77, 1), 0u);
    EXPECT_EQ(reg(0x75, 1), 0u);
    EXPECT_EQ(reg(0x38, 3), 600000u);
    EXPECT_EQ(reg(0x3B, 3), 600000u);
    EXPECT_EQ(reg(0x0F, 1) & 3u, 0u);
}

TEST_F(CurvixTest, InterleaveAndCurvixExcludeEachOther) {
    // A Curvix mode makes interleave inactive; off, interleave locks the Curvix properties.
    EXPECT_TRUE(inactive("Trigger.Interleave"));
    ASSERT_EQ(set_mode("Curvix.Mode", 0), 6);
    EXPECT_FALSE(inactive("Trigger.Interleave"));
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    EXPECT_TRUE(inactive("Curvix.Mode"));
    const uint32_t mode = reg(0x805, 1);
    EXPECT_EQ(set_mode("Curvix.Mode", 2), 7); // inactive: nothing written
    EXPECT_EQ(reg(0x805, 1), mode);
    ASSERT_EQ(set_bool("Trigger.Interleave", 0), 6);
    EXPECT_FALSE(inactive("Curvix.Mode"));
    // Switching to a compression mode on a camera that interleaves (set behind the plug-in's back)
    // switches interleave off first.
    poke_register(0x0A, {1});
    EXPECT_EQ(set_mode("Curvix.Mode", 1), 6);
    EXPECT_EQ(reg(0x0A, 1) & 1u, 0u);
    EXPECT_TRUE(inactive("Trigger.Interleave"));
}

} // namespace
