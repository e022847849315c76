// E-generation handlers called directly, past the property bounds, as other handlers call them.
#include "egen/handlers.h"
#include "model_testing/direct_model_test.h"

#include <gtest/gtest.h>

namespace {

class EgenDirectTest : public model_testing::DirectModelTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("norrel_n7x_g5")); }
    StatusCode set_mode(const char* path, int32_t mode) {
        const VZValue v = model_testing::int_value(VZ_MODE, mode);
        return vzDevice_SetProperty(0, vzProperty_ParseName(0, path), &v);
    }
};

// Curve parameters outside the curve's range move to its end, and the caller sees it.
TEST_F(EgenDirectTest, LutCurveParametersAreClamped) {
    const struct {
        int32_t mode;
        float value, applied;
    } cases[] = {{1, 0.3f, 0.4f}, {1, 4.5f, 4.0f}, {0, 0.2f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(set_mode("LUT.Mode", c.mode), 0);
        VZValue v{};
        v.type = VZ_FLOAT;
        v.value.f = c.value;
        EXPECT_EQ(set_lutValue(0, &v), 6);
        EXPECT_FLOAT_EQ(v.value.f, c.applied);
    }
}

} // namespace
