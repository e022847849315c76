// Tesk-Y5 handlers called directly, past the window steps: the tap widths and the high-speed
// override, built with the Tesk-Y5-g8 tree and binding.
#include "model_testing/direct_model_test.h"
#include "y5/handlers.h"

#include <gtest/gtest.h>

namespace {

using model_testing::int_value;

class Y5DirectTest : public model_testing::DirectModelTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("tesk_y5_g8")); }
};

TEST_F(Y5DirectTest, TheWidthPicksTheTaps) {
    const struct {
        int32_t width;
        uint32_t code, mask, delay;
    } cases[] = {{424, 0, 0xFFFF, 43}, {425, 1, 0x5555, 10},  {852, 1, 0x5555, 10},
                 {853, 2, 0x1111, 10}, {1704, 2, 0x1111, 10}, {1705, 3, 0x0101, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const VZValue w = int_value(VZ_INT, c.width);
        ASSERT_EQ(ROI_TapSwitching(0, &w), 0);
        EXPECT_EQ(reg(0xC8, 1), c.code);
        EXPECT_EQ(reg(0xD0, 2), c.mask);
        EXPECT_EQ(reg(0x12D, 2), c.delay);
    }
    // High-speed mode: 16 taps whatever the width.
    const uint8_t on = 1;
    ASSERT_EQ(vzWrite(0, 0x38, &on, 1), 0);
    const VZValue w = int_value(VZ_INT, 2048);
    ASSERT_EQ(ROI_TapSwitching(0, &w), 0);
    EXPECT_EQ(reg(0xC8, 1), 0u);
    EXPECT_EQ(reg(0xD0, 2), 0xFFFFu);
}

} // namespace
