// The Tesk-G6-H3 window on its simulated camera: the 16-column steps and fitting of the window
// setters, the row timing of the width and the sensor outputs, the vertical region entries of
// decimation and regions, this model's region handlers and the window's activity rules.
#include "g6h3_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace g6h3_testing;

// The result depends on the X already set: from 16, a request one column higher goes up a whole
// step to 32, while 31 falls back to 16. A start that leaves too few columns keeps its place and
// cuts the width: 1100 becomes 1088, leaving 1280 - 1088 = 192.
TEST_F(G6H3Test, WindowXStepsBy16AndCutsTheWidth) {
    ASSERT_EQ(set_int("Window.W", 320), 6);
    const struct {
        int32_t from, to, x, w;
    } cases[] = {{16, 17, 32, 320}, {16, 31, 16, 320}, {0, 1100, 1088, 192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // The width is restored for each case because moving X can cut it, and a cut width would
        // change what the next case expects.
        ASSERT_EQ(set_int("Window.W", 320), 6);
        ASSERT_EQ(set_int("Window.X", c.from), 6);
        int32_t applied = 0;
        ASSERT_EQ(set_int("Window.X", c.to, &applied), 6);
        EXPECT_EQ(applied, c.x);
        EXPECT_EQ(get_int("Window.X"), c.x);
        EXPECT_EQ(get_int("Window.W"), c.w);
        // The sensor's column registers count 32 columns more than Window.X, and the second one
        // holds the last column itself: X 1088 with width 192 gives 1120 and 1311.
        EXPECT_EQ(reg(0x10A, 2), static_cast<uint32_t>(c.x + 32));
        EXPECT_EQ(reg(0x10C, 2), static_cast<uint32_t>(c.x + 32 + c.w - 1));
        EXPECT_EQ(reg(0x25A, 2), static_cast<uint32_t>(c.w));
    }
}

TEST_F(G6H3Test, WindowWidthStepsBy16AndMovesTheWindowLeft) {
    const struct { int32_t from, to, w, x; } cases[] = {{320, 321, 336, 0}, {320, 100, 96, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        ASSERT_EQ(set_int("Window.X", 0), 6);
        ASSERT_EQ(set_int("Window.W", c.from), 6);
        ASSERT_EQ(set_int("Window.W", c.to), 6);
        EXPECT_EQ(get_int("Window.W"), c.w);
        EXPECT_EQ(get_int("Window.X"), c.x);
        EXPECT_EQ(reg(0x303, 2), static_cast<uint32_t>(c.w)); // the interface width
    }
    // A width that does not fit moves the window left.
    ASSERT_EQ(set_int("Window.W", 320), 6);
    // 960 + 320 ends exactly at column 1280, so this start is accepted uncut; doubling the width
    // then leaves only 1280 - 640 = 640 as the start.
    ASSERT_EQ(set_int("Window.X", 960), 6);
    ASSERT_EQ(set_int("Window.W", 640), 6);
    EXPECT_EQ(get_int("Window.X"), 640);
    EXPECT_EQ(get_int("Window.W"), 640);
}

TEST_F(G6H3Test, WindowRowsFitTheSensorAndMaxTakesItAll) {
    ASSERT_EQ(set_int("Window.H", 100), 6);
    // Moving the start cuts the height (1024 - 1000 = 24 rows), whereas raising the height below
    // keeps the height and moves the start back to 1024 - 200 = 824.
    ASSERT_EQ(set_int("Window.Y", 1000), 6);
    EXPECT_EQ(get_int("Window.H"), 24);
    ASSERT_EQ(set_int("Window.H", 200), 6);
    EXPECT_EQ(get_int("Window.Y"), 824);
    EXPECT_EQ(reg(0x844, 2), 824u);
    EXPECT_EQ(reg(0x305, 2), 824u);
    EXPECT_EQ(reg(0x110, 2), 1023u);
    ASSERT_EQ(set_int("Window.W", 320), 6);
    ASSERT_EQ(set_int("Window.X", 320), 6);
    ASSERT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(get_int("Window.X"), 0);
    EXPECT_EQ(get_int("Window.Y"), 0);
    EXPECT_EQ(get_int("Window.W"), 1280);
    EXPECT_EQ(get_int("Window.H"), 1024);
    EXPECT_EQ(reg(0x307, 2), 1024u);
}

// In each case the blanking is the row time less one count per 16 columns: 82 - 1280 / 16 = 2, and
// 82 - 320 / 16 = 62. A narrower window therefore keeps its row time, and taps 1 without burst
// lengthens the row to 162.
TEST_F(G6H3Test, RowTimingFollowsWidthAndSensorOutputs) {
    const struct {
        int32_t w, taps, burst;
        uint32_t hblank, row;
    } cases[] = {
        {1280, 0, 0, 2, 82}, {320, 0, 0, 62, 82}, {1280, 1, 0, 82, 162}, {1280, 1, 1, 2, 82}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " columns, taps " << c.taps);
        poke(0x3E0, c.burst, 1);
        // The poke goes behind the driver's back, so the camera is opened again to take it up. The
        // wrapper is needed because a fatal assertion inside a helper ends only the helper, not
        // the test.
        ASSERT_NO_FATAL_FAILURE(reopen());
        ASSERT_EQ(set_mode("SensorTaps", c.taps), 0);
        EXPECT_EQ(get_int("SensorTaps"), c.taps);
        // The shift binds tighter than the mask, so this reads bits 3 and 4 of the register.
        EXPECT_EQ(reg(0x806, 2) >> 3 & 3, static_cast<uint32_t>(c.taps));
        ASSERT_EQ(set_int("Window.W", c.w), 6);
        EXPECT_EQ(reg(0x106, 2), c.hblank);
        EXPECT_EQ(reg(0x3D3, 2), c.hblank);
        EXPECT_EQ(reg(0x71, 2), c.row);
    }
}

TEST_F(G6H3Test, TapsReportTheTapReductionMode) {
    EXPECT_EQ(get_int("Taps"), 1);
    poke(0x230, 3, 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(get_int("Taps"), 0);
}

TEST_F(G6H3Test, DecimationAlignsTheLastRow) {
    ASSERT_EQ(set_int("Window.H", 100), 6);
    ASSERT_EQ(set_int("Window.Y", 10), 6);
    // Drops the traffic recorded so far, so that the list checked below holds only what the
    // decimation setter writes.
    traffic();
    ASSERT_EQ(set_int("Decimation.Y", 2), 6);
    EXPECT_EQ(get_int("Decimation.Y"), 2);
    // The step registers hold the step less one, so 2 is stored as 1.
    EXPECT_EQ(reg(0x287, 1), 1u);
    EXPECT_EQ(reg(0x3A5, 1), 1u);
    // Rows 10 to 109 read in steps of two end at 108, so the last row is 10 + 98 and not the 109
    // that the height alone gives.
    EXPECT_EQ(reg(0x288, 2), 108u);
    EXPECT_EQ(reg(0x110, 2), 108u);
    EXPECT_EQ(reg(0x280, 1), 1u);
    EXPECT_EQ(get_int("Window.HInterface"), 50);
    EXPECT_EQ(reg(0x307, 2), 50u);
    // One entry for the window, seven empty ones.
    const auto sent = traffic();
    // An entry packs the height into the upper 16 bits and the first row into the lower 16; the
    // height is the undecimated 100, not the 50 rows sent out.
    EXPECT_EQ(values_written(sent, 0x3A0),
              (std::vector<uint32_t>{100u << 16 | 10, 0, 0, 0, 0, 0, 0, 0}));
    // Back to every row: no entries, the last row from the height.
    ASSERT_EQ(set_int("Decimation.Y", 1), 6);
    EXPECT_EQ(reg(0x280, 1), 0u);
    EXPECT_EQ(reg(0x110, 2), 109u);
    EXPECT_EQ(reg(0x307, 2), 100u);
}

TEST_F(G6H3Test, RegionsWriteOneEntryEach) {
    // Region 2 is emptied first so that the list ends after regions 0 and 1, whatever it held
    // before.
    const struct { int32_t index, y, h; } regions[] = {{2, 0, 0}, {0, 0, 100}, {1, 200, 50}};
    for (const auto& r : regions) {
        ASSERT_GE(set_int("MROI.Index", r.index), 0);
        ASSERT_EQ(set_int("MROI.Y", r.y), 6);
        ASSERT_EQ(set_int("MROI.H", r.h), 6);
    }
    traffic();
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_EQ(get_int("Window.H"), 150);
    const auto sent = traffic();
    EXPECT_EQ(values_written(sent, 0x284), (std::vector<uint32_t>{100, 50, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values_written(sent, 0x282), (std::vector<uint32_t>{0, 200, 0, 0, 0, 0, 0, 0}));
    // Only the non-empty entries set the last row: the last one is region 1's.
    EXPECT_EQ(values_written(sent, 0x288), (std::vector<uint32_t>{99, 249}));
    EXPECT_EQ(reg(0x110, 2), 249u);
    EXPECT_EQ(reg(0x280, 1), 1u);
    // With regions on, the rows come from the region list, so the vertical window properties are
    // inactive while the horizontal start stays usable.
    EXPECT_TRUE(inactive("Window.Y"));
    EXPECT_TRUE(inactive("Window.Max"));
    EXPECT_FALSE(inactive("Window.X"));
}

TEST_F(G6H3Test, RegionsSwitchedOffGiveTheSavedWindowBack) {
    ASSERT_EQ(set_int("Window.H", 300), 6);
    ASSERT_EQ(set_int("Window.Y", 40), 6);
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    // Switching the regions on saves the window's first row and height in these two registers,
    // from which the expected 40 and 300 come back.
    EXPECT_EQ(reg(0x878, 2), 40u);
    EXPECT_EQ(reg(0x87A, 2), 300u);
    ASSERT_GE(set_int("MROI.Index", 0), 0);
    // Region 0 is moved while regions are on, to show that the restored first row is the saved 40
    // and not the region's 500.
    ASSERT_EQ(set_int("MROI.Y", 500), 6);
    ASSERT_EQ(set_bool("MROI.Enable", 0), 6);
    EXPECT_EQ(get_int("Window.Y"), 40);
    EXPECT_EQ(get_int("Window.H"), 300);
    EXPECT_FALSE(inactive("Window.Y"));
}

TEST_F(G6H3Test, RegionListEndsAtTheLastRowOrAnEmptyRegion) {
    for (int i = 0; i < 8; ++i) {
        ASSERT_GE(set_int("MROI.Index", i), 0);
        ASSERT_EQ(set_int("MROI.Y", 100 * i), 6);
        ASSERT_EQ(set_int("MROI.H", 50), 6);
    }
    // The sensor's last row on region 2 empties it and every later region.
    ASSERT_GE(set_int("MROI.Index", 2), 0);
    // Starts at a value the setter cannot be expected to give, so the 0 below proves that it was
    // written.
    int32_t applied = -1;
    ASSERT_EQ(set_int("MROI.Y", 1023, &applied), 6);
    EXPECT_EQ(applied, 0);
    for (uint16_t i = 2; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Each region has a 16-bit height at 0x858 and a 16-bit first row at 0x848, both plus
        // twice its index; an emptied region has both cleared.
        EXPECT_EQ(reg(0x858 + 2 * i, 2), 0u);
        EXPECT_EQ(reg(0x848 + 2 * i, 2), 0u);
    }
    // This is region 1's height (0x858 + 2), which must survive the emptying of the regions after
    // it.
    EXPECT_EQ(reg(0x85A, 2), 50u);
    // Height 0: region 0 keeps one row; a later region ends the list there.
    ASSERT_GE(set_int("MROI.Index", 0), 0);
    ASSERT_EQ(set_int("MROI.H", 0, &applied), 6);
    EXPECT_EQ(applied, 1);
    ASSERT_GE(set_int("MROI.Index", 1), 0);
    ASSERT_EQ(set_int("MROI.H", 0), 6);
    EXPECT_EQ(reg(0x85A, 2), 0u);
    EXPECT_EQ(reg(0x84A, 2), 0u);
    // A region that passes the sensor's end is cut.
    ASSERT_GE(set_int("MROI.Index", 0), 0);
    ASSERT_EQ(set_int("MROI.Y", 1000), 6);
    ASSERT_EQ(set_int("MROI.H", 100, &applied), 6);
    // Rows 1000 to 1023 are left, so 24 of the 100 requested.
    EXPECT_EQ(applied, 24);
}

TEST_F(G6H3Test, RegionTotalAtTheDecimationStep) {
    // The odd total of 151 rows shows the rounding: at step 2 it gives 76, where cutting would
    // give 75.
    const struct { int32_t index, h; } regions[] = {{2, 0}, {0, 100}, {1, 51}};
    for (const auto& r : regions) {
        ASSERT_GE(set_int("MROI.Index", r.index), 0);
        ASSERT_EQ(set_int("MROI.Y", 0), 6);
        ASSERT_EQ(set_int("MROI.H", r.h), 6);
    }
    ASSERT_EQ(set_int("Decimation.Y", 2), 6);
    StatusCode status = 0;
    // The total already follows the decimation while regions are still off; enabling them then
    // passes the same 76 to the interface height.
    EXPECT_EQ(get_int("MROI.Htot", &status), 76);
    EXPECT_EQ(status, 7);
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_EQ(get_int("Window.HInterface"), 76);
    EXPECT_EQ(reg(0x307, 2), 76u);
}

TEST_F(G6H3Test, RegionFileReadIsNotAvailable) {
    EXPECT_EQ(set_text("MROI.FileRead1", "regions.txt"), -992);
}

TEST_F(G6H3Test, InterfaceHeightWithBinningAndFrameCombine) {
    // The height is set before the reopen and is still in force after it, so the 50 below is these
    // 100 rows halved by the binning.
    ASSERT_EQ(set_int("Window.H", 100), 6);
    poke(0x242, 1, 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(get_int("Window.HInterface"), 50);
    ASSERT_EQ(set_int("FrameCombine.NrOfFrames", 4), 6);
    ASSERT_GE(set_bool("FrameCombine.Enable", 1), 0);
    // The combined frames are stacked in height after binning: 4 x 50 = 200 rows.
    EXPECT_EQ(get_int("Window.HInterface"), 200);
}

} // namespace
