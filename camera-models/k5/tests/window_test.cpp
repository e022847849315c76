// The window of each grade: width step and minimum read-out span of the grade's window rule,
// start, height and row, the data-path copy, decimation and the line pause. (Widths below a
// grade's minimum, which the property's bounds refuse, are tried on the handlers directly in
// direct_test.cpp.)
#include "k5_test.h"

#include <gtest/gtest.h>

namespace {

using namespace k5_testing;

class WindowTest : public K5Test {
protected:
    uint32_t x0() { return reg(0x13, 2); }
    uint32_t x1() { return reg(0x17, 2); }
    uint32_t y0() { return reg(0x15, 2); }
    uint32_t y1() { return reg(0x19, 2); }
};

TEST_F(WindowTest, WidthStepsAndMinimumSpanOfEachGrade) {
    const struct {
        const char* model;
        int32_t width, x0_before;
        uint32_t x0, x1;
        int32_t applied;
    } cases[] = {
        // g9: 500 -> 480, ends at 863 at the least, the start moving left.
        {"tesk_k5_g9", 500, 0, 384, 863, 480},
        // g9 right of column 384: the end reaches 895, then the width is a whole step again.
        {"tesk_k5_g9", 480, 400, 400, 975, 576},
        // The other grades at their smallest width: the end at ME2 at the least, moving the
        // start, or at ME1 right of S0, without a whole step.
        {"tesk_k5_g8", 544, 0, 352, 895, 544},
        {"tesk_k5q_g8", 544, 0, 352, 895, 544},
        {"kestov_k5_g8", 544, 0, 352, 895, 544},
        {"tesk_k5_g8", 544, 360, 360, 927, 568},
        {"tesk_k5_g5", 416, 0, 416, 831, 416},
        {"tesk_k5_g3", 288, 0, 480, 767, 288},
        {"kestov_k5_g3", 300, 0, 480, 767, 288},
        // A window past the sensor's last column keeps its width and moves left.
        {"tesk_k5_g8", 640, 1000, 672, 1311, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.width));
        TearDown();
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        poke_register(0x13, le(c.x0_before, 2));
        int32_t applied = 0;
        EXPECT_EQ(set_int("Window.W", c.width, &applied), 6);
        EXPECT_EQ(x0(), c.x0);
        EXPECT_EQ(x1(), c.x1);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(get_int("Window.W"), static_cast<int32_t>(c.x1 - c.x0 + 1));
        // The data path sees the same columns.
        EXPECT_EQ(reg(0x100, 2), c.x0);
        EXPECT_EQ(reg(0x104, 2), c.x1);
    }
}

TEST_F(WindowTest, SpinStepsGrowByAWholeStep) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    ASSERT_EQ(set_int("Window.W", 480), 6); // 384..863
    EXPECT_EQ(set_int("Window.W", 481), 6); // one step up: 576
    EXPECT_EQ(get_int("Window.W"), 576);
    ASSERT_EQ(command("Window.Max"), 6);
    int32_t applied = 0;
    EXPECT_EQ(set_int("Window.X", 100, &applied), 6); // down to a multiple of 32
    EXPECT_EQ(applied, 96);
    EXPECT_EQ(x0(), 96u);
    EXPECT_EQ(set_int("Window.X", 97, &applied), 6); // one step up: 32 columns
    EXPECT_EQ(applied, 128);
    EXPECT_EQ(x0(), 128u);
}

TEST_F(WindowTest, RowsAndHeight) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    // Y + H past the last row: Y stays, the window ends at the last sensor row, result 6.
    EXPECT_EQ(set_int("Window.Y", 100), 6);
    EXPECT_EQ(y0(), 100u);
    EXPECT_EQ(y1(), 1081u);
    EXPECT_EQ(set_int("Window.H", 100), 6);
    EXPECT_EQ(y1(), 199u);
    EXPECT_EQ(set_int("Window.Y", 200), 0);
    EXPECT_EQ(y0(), 200u);
    EXPECT_EQ(y1(), 299u);
    // A height past the last row moves the start up.
    EXPECT_EQ(set_int("Window.H", 1000), 6);
    EXPECT_EQ(y0(), 82u);
    EXPECT_EQ(y1(), 1081u);
    EXPECT_EQ(reg(0x102, 2), 82u);
    EXPECT_EQ(reg(0x106, 2), 1081u);
    EXPECT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(x0(), 0u);
    EXPECT_EQ(x1(), 1247u);
    EXPECT_EQ(y0(), 0u);
    EXPECT_EQ(y1(), 1081u);
}

TEST_F(WindowTest, DecimationCountsTheRowsReadOut) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g8"));
    ASSERT_EQ(set_int("Window.Y", 20), 6);
    ASSERT_EQ(set_int("Window.H", 10), 6);
    EXPECT_EQ(set_int("Decimation.Y", 3), 6);
    EXPECT_EQ(reg(0x1F, 1), 3u);
    EXPECT_EQ(get_int("Window.HInterface"), 4); // (10 - 1) / 3 + 1
    EXPECT_EQ(reg(0x102, 2), 20u);
    EXPECT_EQ(reg(0x106, 2), 23u);
    EXPECT_EQ(get_int("Window.WInterface"), 1312);
    EXPECT_EQ(command("Window.InterfaceUpdate"), 6);
}

TEST_F(WindowTest, ReducedModelsCopyTheRowsAsTheyAre) {
    ASSERT_NO_FATAL_FAILURE(start("kestov_k5_g8"));
    poke_register(0x1F, {3}); // no decimation on these models
    ASSERT_EQ(set_int("Window.H", 10), 6);
    EXPECT_EQ(reg(0x102, 2), 0u);
    EXPECT_EQ(reg(0x106, 2), 9u);
}

TEST_F(WindowTest, LinePauseInUnitsOfTheGrade) {
    const struct {
        const char* model;
        int32_t unit;
    } cases[] = {{"tesk_k5_g9", 2}, {"tesk_k5_g3", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        EXPECT_EQ(get_int("LinePause"), 8 * c.unit);
        int32_t applied = 0;
        EXPECT_EQ(set_int("LinePause", 10 * c.unit + 1, &applied), 6);
        EXPECT_EQ(applied, 10 * c.unit);
        EXPECT_EQ(reg(0x20, 1), 10u);
        EXPECT_EQ(set_int("LinePause", 10 * c.unit + 1, &applied), 6); // spin step
        EXPECT_EQ(applied, 11 * c.unit);
        EXPECT_EQ(reg(0x20, 1), 11u);
    }
}

TEST_F(WindowTest, WindowChangesReapplyTheExposure) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    const uint32_t before = reg(0x10, 3);
    ASSERT_EQ(set_int("Window.H", 100), 6);
    // 600,000 exposure cycles plus the read-out of 100 rows of 1248 columns.
    EXPECT_EQ(reg(0x10, 3), 600000u + 10u + (632u * 100u + 8u) + 5u + 4500u + 9u);
    EXPECT_LT(reg(0x10, 3), before);
    EXPECT_FALSE(camera->hold_taken());
}

} // namespace
