// Norrel-C8X exposure handlers called directly, past the property's range: the full count of
// 1024 steps, which the camera holds as 0.
#include "egen/c8x_handlers.h"
#include "model_testing/direct_model_test.h"

#include <gtest/gtest.h>

namespace {

class C8xDirectTest : public model_testing::DirectModelTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("norrel_c8x_g1")); }
};

TEST_F(C8xDirectTest, FullStepCountIsHeldAsZero) {
    VZValue v{};
    v.type = VZ_FLOAT;
    v.value.f = 51.2f; // 1024 steps of 1000 cycles at 20 MHz
    EXPECT_EQ(set_exptime(0, &v), 0);
    EXPECT_EQ(reg(0x06, 2), 0u);
    VZValue back{};
    EXPECT_EQ(get_exptime(0, &back), 0);
    EXPECT_FLOAT_EQ(back.value.f, 51.2f);
    v.value.f = 51.3f;
    EXPECT_EQ(set_exptime(0, &v), -994);
    EXPECT_EQ(reg(0x06, 2), 0u);
}

} // namespace
