// Zarn-K5 handlers called directly, past the framework's checks of the property bounds: the window
// and LUT-window setters, which keep the window's start, and an exposure outside the count range.
#include "model_testing/direct_model_test.h"
#include "zarn_k5/handlers.h"

#include <gtest/gtest.h>

namespace {

using model_testing::int_value;

// Runs the window, LUT-window and exposure setters directly on an opened camera. The write helper
// prepares the starting state through the public property call, so only the setter under test
// skips the framework. Each test then compares the status, the value left in the caller's record
// and the register bytes read with reg, because a setter may apply less or more than was asked.
class ZarnDirectTest : public model_testing::DirectModelTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("zarn_k5_g8")); }
    void write(const char* path, int32_t v) {
        const VZValue value = int_value(VZ_INT, v);
        ASSERT_EQ(vzDevice_SetProperty(0, vzProperty_ParseName(0, path), &value), 0) << path;
    }
};

TEST_F(ZarnDirectTest, WindowSettersKeepTheStartAndMeetTheMinimumEnd) {
    const struct {
        const char* name;
        StatusCode (*setter)(int, const VZValue*);
        int32_t x0, x1, value; // the window before, the value set
        int32_t applied;       // what the caller's record holds after
        // For a start of 400 the step of 32 gives 384; the width of 512 would end at column 895,
        // which the minimum for starts right of 352 raises to 927.
        uint32_t new_x0, new_x1;
    } cases[] = {
        {"narrow width ends at column 895", set_windowW, 0, 1311, 100, 896, 0, 895},
        {"width past the sensor end is cut", set_windowW, 800, 1311, 1024, 512, 800, 1311},
        {"width after a start right of 352", set_windowW, 384, 1311, 100, 544, 384, 927},
        {"start right of 352 raises the end", set_windowX, 0, 511, 400, 384, 384, 927},
        {"start keeps the width", set_windowX, 0, 1023, 64, 64, 64, 1087},
        {"start near the end shortens the window", set_windowX, 0, 1023, 1000, 992, 992, 1311},
    };
    for (const auto& c : cases) {
        write("ROI.X0", c.x0);
        write("ROI.X1", c.x1);
        VZValue v = int_value(VZ_INT, c.value);
        EXPECT_EQ(c.setter(0, &v), 6) << c.name;
        EXPECT_EQ(v.value.i, c.applied) << c.name;
        EXPECT_EQ(reg(0x13, 2), c.new_x0) << c.name;
        EXPECT_EQ(reg(0x17, 2), c.new_x1) << c.name;
        EXPECT_EQ(reg(0x104, 2), c.new_x1) << c.name; // mirrored into the data path
    }
}

TEST_F(ZarnDirectTest, RowSettersKeepTheStart) {
    write("ROI.Y0", 1000);
    write("ROI.Y1", 1049);
    VZValue h = int_value(VZ_INT, 200);
    EXPECT_EQ(set_windowH(0, &h), 6);
    // The last row is 1081, so from row 1000 only 82 of the 200 rows fit.
    EXPECT_EQ(h.value.i, 82);
    EXPECT_EQ(reg(0x15, 2), 1000u);
    EXPECT_EQ(reg(0x19, 2), 1081u);
    VZValue y = int_value(VZ_INT, 100);
    // Status 0 here, since the height of 82 fits unchanged: 100 + 82 - 1 = 181. The start of 1050
    // below must cut the window and returns 6.
    EXPECT_EQ(set_windowY(0, &y), 0);
    EXPECT_EQ(reg(0x19, 2), 181u);
    y = int_value(VZ_INT, 1050);
    EXPECT_EQ(set_windowY(0, &y), 6);
    EXPECT_EQ(reg(0x15, 2), 1050u);
    EXPECT_EQ(reg(0x19, 2), 1081u);
}

TEST_F(ZarnDirectTest, TheLutWindowKeepsItsStart) {
    write("LUT.X0", 1300);
    write("LUT.X1", 1301);
    VZValue w = int_value(VZ_INT, 100);
    EXPECT_EQ(set_lutW(0, &w), 6);
    // Columns 1300 to 1311 leave 12.
    EXPECT_EQ(w.value.i, 12);
    EXPECT_EQ(reg(0xD4, 2), 1300u);
    EXPECT_EQ(reg(0xD8, 2), 1311u);
    write("LUT.Y0", 1000);
    VZValue h = int_value(VZ_INT, 200);
    EXPECT_EQ(set_lutH(0, &h), 6);
    EXPECT_EQ(h.value.i, 82);
    EXPECT_EQ(reg(0xD6, 2), 1000u);
    EXPECT_EQ(reg(0xDA, 2), 1081u);
}

TEST_F(ZarnDirectTest, AnExposureOutsideTheCountRangeIsRefused) {
    const uint32_t before = reg(0x21, 3);
    VZValue ms{};
    ms.type = VZ_FLOAT;
    // In units of four that is 20000000, above the 16777215 a three-byte register can hold.
    ms.value.f = 2000.0f; // 80000000 cycles
    EXPECT_EQ(set_exptime(0, &ms), -994);
    ms.value.f = 0.002f; // 80 cycles
    EXPECT_EQ(set_exptime(0, &ms), -994);
    // The refused exposures must leave the register as it was.
    EXPECT_EQ(reg(0x21, 3), before);
}

} // namespace
