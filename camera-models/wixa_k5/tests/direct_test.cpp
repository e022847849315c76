// Wixa-K5 handlers called directly, past the framework's bounds: a width below the grade's
// minimum meets the window rule of the g8 grade.
#include "model_testing/direct_model_test.h"
#include "wixa_k5/handlers.h"

#include <gtest/gtest.h>

namespace {

using model_testing::int_value;

class WixaDirectTest : public model_testing::DirectModelTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("wixa_k5_g8")); }
};

TEST_F(WixaDirectTest, ANarrowWindowMovesRightToTheMinimumEnd) {
    const VZValue x0 = int_value(VZ_INT, 0);
    ASSERT_EQ(vzDevice_SetProperty(0, vzProperty_ParseName(0, "ROI.X0"), &x0), 0);
    VZValue w = int_value(VZ_INT, 100);
    EXPECT_EQ(set_windowW(0, &w), 6);
    EXPECT_EQ(w.value.i, 96);
    EXPECT_EQ(reg(0x13, 2), 800u);
    EXPECT_EQ(reg(0x17, 2), 895u);
}

TEST_F(WixaDirectTest, AnExposureOutsideTheCountRangeIsRefused) {
    VZValue ms{};
    ms.type = VZ_FLOAT;
    ms.value.f = 0.002f; // 80 cycles
    EXPECT_EQ(set_exptimeOdd(0, &ms), -994);
    EXPECT_EQ(set_exptime(0, &ms), -994);
}

} // namespace
