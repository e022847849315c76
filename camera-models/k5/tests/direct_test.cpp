// Tesk-K5 handlers called directly, as the module's own handlers call each other, past the
// framework's checks: built once per model (VZ_MODEL) with that model's tree and binding.
#include "k5/handlers.h"
#include "model_testing/direct_model_test.h"
#include "platform/serlink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using model_testing::int_value;

class DirectTest : public model_testing::DirectModelTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(VZ_MODEL)); }
    bool model_is(const char* stem) const { return std::string(VZ_MODEL) == stem; }
};

// Widths below the grade's minimum (which the property's bounds refuse) meet the window rule:
// the window keeps the width and moves right to end at ME2.
TEST_F(DirectTest, NarrowWidthsEndAtTheGradesMinimumColumn) {
    const struct {
        const char* model;
        uint32_t x0, x1;
    } cases[] = {{"tesk_k5_g8", 800, 895}, {"tesk_k5q_g8", 800, 895}, {"tesk_k5_g3", 672, 767}};
    for (const auto& c : cases) {
        if (!model_is(c.model))
            continue;
        const VZValue x0 = int_value(VZ_INT, 0);
        ASSERT_EQ(vzDevice_SetProperty(0, vzProperty_ParseName(0, "ROI.X0"), &x0), 0);
        VZValue w = int_value(VZ_INT, 100);
        EXPECT_EQ(set_windowW(0, &w), 6);
        EXPECT_EQ(w.value.i, 96);
        EXPECT_EQ(reg(0x13, 2), c.x0);
        EXPECT_EQ(reg(0x17, 2), c.x1);
    }
}

// The colour models bind the fixed decimation of the earlier generation; the mono models their
// row step register.
TEST_F(DirectTest, DecimationByVariant) {
    const bool colour = model_is("tesk_k5q_g8");
    VZValue d = int_value(VZ_INT, 3);
    EXPECT_EQ(set_decimationY(0, &d), colour ? -992 : 6);
    EXPECT_EQ(reg(0x1F, 1), colour ? 1u : 3u);
    traffic();
    d = int_value(VZ_INT, 7);
    EXPECT_EQ(get_decimationY(0, &d), 0);
    EXPECT_EQ(d.value.i, colour ? 1 : 3);
    if (colour) {
        EXPECT_TRUE(traffic().empty());
    }
}

TEST_F(DirectTest, ACompressionModeSwitchesInterleaveOff) {
    VZValue on = int_value(VZ_BOOL, 1);
    ASSERT_EQ(set_triggerInterleave(0, &on), 6);
    const PropertyToken interleave = vzProperty_ParseName(0, "Trigger.Interleave");
    VZValue mode = int_value(VZ_MODE, 2);
    EXPECT_EQ(set_curvix_mode(0, &mode), 6);
    EXPECT_EQ(reg(0x0A, 1) & 1u, 0u);
    EXPECT_EQ(reg(0x805, 1) & 7u, 2u);
    EXPECT_NE(vzProperty_GetFlags(0, interleave) & VZ_FLAG_INACTIVE, 0);
}

// The shared handlers later families bind, on this model's registers.
TEST_F(DirectTest, SharedHandlersOfOtherFamilies) {
    VZValue preset = int_value(VZ_MODE, 4); // GaussianBlur
    if (!vzProperty_ParseName(0, "Convolver_3x3_0.Scale")) {
        EXPECT_EQ(models_set_convolver3x3_0Presets(0, &preset), -1000); // no convolver here
        return;
    }
    EXPECT_EQ(models_set_convolver3x3_0Presets(0, &preset), 6);
    EXPECT_EQ(reg(0x109, 2), 16u);
    EXPECT_EQ(reg(0x115, 2), 4u); // the centre coefficient
    EXPECT_EQ(models_get_convolver3x3_0Presets(0, &preset), 0);
    EXPECT_EQ(preset.value.i, 0); // without memory: Normal
    preset = int_value(VZ_MODE, 14);
    EXPECT_EQ(models_set_convolver3x3_0Presets(0, &preset), -994);
}

TEST_F(DirectTest, APropertyTheTreeLacksIsUnknown) {
    VZValue odd_even{};
    EXPECT_EQ(models_get_enOddEven(0, &odd_even), -1000);
}

TEST_F(DirectTest, AFailedProtocolByteIsReported) {
    VZValue command = int_value(VZ_COMMAND, 0);
    EXPECT_EQ(set_genicamSetprotocol(0, &command), 0);
    ASSERT_EQ(CloseCom(0), 1); // the line is gone under the camera
    EXPECT_LT(set_genicamSetprotocol(0, &command), 0);
}

} // namespace
