// Tesk-P6 handlers called directly, past the framework's bounds and window steps: built once per
// model (VZ_MODEL) with that model's tree and binding.
#include "model_testing/direct_model_test.h"
#include "p6/handlers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using model_testing::int_value;

class DirectTest : public model_testing::DirectModelTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(VZ_MODEL)); }
};

// The window width picks the taps: 16 up to a, 8 up to b, 4 up to c, 2 above, with the tap
// enable mask and integration start delay of each mode.
TEST_F(DirectTest, TheWidthPicksTheTaps) {
    const struct {
        const char* model;
        int32_t width;
        uint32_t mode, mask, delay;
    } cases[] = {
        {"tesk_p6q_g8", 512, 0, 0xFFFF, 113},  {"tesk_p6q_g8", 513, 1, 0x5555, 241},
        {"tesk_p6q_g8", 1024, 1, 0x5555, 241}, {"tesk_p6q_g8", 1025, 2, 0x1111, 500},
        {"tesk_p6q_g8", 2048, 2, 0x1111, 500}, {"tesk_p6q_g8", 2049, 3, 0x0101, 1016},
        {"tesk_p6q_g9", 640, 0, 0xFFFF, 113},  {"tesk_p6q_g9", 1280, 1, 0x5555, 241},
        {"tesk_p6q_g9", 1281, 2, 0x1111, 500},
    };
    for (const auto& c : cases) {
        if (std::string(VZ_MODEL) != c.model)
            continue;
        SCOPED_TRACE(c.width);
        const VZValue w = int_value(VZ_INT, c.width);
        ASSERT_EQ(ROI_TapSwitching(0, &w), 0);
        EXPECT_EQ(reg(0xC8, 1), c.mode);
        EXPECT_EQ(reg(0xD0, 2), c.mask);
        EXPECT_EQ(reg(0x12D, 2), c.delay);
        VZValue m{};
        ASSERT_EQ(get_sensorTaps(0, &m), 0);
        EXPECT_EQ(static_cast<uint32_t>(m.value.i), c.mode);
    }
}

// The tree bounds the multislope mode; the setter still refuses what would index past the
// presets.
TEST_F(DirectTest, AMultislopeModeOutsideThePresetsIsRefused) {
    for (int32_t mode : {-1, 5}) {
        const VZValue v = int_value(VZ_MODE, mode);
        traffic();
        EXPECT_EQ(set_ms_mode(0, &v), -994);
        EXPECT_TRUE(model_testing::writes(traffic()).empty());
    }
}

} // namespace
